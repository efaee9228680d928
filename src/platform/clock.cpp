#include "platform/clock.h"

#include <chrono>

#ifdef __linux__
#include <sys/prctl.h>
#endif
#ifdef _WIN32
#include <windows.h>
#include <timeapi.h>
#endif

namespace tavelin {

void Clock::Sleep(uint32_t ms) {
    std::mutex mutex;
    std::condition_variable cv;
    std::unique_lock lock(mutex);
    WaitFor(lock, cv, ms, [] { return false; });
}

void Clock::SleepUntil(uint64_t deadline) {
    if (Nanos() >= deadline) return;
    std::mutex mutex;
    std::condition_variable cv;
    std::unique_lock lock(mutex);
    WaitUntil(lock, cv, deadline, [] { return false; });
}

namespace {

class SteadyClock final : public Clock {
public:
    // On Windows the tick counts milliseconds since the system started and wraps at 2^32, as
    // GetTickCount does, but to the performance counter's precision.
    uint32_t Tick() const override { return static_cast<uint32_t>(Nanos() / kNanosPerMs); }

#ifdef _WIN32
    uint64_t Nanos() const override {
        static const uint64_t frequency = [] {
            LARGE_INTEGER f;
            QueryPerformanceFrequency(&f);
            return static_cast<uint64_t>(f.QuadPart);
        }();
        LARGE_INTEGER counter;
        QueryPerformanceCounter(&counter);
        const uint64_t count = static_cast<uint64_t>(counter.QuadPart);
        // Split so that the multiplication cannot overflow.
        return count / frequency * 1'000'000'000ull + count % frequency * 1'000'000'000ull / frequency;
    }
#else
    uint64_t Nanos() const override {
        return static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count());
    }
#endif

    bool WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint32_t ms,
                 const std::function<bool()>& ready) override {
        if (ms == kInfinite) {
            cv.wait(lock, ready);
            return true;
        }
        return cv.wait_for(lock, std::chrono::milliseconds(ms), ready);
    }

    // condition_variable waits on the steady clock (CLOCK_MONOTONIC underneath), the clock
    // Nanos() reads, so an absolute deadline is kept to the nanosecond the kernel allows.
    bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint64_t deadline,
                   const std::function<bool()>& ready) override {
        if (deadline == kNoDeadline) {
            cv.wait(lock, ready);
            return true;
        }
#ifdef _WIN32
        // The performance counter and the condition variable's clock need not share a start:
        // wait for what is left of the deadline, again after each early wake.
        while (!ready()) {
            const uint64_t now = Nanos();
            if (now >= deadline) return ready();
            cv.wait_for(lock, std::chrono::nanoseconds(deadline - now));
        }
        return true;
#else
        const std::chrono::steady_clock::time_point when{
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::nanoseconds(deadline))};
        while (!ready()) {
            if (cv.wait_until(lock, when) == std::cv_status::timeout && Nanos() >= deadline) return ready();
        }
        return true;
#endif
    }

    bool WaitUntilOnTime(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint64_t deadline,
                         const std::function<bool()>& ready, uint64_t spinNs) override {
        if (deadline == kNoDeadline || spinNs == 0) return WaitUntil(lock, cv, deadline, ready);
        if (WaitUntil(lock, cv, deadline > spinNs ? deadline - spinNs : 0, ready)) return true;
        // The lock is let go between looks, so whoever makes `ready` true is not held up.
        while (Nanos() < deadline) {
            lock.unlock();
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
            lock.lock();
            if (ready()) return true;
        }
        return ready();
    }
};

}  // namespace

void UseFineTimerSlack() {
#ifdef __linux__
    prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL);  // 1 us
#endif
#ifdef _WIN32
    timeBeginPeriod(1);  // waits end within a millisecond instead of the default 15.6 ms period
#endif
}

Clock& SystemClock() {
    static SteadyClock clock;
    return clock;
}

}  // namespace tavelin
