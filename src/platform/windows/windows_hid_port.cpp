/*
 * Lists the present HID-class device interfaces and opens one of them by path as a handle for
 * overlapped I/O. Through hid.dll the handle reads attributes and capabilities and sends and reads
 * feature reports, each synchronously. Output reports go through a single OVERLAPPED record and
 * buffer owned by the handle. A mutex serialises those writes, and a write that runs out of time
 * is cancelled and waited for before the mutex is released.
 */
#include "platform/windows/windows_hid_port.h"

// clang-format off
#include <windows.h>
#include <setupapi.h>
// clang-format on
// mingw-w64's hid.dll headers do not declare C linkage themselves.
extern "C" {
#include <hidsdi.h>
#include <hidpi.h>
}

#include <mutex>
#include <vector>

#include "platform/win_text.h"

namespace tavelin {
namespace {

class WindowsHidHandle final : public HidHandle {
public:
    // The write event is manual-reset. If it cannot be created, each Write fails with
    // ERROR_NOT_ENOUGH_MEMORY.
    explicit WindowsHidHandle(HANDLE handle) : handle_(handle) {
        overlapped_.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    ~WindowsHidHandle() override {
        CloseHandle(handle_);
        if (overlapped_.hEvent) CloseHandle(overlapped_.hEvent);
    }
    WindowsHidHandle(const WindowsHidHandle&) = delete;
    WindowsHidHandle& operator=(const WindowsHidHandle&) = delete;

    uint32_t Value() const override {
        // The handle's bits are cast to 32 bits; on a 64-bit build the upper half is dropped.
        return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle_));
    }

    bool GetAttributes(HidAttributes& attributes) override {
        HIDD_ATTRIBUTES raw{};
        // hid.dll requires Size to be set before the call.
        raw.Size = sizeof raw;
        if (!HidD_GetAttributes(handle_, &raw)) return false;
        attributes = {raw.VendorID, raw.ProductID, raw.VersionNumber};
        return true;
    }

    bool GetCapabilities(HidCapabilities& capabilities) override {
        PHIDP_PREPARSED_DATA preparsed = nullptr;
        if (!HidD_GetPreparsedData(handle_, &preparsed)) return false;
        HIDP_CAPS caps{};
        const bool ok = HidP_GetCaps(preparsed, &caps) == HIDP_STATUS_SUCCESS;
        // The preparsed data is freed before ok is checked, so it is released on both the success
        // and the failure path.
        HidD_FreePreparsedData(preparsed);
        if (!ok) return false;
        capabilities.usage = caps.Usage;
        capabilities.usagePage = caps.UsagePage;
        // As hid.dll reports them, these lengths include the leading report-ID byte.
        capabilities.inputReportByteLength = caps.InputReportByteLength;
        capabilities.outputReportByteLength = caps.OutputReportByteLength;
        capabilities.featureReportByteLength = caps.FeatureReportByteLength;
        return true;
    }

    HidWriteResult Write(std::span<const uint8_t> report, uint32_t timeoutMs) override {
        // One write at a time on the one overlapped record; a write that ran out of time was
        // cancelled and waited for, so the record and the buffer are free again here.
        std::lock_guard lock(writeMutex_);
        HidWriteResult result;
        if (!overlapped_.hEvent) {
            result.error = ERROR_NOT_ENOUGH_MEMORY;
            return result;
        }
        // The report is copied into a member buffer because it must outlive a write that is still
        // pending.
        buffer_.assign(report.begin(), report.end());
        // The event and the offsets are reset because the record is reused, and a signal left from
        // the previous write must not end this one.
        ResetEvent(overlapped_.hEvent);
        overlapped_.Offset = overlapped_.OffsetHigh = 0;
        DWORD count = 0;
        if (WriteFile(handle_, buffer_.data(), static_cast<DWORD>(buffer_.size()), nullptr, &overlapped_)) {
            GetOverlappedResult(handle_, &overlapped_, &count, TRUE);
            result.status = HidWriteResult::Status::Completed;
            result.written = count;
            result.completedAtOnce = true;
            return result;
        }
        const DWORD code = GetLastError();
        // Any failure other than pending returns with its code, leaving the status in its default
        // state.
        if (code != ERROR_IO_PENDING) {
            result.error = static_cast<int>(code);
            return result;
        }
        // Either a timeout or a completion that GetOverlappedResult reports as failed leads to the
        // cancel below.
        if (WaitForSingleObject(overlapped_.hEvent, timeoutMs) == WAIT_OBJECT_0 &&
            GetOverlappedResult(handle_, &overlapped_, &count, TRUE)) {
            result.status = HidWriteResult::Status::Completed;
            result.written = count;
            return result;
        }
        // Give up on it, and wait until the system has let go of the record and the bytes.
        CancelIoEx(handle_, &overlapped_);
        // This blocking wait returns only once the write has ended, so buffer_ and the record can
        // be reused by the next caller.
        GetOverlappedResult(handle_, &overlapped_, &count, TRUE);
        result.status = HidWriteResult::Status::TimedOut;
        result.error = ERROR_IO_PENDING;
        return result;
    }

    bool SetFeature(std::span<const uint8_t> report) override {
        // An empty report is refused; its first byte is the report ID.
        if (report.empty()) return false;
        // The report is copied because HidD_SetFeature takes a writable pointer.
        std::vector<uint8_t> buffer(report.begin(), report.end());
        return HidD_SetFeature(handle_, buffer.data(), static_cast<ULONG>(buffer.size()));
    }

    bool GetFeature(std::span<uint8_t> report) override {
        if (report.empty()) return false;
        // The caller puts the report ID in the first byte, and the buffer is filled in place.
        return HidD_GetFeature(handle_, report.data(), static_cast<ULONG>(report.size()));
    }

private:
    HANDLE handle_;
    std::mutex writeMutex_;
    OVERLAPPED overlapped_{};
    std::vector<uint8_t> buffer_;
};

}  // namespace

// An empty list is returned when the device set cannot be obtained.
std::vector<HidInterfaceEntry> WindowsHidPort::EnumerateInterfaces() {
    std::vector<HidInterfaceEntry> entries;
    GUID hidGuid;
    HidD_GetHidGuid(&hidGuid);
    HDEVINFO set = SetupDiGetClassDevsW(&hidGuid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) return entries;
    for (DWORD index = 0;; ++index) {
        SP_DEVICE_INTERFACE_DATA data{};
        data.cbSize = sizeof data;
        if (!SetupDiEnumDeviceInterfaces(set, nullptr, &hidGuid, index, &data)) break;
        DWORD size = 0;
        // This first call passes no buffer and only learns the size the detail record needs.
        SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &size, nullptr);
        if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) continue;
        std::vector<uint8_t> storage(size);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(storage.data());
        // cbSize must be the size of the fixed record, not of the whole buffer.
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        if (!SetupDiGetDeviceInterfaceDetailW(set, &data, detail, size, nullptr, nullptr)) continue;
        // The interface flags are passed along with the path.
        entries.push_back({Narrow(detail->DevicePath), data.Flags});
    }
    SetupDiDestroyDeviceInfoList(set);
    return entries;
}

std::unique_ptr<HidHandle> WindowsHidPort::Open(const std::string& path, uint32_t access, std::string* error) {
    // access packs both arguments: the top byte holds the desired-access bits and the low byte
    // holds the share mode. For example, 0xC0000003 gives GENERIC_READ|GENERIC_WRITE (0xC0000000)
    // with read and write sharing (3). A top byte of zero opens the device without read or write
    // access.
    const DWORD desired = access & 0xFF000000u;
    const DWORD share = access & 0xFFu;
    HANDLE handle = CreateFileW(Widen(path).c_str(), desired, share, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OVERLAPPED | FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        if (error) *error = "open " + path + ": " + SystemErrorText(GetLastError());
        return nullptr;
    }
    return std::make_unique<WindowsHidHandle>(handle);
}

}  // namespace tavelin
