#include "platform/sim/sim_virtual_hid_device.h"

namespace tavelin {

namespace {

SystemInputEvent MakeEvent(SystemInputEvent::Kind kind, uint16_t page, uint16_t usage, bool pressed) {
    SystemInputEvent event;
    event.source = SystemInputEvent::Source::VirtualDevice;
    event.kind = kind;
    event.usagePage = page;
    event.usage = usage;
    event.pressed = pressed;
    return event;
}

}  // namespace

SimVirtualHidDevice::SimVirtualHidDevice(std::shared_ptr<SimSystemInput> system, bool present)
    : system_(std::move(system)), present_(present) {}

void SimVirtualHidDevice::Deliver(std::vector<SystemInputEvent>& out, SystemInputEvent::Kind kind,
                                  uint16_t page, uint16_t usage, bool pressed) {
    out.push_back(MakeEvent(kind, page, usage, pressed));
}

void SimVirtualHidDevice::ReleaseEverything(std::vector<SystemInputEvent>& out) {
    for (unsigned usage = 0; usage < 256; ++usage) {
        if (keyboard_[usage / 8] & (1u << (usage % 8))) {
            Deliver(out, SystemInputEvent::Kind::Key, 0x07, static_cast<uint16_t>(usage), false);
        }
    }
    for (unsigned bit = 0; bit < 8; ++bit) {
        if (buttons_ & (1u << bit)) Deliver(out, SystemInputEvent::Kind::MouseButton, 0x09, static_cast<uint16_t>(bit), false);
    }
    if (systemControl_) Deliver(out, SystemInputEvent::Kind::SystemControl, 0x01, systemControl_, false);
    if (consumer_) Deliver(out, SystemInputEvent::Kind::Consumer, 0x0C, consumer_, false);
    keyboard_.fill(0);
    buttons_ = 0;
    systemControl_ = 0;
    consumer_ = 0;
}

void SimVirtualHidDevice::SetPresent(bool present) {
    std::vector<SystemInputEvent> events;
    {
        std::lock_guard lock(mutex_);
        if (present_ && !present) ReleaseEverything(events);
        present_ = present;
    }
    if (system_) {
        for (auto& event : events) system_->Receive(event);
    }
}

bool SimVirtualHidDevice::Present() const {
    std::lock_guard lock(mutex_);
    return present_;
}

bool SimVirtualHidDevice::HandleOutput(std::span<const uint8_t> report) {
    std::vector<SystemInputEvent> events;
    {
        std::lock_guard lock(mutex_);
        if (!present_) return false;
        writes_.emplace_back(report.begin(), report.end());
        if (report.size() != kCarrierBytes || report[0] != kCarrierReportId) return false;
        const uint8_t* carried = report.data() + 2;
        switch (report[1]) {
            case 1: {  // byte 0 of the keyboard state is not used; bytes 1-32 are the bitmap
                for (unsigned usage = 0; usage < 256; ++usage) {
                    const bool was = keyboard_[usage / 8] & (1u << (usage % 8));
                    const bool now = carried[1 + usage / 8] & (1u << (usage % 8));
                    if (was != now) Deliver(events, SystemInputEvent::Kind::Key, 0x07, static_cast<uint16_t>(usage), now);
                }
                std::copy(carried + 1, carried + 33, keyboard_.begin());
                break;
            }
            case 2: {  // buttons, X, Y, wheel
                for (unsigned bit = 0; bit < 8; ++bit) {
                    const bool was = buttons_ & (1u << bit);
                    const bool now = carried[0] & (1u << bit);
                    if (was != now) Deliver(events, SystemInputEvent::Kind::MouseButton, 0x09, static_cast<uint16_t>(bit), now);
                }
                buttons_ = carried[0];
                if (carried[1] || carried[2] || carried[3]) {
                    SystemInputEvent motion = MakeEvent(SystemInputEvent::Kind::MouseMotion, 0x01, 0, false);
                    motion.dx = static_cast<int8_t>(carried[1]);
                    motion.dy = static_cast<int8_t>(carried[2]);
                    motion.wheel = static_cast<int8_t>(carried[3]);
                    events.push_back(motion);
                }
                break;
            }
            case 3:
            case 4: {
                const bool system = report[1] == 3;
                const auto kind = system ? SystemInputEvent::Kind::SystemControl : SystemInputEvent::Kind::Consumer;
                const uint16_t page = system ? 0x01 : 0x0C;
                uint16_t& held = system ? systemControl_ : consumer_;
                const uint16_t usage = static_cast<uint16_t>(carried[0] | (carried[1] << 8));
                if (usage != held) {
                    if (held) Deliver(events, kind, page, held, false);
                    if (usage) Deliver(events, kind, page, usage, true);
                    held = usage;
                }
                break;
            }
            default:
                return false;
        }
    }
    if (system_) {
        for (auto& event : events) system_->Receive(event);
    }
    return true;
}

std::vector<std::vector<uint8_t>> SimVirtualHidDevice::Writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

std::set<uint8_t> SimVirtualHidDevice::KeysDown() const {
    std::lock_guard lock(mutex_);
    std::set<uint8_t> down;
    for (unsigned usage = 0; usage < 256; ++usage) {
        if (keyboard_[usage / 8] & (1u << (usage % 8))) down.insert(static_cast<uint8_t>(usage));
    }
    return down;
}

uint8_t SimVirtualHidDevice::MouseButtons() const {
    std::lock_guard lock(mutex_);
    return buttons_;
}

uint16_t SimVirtualHidDevice::SystemControl() const {
    std::lock_guard lock(mutex_);
    return systemControl_;
}

uint16_t SimVirtualHidDevice::Consumer() const {
    std::lock_guard lock(mutex_);
    return consumer_;
}

}  // namespace tavelin
