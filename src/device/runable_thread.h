#pragma once
// A timed task queue with two threads: the timer thread decides when posted tasks are due and
// queues a copy of each due task; the runner thread runs the queued copies one at a time, in the
// order they became due. Both wait on the thread's Clock instead of polling.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>

#include "device/runable.h"
#include "device/thread_param.h"
#include "device/worker_thread.h"
#include "platform/clock.h"
#include "platform/event.h"

namespace tavelin {

class IRunableThread {
public:
    virtual ~IRunableThread() = default;

    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    // Takes ownership of `task`. A task with a non-zero waitTimeout runs once and Post waits up
    // to that long for it, returning its result (the slot's initial 0 when the time runs out);
    // any other post returns 0 at once. `toFront` non-zero puts the task before those waiting.
    virtual int32_t Post(std::unique_ptr<BaseRunable> task, int32_t toFront) = 0;
    virtual uint32_t WaitForStop(uint32_t milliseconds) = 0;
    virtual bool IsStopping() const = 0;
    virtual int32_t SetParam(void* pointer, int32_t value);

    const ThreadParam* Param() const { return param_.Get(); }

private:
    ThreadParamSlot param_;
};

template <int Variant>
class RunableThread;

// A hook the runner thread calls with (thread, argument).
template <class Thread>
class ThreadHook {
public:
    virtual ~ThreadHook() = default;
    virtual int32_t Invoke(Thread* thread, void* argument) = 0;
};

// Calls `method` on `object`; 0 when either is missing.
template <class Thread, class T>
class MethodHook final : public ThreadHook<Thread> {
public:
    using Method = int32_t (T::*)(Thread*, void*);
    MethodHook(T* object, Method method) : object_(object), method_(method) {}
    int32_t Invoke(Thread* thread, void* argument) override {
        if (object_ == nullptr || method_ == nullptr) return 0;
        return (object_->*method_)(thread, argument);
    }

private:
    T* object_;
    Method method_;
};

template <>
class RunableThread<0> : public IRunableThread {
public:
    using Hook = ThreadHook<IRunableThread>;

    explicit RunableThread(Clock& clock = SystemClock());
    RunableThread(const RunableThread&) = delete;
    RunableThread& operator=(const RunableThread&) = delete;
    ~RunableThread() override;

    void Lock() override;
    void Unlock() override;
    int32_t Post(std::unique_ptr<BaseRunable> task, int32_t toFront) override;
    uint32_t WaitForStop(uint32_t milliseconds) override;
    // Compares the caller with the runner thread.
    bool IsStopping() const override;

    // Hooks of the runner thread: replaces one; a null `method` only removes it. A hook that is
    // running when it is replaced finishes its call first.
    template <class T>
    void SetLoopCallback(T* object, int32_t (T::*method)(IRunableThread*, void*)) {
        Install(loopCallback_, MakeHook(object, method));
    }
    template <class T>
    void SetStartCallback(T* object, int32_t (T::*method)(IRunableThread*, void*)) {
        Install(startCallback_, MakeHook(object, method));
    }
    template <class T>
    void SetFinishCallback(T* object, int32_t (T::*method)(IRunableThread*, void*)) {
        Install(finishCallback_, MakeHook(object, method));
    }

    // Stores `argument` and starts whichever of the two threads is not running. 0 on success,
    // 1 when a thread cannot be created.
    int32_t Start(void* argument);
    // Stops both threads, waiting without limit, then deletes every task still waiting; a
    // poster still waiting for one of them is released. Called from the runner (a task or hook)
    // it does not wait for the threads. Returns 0.
    int32_t Stop();

private:
    using TaskList = std::list<std::unique_ptr<BaseRunable>>;

    template <class T>
    static std::shared_ptr<Hook> MakeHook(T* object, int32_t (T::*method)(IRunableThread*, void*)) {
        if (method == nullptr) return nullptr;
        return std::make_shared<MethodHook<IRunableThread, T>>(object, method);
    }
    void Install(std::shared_ptr<Hook>& slot, std::shared_ptr<Hook> hook);
    std::shared_ptr<Hook> Current(const std::shared_ptr<Hook>& slot);
    void RequestStop();
    void DropTasks();
    static void BeginWait(BaseRunable& task, uint64_t now);
    uint64_t WalkTimerList(uint64_t now, bool& queued);
    void TimerMain(uint32_t id);
    void RunnerMain(uint32_t id);
    void EndRun(uint32_t id);

    Clock& clock_;
    std::atomic<void*> argument_{nullptr};
    std::mutex userMutex_;
    std::mutex listMutex_;  // guards both lists, the hook slots and the wake flags
    std::atomic<uint32_t> runnerThreadId_{0};
    std::shared_ptr<Hook> loopCallback_;
    std::shared_ptr<Hook> startCallback_;
    std::shared_ptr<Hook> finishCallback_;
    TaskList readyQueue_;
    Event stopEvent_;
    std::atomic<uint32_t> timerThreadId_{0};
    TaskList timerList_;
    std::condition_variable timerWake_;   // a post or a stop
    bool timerPosted_ = false;
    std::condition_variable runnerWake_;  // a ready task, a loop callback or a stop
    std::mutex controlMutex_;             // serialises Start and Stop
    detail::WorkerThread timer_;
    detail::WorkerThread runner_;
};

}  // namespace tavelin
