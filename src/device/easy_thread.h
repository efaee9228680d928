#pragma once
// A worker thread that runs one loop callback again and again until it is stopped. The loop body
// sleeps through WaitForStop, so a stop interrupts it at once. Waits run on the thread's Clock.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "device/thread_param.h"
#include "device/worker_thread.h"
#include "platform/clock.h"
#include "platform/event.h"

namespace tavelin {

class IEasyThread {
public:
    virtual ~IEasyThread() = default;

    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    // kWaitObject0 (0) when a stop was requested within `milliseconds`, kWaitTimeout (0x102) when
    // the time ran out; a loop callback uses it as a sleep that a stop cuts short.
    virtual uint32_t WaitForStop(uint32_t milliseconds) = 0;
    // True when the caller is not the worker that is meant to keep running.
    virtual bool IsStopping() const = 0;
    // Stores {pointer, value} the first time it is called with a non-null pointer; returns 1
    // then and 0 otherwise (a stored pair is never replaced).
    virtual int32_t SetParam(void* pointer, int32_t value);

    // The stored pair, or null.
    const ThreadParam* Param() const { return param_.Get(); }

private:
    ThreadParamSlot param_;
};

class EasyThread : public IEasyThread {
public:
    // A hook the worker calls with (thread, argument).
    template <class Thread>
    class ICallback {
    public:
        virtual ~ICallback() = default;
        virtual int32_t Invoke(Thread* thread, void* argument) = 0;
    };

    // Calls `method` on `object`; 0 when either is missing.
    template <class Thread, class T>
    class Callback final : public ICallback<Thread> {
    public:
        using Method = int32_t (T::*)(Thread*, void*);
        Callback(T* object, Method method) : object_(object), method_(method) {}
        int32_t Invoke(Thread* thread, void* argument) override {
            if (object_ == nullptr || method_ == nullptr) return 0;
            return (object_->*method_)(thread, argument);
        }

    private:
        T* object_;
        Method method_;
    };

    using Hook = ICallback<IEasyThread>;

    explicit EasyThread(Clock& clock = SystemClock());
    EasyThread(const EasyThread&) = delete;
    EasyThread& operator=(const EasyThread&) = delete;
    ~EasyThread() override;

    void Lock() override;
    void Unlock() override;
    uint32_t WaitForStop(uint32_t milliseconds) override;
    bool IsStopping() const override;

    // Replaces a hook; a null `method` only removes it. A hook that is running when it is
    // replaced finishes its call first.
    template <class T>
    void SetLoopCallback(T* object, int32_t (T::*method)(IEasyThread*, void*)) {
        Install(loopCallback_, MakeHook(object, method));
        loopCallbackChanged_.Set();
    }
    template <class T>
    void SetStartCallback(T* object, int32_t (T::*method)(IEasyThread*, void*)) {
        Install(startCallback_, MakeHook(object, method));
    }
    template <class T>
    void SetFinishCallback(T* object, int32_t (T::*method)(IEasyThread*, void*)) {
        Install(finishCallback_, MakeHook(object, method));
    }

    // Stores `argument`; when no worker is running (or the running one is already on its way
    // out) starts a new one. 0 on success, 1 when the thread cannot be created.
    int32_t Start(void* argument);
    // Asks the worker to stop and waits without limit until it has ended. Called by the worker
    // itself, it only asks. Returns 0.
    int32_t Stop();

private:
    template <class T>
    static std::shared_ptr<Hook> MakeHook(T* object, int32_t (T::*method)(IEasyThread*, void*)) {
        if (method == nullptr) return nullptr;
        return std::make_shared<Callback<IEasyThread, T>>(object, method);
    }
    void Install(std::shared_ptr<Hook>& slot, std::shared_ptr<Hook> hook);
    std::shared_ptr<Hook> Current(const std::shared_ptr<Hook>& slot);
    void WorkerMain(uint32_t id);
    void EndRun(uint32_t id);

    Clock& clock_;
    std::atomic<void*> argument_{nullptr};
    std::mutex userMutex_;
    std::mutex callbackMutex_;
    std::atomic<uint32_t> threadId_{0};
    std::shared_ptr<Hook> loopCallback_;
    std::shared_ptr<Hook> startCallback_;
    std::shared_ptr<Hook> finishCallback_;
    Event stopEvent_;
    Event loopCallbackChanged_;  // wakes a worker that waits without a loop callback
    std::mutex controlMutex_;    // serialises Start and Stop
    detail::WorkerThread worker_;
};

}  // namespace tavelin
