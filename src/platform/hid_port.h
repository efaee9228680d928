#pragma once
// The port to the system's HID interfaces: list the present interfaces (one per top-level
// collection, each with its canonical path), open one by path, and on an open handle read its
// attributes and capabilities, write output reports with a time limit and set or get feature
// reports. Linux: hidraw (platform/linux/linux_hid_port.h); sim: the devices of a SimWorld
// (platform/sim/sim_world.h).
//
// Paths have the lower-case form "hid#vid_xxxx&pid_xxxx[&mi_NN][&colNN]#<node>", so the same path
// parser and device table work on every platform.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace tavelin {

// The access word's bits: desired access in bits 31-24, share mode in bits 7-0. Access 0 opens a
// handle that can only read attributes and capabilities.
inline constexpr uint32_t kHidAccessRead = 0x80000000u;
inline constexpr uint32_t kHidAccessWrite = 0x40000000u;
inline constexpr uint32_t kHidShareRead = 0x1u;
inline constexpr uint32_t kHidShareWrite = 0x2u;
inline constexpr uint32_t kHidReadWriteShared = 0xC0000003u;

// The HID device interface class, reported for every interface ("4d1e55b2-f16f-11cf-88cb-001111000030").
struct HidGuid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};
inline constexpr HidGuid kHidInterfaceClass{0x4D1E55B2u, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};

// Interface flag: the interface is present and active.
inline constexpr uint32_t kHidInterfaceActive = 0x1u;

struct HidInterfaceEntry {
    std::string path;                        // canonical path, what Open takes
    uint32_t flags = kHidInterfaceActive;
};

struct HidAttributes {
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint16_t versionNumber = 0;  // the USB device release number (bcdDevice)
};

struct HidCapabilities {
    uint16_t usage = 0;
    uint16_t usagePage = 0;
    // Byte lengths of the collection's longest report of each kind, counting the report id byte
    // (always, even when the collection's reports are unnumbered); 0 when it has none.
    uint16_t inputReportByteLength = 0;
    uint16_t outputReportByteLength = 0;
    uint16_t featureReportByteLength = 0;
};

struct HidWriteResult {
    enum class Status {
        Completed,  // `written` bytes went out
        TimedOut,   // not finished within the limit; the write is abandoned but never overlaps the next
        Failed,     // the system refused it; `error` is the errno-style code
    };
    Status status = Status::Failed;
    size_t written = 0;
    int error = 0;
    bool completedAtOnce = false;  // finished before the caller had to wait for it
};

class HidHandle {
public:
    virtual ~HidHandle() = default;
    // A number that identifies the handle in diagnostics (the file descriptor on Linux).
    virtual uint32_t Value() const = 0;
    virtual bool GetAttributes(HidAttributes& attributes) = 0;
    virtual bool GetCapabilities(HidCapabilities& capabilities) = 0;
    // Writes `report` (report id first) as one output report, waiting at most `timeoutMs` of the
    // port's clock. The bytes are copied first: the caller's buffer may go away once it returns.
    virtual HidWriteResult Write(std::span<const uint8_t> report, uint32_t timeoutMs) = 0;
    // Feature reports, report id in byte 0; GetFeature fills `report` (byte 0 selects the report).
    virtual bool SetFeature(std::span<const uint8_t> report) = 0;
    virtual bool GetFeature(std::span<uint8_t> report) = 0;
};

class HidPort {
public:
    virtual ~HidPort() = default;
    // The HID interfaces present now, in the system's enumeration order.
    virtual std::vector<HidInterfaceEntry> EnumerateInterfaces() = 0;
    // Opens the interface `path` with the access word. Null when it cannot be opened, with `error`
    // saying why ("open /dev/hidraw3: Permission denied").
    virtual std::unique_ptr<HidHandle> Open(const std::string& path, uint32_t access,
                                            std::string* error = nullptr) = 0;
};

}  // namespace tavelin
