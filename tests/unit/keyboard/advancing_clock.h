#pragma once
// A clock for code that sleeps on the test's own thread: it reads the time of a ManualClock and
// turns every wait that is not already satisfied into a jump of that clock to the wait's end.
// The sim world keeps the plain ManualClock, so its write time-outs are not cut short.
#include "platform/sim/manual_clock.h"

namespace tavelin::test_support {

class SleepAdvancingClock final : public Clock {
public:
    explicit SleepAdvancingClock(ManualClock& time) : time_(time) {}

    uint32_t Tick() const override { return time_.Tick(); }
    bool WaitFor(std::unique_lock<std::mutex>&, std::condition_variable&, uint32_t ms,
                 const std::function<bool()>& ready) override {
        if (ready()) return true;
        if (ms != kInfinite) time_.Advance(ms);
        return ready();
    }
    uint64_t Nanos() const override { return time_.Nanos(); }
    bool WaitUntil(std::unique_lock<std::mutex>&, std::condition_variable&, uint64_t deadline,
                   const std::function<bool()>& ready) override {
        if (ready()) return true;
        if (deadline != kNoDeadline && deadline > time_.Nanos()) time_.AdvanceNanos(deadline - time_.Nanos());
        return ready();
    }

private:
    ManualClock& time_;
};

}  // namespace tavelin::test_support
