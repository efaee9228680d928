#pragma once
// The program's handle on the one HID interface commands go through: open by filter or by path,
// close, output-report writes with a 3000 ms limit (cut to the interface's output report length),
// and 8-byte feature reports. Every operation holds the named lock of its own name
// ("HidDevice::Open", "HidDevice::Close", "HidDevice::Write", "HidDevice::GetFeature",
// "HidDevice::SetFeature") for its whole duration, shared with the other processes of the user.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/hid_port.h"
#include "platform/named_lock.h"

namespace tavelin {

using HidReportBytes = std::array<uint8_t, 8>;    // report id first
using HidPayloadBytes = std::array<uint8_t, 64>;  // written as output report 0

inline constexpr uint32_t kHidWriteTimeoutMs = 3000;

class HidDevice {
public:
    // What `handle` holds: nothing (constructed, or closed), the failure left by an open that
    // failed, or an open interface.
    enum class HandleState { Null, Invalid, Open };

    // `port` and `locks` must outlive the device.
    HidDevice(HidPort& port, NamedLocks& locks);
    ~HidDevice();
    HidDevice(const HidDevice&) = delete;
    HidDevice& operator=(const HidDevice&) = delete;

    // Opens the first interface that passes the filter (see FindHidInterfaces); 1 when it opened.
    // `releaseNumber`, when given, receives that interface's release number whether or not the
    // open succeeded; it is untouched when nothing matched.
    int32_t Open(int32_t vendorId, int32_t productIdCount, const int32_t* productIds, int32_t interfaceNumber,
                 int32_t collectionNumber, int32_t* releaseNumber, uint32_t access);
    // One product (0: any product), access 0xC0000003.
    int32_t Open(int32_t vendorId, int32_t productId, int32_t interfaceNumber, int32_t collectionNumber,
                 int32_t* releaseNumber = nullptr);
    // Opens `path` (null: 0) with the access word, closing what was open first.
    int32_t Open(const char* path, uint32_t access);
    void Close();

    // Writes an 8-byte report; the count written, 0 on any failure.
    int32_t Write(const HidReportBytes* report);
    // Writes 64 bytes as output report 0 (65 bytes: 0x00, then the payload); 65 when complete.
    int32_t Write(const HidPayloadBytes* payload);
    // 1 on success, 0 otherwise; GetFeature fills `report` (byte 0 selects the report).
    int32_t GetFeature(HidReportBytes* report);
    int32_t SetFeature(const HidReportBytes* report);

    bool IsOpen() const { return State() == HandleState::Open; }
    HandleState State() const;
    // The open interface's capabilities; zero when nothing is open or they could not be read.
    HidCapabilities Capabilities() const;
    // Why the last open by path failed ("open /dev/hidraw3: Permission denied"); empty after an
    // open that worked.
    std::string LastOpenError() const;
    // The last open failed because the system refused this user access to the node.
    bool LastOpenDenied() const;

private:
    int32_t WriteBytes(const uint8_t* data, size_t length);
    std::shared_ptr<HidHandle> CurrentHandle(HandleState* state = nullptr, uint32_t* value = nullptr) const;

    HidPort& port_;
    NamedLocks& locks_;
    // The handle is shared with operations in flight: Close under its own lock may run while a
    // write holds the write lock, and the write keeps the handle alive until it returns.
    mutable std::mutex stateMutex_;
    std::shared_ptr<HidHandle> handle_;
    HandleState state_ = HandleState::Null;
    HidCapabilities capabilities_{};
    std::string lastOpenError_;
    bool lastOpenDenied_ = false;
};

}  // namespace tavelin
