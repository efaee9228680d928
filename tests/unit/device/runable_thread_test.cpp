/*
 * Tests RunableThread, which runs posted BaseRunable tasks once each is due on an injected clock,
 * and ThreadRunable, a task that calls a member function of a target. Tasks log each run in
 * TaskLog with the clock's tick, and CountedTask counts live instances so teardown can check that
 * Stop deleted every task left. Time moves only when a test advances the ManualClock.
 * StartAndSettle waits until the thread's waits are on the clock before any advance, and Barrier
 * posts a task due at once to show that every earlier due task has run.
 */
#include "device/runable_thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "platform/sim/manual_clock.h"
#include "unit/device/thread_test_support.h"

namespace tavelin {
namespace {

using testing::Progress;

// Records every run with the clock's tick at that moment.
class TaskLog {
public:
    // One run: the task's first value and the clock tick at that moment.
    struct Run {
        int32_t first;
        uint32_t tick;
        bool operator==(const Run&) const = default;
    };

    explicit TaskLog(Clock& clock) : clock_(clock) {}

    // Logs under Progress so AwaitRuns wakes, and returns first + 100, which is what a waited post
    // gets back: 7 gives 107.
    int32_t Record(int32_t first, int32_t, uint8_t*, int32_t) {
        progress_.Update([&] { runs_.push_back({first, clock_.Tick()}); });
        return first + 100;
    }
    bool AwaitRuns(size_t count) {
        // Returns Await's result, so a run count that never arrives fails the assertion instead of
        // hanging.
        return progress_.Await([&] { return runs_.size() >= count; });
    }
    std::vector<Run> Runs() {
        // A copy taken under the lock, so it can be read while tasks keep running.
        return progress_.Read([&] { return runs_; });
    }

private:
    Clock& clock_;
    Progress progress_;
    std::vector<Run> runs_;
};

// A task that counts its live instances, so a test can see that none is leaked or left behind.
struct CountedTask : ThreadRunable<TaskLog> {
    // Shared by every test; inline static, so no separate definition is needed.
    static inline std::atomic<int> live{0};
    explicit CountedTask(TaskLog* log) : ThreadRunable<TaskLog>(log, &TaskLog::Record) { ++live; }
    ~CountedTask() override { --live; }
    // The copy is a CountedTask on the same log, so it is counted too; CopyFieldsTo then fills it
    // from this task.
    std::unique_ptr<BaseRunable> Clone() const override {
        auto copy = std::make_unique<CountedTask>(target);
        CopyFieldsTo(*copy);
        return copy;
    }
};

// repeat 1 runs once, 3 runs three times and -1 runs until Stop; holdQueue 1 keeps the tasks
// behind from starting their wait until this one is done.
std::unique_ptr<BaseRunable> MakeTask(TaskLog& log, int32_t first, uint32_t period, int32_t repeat = 1,
                                      int32_t holdQueue = 0) {
    auto task = std::make_unique<CountedTask>(&log);
    task->firstValue = first;
    task->period = period;
    task->repeat = repeat;
    task->holdQueue = holdQueue;
    return task;
}

class RunableThreadTest : public ::testing::Test {
protected:
    // First value of barrier tasks, so they stand apart from real tasks in the log.
    static constexpr int32_t kMarker = -1;

    void TearDown() override {
        // Stop returns 0 also when the test stopped the thread already or never started it.
        EXPECT_EQ(thread.Stop(), 0);
        EXPECT_EQ(CountedTask::live.load(), 0) << "Stop deletes every task still waiting";
    }
    // Starts both threads and returns once both wait on the clock (the timer has begun the waits
    // of the tasks posted so far).
    void StartAndSettle(int alsoWaiting = 0) {
        // Two waiters are the thread's own clock waits; alsoWaiting adds others, such as a blocked
        // poster.
        ASSERT_EQ(thread.Start(nullptr), 0);
        clock.AwaitWaiters(2 + alsoWaiting);
    }
    // Posts a marker due at once and waits until it has run: every task that was due before it
    // has run by then.
    void Barrier() {
        // Counting from the current size lets Barrier be called repeatedly.
        const size_t before = log.Runs().size();
        thread.Post(MakeTask(log, kMarker, 0), 0);
        ASSERT_TRUE(log.AwaitRuns(before + 1));
    }

    // The clock starts at tick 1000, so a period-100 task posted before the first advance runs at
    // 1100.
    ManualClock clock{1000};
    TaskLog log{clock};
    // Declared after clock and log, so it is built after them and destroyed before them.
    RunableThread<0> thread{clock};
};

// Posted at 1000 with period 100 and repeat 3: runs at 1100, 1200 and 1300; after 1000 more
// nothing else has run, so the marker at 2300 is the fourth entry.
TEST_F(RunableThreadTest, RepeatThreeRunsThreeTimesAPeriodApartThenLeaves) {
    thread.Post(MakeTask(log, 1, 100, 3), 0);
    StartAndSettle();
    for (size_t run = 1; run <= 3; ++run) {
        clock.Advance(100);
        ASSERT_TRUE(log.AwaitRuns(run));
    }
    clock.Advance(1000);
    Barrier();
    EXPECT_EQ(log.Runs(), (std::vector<TaskLog::Run>{{1, 1100}, {1, 1200}, {1, 1300}, {kMarker, 2300}}));
}

// With repeat -1, five advances give runs at 1100 to 1500, and Stop ends the task and deletes it.
TEST_F(RunableThreadTest, RepeatForeverRunsEveryPeriodUntilStop) {
    thread.Post(MakeTask(log, 1, 100, -1), 0);
    StartAndSettle();
    for (size_t run = 1; run <= 5; ++run) {
        clock.Advance(100);
        ASSERT_TRUE(log.AwaitRuns(run));
    }
    EXPECT_EQ(thread.Stop(), 0);
    EXPECT_EQ(CountedTask::live.load(), 0);
    std::vector<TaskLog::Run> runs = log.Runs();
    ASSERT_EQ(runs.size(), 5u);
    for (size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i].tick, 1100u + 100u * i);
}

// Task 1 (period 100, repeat 2, holdQueue 1) keeps task 2 from starting its 50 ms wait until task
// 1's last run at 1200, so task 2 runs at 1250, not 1050.
TEST_F(RunableThreadTest, HoldQueueKeepsTheTaskBehindFromEvenBeginningItsWait) {
    thread.Post(MakeTask(log, 1, 100, 2, /*holdQueue=*/1), 0);
    thread.Post(MakeTask(log, 2, 50), 0);
    StartAndSettle();
    clock.Advance(100);
    ASSERT_TRUE(log.AwaitRuns(1));
    clock.Advance(100);
    ASSERT_TRUE(log.AwaitRuns(2));
    clock.Advance(50);
    ASSERT_TRUE(log.AwaitRuns(3));
    EXPECT_EQ(log.Runs(), (std::vector<TaskLog::Run>{{1, 1100}, {1, 1200}, {2, 1250}}));
}

// The third post's second argument is 1, so with equal due times task 3 runs first, then 1 and 2
// in posting order.
TEST_F(RunableThreadTest, ToFrontPutsATaskBeforeThoseWaiting) {
    thread.Post(MakeTask(log, 1, 100), 0);
    thread.Post(MakeTask(log, 2, 100), 0);
    thread.Post(MakeTask(log, 3, 100), 1);
    StartAndSettle();
    clock.Advance(100);
    ASSERT_TRUE(log.AwaitRuns(3));
    EXPECT_EQ(log.Runs(), (std::vector<TaskLog::Run>{{3, 1100}, {1, 1100}, {2, 1100}}));
}

// A task due exactly `period` after its wait began, wherever the 32-bit tick stands: also when the
// wait begins at tick 0 and when the tick wraps past 2^32 during the wait.
class RunableThreadTickTest : public RunableThreadTest, public ::testing::WithParamInterface<uint32_t> {};

// The marker after 99 shows the task not yet due; one more makes it due at start + 100. 0xFFFFFFC0
// is 2^32 - 64, so the check at start + 99 is tick 35; 0xFFFFFF9C is 2^32 - 100, so the task falls
// due exactly at tick 0.
TEST_P(RunableThreadTickTest, TaskIsDueAfterItsPeriodAndNotBefore) {
    const uint32_t start = GetParam();
    clock.Set(start);
    thread.Post(MakeTask(log, 1, 100), 0);
    StartAndSettle();
    clock.Advance(99);
    Barrier();
    EXPECT_EQ(log.Runs(), (std::vector<TaskLog::Run>{{kMarker, start + 99}}));
    clock.Advance(1);
    ASSERT_TRUE(log.AwaitRuns(2));
    EXPECT_EQ(log.Runs().back(), (TaskLog::Run{1, start + 100}));
}

INSTANTIATE_TEST_SUITE_P(StartTicks, RunableThreadTickTest,
                         ::testing::Values(1000u, 0u, 0xFFFFFFC0u, 0xFFFFFF9Cu));

// The period is measured on the fine reading: a task posted 0.9 ms into a tick is not due when
// the tick has moved 100 (99.1 ms), nor one nanosecond before its 100 ms.
TEST_F(RunableThreadTest, TaskPostedMidTickNeverRunsEarly) {
    clock.AdvanceNanos(900'000);
    thread.Post(MakeTask(log, 1, 100), 0);
    StartAndSettle();
    // Tick 1100 is reached, yet only 99.1 ms have passed since the post, so only the marker runs;
    // the next 899,999 ns leave it 1 ns short.
    clock.AdvanceNanos(99'100'000);
    Barrier();
    clock.AdvanceNanos(899'999);
    Barrier();
    EXPECT_EQ(log.Runs(), (std::vector<TaskLog::Run>{{kMarker, 1100}, {kMarker, 1100}}));
    clock.AdvanceNanos(1);
    ASSERT_TRUE(log.AwaitRuns(3));
    EXPECT_EQ(log.Runs().back(), (TaskLog::Run{1, 1100}));
}

// A poster thread: Post blocks for a waited task, so it runs beside the test.
class Poster {
public:
    // The thread starts in the constructor and runs Post at once; Join reads result_ only after
    // join, which orders the write before the read.
    Poster(IRunableThread& thread, std::unique_ptr<BaseRunable> task)
        : worker_([this, &thread, task = std::move(task)]() mutable { result_ = thread.Post(std::move(task), 0); }) {}
    int32_t Join() {
        worker_.join();
        return result_;
    }

private:
    // Declared before worker_, so it is initialized before the thread that writes it starts.
    int32_t result_ = -12345;
    std::thread worker_;
};

// A waited post blocks until the task runs and returns its result, 7 + 100 = 107; though repeat is
// 5, it runs only once, and the marker is the only later entry.
TEST_F(RunableThreadTest, WaitedPostReturnsTheResultAndRunsOnce) {
    auto task = MakeTask(log, 7, 100, /*repeat=*/5);
    task->waitTimeout = 1000;
    Poster poster(thread, std::move(task));
    clock.AwaitWaiters(1);  // the poster waits; its task is in the list
    // One extra waiter: the blocked poster.
    StartAndSettle(1);
    clock.Advance(100);
    EXPECT_EQ(poster.Join(), 107);
    clock.Advance(1000);
    Barrier();
    EXPECT_EQ(log.Runs(), (std::vector<TaskLog::Run>{{7, 1100}, {kMarker, 2100}}));
}

// The poster gives up after waitTimeout 50 with 0 while the task still waits; at 100 the task runs
// normally.
TEST_F(RunableThreadTest, WaitedPostThatTimesOutLeavesTheTaskSafeToRunLater) {
    auto task = MakeTask(log, 7, 100);
    task->waitTimeout = 50;
    Poster poster(thread, std::move(task));
    clock.AwaitWaiters(1);
    StartAndSettle(1);
    clock.Advance(50);
    EXPECT_EQ(poster.Join(), 0) << "no result yet";
    clock.Advance(50);  // the task runs now and writes its result where nobody waits any more
    ASSERT_TRUE(log.AwaitRuns(1));
    EXPECT_EQ(log.Runs(), (std::vector<TaskLog::Run>{{7, 1100}}));
}

// Never started, the task never runs; Stop wakes the poster with 0 and deletes the task.
TEST_F(RunableThreadTest, StopReleasesAPosterWaitingWithoutLimit) {
    auto task = MakeTask(log, 7, 100000);
    task->waitTimeout = kInfinite;
    Poster poster(thread, std::move(task));
    clock.AwaitWaiters(1);
    EXPECT_EQ(thread.Stop(), 0);
    EXPECT_EQ(poster.Join(), 0);
    EXPECT_TRUE(log.Runs().empty());
}

// Counts the runner's start and finish hooks.
struct RunnerHooks {
    // Comma expression: counts, then returns 0.
    int32_t OnStart(IRunableThread*, void*) { return ++starts, 0; }
    int32_t OnFinish(IRunableThread*, void*) { return ++finishes, 0; }
    std::atomic<int> starts{0};
    std::atomic<int> finishes{0};
};

// Three Start/Stop cycles each run the task posted for them and fire each hook once;
// WaitForStop(0) reports a timeout while running and the object signalled after Stop, and Start on
// a running thread also returns 0.
TEST_F(RunableThreadTest, StartStopCyclesRunTasksEachTime) {
    RunnerHooks hooks;
    thread.SetStartCallback(&hooks, &RunnerHooks::OnStart);
    thread.SetFinishCallback(&hooks, &RunnerHooks::OnFinish);
    for (int cycle = 1; cycle <= 3; ++cycle) {
        thread.Post(MakeTask(log, cycle, 10), 0);
        StartAndSettle();
        EXPECT_EQ(thread.WaitForStop(0), kWaitTimeout);
        EXPECT_EQ(thread.Start(nullptr), 0) << "already running";
        clock.Advance(10);
        ASSERT_TRUE(log.AwaitRuns(static_cast<size_t>(cycle)));
        EXPECT_EQ(thread.Stop(), 0);
        EXPECT_EQ(thread.WaitForStop(0), kWaitObject0);
        EXPECT_EQ(hooks.starts.load(), cycle);
        EXPECT_EQ(hooks.finishes.load(), cycle);
    }
}

struct StopFromTask {
    // Stops the very thread that runs it.
    int32_t Run(int32_t, int32_t, uint8_t*, int32_t) { return thread->Stop(); }
    RunableThread<0>* thread;
};

// Stop from inside a task must not wait for that task; WaitForStop then returns signalled, the
// pending CountedTask is deleted, and a later Stop still returns 0.
TEST_F(RunableThreadTest, StopFromATaskDoesNotWaitForItselfAndDropsTheRest) {
    StopFromTask stopper{&thread};
    ThreadRunable<StopFromTask> task(&stopper, &StopFromTask::Run);
    // The thread gets a copy; the task on the stack stays here.
    thread.Post(task.Clone(), 0);
    thread.Post(MakeTask(log, 1, 100000), 0);
    ASSERT_EQ(thread.Start(nullptr), 0);
    EXPECT_EQ(thread.WaitForStop(kInfinite), kWaitObject0);
    EXPECT_EQ(thread.Stop(), 0);
    EXPECT_EQ(CountedTask::live.load(), 0);
}

// Real clock: four threads post 50 tasks each, all due at once, and every first value from 0 to
// 199 must be run exactly once.
TEST(RunableThreadRealClockTest, ConcurrentPostsEachRunOnce) {
    constexpr int kPosters = 4, kTasksEach = 50;
    TaskLog log(SystemClock());
    RunableThread<0> thread;
    ASSERT_EQ(thread.Start(nullptr), 0);
    std::vector<std::thread> posters;
    for (int p = 0; p < kPosters; ++p)
        posters.emplace_back([&, p] {
            // i % 2 alternates posting to the front and to the back.
            for (int i = 0; i < kTasksEach; ++i) thread.Post(MakeTask(log, p * kTasksEach + i, 0), i % 2);
        });
    for (auto& poster : posters) poster.join();
    ASSERT_TRUE(log.AwaitRuns(kPosters * kTasksEach));
    thread.Stop();
    std::vector<int> seen(kPosters * kTasksEach, 0);
    // at throws on a value outside 0 to 199 instead of writing past the vector.
    for (const auto& run : log.Runs()) ++seen.at(static_cast<size_t>(run.first));
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), kPosters * kTasksEach);
    EXPECT_EQ(CountedTask::live.load(), 0);
}

// The member-function task on its own.
struct Target {
    int32_t Sum(int32_t first, int32_t second, uint8_t* data, int32_t length) {
        int32_t sum = first + second;
        for (int32_t i = 0; i < length; ++i) sum += data[i];
        return sum;
    }
};

// Clone copies target, schedule and its own copy of the data but leaves thread null; the
// original's first byte is zeroed after cloning, yet the clone still sums 1 + 2 + 10 + 20 + 30 =
// 63.
TEST(ThreadRunableTest, CloneCopiesEverythingButTheThreadAndOwnsItsData) {
    Target target;
    RunableThread<0> owner;
    ThreadRunable<Target> task(&target, &Target::Sum, &owner);
    task.firstValue = 1;
    task.secondValue = 2;
    task.dataLength = 3;
    task.data = std::make_unique<uint8_t[]>(3);
    const uint8_t bytes[] = {10, 20, 30};
    std::memcpy(task.data.get(), bytes, 3);
    task.period = 2000;
    task.repeat = -1;
    task.holdQueue = 1;

    std::unique_ptr<BaseRunable> copy = task.Clone();
    task.data[0] = 0;  // the copy keeps its own bytes
    auto* clone = dynamic_cast<ThreadRunable<Target>*>(copy.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->thread, nullptr);
    EXPECT_EQ(clone->target, &target);
    EXPECT_EQ(clone->period, 2000u);
    EXPECT_EQ(clone->repeat, -1);
    EXPECT_EQ(clone->holdQueue, 1);
    EXPECT_TRUE(clone->IsValid());
    EXPECT_EQ(clone->Run(clone->firstValue, clone->secondValue, clone->data.get(), clone->dataLength), 63);
}

// A task without target or method is invalid, returns 0 when run, and clones into another invalid
// task.
TEST(ThreadRunableTest, MissingTargetOrMethodRunsAsNoOpWithResultZero) {
    Target target;
    ThreadRunable<Target> noTarget(nullptr, &Target::Sum), noMethod(&target, nullptr);
    for (ThreadRunable<Target>* task : {&noTarget, &noMethod}) {
        EXPECT_FALSE(task->IsValid());
        EXPECT_EQ(task->Run(1, 2, nullptr, 0), 0);
        EXPECT_FALSE(task->Clone()->IsValid());
    }
}

// SetParam keeps only the first pair with a non-null pointer and returns 1 for it; a null pointer
// or a later pair returns 0 and changes nothing.
TEST(ThreadParamTest, FirstNonNullPairIsKept) {
    RunableThread<0> runable;
    IRunableThread& thread = runable;
    int state = 0, other = 0;
    EXPECT_EQ(thread.Param(), nullptr);
    EXPECT_EQ(thread.SetParam(nullptr, 5), 0);
    EXPECT_EQ(thread.Param(), nullptr);
    EXPECT_EQ(thread.SetParam(&state, 7), 1);
    EXPECT_EQ(thread.SetParam(&other, 9), 0);
    ASSERT_NE(thread.Param(), nullptr);
    EXPECT_EQ(thread.Param()->pointer, &state);
    EXPECT_EQ(thread.Param()->value, 7);
}

}  // namespace
}  // namespace tavelin
