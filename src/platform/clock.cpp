#include "platform/clock.h"

#include <chrono>

#ifdef _WIN32
#include <windows.h>
#endif

namespace tavelin {

void Clock::Sleep(uint32_t ms) {
    std::mutex mutex;
    std::condition_variable cv;
    std::unique_lock lock(mutex);
    WaitFor(lock, cv, ms, [] { return false; });
}

namespace {

class SteadyClock final : public Clock {
public:
    uint32_t Tick() const override {
#ifdef _WIN32
        return GetTickCount();
#else
        auto now = std::chrono::steady_clock::now().time_since_epoch();
        return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
#endif
    }

    bool WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint32_t ms,
                 const std::function<bool()>& ready) override {
        if (ms == kInfinite) {
            cv.wait(lock, ready);
            return true;
        }
        return cv.wait_for(lock, std::chrono::milliseconds(ms), ready);
    }
};

}  // namespace

Clock& SystemClock() {
    static SteadyClock clock;
    return clock;
}

}  // namespace tavelin
