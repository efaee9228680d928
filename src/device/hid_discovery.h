#pragma once
// Finding HID interfaces: reading the vendor, product, interface and collection numbers out of an
// interface path, and listing the present interfaces that match a filter, each probed for its
// release number, usage page and usage.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/hid_port.h"

namespace tavelin {

// The four numbers of an interface path; -1 for a field the path does not have.
struct InterfacePathIds {
    int32_t vendorId = -1;
    int32_t productId = -1;
    int32_t interfaceNumber = -1;
    int32_t collectionNumber = -1;
};

// Looks for the leftmost "hid#vid_XXXX&pid_XXXX[&rev_XXXX][&mi_XX][&colXX]" (case-sensitive, each
// X a letter or digit) and converts each field as hexadecimal up to its first non-hexadecimal
// character. Nothing when `path` has no such text.
std::optional<InterfacePathIds> ParseInterfacePath(std::string_view path);

// One found interface; records form a singly linked list in enumeration order.
struct HidInterfaceRecord {
    HidInterfaceRecord* next = nullptr;
    std::string devicePath;
    HidGuid interfaceClass{};
    uint32_t interfaceFlags = 0;
    int32_t vendorId = 0;
    int32_t productId = 0;
    uint16_t releaseNumber = 0;  // 0 when the probe could not open the interface
    uint16_t usagePage = 0;      // 0 when the capabilities could not be read
    uint16_t usage = 0;
};

// Frees a whole list, record by record.
void FreeHidInterfaces(HidInterfaceRecord* list);

struct HidInterfaceListDeleter {
    void operator()(HidInterfaceRecord* list) const { FreeHidInterfaces(list); }
};
// The head of a list, freed when it goes out of scope.
using HidInterfaceList = std::unique_ptr<HidInterfaceRecord, HidInterfaceListDeleter>;

// The present interfaces of `port` that pass the filter, in enumeration order (null when none):
// `vendorId` <= 0 any vendor; `productIds` (`productIdCount` values; null or a negative count means
// none) any product when empty; `interfaceNumber`/`collectionNumber` -1 any, else exactly. With
// no product and no vendor nothing is searched. Each match is probed (opened for read and write)
// for its release number, usage page and usage.
HidInterfaceList FindHidInterfaces(HidPort& port, int32_t vendorId, int32_t productIdCount, const int32_t* productIds,
                                   int32_t interfaceNumber, int32_t collectionNumber);

// The GUID text of the diagnostics: "4d1e55b2-f16f-11cf-88cb001111000030".
std::string GuidText(const HidGuid& guid);

}  // namespace tavelin
