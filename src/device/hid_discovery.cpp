/*
 * Parses HID interface paths into their numbers and builds the filtered, probed interface list.
 * FindHidInterfaces enumerates the port, parses each path with ParseInterfacePath, skips those
 * that fail the filter, and appends a HidInterfaceRecord for each survivor to the list the
 * returned HidInterfaceList owns. Each record is then probed by opening its path, to fill in its
 * release number, usage page and usage.
 */
#include "device/hid_discovery.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/diagnostics.h"

namespace tavelin {
namespace {

// ASCII letters and digits only, so '&' or '#' ends a field.
bool IsFieldChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Matches `prefix` followed by exactly `width` field characters at `pos`; on success `field`
// holds the characters and `pos` moves past them.
bool MatchField(std::string_view text, size_t& pos, std::string_view prefix, size_t width, std::string_view& field) {
    // Needs pos <= text.size(), which holds because pos only advances past matched text; the size
    // check keeps a field from running off the end.
    if (text.size() - pos < prefix.size() + width || text.compare(pos, prefix.size(), prefix) != 0) return false;
    std::string_view chars = text.substr(pos + prefix.size(), width);
    for (char c : chars)
        if (!IsFieldChar(c)) return false;
    field = chars;
    pos += prefix.size() + width;
    return true;
}

// Stops at the first non-hex character instead of failing: "12G4" gives 0x12 = 18.
int32_t HexValue(std::string_view field) {
    int32_t value = 0;
    for (char c : field) {
        int digit = HexDigit(c);
        if (digit < 0) break;
        value = value * 16 + digit;
    }
    return value;
}

}  // namespace

std::optional<InterfacePathIds> ParseInterfacePath(std::string_view path) {
    // A candidate with a malformed vid or pid does not hide a later well-formed one.
    for (size_t start = path.find("hid#vid_"); start != std::string_view::npos; start = path.find("hid#vid_", start + 1)) {
        size_t pos = start;
        std::string_view vendor, product, revision, interface, collection;
        if (!MatchField(path, pos, "hid#vid_", 4, vendor) || !MatchField(path, pos, "&pid_", 4, product)) continue;
        // Optional fields are tried in this order from pos, and a missing field leaves pos
        // unchanged. For example, "hid#vid_1a2b&pid_0010&mi_01" gives vendor 6699, product 16,
        // interface 1 and collection -1.
        MatchField(path, pos, "&rev_", 4, revision);  // recognised, not reported
        bool haveInterface = MatchField(path, pos, "&mi_", 2, interface);
        bool haveCollection = MatchField(path, pos, "&col", 2, collection);
        InterfacePathIds ids;
        ids.vendorId = HexValue(vendor);
        ids.productId = HexValue(product);
        ids.interfaceNumber = haveInterface ? HexValue(interface) : -1;
        ids.collectionNumber = haveCollection ? HexValue(collection) : -1;
        return ids;
    }
    return std::nullopt;
}

void FreeHidInterfaces(HidInterfaceRecord* list) {
    while (list) {
        HidInterfaceRecord* next = list->next;
        delete list;
        list = next;
    }
}

std::string GuidText(const HidGuid& guid) {
    char tail[17];
    // Each snprintf's terminator is overwritten by the next pair, leaving 16 digits and one NUL in
    // the 17-byte buffer.
    for (int i = 0; i < 8; ++i) std::snprintf(tail + 2 * i, 3, "%02x", guid.data4[i]);
    char text[64];
    std::snprintf(text, sizeof text, "%04x-%02x-%02x-%s", guid.data1, guid.data2, guid.data3, tail);
    return text;
}

HidInterfaceList FindHidInterfaces(HidPort& port, int32_t vendorId, int32_t productIdCount, const int32_t* productIds,
                                   int32_t interfaceNumber, int32_t collectionNumber) {
    // A null array and a negative count both mean no product filter.
    if (!productIds || productIdCount < 0) productIdCount = 0;
    // With no vendor above 0 and no product, nothing is enumerated.
    if (productIdCount == 0 && vendorId <= 0) return nullptr;

    const std::string guid = GuidText(kHidInterfaceClass);
    Diagnostic("hid discovery: interfaces of class {%s}\n", guid.c_str());
    HidInterfaceList head;
    HidInterfaceRecord* tail = nullptr;
    const auto entries = port.EnumerateInterfaces();
    for (size_t index = 0; index < entries.size(); ++index) {
        const auto& entry = entries[index];
        Diagnostic("hid discovery: interface %d: %s\n", static_cast<int>(index), entry.path.c_str());
        if (entry.path.empty()) {
            Diagnostic("hid discovery: interface %d has no path: skipped\n", static_cast<int>(index));
            continue;
        }
        auto ids = ParseInterfacePath(entry.path);
        if (!ids) continue;
        if (productIdCount > 0) {
            bool listed = false;
            for (int32_t i = 0; i < productIdCount && !listed; ++i) listed = productIds[i] == ids->productId;
            if (!listed) continue;
        }
        if (vendorId > 0 && ids->vendorId != vendorId) continue;
        // A path without mi or col parses as -1, so it never passes a filter for a specific
        // number.
        if (interfaceNumber >= 0 && ids->interfaceNumber != interfaceNumber) continue;
        if (collectionNumber >= 0 && ids->collectionNumber != collectionNumber) continue;

        auto* record = new HidInterfaceRecord;
        record->devicePath = entry.path;
        record->interfaceClass = kHidInterfaceClass;
        record->interfaceFlags = entry.flags;
        record->vendorId = ids->vendorId;
        record->productId = ids->productId;
        // Appending at tail keeps enumeration order; head owns the first record, and the deleter
        // follows next to free the rest.
        if (tail) {
            tail->next = record;
        } else {
            head.reset(record);
        }
        tail = record;

        // The probe only adds information: a record whose open fails stays, with zeros. An
        // interface this user may not open for reading and writing is still identified through a
        // query-only open, so that the real open can say why it is refused.
        auto handle = port.Open(entry.path, kHidReadWriteShared);
        if (handle) {
            Diagnostic("hid discovery: %s: handle %08x\n", entry.path.c_str(), handle->Value());
        } else {
            // The fallback keeps only the low byte of the access word.
            handle = port.Open(entry.path, kHidReadWriteShared & 0xFFu);
            Diagnostic(handle ? "hid discovery: %s: not open for reading and writing; identified through a query-only open\n"
                              : "hid discovery: %s: cannot be opened; listed without its release and usages\n",
                       entry.path.c_str());
        }
        // When both opens failed, the record keeps its zero release, usage page and usage.
        if (!handle) continue;
        HidAttributes attributes;
        // Each field is set only when its own query succeeds.
        if (handle->GetAttributes(attributes)) record->releaseNumber = attributes.versionNumber;
        HidCapabilities capabilities;
        if (handle->GetCapabilities(capabilities)) {
            record->usagePage = capabilities.usagePage;
            record->usage = capabilities.usage;
        }
    }
    return head;
}

}  // namespace tavelin
