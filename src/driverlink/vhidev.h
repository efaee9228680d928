#pragma once
// The virtual HID device through which the program produces input: a keyboard, a mouse, a
// system-control and a consumer-control report, each kept as state, changed one key at a time
// and written whole after each change, carried in the device's 64-byte report 5.
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "contract/device_identity.h"
#include "platform/hid_port.h"

namespace tavelin {

class VHidev {
public:
    // The device and its carrier (contract/device_identity.h).
    static constexpr uint16_t kVendorId = kVirtualVendor;
    static constexpr uint16_t kProductId = kVirtualProduct;
    static constexpr uint16_t kUsagePage = kVirtualUsagePage;
    static constexpr uint16_t kUsage = kVirtualUsage;
    static constexpr uint8_t kCarrierReportId = tavelin::kCarrierReportId;
    static constexpr size_t kCarrierBytes = tavelin::kCarrierBytes;
    // A write that the device does not take within this time fails instead of blocking the
    // key handler for ever.
    static constexpr uint32_t kWriteTimeoutMs = 3000;

    // Nothing open and no port: the program's state owns the program's one (keyboard/program_state.h).
    VHidev();
    VHidev(const VHidev&) = delete;
    VHidev& operator=(const VHidev&) = delete;

    // The HID port the device is looked for through; without one, nothing is found.
    void UsePort(std::shared_ptr<HidPort> port);
    // Closes the device if open, then walks every HID interface and keeps the last one with the
    // virtual device's vendor, product, usage page and usage. True when one was found.
    bool OpenVirtualDevice();
    bool IsOpen() const;

    // Changes one key (page 0x07 keyboard; 0x01 mouse button as the key table names them
    // (MouseButtonBit), system control or mouse motion; 0x0C consumer) and sends the report it
    // belongs to. 0 when the code is not handled.
    int32_t InjectKey(uint16_t usagePage, uint16_t usage, bool pressed);
    // The keyboard-page change of InjectKey, whatever page the caller's key is on.
    int32_t SetKeyboardUsage(uint16_t usage, bool pressed);
    // Whether InjectKey handles the code (it may still fail to write it).
    static bool HandlesKey(uint16_t usagePage, uint16_t usage);
    // Zeroes the four reports and sends them: keyboard, mouse, system control, consumer.
    void ReleaseAll();
    // Writes one carrier: 0x05, the report id (when not 0), the data (cut to what fits), zeros;
    // the write's success flag (1 or 0).
    int32_t SendReport(std::span<const uint8_t> data, uint8_t reportId);

    // The 64-byte carrier of `data` with `reportId`.
    static std::vector<uint8_t> BuildCarrier(std::span<const uint8_t> data, uint8_t reportId);

private:
    struct ReportChannel {
        uint8_t reportId;
        std::vector<uint8_t> state;
    };
    int32_t Send(const ReportChannel& channel) { return SendReport(channel.state, channel.reportId); }

    // Re-entrant: InjectKey holds it across the state change and the SendReport that follows.
    mutable std::recursive_mutex deviceLock;
    std::unique_ptr<HidHandle> deviceHandle;
    ReportChannel keyboard{kKeyboardReport.id, std::vector<uint8_t>(kKeyboardReport.stateBytes, 0)};
    ReportChannel mouse{kMouseReport.id, std::vector<uint8_t>(kMouseReport.stateBytes, 0)};
    ReportChannel systemControl{kSystemControlReport.id, std::vector<uint8_t>(kSystemControlReport.stateBytes, 0)};
    ReportChannel consumer{kConsumerReport.id, std::vector<uint8_t>(kConsumerReport.stateBytes, 0)};

    std::shared_ptr<HidPort> port_;
};

}  // namespace tavelin
