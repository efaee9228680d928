/*
 * Exercises Event, WaitForAny and the two clocks. A ManualClock moves only when the test calls
 * Advance or AdvanceNanos, so a timed wait tied to it can end only when the test reaches its
 * deadline. AwaitWaiters(n) holds the test until n threads are blocked on the clock, so every Set
 * or Advance that follows happens while the wait is in progress. Each atomic result starts at a
 * value the wait is not expected to return, so reading it mid-test shows whether the wait has
 * ended. SystemClock is checked against real time, only ever for "not before the deadline".
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/event.h"
#include "platform/sim/manual_clock.h"

namespace tavelin {
namespace {

// Wait(0) only polls: it returns at once with the current state.
TEST(EventTest, ManualResetStaysSetAutoResetClearsOnWait) {
    Event manual(Event::ResetMode::Manual);
    Event autoReset(Event::ResetMode::Auto);
    manual.Set();
    autoReset.Set();
    EXPECT_EQ(manual.Wait(0), kWaitObject0);
    EXPECT_EQ(manual.Wait(0), kWaitObject0);
    EXPECT_EQ(autoReset.Wait(0), kWaitObject0);
    EXPECT_EQ(autoReset.Wait(0), kWaitTimeout);
    manual.Reset();
    EXPECT_EQ(manual.Wait(0), kWaitTimeout);
}

// The deadline is 100 + 50 = 150. Advancing to 149 must leave the waiter blocked, and the step to
// 150 ends it with a timeout. Without AwaitWaiters the Advance could happen before the wait
// starts, and the deadline would then be counted from a later tick.
TEST(ManualClockTest, TimedWaitEndsOnlyWhenTheClockReachesItsDeadline) {
    ManualClock clock(100);
    Event event(Event::ResetMode::Manual, false, clock);
    std::atomic<uint32_t> result{1};
    std::thread waiter([&] { result = event.Wait(50); });
    clock.AwaitWaiters(1);
    clock.Advance(49);
    EXPECT_EQ(result.load(), 1u);  // still waiting: 49 of 50 ms have passed
    clock.Advance(1);
    waiter.join();
    EXPECT_EQ(result.load(), kWaitTimeout);
    EXPECT_EQ(clock.Tick(), 150u);
}

// With kInfinite no tick is a deadline, so only Set can end the wait.
TEST(ManualClockTest, SetWakesAWaiterBeforeItsDeadline) {
    ManualClock clock;
    Event event(Event::ResetMode::Manual, false, clock);
    std::atomic<uint32_t> result{1};
    std::thread waiter([&] { result = event.Wait(kInfinite); });
    clock.AwaitWaiters(1);
    event.Set();
    waiter.join();
    EXPECT_EQ(result.load(), kWaitObject0);
}

// The deadline 0xFFFFFFF0 + 32 wraps to 0x10. At 0x0F the unsigned elapsed time 0x0F - 0xFFFFFFF0
// is 31, still short of 32. One more tick makes it 32, which ends the wait.
TEST(ManualClockTest, DeadlineIsAnUnsignedDifferenceAcrossTheWrap) {
    ManualClock clock(0xFFFFFFF0u);
    Event event(Event::ResetMode::Manual, false, clock);
    std::atomic<uint32_t> result{1};
    std::thread waiter([&] { result = event.Wait(32); });
    clock.AwaitWaiters(1);
    clock.Advance(31);  // tick is now 0x0000000F
    EXPECT_EQ(result.load(), 1u);
    clock.Advance(1);
    waiter.join();
    EXPECT_EQ(result.load(), kWaitTimeout);
}

// With auto-advance, Sleep moves the tick straight to 10 + 100 = 110 without any other thread
// advancing it.
TEST(ManualClockTest, AutoAdvanceJumpsToTheDeadline) {
    ManualClock clock(10);
    clock.SetAutoAdvance(true);
    clock.Sleep(100);
    EXPECT_EQ(clock.Tick(), 110u);
}

// The unsigned difference between ticks gives the elapsed milliseconds even if the tick wraps
// during the sleep.
TEST(SystemClockTest, SleepTakesAtLeastTheTimeAsked) {
    uint32_t start = SystemClock().Tick();
    SystemClock().Sleep(5);
    EXPECT_GE(SystemClock().Tick() - start, 5u);
}

}  // namespace
}  // namespace tavelin

namespace tavelin {
namespace {

// b is set before a, yet index 0 is returned, so the lowest set index wins regardless of the order
// they were set. That wait consumes auto-reset a, and manual b then answers at index 1.
TEST(WaitForAnyTest, ReturnsTheFirstSetEventAndConsumesAutoReset) {
    Event a(Event::ResetMode::Auto), b(Event::ResetMode::Manual);
    Event* both[] = {&a, &b};
    b.Set();
    a.Set();
    EXPECT_EQ(WaitForAny(both, 0), kWaitObject0);
    EXPECT_EQ(WaitForAny(both, 0), kWaitObject0 + 1);  // a was consumed; b is manual
    b.Reset();
    EXPECT_EQ(WaitForAny(both, 0), kWaitTimeout);
}

// cancel sits at index 1, so the result is kWaitObject0 + 1.
TEST(WaitForAnyTest, WakesWhenAnotherThreadSetsAnEvent) {
    ManualClock clock;
    Event done(Event::ResetMode::Manual, false, clock), cancel(Event::ResetMode::Auto, false, clock);
    Event* both[] = {&done, &cancel};
    std::atomic<uint32_t> result{99};
    std::thread waiter([&] { result = WaitForAny(both, kInfinite, clock); });
    clock.AwaitWaiters(1);
    cancel.Set();
    waiter.join();
    EXPECT_EQ(result.load(), kWaitObject0 + 1);
}

// The 10 ms timeout is counted on the manual clock, so Advance(10) alone ends it.
TEST(WaitForAnyTest, TimesOutOnTheClock) {
    ManualClock clock;
    Event only(Event::ResetMode::Manual, false, clock);
    Event* list[] = {&only};
    std::atomic<uint32_t> result{99};
    std::thread waiter([&] { result = WaitForAny(list, 10, clock); });
    clock.AwaitWaiters(1);
    clock.Advance(10);
    waiter.join();
    EXPECT_EQ(result.load(), kWaitTimeout);
}

}  // namespace
}  // namespace tavelin

namespace tavelin {
namespace {

// The clock starts at 7 ms, so the deadline is 9 ms + 500 ns. Advance(2) brings it to 9 ms, and
// 499 more ns is still one short. The predicate is always false, so only reaching the deadline
// lets WaitUntil return.
TEST(ManualClockTest, FineReadingMovesWithTheTickAndEndsWaitsOnlyAtTheirDeadline) {
    ManualClock clock(7);
    EXPECT_EQ(clock.Nanos(), 7 * kNanosPerMs);
    std::mutex mutex;
    std::condition_variable cv;
    std::atomic<bool> ended{false};
    const uint64_t deadline = clock.Nanos() + 2 * kNanosPerMs + 500;
    std::thread waiter([&] {
        std::unique_lock lock(mutex);
        clock.WaitUntil(lock, cv, deadline, [] { return false; });
        ended = true;
    });
    clock.AwaitWaiters(1);
    clock.Advance(2);
    EXPECT_EQ(clock.Tick(), 9u);
    clock.AdvanceNanos(499);  // one nanosecond short
    EXPECT_FALSE(ended.load());
    clock.AdvanceNanos(1);
    waiter.join();
    EXPECT_EQ(clock.Nanos(), deadline);
    EXPECT_EQ(clock.Tick(), 9u);  // the tick drops the fraction
}

TEST(SystemClockTest, SleepUntilNeverReturnsBeforeItsDeadline) {
    // The steps fall below, near and above one millisecond: 1 ns, 0.25 ms and 1.3 ms.
    for (uint64_t step : {uint64_t{1}, uint64_t{250'000}, uint64_t{1'300'000}}) {
        const uint64_t deadline = SystemClock().Nanos() + step;
        SystemClock().SleepUntil(deadline);
        EXPECT_GE(SystemClock().Nanos(), deadline) << step;
    }
}

// A wait on time that sleeps part of the way and spins the rest never ends before its deadline,
// whatever part is spun (none, some, all of it).
TEST(SystemClockTest, WaitUntilOnTimeNeverEndsBeforeItsDeadline) {
    std::mutex mutex;
    std::condition_variable cv;
    // spin is how much of the end of the wait is spun rather than slept. 0 sleeps all of it, 40 µs
    // spins part, and 10 ms exceeds every step, so all of it is spun. A predicate that is never
    // true makes the result false, and the lock is held again on return.
    for (uint64_t spin : {uint64_t{0}, uint64_t{40'000}, uint64_t{10'000'000}}) {
        for (uint64_t step : {uint64_t{1}, uint64_t{30'000}, uint64_t{1'300'000}}) {
            std::unique_lock lock(mutex);
            const uint64_t deadline = SystemClock().Nanos() + step;
            EXPECT_FALSE(SystemClock().WaitUntilOnTime(lock, cv, deadline, [] { return false; }, spin));
            EXPECT_GE(SystemClock().Nanos(), deadline) << spin << " " << step;
            EXPECT_TRUE(lock.owns_lock());
        }
    }
}

// While it spins it lets go of the lock between looks, so another thread can make it ready.
TEST(SystemClockTest, WaitUntilOnTimeEndsWhenMadeReadyWhileSpinning) {
    std::mutex mutex;
    std::condition_variable cv;
    bool ready = false;
    std::thread setter([&] {
        std::lock_guard lock(mutex);
        ready = true;
        cv.notify_all();
    });
    std::unique_lock lock(mutex);
    // A 600 s deadline and an equal spin mean the whole wait is spun. If the lock were never let
    // go between looks, the setter could not set ready and the wait would run to that deadline.
    constexpr uint64_t kFar = 600'000'000'000;  // all of the wait is spun
    EXPECT_TRUE(SystemClock().WaitUntilOnTime(lock, cv, SystemClock().Nanos() + kFar, [&] { return ready; }, kFar));
    lock.unlock();
    setter.join();
}

}  // namespace
}  // namespace tavelin
