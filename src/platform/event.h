#pragma once
// A Windows-style event (manual or auto reset) on a Clock, so that waits with a time limit follow
// the sim clock in tests.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "platform/clock.h"

namespace tavelin {

inline constexpr uint32_t kWaitObject0 = 0;
inline constexpr uint32_t kWaitTimeout = 0x102;

class Event {
public:
    enum class ResetMode { Manual, Auto };

    explicit Event(ResetMode mode, bool initiallySet = false, Clock& clock = SystemClock());
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    bool IsSet() const;

    // kWaitObject0 when the event is (or becomes) set within `ms` (kInfinite: no limit),
    // kWaitTimeout otherwise. An auto-reset event is reset by the wait that sees it set.
    uint32_t Wait(uint32_t ms);

    Clock& clock() const { return clock_; }

private:
    friend uint32_t WaitForAny(std::span<Event* const> events, uint32_t ms, Clock& clock);
    struct MultiWaiter {
        std::mutex mutex;
        std::condition_variable cv;
    };
    // Consumes the event if it is set (auto reset); called by WaitForAny.
    bool TryConsume();
    void AddWaiter(const std::shared_ptr<MultiWaiter>& waiter);
    void RemoveWaiter(const std::shared_ptr<MultiWaiter>& waiter);

    const ResetMode mode_;
    Clock& clock_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool set_;
    std::vector<std::shared_ptr<MultiWaiter>> waiters_;  // WaitForAny calls blocked on this event
};

// Waits until one of `events` is set or `ms` (kInfinite: no limit) of `clock`'s time has passed.
// Returns the index of the first set event in the list (kWaitObject0 + i), consuming it if it is
// auto-reset, or kWaitTimeout.
uint32_t WaitForAny(std::span<Event* const> events, uint32_t ms, Clock& clock = SystemClock());

}  // namespace tavelin
