/*
 * Builds the fixed-size command report and receiver frame, opens the first interface in the device
 * table that the HID layer accepts, and passes reports and frames to that open device.
 * OpenKeyboard keeps the first refusal of access it meets, and NoKeyboardText turns it into
 * advice. WaitCommandSpacing and MarkCommandSent share lastSendNanos, so the wait goes before a
 * send and the stamp after it.
 */
#include "keyboard/keyboard_link.h"

#include <algorithm>

namespace tavelin {

CommandReport BuildCommandReport(uint8_t command, std::span<const uint8_t> parameters) {
    CommandReport report{};
    report[0] = kCommandReportId;
    report[1] = command;
    // Parameters past the sixth are dropped at the copy; fewer leave the zeroed tail, e.g. two
    // parameters fill bytes 2-3 and bytes 4-7 stay 0x00.
    std::copy_n(parameters.begin(), std::min<size_t>(parameters.size(), 6), report.begin() + 2);
    return report;
}

ReceiverFrame BuildReceiverFrame(std::span<const uint8_t> body) {
    ReceiverFrame frame{};
    frame[0] = 0xBB;
    frame[1] = 0xAA;
    frame[2] = 0x99;
    frame[3] = 0x88;
    // The body is capped at 60 bytes, so it fills bytes 4-63; a 5-byte body leaves bytes 9 onward
    // zero.
    std::copy_n(body.begin(), std::min<size_t>(body.size(), 60), frame.begin() + 4);
    return frame;
}

KeyboardLink::KeyboardLink(HidPort& port, NamedLocks& locks, Clock& clock) : device(port, locks), clock_(clock) {}

int32_t KeyboardLink::OpenKeyboard() {
    // Cleared so that a refusal seen in an earlier call cannot outlive this one.
    deniedOpen_.clear();
    for (const auto& entry : kDeviceTable) {
        const int32_t product = entry.productId;
        if (device.Open(entry.vendorId, 1, &product, entry.interfaceNumber, entry.collectionNumber, &attributeVersion,
                        kHidReadWriteShared)) {
            viaReceiver = entry.viaReceiver;
            // A later entry opened, so a refusal met on an earlier entry no longer explains
            // anything.
            deniedOpen_.clear();
            return 1;
        }
        // Only the first refusal is kept, and only while the handle stayed invalid, so a later
        // entry that is simply absent cannot overwrite it.
        if (deniedOpen_.empty() && device.State() == HidDevice::HandleState::Invalid && device.LastOpenDenied())
            deniedOpen_ = device.LastOpenError();
    }
    return 0;
}

std::string KeyboardLink::NoKeyboardText() const {
    if (deniedOpen_.empty()) return "no keyboard found";
    // "open /dev/hidraw3: Permission denied" names the node between "open " and the last ": ".
    std::string node = deniedOpen_;
    if (node.rfind("open ", 0) == 0) node.erase(0, 5);
    // Cutting at the last ": " keeps any earlier colon in the node; text without the "open "
    // prefix keeps its start.
    if (size_t colon = node.rfind(": "); colon != std::string::npos) node.erase(colon);
    return "no permission to open " + node +
           ": install the driver package (its udev rule gives the logged-in user access to the keyboard) or see "
           "\"Access to the keyboard\" in the README";
}

int KeyboardLink::FindTableEntry(int32_t vendorId, int32_t productId, int32_t interfaceNumber,
                                 int32_t collectionNumber) {
    for (size_t i = 0; i < kDeviceTable.size(); ++i) {
        const auto& entry = kDeviceTable[i];
        // Collections are compared exactly, so the receiver entry's -1 matches only a -1 argument.
        if (entry.vendorId == vendorId && entry.productId == productId && entry.interfaceNumber == interfaceNumber &&
            entry.collectionNumber == collectionNumber)
            return static_cast<int>(i);
    }
    return -1;
}

int32_t KeyboardLink::SendCommandReport(const CommandReport& report) { return device.SetFeature(&report); }

int32_t KeyboardLink::QueryCommandReport(CommandReport& report) {
    // The get reads the answer into the same buffer the set sent, so it is skipped when the set
    // failed.
    if (!device.SetFeature(&report)) return 0;
    return device.GetFeature(&report);
}

int32_t KeyboardLink::SendCommandOutputReport(const CommandReport& report) { return device.Write(&report); }

int32_t KeyboardLink::SendReceiverFrame(const ReceiverFrame& frame) { return device.Write(&frame); }

// SleepUntil targets an absolute time, e.g. a last send at 1,000,000,000 ns waits until
// 1,100,000,000 ns.
void KeyboardLink::WaitCommandSpacing() { clock_.SleepUntil(lastSendNanos + kCommandSpacingMs * kNanosPerMs); }

void KeyboardLink::MarkCommandSent() { lastSendNanos = clock_.Nanos(); }

}  // namespace tavelin
