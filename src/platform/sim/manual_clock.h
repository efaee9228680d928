#pragma once
#include <atomic>
#include <vector>

#include "platform/clock.h"

namespace tavelin {

// A clock that moves only when told. Waits on it end when Advance() brings their deadline, or
// when their condition becomes true. With auto-advance on, a wait whose condition is false jumps
// the clock to its deadline at once (single-threaded tests of "sleep then send" code).
class ManualClock final : public Clock {
public:
    explicit ManualClock(uint32_t start = 0) : now_(start) {}

    uint32_t Tick() const override { return now_.load(); }
    bool WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint32_t ms,
                 const std::function<bool()>& ready) override;

    void Advance(uint32_t ms);
    void Set(uint32_t tick);
    void SetAutoAdvance(bool on) { autoAdvance_ = on; }
    // How many waits are blocked on this clock now: a test advances once its threads wait.
    int Waiters() const;
    // Blocks (in real time) until at least `count` waits are blocked on this clock.
    void AwaitWaiters(int count) const;

private:
    struct Waiter {
        std::mutex* mutex;
        std::condition_variable* cv;
    };
    void NotifyAll();

    std::atomic<uint32_t> now_;
    std::atomic<bool> autoAdvance_{false};
    mutable std::mutex waitersMutex_;
    mutable std::condition_variable waitersChanged_;
    std::vector<Waiter*> waiters_;
};

}  // namespace tavelin
