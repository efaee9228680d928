#pragma once
// Tasks for RunableThread: a task carries its arguments and its timing, and is cloned for every
// run, so the posted task can stay in the timer list until its repeats are used up.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/event.h"

namespace tavelin {

class IRunableThread;
template <int Variant>
class RunableThread;

struct BaseRunable {
    BaseRunable() = default;
    BaseRunable(const BaseRunable&) = delete;
    BaseRunable& operator=(const BaseRunable&) = delete;
    virtual ~BaseRunable() = default;

    virtual bool IsValid() const = 0;
    // A new task with the same fields, owned by the caller.
    virtual std::unique_ptr<BaseRunable> Clone() const = 0;
    virtual int32_t Run(int32_t firstValue, int32_t secondValue, uint8_t* data, int32_t dataLength) = 0;

    int32_t firstValue = 0;
    int32_t secondValue = 0;
    std::unique_ptr<uint8_t[]> data;  // freed with the task
    int32_t dataLength = 0;
    uint32_t period = 0;    // milliseconds from the start of each wait until the task is due
    int32_t repeat = 1;     // runs still wanted: N runs N times, -1 for ever, 0 once
    int32_t holdQueue = 0;  // non-zero: tasks behind this one wait until it has left the list
    uint64_t startNanos = 0;  // the clock's fine reading when the current wait began
    bool waitBegun = false;   // false until the timer has seen the task
    // Waited posts only. Shared with the poster, so both stay valid until the task has run even
    // when the poster has stopped waiting.
    std::shared_ptr<Event> doneEvent;
    uint32_t waitTimeout = 0;  // 0: Post does not wait; otherwise how long it waits
    std::shared_ptr<std::atomic<int32_t>> resultSlot;

protected:
    // Copies every field above into `copy`; the data into a buffer of its own.
    void CopyFieldsTo(BaseRunable& copy) const {
        copy.firstValue = firstValue;
        copy.secondValue = secondValue;
        copy.dataLength = dataLength;
        copy.data.reset();
        if (data != nullptr && dataLength > 0) {
            copy.data = std::make_unique<uint8_t[]>(static_cast<size_t>(dataLength));
            std::memcpy(copy.data.get(), data.get(), static_cast<size_t>(dataLength));
        }
        copy.period = period;
        copy.repeat = repeat;
        copy.holdQueue = holdQueue;
        copy.startNanos = startNanos;
        copy.waitBegun = waitBegun;
        copy.doneEvent = doneEvent;
        copy.waitTimeout = waitTimeout;
        copy.resultSlot = resultSlot;
    }
};

// A task that calls a member function of a T object.
template <class T>
struct ThreadRunable : BaseRunable {
    using Method = int32_t (T::*)(int32_t firstValue, int32_t secondValue, uint8_t* data, int32_t dataLength);

    ThreadRunable() = default;
    ThreadRunable(T* target, Method method, IRunableThread* thread = nullptr)
        : thread(thread), target(target), method(method) {}

    bool IsValid() const override { return target != nullptr && method != nullptr; }

    // Everything but `thread`, which names the queue this task object was meant for.
    std::unique_ptr<BaseRunable> Clone() const override {
        auto copy = std::make_unique<ThreadRunable<T>>(target, method);
        CopyFieldsTo(*copy);
        return copy;
    }

    int32_t Run(int32_t first, int32_t second, uint8_t* bytes, int32_t length) override {
        if (!IsValid()) return 0;
        return (target->*method)(first, second, bytes, length);
    }

    IRunableThread* thread = nullptr;
    T* target = nullptr;
    Method method = nullptr;
};

}  // namespace tavelin
