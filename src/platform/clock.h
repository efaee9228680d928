#pragma once
// The millisecond clock every timing rule runs on. The system clock is a steady clock; the sim
// world's ManualClock (platform/sim/manual_clock.h) lets a test move time by hand, so timing
// rules are tested without sleeping.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace tavelin {

inline constexpr uint32_t kInfinite = 0xFFFFFFFFu;

class Clock {
public:
    virtual ~Clock() = default;

    // Milliseconds since an arbitrary start, wrapping at 2^32; compare ticks only by unsigned
    // difference.
    virtual uint32_t Tick() const = 0;

    // Waits on `cv` (whose mutex `lock` holds) until `ready()` is true or `ms` milliseconds of this
    // clock's time have passed (kInfinite: no limit). Returns ready()'s final value. `ready` is
    // evaluated with the lock held; whoever makes it true must notify `cv` after changing the
    // state under that mutex.
    virtual bool WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                         uint32_t ms, const std::function<bool()>& ready) = 0;

    // Sleeps `ms` milliseconds of this clock's time.
    void Sleep(uint32_t ms);
};

// The process's steady clock.
Clock& SystemClock();

}  // namespace tavelin
