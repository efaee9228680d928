#pragma once
// The connection to the keyboard: the compiled-in table of the two interfaces the program accepts
// (the keyboard's own, then the receiver's), which one is open, and the frames commands travel
// in: the 8-byte command report (feature report 7, or output report 7 for the factory restore)
// on the wired path, the 64-byte receiver frame (output report 0) on the receiver path. Lighting
// commands are kept at least 100 ms apart on the link's clock.
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "contract/device_identity.h"
#include "device/hid_device.h"
#include "platform/clock.h"

namespace tavelin {

struct DeviceTableEntry {
    int32_t vendorId;
    int32_t productId;
    int32_t interfaceNumber;
    int32_t collectionNumber;  // -1: any collection
    int32_t viaReceiver;
};

inline constexpr std::array<DeviceTableEntry, 2> kDeviceTable{{
    {kKeyboardVendor, kWiredProduct, kWiredCommandInterface, kWiredCommandCollection, 0},  // on its cable
    {kKeyboardVendor, kReceiverProduct, kReceiverCommandInterface, -1, 1},                // the wireless receiver
}};

inline constexpr uint8_t kCommandReportId = 0x07;
inline constexpr uint8_t kCommandSetLighting = 0xFF;
inline constexpr uint8_t kCommandQueryFirmware = 0xF1;
inline constexpr uint8_t kCommandFactoryRestore = 0xF0;
inline constexpr uint32_t kCommandSpacingMs = 100;

using CommandReport = HidReportBytes;   // 07, command code, six parameter bytes
using ReceiverFrame = HidPayloadBytes;  // BB AA 99 88, then the 60-byte command body

// 07, `command`, then up to six parameter bytes, the rest 0x00 (extra parameters are dropped).
CommandReport BuildCommandReport(uint8_t command, std::span<const uint8_t> parameters = {});
// The signature at frame bytes 0-3, then up to 60 body bytes, the rest 0x00.
ReceiverFrame BuildReceiverFrame(std::span<const uint8_t> body);

class KeyboardLink {
public:
    // `port`, `locks` and `clock` must outlive the link.
    KeyboardLink(HidPort& port, NamedLocks& locks, Clock& clock);

    int32_t viaReceiver = 0;       // 1 when the open interface is the receiver's
    int32_t attributeVersion = 0;  // release number of the interface that opened
    HidDevice device;
    uint64_t lastSendNanos = 0;    // the clock's fine reading when the last lighting command returned
    int32_t firmwareVersion = -1;  // major in bits 15-8, minor in bits 7-0; -1 unknown

    Clock& clock() const { return clock_; }

    // Tries the device table in order; the first entry that opens sets `viaReceiver` and
    // `attributeVersion`. Returns 1 when something opened (then `device` is open).
    int32_t OpenKeyboard();
    // After OpenKeyboard found nothing to open: why, for the user. "no keyboard found", or, when
    // an interface of the table is there but the system refused this user access to it, "no
    // permission to open /dev/hidrawN" and what to do about it.
    std::string NoKeyboardText() const;
    // The node the last OpenKeyboard was refused access to; empty when none was.
    const std::string& DeniedOpen() const { return deniedOpen_; }
    // The index of the table entry whose four numbers equal those given, or -1.
    static int FindTableEntry(int32_t vendorId, int32_t productId, int32_t interfaceNumber, int32_t collectionNumber);

    // Wired path: the report set as feature report 7; the HID call's success flag.
    int32_t SendCommandReport(const CommandReport& report);
    // Wired path: set, then (only if that worked) get feature report 7 into `report`; 1 only when
    // both succeeded, the answer then in bytes 1-7.
    int32_t QueryCommandReport(CommandReport& report);
    // Wired path: the report written as an output report; the count written.
    int32_t SendCommandOutputReport(const CommandReport& report);
    // Receiver path: the frame written as output report 0 (65 bytes at the call); the count.
    int32_t SendReceiverFrame(const ReceiverFrame& frame);

    // Sleeps, on the link's clock, for what is left of the 100 ms since `lastSendNanos`, measured
    // on the fine reading so that no command ever goes out less than 100 ms after the last.
    void WaitCommandSpacing();
    // `lastSendNanos` := now.
    void MarkCommandSent();

private:
    Clock& clock_;
    std::string deniedOpen_;  // "open /dev/hidraw3: Permission denied"
};

}  // namespace tavelin
