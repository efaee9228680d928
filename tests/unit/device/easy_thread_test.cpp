/*
 * Runs EasyThread, and RunableThread<0> in the parameter test, against a ManualClock, so time
 * passes only when a test advances the clock. Probe installs itself as the start, loop and finish
 * callbacks and records each call through its Progress, which the test waits on with Await or
 * reads with Read. Each loop pass records the argument it got, whether IsStopping held before and
 * after, and the result of any WaitForStop the test's loop lambda made. The tests cover Start and
 * Stop cycles, timeouts, restarting a running or self-ended worker, a loop callback installed
 * late, a stop asked from the worker itself and the SetParam rules.
 */
#include "device/easy_thread.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "device/runable_thread.h"
#include "platform/sim/manual_clock.h"
#include "unit/device/thread_test_support.h"

namespace tavelin {
namespace {

using testing::Progress;

// What the worker's callbacks saw, with the behaviour of each callback set by the test.
class Probe {
public:
    // One loop pass as the worker saw it; waitResult stays 0 when the loop lambda makes no wait.
    struct Pass {
        void* argument;
        bool stoppingBefore;
        uint32_t waitResult;
        bool stoppingAfter;
    };

    int32_t OnStart(IEasyThread*, void*) {
        progress.Update([&] { ++starts; });
        return startResult;
    }
    // entered grows before the lambda runs and passes grows only after it returns, so a test can
    // tell a worker still inside a pass from one that has finished it.
    int32_t OnLoop(IEasyThread* thread, void* argument) {
        progress.Update([&] { ++entered; });
        Pass pass{argument, thread->IsStopping(), 0, false};
        int32_t result = loop ? loop(thread, pass) : 0;
        pass.stoppingAfter = thread->IsStopping();
        progress.Update([&] { passes.push_back(pass); });
        return result;
    }
    int32_t OnFinish(IEasyThread*, void*) {
        progress.Update([&] { ++finishes; });
        return 0;
    }

    void InstallAll(EasyThread& thread) {
        thread.SetStartCallback(this, &Probe::OnStart);
        thread.SetLoopCallback(this, &Probe::OnLoop);
        thread.SetFinishCallback(this, &Probe::OnFinish);
    }
    // Both readers go through progress, so they see what the worker stored.
    size_t PassCount() { return progress.Read([&] { return passes.size(); }); }
    Pass LastPass() { return progress.Read([&] { return passes.back(); }); }

    Progress progress;
    int32_t startResult = 0;
    std::function<int32_t(IEasyThread*, Pass&)> loop;
    int starts = 0;
    int entered = 0;
    int finishes = 0;
    std::vector<Pass> passes;
};

// Three cycles on one EasyThread, each with the worker waiting up to 60000 on a clock that never
// moves. Stop can only return because the stop request ends that wait, and the clock still reads
// its starting 1000 afterwards.
TEST(EasyThreadTest, StopCutsWaitForStopShortInEveryStartStopCycle) {
    ManualClock clock(1000);
    Probe probe;
    EasyThread thread(clock);
    probe.InstallAll(thread);
    probe.loop = [](IEasyThread* self, Probe::Pass& pass) {
        pass.waitResult = self->WaitForStop(60000);
        return 0;
    };
    for (int cycle = 1; cycle <= 3; ++cycle) {
        int argument = cycle;
        ASSERT_EQ(thread.Start(&argument), 0);
        clock.AwaitWaiters(1);  // the loop callback sits in WaitForStop
        // From the test thread IsStopping reports true, although inside the worker stoppingBefore
        // is false.
        EXPECT_TRUE(thread.IsStopping()) << "the test thread is not the worker";
        EXPECT_EQ(thread.Stop(), 0);  // returns although the clock never moved
        EXPECT_EQ(clock.Tick(), 1000u);
        ASSERT_EQ(probe.PassCount(), static_cast<size_t>(cycle));
        Probe::Pass pass = probe.LastPass();
        EXPECT_EQ(pass.argument, &argument);
        EXPECT_FALSE(pass.stoppingBefore);
        EXPECT_EQ(pass.waitResult, kWaitObject0);
        EXPECT_TRUE(pass.stoppingAfter);
        EXPECT_EQ(probe.starts, cycle);
        EXPECT_EQ(probe.finishes, cycle);
    }
    EXPECT_EQ(thread.WaitForStop(0), kWaitObject0) << "the stop request stays visible after Stop";
}

// Advancing the clock by exactly 30 ends a wait of 30 with kWaitTimeout. The loop's result of 1
// then ends the worker, and its finish callback runs.
TEST(EasyThreadTest, WaitForStopTimesOutOnTheClock) {
    ManualClock clock(1000);
    Probe probe;
    EasyThread thread(clock);
    probe.InstallAll(thread);
    probe.loop = [](IEasyThread* self, Probe::Pass& pass) {
        pass.waitResult = self->WaitForStop(30);
        return 1;  // one pass only
    };
    ASSERT_EQ(thread.Start(nullptr), 0);
    clock.AwaitWaiters(1);
    clock.Advance(30);
    ASSERT_TRUE(probe.progress.Await([&] { return probe.finishes == 1; }));
    EXPECT_EQ(probe.LastPass().waitResult, kWaitTimeout);
    thread.Stop();
}

// A second Start while the first worker runs returns 0 and starts no second worker. The next pass,
// released once the clock advances by 1, gets the new argument.
TEST(EasyThreadTest, StartOnARunningThreadOnlyReplacesTheArgument) {
    ManualClock clock(1000);
    Probe probe;
    EasyThread thread(clock);
    probe.InstallAll(thread);
    int first = 1, second = 2;
    ASSERT_EQ(thread.Start(&first), 0);
    ASSERT_TRUE(probe.progress.Await([&] { return probe.passes.size() == 1; }));
    EXPECT_EQ(thread.Start(&second), 0);
    clock.AwaitWaiters(1);  // the pause between passes
    clock.Advance(1);
    ASSERT_TRUE(probe.progress.Await([&] { return probe.passes.size() == 2; }));
    thread.Stop();
    EXPECT_EQ(probe.passes[0].argument, &first);
    EXPECT_EQ(probe.passes[1].argument, &second);
    EXPECT_EQ(probe.starts, 1) << "no second worker";
    EXPECT_EQ(probe.finishes, 1);
}

// How a worker ends by itself: a non-zero start result skips the loop, a non-zero loop result
// ends it, and -1 skips the finish callback. Afterwards Start runs a new worker without a Stop.
struct SelfEndCase {
    // What the start and loop callbacks return, then how many loop passes each worker makes and
    // whether finish must run.
    int32_t startResult;
    int32_t loopResult;
    int loopCalls;
    bool finishCalled;
};

class EasyThreadSelfEndTest : public ::testing::TestWithParam<SelfEndCase> {};

TEST_P(EasyThreadSelfEndTest, WorkerEndsAndCanBeStartedAgain) {
    const SelfEndCase& c = GetParam();
    ManualClock clock(1000);
    Probe probe;
    EasyThread thread(clock);
    probe.InstallAll(thread);
    probe.startResult = c.startResult;
    probe.loop = [&](IEasyThread*, Probe::Pass&) { return c.loopResult; };

    for (int run = 1; run <= 2; ++run) {
        ASSERT_EQ(thread.Start(nullptr), 0);
        ASSERT_TRUE(probe.progress.Await([&] {
            // Waits on the last callback the case expects to run: finish if it runs, otherwise the
            // loop pass, otherwise the start callback.
            if (c.finishCalled) return probe.finishes == run;
            return c.loopCalls > 0 ? static_cast<int>(probe.passes.size()) == run : probe.starts == run;
        }));
        if (!c.finishCalled) thread.Stop();  // only to know the worker has ended
    }
    thread.Stop();
    EXPECT_EQ(probe.starts, 2);
    EXPECT_EQ(static_cast<int>(probe.passes.size()), 2 * c.loopCalls);
    EXPECT_EQ(probe.finishes, c.finishCalled ? 2 : 0);
}

// A loop result of 7 ends the worker after one pass and runs finish, while -1 skips finish. A
// start result of 5 skips the loop but still runs finish, and -1 from start skips both.
INSTANTIATE_TEST_SUITE_P(Results, EasyThreadSelfEndTest,
                         ::testing::Values(SelfEndCase{0, 7, 1, true}, SelfEndCase{0, -1, 1, false},
                                           SelfEndCase{5, 0, 0, true}, SelfEndCase{-1, 0, 0, false}));

// No callbacks are installed at Start. The loop callback set afterwards is entered once, and its
// wait with no timeout returns kWaitObject0 only when Stop is called.
TEST(EasyThreadTest, WorkerWithoutLoopCallbackPicksUpOneInstalledLater) {
    ManualClock clock(1000);
    Probe probe;
    EasyThread thread(clock);
    probe.loop = [](IEasyThread* self, Probe::Pass& pass) {
        pass.waitResult = self->WaitForStop(kInfinite);
        return 0;
    };
    ASSERT_EQ(thread.Start(nullptr), 0);
    clock.AwaitWaiters(1);  // waiting for a stop or a callback, not polling
    thread.SetLoopCallback(&probe, &Probe::OnLoop);
    // Waits on entered rather than passes, because the pass stays inside WaitForStop until Stop.
    ASSERT_TRUE(probe.progress.Await([&] { return probe.entered == 1; }));
    thread.Stop();
    ASSERT_EQ(probe.PassCount(), 1u);
    EXPECT_EQ(probe.LastPass().waitResult, kWaitObject0);
}

// Stop called inside the worker returns there, and WaitForStop(0) right after it already sees the
// request. The loop returned 0, yet the worker still ends and runs finish, and a later Stop from
// the test returns 0.
TEST(EasyThreadTest, StopFromTheWorkerOnlyAsks) {
    ManualClock clock(1000);
    Probe probe;
    EasyThread thread(clock);
    probe.InstallAll(thread);
    probe.loop = [&](IEasyThread* self, Probe::Pass& pass) {
        thread.Stop();
        pass.waitResult = self->WaitForStop(0);
        return 0;
    };
    ASSERT_EQ(thread.Start(nullptr), 0);
    ASSERT_TRUE(probe.progress.Await([&] { return probe.finishes == 1; }));
    EXPECT_EQ(thread.Stop(), 0);
    ASSERT_EQ(probe.passes.size(), 1u);
    EXPECT_EQ(probe.passes[0].waitResult, kWaitObject0);
    EXPECT_TRUE(probe.passes[0].stoppingAfter);
}

// The same checks run through each interface. A null pointer leaves Param unset and returns 0, and
// the first non-null pair returns 1 and is kept. Later pairs return 0 without replacing it.
TEST(ThreadParamTest, FirstNonNullPairIsKeptByBothThreadKinds) {
    EasyThread easy;
    RunableThread<0> runable;
    int state = 0, other = 0;
    auto check = [&](auto& thread) {
        EXPECT_EQ(thread.Param(), nullptr);
        EXPECT_EQ(thread.SetParam(nullptr, 5), 0);
        EXPECT_EQ(thread.Param(), nullptr);
        EXPECT_EQ(thread.SetParam(&state, 7), 1);
        EXPECT_EQ(thread.SetParam(&other, 9), 0);
        ASSERT_NE(thread.Param(), nullptr);
        EXPECT_EQ(thread.Param()->pointer, &state);
        EXPECT_EQ(thread.Param()->value, 7);
    };
    check(static_cast<IEasyThread&>(easy));
    check(static_cast<IRunableThread&>(runable));
}

}  // namespace
}  // namespace tavelin
