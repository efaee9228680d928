#pragma once
// The clock every timing rule runs on: a millisecond tick and, beside it, a finer monotonic
// reading in nanoseconds for rules that must hold to the fraction (command spacing, timed tasks,
// macro gaps). The system clock is a steady clock; the sim world's ManualClock
// (platform/sim/manual_clock.h) lets a test move time by hand, so timing rules are tested
// without sleeping.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace tavelin {

inline constexpr uint32_t kInfinite = 0xFFFFFFFFu;
inline constexpr uint64_t kNanosPerMs = 1'000'000;
// A deadline that never comes.
inline constexpr uint64_t kNoDeadline = UINT64_MAX;

class Clock {
public:
    virtual ~Clock() = default;

    // Milliseconds since an arbitrary start, wrapping at 2^32; compare ticks only by unsigned
    // difference. The tick is Nanos() / 1 ms with the fraction dropped, so a difference of ticks
    // can be up to a millisecond more than the time that really passed: rules that must never be
    // early measure with Nanos().
    virtual uint32_t Tick() const = 0;

    // Nanoseconds since the same start, monotonic; does not wrap in practice.
    virtual uint64_t Nanos() const = 0;

    // Waits on `cv` (whose mutex `lock` holds) until `ready()` is true or `ms` milliseconds of this
    // clock's time have passed (kInfinite: no limit). Returns ready()'s final value. `ready` is
    // evaluated with the lock held; whoever makes it true must notify `cv` after changing the
    // state under that mutex.
    virtual bool WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                         uint32_t ms, const std::function<bool()>& ready) = 0;

    // As WaitFor, but until Nanos() has reached `deadline` (kNoDeadline: no limit). The wait
    // never ends by time before the deadline.
    virtual bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                           uint64_t deadline, const std::function<bool()>& ready) = 0;

    // As WaitUntil, for a wait whose end is what the caller delivers (the gaps of a macro). A
    // timed wait of the system ends a scheduler's wake-up after its deadline, and that grows with
    // the load; so the system clock sleeps until `spinNs` before the deadline and spends the rest
    // on the CPU, looking at `ready` between looks at the time. It costs at most `spinNs` of CPU
    // per wait. Other clocks wait as WaitUntil does.
    virtual bool WaitUntilOnTime(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint64_t deadline,
                                 const std::function<bool()>& ready, uint64_t /*spinNs*/) {
        return WaitUntil(lock, cv, deadline, ready);
    }

    // Sleeps `ms` milliseconds of this clock's time.
    void Sleep(uint32_t ms);
    // Sleeps until Nanos() has reached `deadline`; returns at once when it already has.
    void SleepUntil(uint64_t deadline);
};

// The process's steady clock.
Clock& SystemClock();

// Asks the system to end the calling thread's timed waits as close to their deadline as it can
// (Linux groups wake-ups within a 50 us slack by default). For threads whose waits are the
// product, such as macro playback; a no-op where the system has no such setting.
void UseFineTimerSlack();

}  // namespace tavelin
