#include "platform/sim/manual_clock.h"

#include <algorithm>

namespace tavelin {

bool ManualClock::WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint32_t ms,
                          const std::function<bool()>& ready) {
    const uint32_t start = Tick();
    if (ready()) return true;
    if (autoAdvance_ && ms != kInfinite) {
        lock.unlock();
        Advance(ms - std::min(ms, Tick() - start));
        lock.lock();
        return ready();
    }
    return Block(lock, cv, ready, [&] { return ms != kInfinite && Tick() - start >= ms; });
}

bool ManualClock::WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint64_t deadline,
                            const std::function<bool()>& ready) {
    if (ready()) return true;
    if (autoAdvance_ && deadline != kNoDeadline) {
        lock.unlock();
        const uint64_t now = Nanos();
        if (deadline > now) AdvanceNanos(deadline - now);
        lock.lock();
        return ready();
    }
    return Block(lock, cv, ready, [&] { return deadline != kNoDeadline && Nanos() >= deadline; });
}

// Lock order: a waiter's own mutex is never held while waitersMutex_ is taken (the waiter drops
// it to register, to say what it has seen and to unregister), so NotifyAll may take waitersMutex_
// and then each waiter's mutex. Taking the waiter's mutex before notifying means a waiter between
// its deadline check and its wait cannot miss the notification.
bool ManualClock::Block(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                        const std::function<bool()>& ready, const std::function<bool()>& expired) {
    Waiter self{lock.mutex(), &cv};
    lock.unlock();
    {
        std::lock_guard guard(waitersMutex_);
        waiters_.push_back(&self);
    }
    waitersChanged_.notify_all();
    lock.lock();
    for (;;) {
        // Read before the deadline is checked: the time moves before the count does.
        const uint64_t moves = moves_.load();
        if (ready() || expired()) break;
        if (self.seen == moves) {
            cv.wait(lock);
            continue;
        }
        lock.unlock();
        {
            std::lock_guard guard(waitersMutex_);
            self.seen = moves;
        }
        waitersChanged_.notify_all();
        lock.lock();  // and look again: the time or the condition may have changed meanwhile
    }
    bool result = ready();
    lock.unlock();
    {
        std::lock_guard guard(waitersMutex_);
        waiters_.erase(std::find(waiters_.begin(), waiters_.end(), &self));
    }
    waitersChanged_.notify_all();
    lock.lock();
    return result || ready();
}

void ManualClock::Advance(uint32_t ms) { AdvanceNanos(uint64_t{ms} * kNanosPerMs); }

void ManualClock::AdvanceNanos(uint64_t ns) {
    nanos_.fetch_add(ns);
    moves_.fetch_add(1);
    NotifyAll();
}

void ManualClock::Set(uint32_t tick) {
    nanos_.store(uint64_t{tick} * kNanosPerMs);
    moves_.fetch_add(1);
    NotifyAll();
}

void ManualClock::NotifyAll() {
    std::lock_guard guard(waitersMutex_);
    for (Waiter* waiter : waiters_) {
        { std::lock_guard wake(*waiter->mutex); }
        waiter->cv->notify_all();
    }
}

int ManualClock::Waiters() const {
    std::lock_guard guard(waitersMutex_);
    return static_cast<int>(waiters_.size());
}

void ManualClock::AwaitWaiters(int count) const {
    std::unique_lock guard(waitersMutex_);
    waitersChanged_.wait(guard, [&] { return static_cast<int>(waiters_.size()) >= count; });
}

void ManualClock::AwaitSettled() const {
    std::unique_lock guard(waitersMutex_);
    waitersChanged_.wait(guard, [&] {
        const uint64_t moves = moves_.load();
        return std::all_of(waiters_.begin(), waiters_.end(), [&](const Waiter* waiter) { return waiter->seen == moves; });
    });
}

}  // namespace tavelin
