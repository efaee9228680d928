/*
 * Builds the interface tables for the simulated wired keyboard, wireless receiver and decoy
 * devices, and implements their HID calls on top of SimRecordingDevice. Each Write, SetFeature and
 * GetFeature takes the device's mutex_ and sorts the report into a SimCommand. It updates the
 * shared lighting_ state when the command changes the lights, then calls Record, which stamps the
 * report with the clock tick and passes it to the observer. The wired keyboard keeps one bit of
 * protocol state, answerPending_, so a firmware query set as a feature report must come before the
 * GetFeature that returns the version.
 */
#include "platform/sim/sim_keyboard.h"

#include <algorithm>
#include <cerrno>

namespace tavelin {
namespace {

// Packs one interface row. The vendor is always kSimKeyboardVendor, and `input`, `output` and
// `feature` become the report byte lengths a caller reads from the capabilities.
SimHidInterface Interface(std::string path, uint16_t product, uint16_t release, uint16_t page, uint16_t usage,
                          uint16_t input, uint16_t output, uint16_t feature, bool exclusive) {
    SimHidInterface info;
    info.path = std::move(path);
    info.attributes = {kSimKeyboardVendor, product, release};
    info.capabilities.usagePage = page;
    info.capabilities.usage = usage;
    info.capabilities.inputReportByteLength = input;
    info.capabilities.outputReportByteLength = output;
    info.capabilities.featureReportByteLength = feature;
    info.exclusive = exclusive;
    return info;
}

// The order of this list fixes the indices the HID calls receive.
// SimWiredKeyboard::kCommandInterface is 7, the last entry, whose input, output and feature
// lengths are all 8 bytes, matching the size checks in SetFeature and GetFeature.
std::vector<SimHidInterface> WiredInterfaces(uint16_t release) {
    const uint16_t p = kSimWiredProduct;
    return {
        Interface("hid#vid_1a2c&pid_7e80&mi_00#sim/wired/0", p, release, 0x01, 0x06, 9, 2, 0, true),
        Interface("hid#vid_1a2c&pid_7e80&mi_01&col01#sim/wired/1", p, release, 0x01, 0x02, 8, 0, 0, true),
        Interface("hid#vid_1a2c&pid_7e80&mi_01&col02#sim/wired/2", p, release, 0x0C, 0x01, 3, 0, 0, false),
        Interface("hid#vid_1a2c&pid_7e80&mi_01&col03#sim/wired/3", p, release, 0x01, 0x80, 2, 0, 0, false),
        Interface("hid#vid_1a2c&pid_7e80&mi_01&col04#sim/wired/4", p, release, 0xFF01, 0x01, 64, 0, 0, false),
        Interface("hid#vid_1a2c&pid_7e80&mi_01&col05#sim/wired/5", p, release, 0xFF02, 0x01, 0, 0, 64, false),
        Interface("hid#vid_1a2c&pid_7e80&mi_01&col06#sim/wired/6", p, release, 0xFF00, 0x02, 0, 0, 8, false),
        Interface("hid#vid_1a2c&pid_7e80&mi_01&col07#sim/wired/7", p, release, 0xFF00, 0x01, 8, 8, 8, false),
    };
}

// The frame interface is index 4 (SimReceiver::kFrameInterface). Its 65-byte output length is one
// report ID byte plus a 64-byte frame, which is why Write demands exactly 65 bytes.
std::vector<SimHidInterface> ReceiverInterfaces(uint16_t release) {
    const uint16_t p = kSimReceiverProduct;
    return {
        Interface("hid#vid_1a2c&pid_7fff&mi_00#sim/receiver/0", p, release, 0x01, 0x06, 9, 2, 0, true),
        Interface("hid#vid_1a2c&pid_7fff&mi_01&col01#sim/receiver/1", p, release, 0x01, 0x02, 8, 0, 0, true),
        Interface("hid#vid_1a2c&pid_7fff&mi_01&col02#sim/receiver/2", p, release, 0x0C, 0x01, 3, 0, 0, false),
        Interface("hid#vid_1a2c&pid_7fff&mi_01&col03#sim/receiver/3", p, release, 0x01, 0x80, 2, 0, 0, false),
        Interface("hid#vid_1a2c&pid_7fff&mi_02#sim/receiver/4", p, release, 0xFF00, 0x01, 65, 65, 0, false),
    };
}

// Each decoy copies the command interface's report lengths (8/8/8, or 65/65/0 for the
// receiver-like one) but differs in path or identity. Their release numbers are fixed instead of
// taken from a caller.
std::vector<SimHidInterface> DecoyInterfaces() {
    return {
        Interface("HID#VID_1A2C&PID_7E80&MI_01&COL07#SIM/DECOY/0", kSimWiredProduct, 0x0103, 0xFF00, 1, 8, 8, 8, false),
        Interface("hid#vid_1a2c&pid_7e81&mi_01&col07#sim/decoy/1", 0x7E81, 0x0103, 0xFF00, 1, 8, 8, 8, false),
        Interface("hid#vid_1a2c&pid_7e80&mi_02&col07#sim/decoy/2", kSimWiredProduct, 0x0103, 0xFF00, 1, 8, 8, 8, false),
        Interface("hid#vid_1a2c&pid_7e80&mi_01&col06#sim/decoy/3", kSimWiredProduct, 0x0103, 0xFF00, 1, 8, 8, 8, false),
        Interface("hid#vid_1a2c&pid_7fff&mi_03#sim/decoy/4", kSimReceiverProduct, 0x0100, 0xFF00, 1, 65, 65, 0, false),
    };
}

// Effect codes the firmware accepts are 0 and 2 through 20. A 1 or anything above 20 falls through
// to NotUnderstood. Both the wired command report and the receiver frame use this check.
bool IsEffectCode(uint8_t code) { return code == 0 || (code >= 2 && code <= 20); }

}  // namespace

// Every enumerator has a case, so the trailing "?" is reached only by a value outside the enum.
const char* SimCommandName(SimCommand command) {
    switch (command) {
        case SimCommand::Lighting: return "lighting";
        case SimCommand::SideLight: return "side-light";
        case SimCommand::FirmwareQuery: return "firmware-query";
        case SimCommand::FirmwareAnswer: return "firmware-answer";
        case SimCommand::FactoryRestore: return "factory-restore";
        case SimCommand::FactoryRestoreEnd: return "factory-restore-end";
        case SimCommand::NotUnderstood: return "not-understood";
    }
    return "?";
}

// Returns a copy taken under the lock, so the caller can walk it while devices keep recording.
std::vector<SimReceivedReport> SimRecordingDevice::Received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

void SimRecordingDevice::ClearReceived() {
    std::lock_guard lock(mutex_);
    received_.clear();
}

SimLightingState SimRecordingDevice::Lighting() const {
    std::lock_guard lock(mutex_);
    return lighting_;
}

// The caller must already hold mutex_; Record takes no lock of its own. An index past interfaces_
// records an empty path instead of reading out of range. Every caller changes lighting_ before
// calling Record, so the observer sees the lights as already set by this report.
void SimRecordingDevice::Record(size_t interfaceIndex, SimExchange exchange, std::span<const uint8_t> bytes,
                                SimCommand command) {
    SimReceivedReport report;
    report.tick = clock_.Tick();
    report.exchange = exchange;
    report.path = interfaceIndex < interfaces_.size() ? interfaces_[interfaceIndex].path : std::string();
    report.bytes.assign(bytes.begin(), bytes.end());
    report.command = command;
    received_.push_back(std::move(report));
    if (observer_) observer_(received_.back(), lighting_);
}

void SimRecordingDevice::SetObserver(std::function<void(const SimReceivedReport&, const SimLightingState&)> observer) {
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
}

// ---- wired keyboard ----

SimWiredKeyboard::SimWiredKeyboard(Clock& clock, uint16_t firmwareVersion)
    : SimRecordingDevice(clock, WiredInterfaces(firmwareVersion)), firmwareVersion_(firmwareVersion) {}

// Takes effect on the next answered GetFeature. The interface paths keep the release number given
// at construction.
void SimWiredKeyboard::SetFirmwareVersion(uint16_t version) {
    std::lock_guard lock(mutex_);
    firmwareVersion_ = version;
}

bool SimWiredKeyboard::SetFeature(size_t interfaceIndex, std::span<const uint8_t> report) {
    std::lock_guard lock(mutex_);
    // Only an 8-byte report with ID 7 on the command interface is decoded. Anything else is still
    // recorded, so tests can see misdirected traffic, and the call fails.
    if (interfaceIndex != kCommandInterface || report.size() != 8 || report[0] != 0x07) {
        Record(interfaceIndex, SimExchange::SetFeature, report, SimCommand::NotUnderstood);
        return false;
    }
    SimCommand command = SimCommand::NotUnderstood;
    // Cleared before decoding, so any other feature set, even one not understood, cancels an
    // earlier firmware query.
    answerPending_ = false;
    if (report[1] == 0xF1) {
        command = SimCommand::FirmwareQuery;
        answerPending_ = true;
    } else if (report[1] == 0xFF && report[2] == 0xFF && report[3] == 0x20) {
        command = SimCommand::SideLight;
        // Byte 6 carries two nibbles: 0x35 gives sideMode 5 and sideBrightness 3.
        lighting_.sideMode = report[6] & 0x0F;
        lighting_.sideBrightness = report[6] >> 4;
    } else if (report[1] == 0xFF && report[2] == 0xFF && IsEffectCode(report[3])) {
        command = SimCommand::Lighting;
        lighting_.effectCode = report[3];
        lighting_.brightness = report[4];
        lighting_.speed = report[5];
        lighting_.selectionFlag = report[6];
    }
    Record(interfaceIndex, SimExchange::SetFeature, report, command);
    return true;  // the interface takes any report 7; the firmware ignores what it does not know
}

bool SimWiredKeyboard::GetFeature(size_t interfaceIndex, std::span<uint8_t> report) {
    std::lock_guard lock(mutex_);
    if (interfaceIndex != kCommandInterface || report.size() != 8 || report[0] != 0x07) {
        Record(interfaceIndex, SimExchange::GetFeature, report, SimCommand::NotUnderstood);
        return false;
    }
    // Everything after the report ID is zeroed, so with no pending query the answer is all zeros
    // and is recorded as NotUnderstood.
    std::fill(report.begin() + 1, report.end(), 0);
    SimCommand command = SimCommand::NotUnderstood;
    // answerPending_ is not cleared here, so every read after one query returns the version until
    // another feature set.
    if (answerPending_) {
        // The version goes out high byte first: 0x0103 becomes 01 03 in report[1] and report[2].
        report[1] = static_cast<uint8_t>(firmwareVersion_ >> 8);
        report[2] = static_cast<uint8_t>(firmwareVersion_ & 0xFF);
        command = SimCommand::FirmwareAnswer;
    }
    Record(interfaceIndex, SimExchange::GetFeature, report, command);
    return true;
}

long SimWiredKeyboard::Write(size_t interfaceIndex, std::span<const uint8_t> report) {
    std::lock_guard lock(mutex_);
    // A refusal returns a negative errno, as a failed write would. The empty check comes first, so
    // report[0] is never read from an empty span.
    if (interfaceIndex != kCommandInterface || report.empty() || report[0] != 0x07) {
        Record(interfaceIndex, SimExchange::Write, report, SimCommand::NotUnderstood);
        return -EPIPE;
    }
    SimCommand command = SimCommand::NotUnderstood;
    // Must be exactly 8 bytes with bytes 3 to 7 zero. Any other report 7 still counts as written
    // but is recorded NotUnderstood and leaves restores unchanged.
    if (report.size() == 8 && report[1] == 0xF0 && report[2] == 0xAA &&
        std::all_of(report.begin() + 3, report.end(), [](uint8_t b) { return b == 0; })) {
        command = SimCommand::FactoryRestore;
        ++lighting_.restores;
    }
    Record(interfaceIndex, SimExchange::Write, report, command);
    return static_cast<long>(report.size());
}

// ---- receiver ----

SimReceiver::SimReceiver(Clock& clock, uint16_t release) : SimRecordingDevice(clock, ReceiverInterfaces(release)) {}

long SimReceiver::Write(size_t interfaceIndex, std::span<const uint8_t> report) {
    std::lock_guard lock(mutex_);
    // Only output report ID 0 on the frame interface is taken.
    if (interfaceIndex != kFrameInterface || report.empty() || report[0] != 0x00) {
        Record(interfaceIndex, SimExchange::Write, report, SimCommand::NotUnderstood);
        return -EPIPE;
    }
    SimCommand command = SimCommand::NotUnderstood;
    if (report.size() == 65 && report[1] == 0xBB && report[2] == 0xAA && report[3] == 0x99 && report[4] == 0x88) {
        auto body = report.subspan(5);  // frame bytes 4-63
        // zeroFrom(n) is true when body bytes n onward are all zero. The body is 60 bytes (65
        // minus 5).
        auto zeroFrom = [&](size_t from) {
            return std::all_of(body.begin() + static_cast<long>(from), body.end(), [](uint8_t b) { return b == 0; });
        };
        // The order matters. The all-zero frame is tested first, so it can never count as a
        // restore or lighting. Six 0xAA bytes followed by zeros is the first restore frame and is
        // the only one counted.
        if (zeroFrom(0)) {
            command = SimCommand::FactoryRestoreEnd;
        } else if (std::all_of(body.begin(), body.begin() + 6, [](uint8_t b) { return b == 0xAA; }) && zeroFrom(6)) {
            command = SimCommand::FactoryRestore;
            ++lighting_.restores;
        } else if (body[0] == 0xAA && IsEffectCode(body[1]) && zeroFrom(5)) {
            command = SimCommand::Lighting;
            lighting_.effectCode = body[1];
            lighting_.brightness = body[2];
            lighting_.speed = body[3];
            lighting_.selectionFlag = body[4];
        }
    }
    Record(interfaceIndex, SimExchange::Write, report, command);
    return static_cast<long>(report.size());
}

bool SimReceiver::SetFeature(size_t interfaceIndex, std::span<const uint8_t> report) {
    std::lock_guard lock(mutex_);
    Record(interfaceIndex, SimExchange::SetFeature, report, SimCommand::NotUnderstood);
    return false;  // the receiver has no feature reports
}

// Recorded and refused like SetFeature, leaving the caller's buffer untouched.
bool SimReceiver::GetFeature(size_t interfaceIndex, std::span<uint8_t> report) {
    std::lock_guard lock(mutex_);
    Record(interfaceIndex, SimExchange::GetFeature, report, SimCommand::NotUnderstood);
    return false;
}

// ---- decoys ----

SimDecoyDevice::SimDecoyDevice(Clock& clock) : SimRecordingDevice(clock, DecoyInterfaces()) {}

// Decoys accept every write and report the full length. Only the record shows that a report
// reached one.
long SimDecoyDevice::Write(size_t interfaceIndex, std::span<const uint8_t> report) {
    std::lock_guard lock(mutex_);
    Record(interfaceIndex, SimExchange::Write, report, SimCommand::NotUnderstood);
    return static_cast<long>(report.size());
}

bool SimDecoyDevice::SetFeature(size_t interfaceIndex, std::span<const uint8_t> report) {
    std::lock_guard lock(mutex_);
    Record(interfaceIndex, SimExchange::SetFeature, report, SimCommand::NotUnderstood);
    return true;
}

bool SimDecoyDevice::GetFeature(size_t interfaceIndex, std::span<uint8_t> report) {
    std::lock_guard lock(mutex_);
    // Keeps byte 0, the report ID the caller set, and zeroes the rest. A 0- or 1-byte buffer is
    // left alone.
    if (report.size() > 1) std::fill(report.begin() + 1, report.end(), 0);
    Record(interfaceIndex, SimExchange::GetFeature, report, SimCommand::NotUnderstood);
    return true;
}

}  // namespace tavelin
