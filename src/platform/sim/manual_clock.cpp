#include "platform/sim/manual_clock.h"

#include <algorithm>

namespace tavelin {

// Lock order: a waiter's own mutex is never held while waitersMutex_ is taken (the waiter drops
// it to register and unregister), so NotifyAll may take waitersMutex_ and then each waiter's
// mutex. Taking the waiter's mutex before notifying means a waiter between its deadline check
// and its wait cannot miss the notification.
bool ManualClock::WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint32_t ms,
                          const std::function<bool()>& ready) {
    const uint32_t start = Tick();
    auto expired = [&] { return ms != kInfinite && Tick() - start >= ms; };
    if (ready()) return true;
    if (autoAdvance_ && ms != kInfinite) {
        lock.unlock();
        Advance(ms - std::min(ms, Tick() - start));
        lock.lock();
        return ready();
    }
    Waiter self{lock.mutex(), &cv};
    lock.unlock();
    {
        std::lock_guard guard(waitersMutex_);
        waiters_.push_back(&self);
    }
    waitersChanged_.notify_all();
    lock.lock();
    while (!ready() && !expired()) cv.wait(lock);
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

void ManualClock::Advance(uint32_t ms) {
    now_.fetch_add(ms);
    NotifyAll();
}

void ManualClock::Set(uint32_t tick) {
    now_.store(tick);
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

}  // namespace tavelin
