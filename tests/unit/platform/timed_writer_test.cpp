/*
 * Exercises TimedWriter, which runs a blocking write function under a deadline measured on a
 * ManualClock. GatedWrite stands in for the device write and holds each call until the test allows
 * it. That lets a test make a write time out and check that the caller gets TimedOut while the
 * write still hangs. It then checks that the next Write waits for that write instead of running
 * beside it. The clock is advanced only after AwaitWaiters shows Write is parked on it, so each
 * deadline expires at a known point.
 */
#include "platform/timed_writer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <future>

#include "platform/sim/manual_clock.h"

namespace tavelin {
namespace {

// A write function that blocks until the test lets it finish, recording what it was given.
struct GatedWrite {
    std::mutex mutex;
    std::condition_variable changed;
    int started = 0;
    int allowed = 0;
    int concurrent = 0;
    int maxConcurrent = 0;
    // Zero makes the call return the span's length; any other value, such as a negative errno, is
    // returned as it is.
    long result = 0;  // 0: the byte count
    std::vector<std::vector<uint8_t>> seen;

    long operator()(std::span<const uint8_t> bytes) {
        std::unique_lock lock(mutex);
        ++started;
        // Counts the calls inside the gate at the same time; a maxConcurrent above 1 would mean
        // two writes overlapped.
        maxConcurrent = std::max(maxConcurrent, ++concurrent);
        // Wakes AwaitStarted before blocking, so the test learns that the call has reached the
        // device.
        changed.notify_all();
        changed.wait(lock, [&] { return allowed > 0; });
        --allowed;
        --concurrent;
        seen.emplace_back(bytes.begin(), bytes.end());
        return result ? result : static_cast<long>(bytes.size());
    }
    void Allow() {
        std::lock_guard lock(mutex);
        ++allowed;
        changed.notify_all();
    }
    int Started() {
        std::lock_guard lock(mutex);
        return started;
    }
    void AwaitStarted(int count) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return started >= count; });
    }
};

TEST(TimedWriter, CompletedWriteReportsItsCount) {
    ManualClock clock;
    GatedWrite gate;
    // Allowed ahead of time, so the write returns at once and the clock never has to move.
    gate.Allow();
    TimedWriter writer([&](std::span<const uint8_t> b) { return gate(b); }, clock);
    const uint8_t bytes[] = {7, 1, 2};
    auto result = writer.Write(bytes, 3000);
    EXPECT_EQ(result.status, HidWriteResult::Status::Completed);
    EXPECT_EQ(result.written, 3u);
}

TEST(TimedWriter, FailureCarriesTheErrorCode) {
    ManualClock clock;
    GatedWrite gate;
    // The write returns a negative errno, and the result is expected to carry it as the positive
    // code.
    gate.result = -EPIPE;
    gate.Allow();
    TimedWriter writer([&](std::span<const uint8_t> b) { return gate(b); }, clock);
    const uint8_t bytes[] = {7};
    auto result = writer.Write(bytes, 3000);
    EXPECT_EQ(result.status, HidWriteResult::Status::Failed);
    EXPECT_EQ(result.error, EPIPE);
}

TEST(TimedWriter, TimedOutWriteFinishesIntoItsOwnCopyAndNeverOverlapsTheNext) {
    ManualClock clock;
    GatedWrite gate;
    TimedWriter writer([&](std::span<const uint8_t> b) { return gate(b); }, clock);
    {
        std::vector<uint8_t> first{0x07, 0xAA, 0xBB};
        auto pending = std::async(std::launch::async, [&] { return writer.Write(first, 3000); });
        gate.AwaitStarted(1);
        // Advancing only once Write waits on the clock makes the 3000 deadline expire while the
        // gated write still hangs.
        clock.AwaitWaiters(1);
        clock.Advance(3000);
        EXPECT_EQ(pending.get().status, HidWriteResult::Status::TimedOut);
        // Overwriting the caller's buffer after the timeout must not change what the abandoned
        // write hands to the device, as the check on seen[0] below confirms.
        first.assign(3, 0xEE);  // the caller reuses its buffer
    }
    // The next write waits for the abandoned one; when that one ends, the next one runs.
    const uint8_t second[] = {0x07, 0x01};
    auto next = std::async(std::launch::async, [&] { return writer.Write(second, 3000); });
    // The second Write is now parked on the clock, waiting for the abandoned write instead of
    // calling the gate.
    clock.AwaitWaiters(1);
    gate.Allow();  // the abandoned write ends
    gate.AwaitStarted(2);
    gate.Allow();
    auto result = next.get();
    EXPECT_EQ(result.status, HidWriteResult::Status::Completed);
    EXPECT_EQ(result.written, 2u);
    // The gate never held two calls at once.
    EXPECT_EQ(gate.maxConcurrent, 1);
    ASSERT_EQ(gate.seen.size(), 2u);
    EXPECT_EQ(gate.seen[0], (std::vector<uint8_t>{0x07, 0xAA, 0xBB}));
}

TEST(TimedWriter, NextWriteGivesUpWhileTheAbandonedOneStillHangs) {
    ManualClock clock;
    GatedWrite gate;
    TimedWriter writer([&](std::span<const uint8_t> b) { return gate(b); }, clock);
    const uint8_t bytes[] = {7};
    auto first = std::async(std::launch::async, [&] { return writer.Write(bytes, 3000); });
    gate.AwaitStarted(1);
    clock.AwaitWaiters(1);
    clock.Advance(3000);
    EXPECT_EQ(first.get().status, HidWriteResult::Status::TimedOut);
    auto second = std::async(std::launch::async, [&] { return writer.Write(bytes, 3000); });
    // The second Write waits on the clock for the still hanging first one; advancing past its own
    // 3000 deadline makes it time out.
    clock.AwaitWaiters(1);
    clock.Advance(3000);
    EXPECT_EQ(second.get().status, HidWriteResult::Status::TimedOut);
    EXPECT_EQ(gate.Started(), 1);  // the second never reached the device
    gate.Allow();                // lets the destructor's join finish
}

}  // namespace
}  // namespace tavelin
