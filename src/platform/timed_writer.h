#pragma once
// Runs blocking writes on an I/O thread of their own so the caller can give up after a time
// limit. The writer owns the bytes of the write in flight, so a write abandoned by its caller
// still finishes into memory that exists; the next write waits (within its own limit) until the
// abandoned one has ended, so two writes never overlap.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/hid_port.h"

namespace tavelin {

// The result of one write that returned `result` (the byte count, or -errno).
HidWriteResult WriteResultOf(long result);

class TimedWriter {
public:
    // `write` performs one blocking write and returns the byte count, or -errno on failure.
    using WriteFunction = std::function<long(std::span<const uint8_t>)>;

    TimedWriter(WriteFunction write, Clock& clock);
    // Waits for a write still in flight, then ends the I/O thread.
    ~TimedWriter();
    TimedWriter(const TimedWriter&) = delete;
    TimedWriter& operator=(const TimedWriter&) = delete;

    HidWriteResult Write(std::span<const uint8_t> bytes, uint32_t timeoutMs);

private:
    void Run();

    WriteFunction write_;
    Clock& clock_;
    std::mutex callMutex_;  // one caller at a time, so each reads its own write's result
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<uint8_t> buffer_;  // the bytes of the write in flight; touched only by the I/O thread while busy_
    bool busy_ = false;            // a write was handed to the I/O thread and has not ended
    bool stop_ = false;
    uint64_t started_ = 0;         // writes handed over
    uint64_t finished_ = 0;        // writes ended
    long lastResult_ = 0;
    std::thread thread_;
};

}  // namespace tavelin
