/*
 * Each Event keeps a flag under its own mutex and a condition variable for Wait. WaitForAny
 * registers one shared MultiWaiter on every event it watches. Set wakes both the event's own
 * waiters and each registered MultiWaiter, whose predicate consumes the first set event through
 * TryConsume.
 */
#include "platform/event.h"

namespace tavelin {

Event::Event(ResetMode mode, bool initiallySet, Clock& clock)
    : mode_(mode), clock_(clock), set_(initiallySet) {}

void Event::Set() {
    // The waiter list is copied under the lock and notified after the lock is released. WaitForAny
    // holds a waiter's mutex while it takes event mutexes, so holding both here in the other order
    // could deadlock.
    std::vector<std::shared_ptr<MultiWaiter>> waiters;
    {
        std::lock_guard lock(mutex_);
        set_ = true;
        waiters = waiters_;
    }
    cv_.notify_all();
    // Taking each waiter's mutex before notifying: a WaitForAny that checked this event before it
    // was set is then already blocked and sees the notification.
    for (auto& waiter : waiters) {
        { std::lock_guard wake(waiter->mutex); }
        waiter->cv.notify_all();
    }
}

bool Event::TryConsume() {
    std::lock_guard lock(mutex_);
    if (!set_) return false;
    // A manual-reset event stays set for every later wait.
    if (mode_ == ResetMode::Auto) set_ = false;
    return true;
}

void Event::AddWaiter(const std::shared_ptr<MultiWaiter>& waiter) {
    std::lock_guard lock(mutex_);
    waiters_.push_back(waiter);
}

void Event::RemoveWaiter(const std::shared_ptr<MultiWaiter>& waiter) {
    std::lock_guard lock(mutex_);
    std::erase(waiters_, waiter);
}

// List order decides between events that are set at once. With a and b both set, the result is 0
// and b stays set for the next call.
uint32_t WaitForAny(std::span<Event* const> events, uint32_t ms, Clock& clock) {
    auto waiter = std::make_shared<Event::MultiWaiter>();
    // The waiter is registered before the first check, so a Set that lands between the check and
    // the block still notifies it.
    for (Event* event : events) event->AddWaiter(waiter);
    uint32_t result = kWaitTimeout;
    {
        std::unique_lock lock(waiter->mutex);
        clock.WaitFor(lock, waiter->cv, ms, [&] {
            for (size_t i = 0; i < events.size(); ++i) {
                if (events[i]->TryConsume()) {
                    result = kWaitObject0 + static_cast<uint32_t>(i);
                    return true;
                }
            }
            return false;
        });
    }
    for (Event* event : events) event->RemoveWaiter(waiter);
    return result;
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
    // On timeout the flag is left untouched.
    if (!clock_.WaitFor(lock, cv_, ms, [this] { return set_; })) return kWaitTimeout;
    if (mode_ == ResetMode::Auto) set_ = false;
    return kWaitObject0;
}

}  // namespace tavelin
