/*
 * Runs the two-thread task queue: Post puts tasks on the timer list, TimerMain moves a clone of
 * each due task to the ready queue, and RunnerMain runs those clones one by one, calling the loop
 * hook between them. Each thread keeps going only while the id it was launched with is still
 * stored, so RequestStop and EndRun end a thread by clearing that id.
 */
#include "device/runable_thread.h"

#include <algorithm>

namespace tavelin {

int32_t IRunableThread::SetParam(void* pointer, int32_t value) { return param_.Set(pointer, value) ? 1 : 0; }

RunableThread<0>::RunableThread(Clock& clock)
    : clock_(clock), stopEvent_(Event::ResetMode::Manual, false, clock) {}

RunableThread<0>::~RunableThread() { Stop(); }

void RunableThread<0>::Lock() { userMutex_.lock(); }

void RunableThread<0>::Unlock() { userMutex_.unlock(); }

uint32_t RunableThread<0>::WaitForStop(uint32_t milliseconds) { return stopEvent_.Wait(milliseconds); }

// On the runner this turns true once RequestStop or EndRun has cleared runnerThreadId_.
bool RunableThread<0>::IsStopping() const { return CurrentThreadIdentifier() != runnerThreadId_.load(); }

void RunableThread<0>::Install(std::shared_ptr<Hook>& slot, std::shared_ptr<Hook> hook) {
    // The runner holds its own copy of a running hook, so replacing it lets that call finish; the
    // old hook is released after the lock.
    std::shared_ptr<Hook> old;
    {
        std::lock_guard lock(listMutex_);
        old = std::move(slot);
        slot = std::move(hook);
        runnerWake_.notify_all();
    }
}

std::shared_ptr<RunableThread<0>::Hook> RunableThread<0>::Current(const std::shared_ptr<Hook>& slot) {
    std::lock_guard lock(listMutex_);
    return slot;
}

int32_t RunableThread<0>::Post(std::unique_ptr<BaseRunable> task, int32_t toFront) {
    if (!task) return 0;
    const uint32_t timeout = task->waitTimeout;
    std::shared_ptr<Event> done;
    std::shared_ptr<std::atomic<int32_t>> result;
    {
        std::lock_guard lock(listMutex_);
        // With repeat 0 the timer queues one copy and erases the task; that copy shares the event
        // and result slot, and reports through them.
        if (timeout != 0) {
            done = std::make_shared<Event>(Event::ResetMode::Manual, false, clock_);
            result = std::make_shared<std::atomic<int32_t>>(0);
            task->doneEvent = done;
            task->resultSlot = result;
            task->repeat = 0;
        }
        task->waitBegun = false;
        if (toFront != 0)
            timerList_.push_front(std::move(task));
        else
            timerList_.push_back(std::move(task));
        timerPosted_ = true;
        timerWake_.notify_all();
    }
    if (!done) return 0;
    // Waits outside listMutex_ so the timer and runner can proceed.
    done->Wait(timeout);
    return result->load();
}

int32_t RunableThread<0>::Start(void* argument) {
    // From a worker thread only the argument changes, because a worker thread cannot join itself.
    if (runner_.IsCurrent() || timer_.IsCurrent()) {
        argument_.store(argument);
        return 0;
    }
    std::lock_guard control(controlMutex_);
    argument_.store(argument);
    // A thread that has been asked to stop but is still alive counts as not running, so it is
    // joined and relaunched.
    const bool timerRunning = timer_.Running() && timerThreadId_.load() != 0;
    const bool runnerRunning = runner_.Running() && runnerThreadId_.load() != 0;
    if (timerRunning && runnerRunning) return 0;
    stopEvent_.Reset();
    if (!timerRunning) {
        timer_.Join();
        // A fresh id per launch makes an earlier thread of the same role see a mismatch and stop.
        uint32_t id = detail::NewThreadIdentifier();
        timerThreadId_.store(id);
        if (!timer_.Launch(id, [this, id] { TimerMain(id); })) {
            timerThreadId_.store(0);
            return 1;
        }
    }
    if (!runnerRunning) {
        runner_.Join();
        uint32_t id = detail::NewThreadIdentifier();
        runnerThreadId_.store(id);
        if (!runner_.Launch(id, [this, id] { RunnerMain(id); })) {
            runnerThreadId_.store(0);
            return 1;
        }
    }
    return 0;
}

void RunableThread<0>::RequestStop() {
    std::lock_guard lock(listMutex_);
    timerThreadId_.store(0);
    runnerThreadId_.store(0);
    timerWake_.notify_all();
    runnerWake_.notify_all();
}

int32_t RunableThread<0>::Stop() {
    // On a worker thread Stop cannot join itself, so it only signals, clears the ids and drops the
    // tasks.
    if (runner_.IsCurrent() || timer_.IsCurrent()) {
        stopEvent_.Set();
        RequestStop();
        DropTasks();
        return 0;
    }
    std::lock_guard control(controlMutex_);
    RequestStop();
    stopEvent_.Set();
    timer_.Join();
    runner_.Join();
    DropTasks();
    return 0;
}

void RunableThread<0>::DropTasks() {
    TaskList waiting, ready;
    {
        std::lock_guard lock(listMutex_);
        waiting.swap(timerList_);
        ready.swap(readyQueue_);
    }
    // A waited post whose task will never run stops waiting now; its result stays 0.
    for (TaskList* list : {&waiting, &ready}) {
        for (auto& task : *list)
            if (task->doneEvent) task->doneEvent->Set();
        list->clear();
    }
}

void RunableThread<0>::BeginWait(BaseRunable& task, uint64_t now) {
    task.startNanos = now;
    task.waitBegun = true;
}

// Called with listMutex_ held. Queues a copy of every due task and returns the fine-clock
// deadline at which the next task falls due (kNoDeadline when nothing waits). Due means the
// whole period has passed on the fine reading, so a task never runs before its time.
uint64_t RunableThread<0>::WalkTimerList(uint64_t now, bool& queued) {
    uint64_t next = kNoDeadline;
    for (auto it = timerList_.begin(); it != timerList_.end();) {
        BaseRunable& task = **it;
        if (!task.waitBegun) BeginWait(task, now);
        const uint64_t period = uint64_t{task.period} * kNanosPerMs;
        if (now - task.startNanos >= period) {
            // A task with repeat 3 is queued at three dues, its count falling to 2, 1 and 0, and
            // is then erased. A repeat of -1 never falls, and 0 queues once.
            if (task.repeat != 0 && task.repeat != -1) --task.repeat;
            if (auto copy = task.Clone()) {
                readyQueue_.push_back(std::move(copy));
                queued = true;
            }
            if (task.repeat == 0) {
                it = timerList_.erase(it);
                continue;
            }
            // Restarting from now rather than from the old deadline means a late walk pushes later
            // runs back too.
            BeginWait(task, now);  // the next wait begins as this one ends
        }
        // At least a millisecond, so a repeating task with period 0 runs once per millisecond.
        next = std::min(next, task.startNanos + std::max(period, kNanosPerMs));
        // A holding task ends the walk: tasks behind it are not checked, queued or counted in the
        // deadline.
        if (task.holdQueue != 0) break;
        ++it;
    }
    return next;
}

void RunableThread<0>::TimerMain(uint32_t id) {
    std::unique_lock lock(listMutex_);
    while (timerThreadId_.load() == id) {
        bool queued = false;
        const uint64_t next = WalkTimerList(clock_.Nanos(), queued);
        if (queued) runnerWake_.notify_all();
        // Cleared before waiting so that only a post made after this walk cuts the wait short.
        timerPosted_ = false;
        clock_.WaitUntil(lock, timerWake_, next, [&] { return timerPosted_ || timerThreadId_.load() != id; });
    }
}

void RunableThread<0>::EndRun(uint32_t id) {
    // Clears the id only if it is still this run's, so a runner launched since keeps its own.
    uint32_t expected = id;
    runnerThreadId_.compare_exchange_strong(expected, 0);
}

void RunableThread<0>::RunnerMain(uint32_t id) {
    int32_t result = 0;
    if (auto start = Current(startCallback_)) {
        result = start->Invoke(this, argument_.load());
        if (result != 0) EndRun(id);
    }
    bool pause = false;  // the loop callback ran last pass: give it a millisecond's rest
    while (result == 0 && runnerThreadId_.load() == id) {
        std::unique_ptr<BaseRunable> task;
        std::shared_ptr<Hook> loop;
        {
            std::unique_lock lock(listMutex_);
            // While pausing, the wait lasts at most 1 ms and the loop hook alone does not end it,
            // so the hook runs about once a millisecond.
            clock_.WaitFor(lock, runnerWake_, pause ? 1 : kInfinite, [&] {
                return runnerThreadId_.load() != id || !readyQueue_.empty() || (!pause && loopCallback_);
            });
            if (runnerThreadId_.load() != id) break;
            if (!readyQueue_.empty()) {
                task = std::move(readyQueue_.front());
                readyQueue_.pop_front();
            }
            loop = loopCallback_;
        }
        if (task) {
            int32_t value = task->IsValid()
                                ? task->Run(task->firstValue, task->secondValue, task->data.get(), task->dataLength)
                                : 0;
            if (task->doneEvent) {
                // The result is stored before the event is set, so a poster that wakes reads it.
                if (task->resultSlot) task->resultSlot->store(value);
                task->doneEvent->Set();
            }
            task.reset();
        }
        pause = false;
        if (loop) {
            result = loop->Invoke(this, argument_.load());
            if (result != 0) {
                EndRun(id);
                break;
            }
            pause = true;
        }
    }
    // A result of -1 from the start or loop hook suppresses the finish hook; any other ending,
    // including a stop, calls it.
    if (result != -1) {
        if (auto finish = Current(finishCallback_)) finish->Invoke(this, argument_.load());
    }
    // Leaves the id cleared so Start sees the runner as not running.
    EndRun(id);
}

}  // namespace tavelin
