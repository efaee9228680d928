#include "platform/timed_writer.h"

namespace tavelin {

TimedWriter::TimedWriter(WriteFunction write, Clock& clock)
    : write_(std::move(write)), clock_(clock), thread_([this] { Run(); }) {}

TimedWriter::~TimedWriter() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void TimedWriter::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stop_ || started_ != finished_; });
        if (started_ == finished_) return;  // stopping with nothing in flight
        lock.unlock();
        long result = write_(buffer_);
        lock.lock();
        lastResult_ = result;
        ++finished_;
        busy_ = false;
        // Waiters may be blocked on the clock (which notifies `changed_` under `mutex_`).
        changed_.notify_all();
    }
}

HidWriteResult TimedWriter::Write(std::span<const uint8_t> bytes, uint32_t timeoutMs) {
    std::lock_guard call(callMutex_);
    HidWriteResult result;
    const uint32_t start = clock_.Tick();
    auto remaining = [&]() -> uint32_t {
        if (timeoutMs == kInfinite) return kInfinite;
        uint32_t elapsed = clock_.Tick() - start;
        return elapsed >= timeoutMs ? 0 : timeoutMs - elapsed;
    };
    std::unique_lock lock(mutex_);
    // A write abandoned earlier may still be running: wait for it rather than overlap it.
    if (busy_ && !clock_.WaitFor(lock, changed_, remaining(), [&] { return !busy_; })) {
        result.status = HidWriteResult::Status::TimedOut;
        return result;
    }
    buffer_.assign(bytes.begin(), bytes.end());
    busy_ = true;
    const uint64_t mine = ++started_;
    changed_.notify_all();
    const bool ended = clock_.WaitFor(lock, changed_, remaining(), [&] { return finished_ >= mine; });
    if (!ended) {
        result.status = HidWriteResult::Status::TimedOut;
        return result;
    }
    return WriteResultOf(lastResult_);
}

HidWriteResult WriteResultOf(long written) {
    HidWriteResult result;
    if (written < 0) {
        result.status = HidWriteResult::Status::Failed;
        result.error = static_cast<int>(-written);
    } else {
        result.status = HidWriteResult::Status::Completed;
        result.written = static_cast<size_t>(written);
    }
    return result;
}

}  // namespace tavelin
