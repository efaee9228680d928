#pragma once
// Milliseconds since it was made (the ProgramState's: at start-up), on a Clock: the time base of
// the recorded delays.
#include <cstdint>

#include "platform/clock.h"

namespace tavelin {

class ProcessClock {
public:
    // Counts from `clock`'s tick now.
    explicit ProcessClock(Clock& clock = SystemClock()) : clock_(clock), start_(clock.Tick()) {}

    // Milliseconds since the start; wraps after 24.8 days like the 32-bit signed time it is.
    int32_t Now() const { return static_cast<int32_t>(clock_.Tick() - start_); }

private:
    Clock& clock_;
    uint32_t start_;
};

}  // namespace tavelin
