#include "platform/event.h"

namespace tavelin {

Event::Event(ResetMode mode, bool initiallySet, Clock& clock)
    : mode_(mode), clock_(clock), set_(initiallySet) {}

void Event::Set() {
    {
        std::lock_guard lock(mutex_);
        set_ = true;
    }
    cv_.notify_all();
}

void Event::Reset() {
    std::lock_guard lock(mutex_);
    set_ = false;
}

bool Event::IsSet() const {
    std::lock_guard lock(mutex_);
    return set_;
}

uint32_t Event::Wait(uint32_t ms) {
    std::unique_lock lock(mutex_);
    if (!clock_.WaitFor(lock, cv_, ms, [this] { return set_; })) return kWaitTimeout;
    if (mode_ == ResetMode::Auto) set_ = false;
    return kWaitObject0;
}

}  // namespace tavelin
