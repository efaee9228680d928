/*
 * Wraps one HID interface handle from a HidPort together with its state (Null, Open, or Invalid
 * after a failed open), the capabilities read at open time and the reason the last open failed.
 * Every public operation goes through a named lock from NamedLocks, while stateMutex_ guards the
 * fields that State, Capabilities and the error getters read. Opening by vendor and product
 * resolves a device path with FindHidInterfaces and continues in the path overload. Writes and
 * feature requests take a snapshot of the handle through CurrentHandle and use it after
 * stateMutex_ is released.
 */
#include "device/hid_device.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "device/hid_discovery.h"
#include "platform/diagnostics.h"

namespace tavelin {
namespace {

// Logged as the handle value while no handle is held.
constexpr uint32_t kInvalidHandleValue = 0xFFFFFFFFu;

// A write's failure code as text: an errno value here, a system error code on Windows.
std::string WriteErrorText(int error) {
#ifdef _WIN32
    return "system error " + std::to_string(error);
#else
    return std::strerror(error);
#endif
}

}  // namespace

HidDevice::HidDevice(HidPort& port, NamedLocks& locks) : port_(port), locks_(locks) {}

HidDevice::~HidDevice() = default;

HidDevice::HandleState HidDevice::State() const {
    std::lock_guard lock(stateMutex_);
    return state_;
}

HidCapabilities HidDevice::Capabilities() const {
    std::lock_guard lock(stateMutex_);
    return capabilities_;
}

std::shared_ptr<HidHandle> HidDevice::CurrentHandle(HandleState* state, uint32_t* value) const {
    std::lock_guard lock(stateMutex_);
    if (state) *state = state_;
    if (value) *value = handle_ ? handle_->Value() : kInvalidHandleValue;
    return handle_;
}

int32_t HidDevice::Open(int32_t vendorId, int32_t productIdCount, const int32_t* productIds, int32_t interfaceNumber,
                        int32_t collectionNumber, int32_t* releaseNumber, uint32_t access) {
    ScopedNamedLock lock(locks_, "HidDevice::Open");
    HidInterfaceList list = FindHidInterfaces(port_, vendorId, productIdCount, productIds, interfaceNumber, collectionNumber);
    // When no interface matched, this returns 0 and clears the last error and the denied flag, but
    // leaves any handle already open, and its state, as they were.
    if (!list) {
        std::lock_guard state(stateMutex_);
        lastOpenError_.clear();
        lastOpenDenied_ = false;
        return 0;
    }
    int32_t result = Open(list->devicePath.c_str(), access);
    // The release number is reported whenever an interface matched, even if opening it then
    // failed.
    if (releaseNumber) *releaseNumber = list->releaseNumber;
    return result;
}

int32_t HidDevice::Open(int32_t vendorId, int32_t productId, int32_t interfaceNumber, int32_t collectionNumber,
                        int32_t* releaseNumber) {
    // A productId of 0 passes an empty product list rather than a list holding 0. Access here is
    // always kHidReadWriteShared.
    return Open(vendorId, productId == 0 ? 0 : 1, &productId, interfaceNumber, collectionNumber, releaseNumber,
                kHidReadWriteShared);
}

int32_t HidDevice::Open(const char* path, uint32_t access) {
    ScopedNamedLock lock(locks_, "HidDevice::Open");
    // A null path returns 0 before any state is touched, unlike a failed open below.
    if (!path) return 0;
    {
        std::lock_guard state(stateMutex_);
        // The old handle is dropped before the new open, so after a failure no earlier handle
        // remains held.
        handle_.reset();
        state_ = HandleState::Null;
        // Nothing of an interface opened before may pass for this one's.
        capabilities_ = {};
    }
    // Only the top byte and the low byte of access are kept: 0xC0FF0003 becomes 0xC0000003.
    const uint32_t desired = (access & 0xFF000000u) | (access & 0xFFu);
    std::string error;
    std::shared_ptr<HidHandle> handle = port_.Open(path, desired, &error);
    if (handle) Diagnostic("hid open: %s: handle %08x\n", path, handle->Value());
    if (!handle) {
        std::lock_guard state(stateMutex_);
        state_ = HandleState::Invalid;
        // The open counts as denied only when the port's error text ends in ": " followed by the
        // system message for EACCES or EPERM. Any other failure leaves lastOpenDenied_ false.
        auto endsWith = [&error](const char* reason) {
            const std::string tail = std::string(": ") + reason;
            return error.size() >= tail.size() && error.compare(error.size() - tail.size(), tail.size(), tail) == 0;
        };
        lastOpenDenied_ = endsWith(std::strerror(EACCES)) || endsWith(std::strerror(EPERM));
        // A port that gives no error text still leaves a message, "open <path>: failed".
        lastOpenError_ = error.empty() ? std::string("open ") + path + ": failed" : error;
        Diagnostic("hid open: %s\n", lastOpenError_.c_str());
        return 0;
    }
    // Capabilities through a second handle with no access rights, as a query-only open.
    HidCapabilities capabilities;
    bool haveCapabilities = false;
    // The attributes are read but not kept. If this query open fails, capabilities_ stays zeroed
    // from above, and WriteBytes then never shortens a write.
    if (auto query = port_.Open(path, access & 0xFFu)) {
        HidAttributes attributes;
        query->GetAttributes(attributes);
        haveCapabilities = query->GetCapabilities(capabilities);
    }
    std::lock_guard state(stateMutex_);
    handle_ = std::move(handle);
    state_ = HandleState::Open;
    if (haveCapabilities) capabilities_ = capabilities;
    lastOpenError_.clear();
    lastOpenDenied_ = false;
    return 1;
}

std::string HidDevice::LastOpenError() const {
    std::lock_guard lock(stateMutex_);
    return lastOpenError_;
}

bool HidDevice::LastOpenDenied() const {
    std::lock_guard lock(stateMutex_);
    return lastOpenDenied_;
}

void HidDevice::Close() {
    ScopedNamedLock lock(locks_, "HidDevice::Close");
    std::lock_guard state(stateMutex_);
    // The failure left by a failed open cannot be closed and stays.
    if (state_ == HandleState::Open) {
        handle_.reset();
        state_ = HandleState::Null;
    }
}

int32_t HidDevice::Write(const HidReportBytes* report) {
    ScopedNamedLock lock(locks_, "HidDevice::Write");
    // An input report is always written as 8 bytes. A null report reaches WriteBytes, which writes
    // nothing and returns 0.
    return WriteBytes(report ? report->data() : nullptr, 8);
}

int32_t HidDevice::Write(const HidPayloadBytes* payload) {
    ScopedNamedLock lock(locks_, "HidDevice::Write");
    // The payload goes after a leading zero byte in a 65-byte buffer. A null payload writes
    // nothing.
    if (!payload) return WriteBytes(nullptr, 65);
    std::vector<uint8_t> buffer(65, 0x00);
    std::copy(payload->begin(), payload->end(), buffer.begin() + 1);
    return WriteBytes(buffer.data(), buffer.size());
}

int32_t HidDevice::WriteBytes(const uint8_t* data, size_t length) {
    HandleState state;
    uint32_t value;
    std::shared_ptr<HidHandle> handle = CurrentHandle(&state, &value);
    size_t written = 0;
    // In Null state the write is skipped. In Invalid state it goes ahead without a handle and is
    // logged as EBADF, so a failed open shows up on every write until the next open.
    if (data && state != HandleState::Null) {
        const uint16_t outputLength = Capabilities().outputReportByteLength;
        // A longer buffer is cut to the interface's output report length: a 65-byte write to an
        // interface whose length is 33 sends 33 bytes. A length of 0 is unknown and leaves the
        // buffer whole.
        if (outputLength != 0 && outputLength < length) length = outputLength;
        Diagnostic("hid write: handle %08x, %d bytes, waiting at most %d ms\n", value, static_cast<int>(length),
                   static_cast<int>(kHidWriteTimeoutMs));
        HidWriteResult result;
        if (handle) {
            result = handle->Write(std::span<const uint8_t>(data, length), kHidWriteTimeoutMs);
        } else {
            result.error = EBADF;  // the failure left by a failed open
        }
        // Only a completed write returns a nonzero count. A timeout or a failure returns 0, and
        // its reason appears only in the diagnostics.
        switch (result.status) {
            case HidWriteResult::Status::Completed:
                if (!result.completedAtOnce) Diagnostic("hid write: handle %08x: done after a wait\n", value);
                written = result.written;
                break;
            case HidWriteResult::Status::TimedOut:
                Diagnostic("hid write: handle %08x not done within %d ms: abandoned, the next write waits for it\n",
                           value, static_cast<int>(kHidWriteTimeoutMs));
                break;
            case HidWriteResult::Status::Failed:
                Diagnostic("hid write: handle %08x failed: %s\n", value, WriteErrorText(result.error).c_str());
                break;
        }
    }
    Diagnostic("hid write: %d bytes written\n", static_cast<int>(written));
    return static_cast<int32_t>(written);
}

int32_t HidDevice::GetFeature(HidReportBytes* report) {
    ScopedNamedLock lock(locks_, "HidDevice::GetFeature");
    auto handle = CurrentHandle();
    // Returns 0 without calling the handle when the report is null or no handle is held, which
    // includes the state left by a failed open.
    if (!report || !handle) return 0;
    return handle->GetFeature(*report) ? 1 : 0;
}

int32_t HidDevice::SetFeature(const HidReportBytes* report) {
    ScopedNamedLock lock(locks_, "HidDevice::SetFeature");
    auto handle = CurrentHandle();
    if (!report || !handle) return 0;
    return handle->SetFeature(*report) ? 1 : 0;
}

}  // namespace tavelin
