#include "device/easy_thread.h"

#include <array>

namespace tavelin {

int32_t IEasyThread::SetParam(void* pointer, int32_t value) { return param_.Set(pointer, value) ? 1 : 0; }

EasyThread::EasyThread(Clock& clock)
    : clock_(clock),
      stopEvent_(Event::ResetMode::Manual, false, clock),
      loopCallbackChanged_(Event::ResetMode::Auto, false, clock) {}

EasyThread::~EasyThread() { Stop(); }

void EasyThread::Lock() { userMutex_.lock(); }

void EasyThread::Unlock() { userMutex_.unlock(); }

uint32_t EasyThread::WaitForStop(uint32_t milliseconds) { return stopEvent_.Wait(milliseconds); }

bool EasyThread::IsStopping() const { return CurrentThreadIdentifier() != threadId_.load(); }

void EasyThread::Install(std::shared_ptr<Hook>& slot, std::shared_ptr<Hook> hook) {
    std::shared_ptr<Hook> old;
    {
        std::lock_guard lock(callbackMutex_);
        old = std::move(slot);
        slot = std::move(hook);
    }
    // `old` is deleted here, outside the lock, unless the worker is still inside it.
}

std::shared_ptr<EasyThread::Hook> EasyThread::Current(const std::shared_ptr<Hook>& slot) {
    std::lock_guard lock(callbackMutex_);
    return slot;
}

int32_t EasyThread::Start(void* argument) {
    if (worker_.IsCurrent()) {
        argument_.store(argument);
        return 0;
    }
    std::lock_guard control(controlMutex_);
    argument_.store(argument);
    // A worker whose identifier is cleared has been told to stop (or has decided to) and will
    // not look at the argument again: wait for it and start a fresh one, so this start is kept.
    if (worker_.Running() && threadId_.load() != 0) return 0;
    worker_.Join();
    stopEvent_.Reset();
    uint32_t id = detail::NewThreadIdentifier();
    threadId_.store(id);
    if (!worker_.Launch(id, [this, id] { WorkerMain(id); })) {
        threadId_.store(0);
        return 1;
    }
    return 0;
}

int32_t EasyThread::Stop() {
    if (worker_.IsCurrent()) {
        // The worker cannot wait for itself: set the event first, so that a Start racing with
        // this request resets it for its own new worker afterwards.
        stopEvent_.Set();
        threadId_.store(0);
        return 0;
    }
    std::lock_guard control(controlMutex_);
    threadId_.store(0);
    stopEvent_.Set();
    worker_.Join();
    return 0;
}

void EasyThread::EndRun(uint32_t id) {
    uint32_t expected = id;
    threadId_.compare_exchange_strong(expected, 0);
}

void EasyThread::WorkerMain(uint32_t id) {
    int32_t result = 0;
    if (auto start = Current(startCallback_)) {
        result = start->Invoke(this, argument_.load());
        if (result != 0) EndRun(id);
    }
    while (result == 0 && threadId_.load() == id) {
        auto loop = Current(loopCallback_);
        if (!loop) {
            // Nothing to do until a stop or a loop callback arrives.
            std::array<Event*, 2> wake{&stopEvent_, &loopCallbackChanged_};
            WaitForAny(wake, kInfinite, clock_);
            continue;
        }
        result = loop->Invoke(this, argument_.load());
        if (result != 0) {
            EndRun(id);
            break;
        }
        stopEvent_.Wait(1);  // a short pause between passes that a stop cuts short
    }
    if (result != -1) {
        if (auto finish = Current(finishCallback_)) finish->Invoke(this, argument_.load());
    }
    EndRun(id);
}

}  // namespace tavelin
