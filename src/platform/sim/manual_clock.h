#pragma once
#include <atomic>
#include <vector>

#include "platform/clock.h"

namespace tavelin {

// A clock that moves only when told. Its tick and its fine reading move together (the tick is
// the fine reading in whole milliseconds). Waits on it end when Advance() brings their deadline,
// or when their condition becomes true. With auto-advance on, a wait whose condition is false
// jumps the clock to its deadline at once (single-threaded tests of "sleep then send" code).
class ManualClock final : public Clock {
public:
    explicit ManualClock(uint32_t start = 0) : nanos_(uint64_t{start} * kNanosPerMs) {}

    uint32_t Tick() const override { return static_cast<uint32_t>(nanos_.load() / kNanosPerMs); }
    uint64_t Nanos() const override { return nanos_.load(); }
    bool WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint32_t ms,
                 const std::function<bool()>& ready) override;
    bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint64_t deadline,
                   const std::function<bool()>& ready) override;

    void Advance(uint32_t ms);
    void AdvanceNanos(uint64_t ns);
    // Puts the clock at the start of millisecond `tick` (tests of the 2^32 wrap move it there).
    void Set(uint32_t tick);
    void SetAutoAdvance(bool on) { autoAdvance_ = on; }
    // How many waits are blocked on this clock now: a test advances once its threads wait.
    int Waiters() const;
    // Blocks (in real time) until at least `count` waits are blocked on this clock.
    void AwaitWaiters(int count) const;
    // Blocks (in real time) until every wait blocked on this clock has looked at it since it last
    // moved and found its end not come: after an advance, the waits still counted by Waiters()
    // are those the new time did not end (a wait the advance ended may still be on its way out).
    void AwaitSettled() const;

private:
    struct Waiter {
        std::mutex* mutex;
        std::condition_variable* cv;
        uint64_t seen = 0;  // the move the waiter last found its wait not over at (waitersMutex_)
    };
    bool Block(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, const std::function<bool()>& ready,
               const std::function<bool()>& expired);
    void NotifyAll();

    std::atomic<uint64_t> nanos_;
    std::atomic<uint64_t> moves_{1};  // counts Advance and Set, each after the time has changed
    std::atomic<bool> autoAdvance_{false};
    mutable std::mutex waitersMutex_;
    mutable std::condition_variable waitersChanged_;
    std::vector<Waiter*> waiters_;
};

}  // namespace tavelin
