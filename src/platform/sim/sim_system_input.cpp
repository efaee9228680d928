/*
 * Collects the SystemInputEvents the simulated system receives and formats them as text. Events
 * and Clear first run the settle callback, so input still queued elsewhere lands before the
 * snapshot or the wipe. The callback and the events have separate locks. Settle runs before mutex_
 * is taken, so Receive calls made while it waits are not blocked.
 */
#include "platform/sim/sim_system_input.h"

#include <cstdio>

namespace tavelin {

std::string Describe(const SystemInputEvent& event) {
    // The widest line, "motion" with three int8 values, fits well within 64 bytes, and snprintf
    // truncates anything longer.
    char text[64];
    const char* state = event.pressed ? "down" : "up";
    switch (event.kind) {
        case SystemInputEvent::Kind::Key:
            // Page 0x07, usage 0x04, pressed gives "key 07:0004 down".
            std::snprintf(text, sizeof text, "key %02x:%04x %s", event.usagePage, event.usage, state);
            break;
        case SystemInputEvent::Kind::MouseButton:
            std::snprintf(text, sizeof text, "button %u %s", event.usage, state);
            break;
        case SystemInputEvent::Kind::MouseMotion:
            std::snprintf(text, sizeof text, "motion %d %d %d", event.dx, event.dy, event.wheel);
            break;
        case SystemInputEvent::Kind::SystemControl:
            std::snprintf(text, sizeof text, "system %04x %s", event.usage, state);
            break;
        case SystemInputEvent::Kind::Consumer:
            std::snprintf(text, sizeof text, "consumer %04x %s", event.usage, state);
            break;
    }
    return text;
}

void SimSystemInput::Receive(const SystemInputEvent& event) {
    std::lock_guard lock(mutex_);
    events_.push_back(event);
}

void SimSystemInput::SetSettle(std::function<void()> settle) {
    std::lock_guard lock(settleMutex_);
    settle_ = std::move(settle);
}

// Holds settleMutex_ while the callback runs, so SetSettle(nullptr) waits for a running callback
// to finish.
void SimSystemInput::Settle() const {
    std::lock_guard lock(settleMutex_);
    if (settle_) settle_();
}

std::vector<SystemInputEvent> SimSystemInput::Events() const {
    Settle();
    std::lock_guard lock(mutex_);
    return events_;
}

void SimSystemInput::Clear() {
    Settle();
    std::lock_guard lock(mutex_);
    events_.clear();
}

}  // namespace tavelin
