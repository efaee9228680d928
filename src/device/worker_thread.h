#pragma once
// What the two worker-thread classes share: a 32-bit identifier for every thread (never 0, so 0
// can mean "no worker"), and a worker slot that knows whether its thread is still going.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace tavelin {

// The calling thread's identifier; a thread that has none yet is given a fresh one.
uint32_t CurrentThreadIdentifier();

namespace detail {

uint32_t NewThreadIdentifier();

// One worker thread. Launch, Running and Join are called under the owner's start/stop lock;
// IsCurrent may be called from anywhere.
class WorkerThread {
public:
    WorkerThread() = default;
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;
    ~WorkerThread();

    // Runs `body` on a new thread whose identifier is `id`, after joining an earlier thread that
    // has ended. False when the thread cannot be created.
    bool Launch(uint32_t id, std::function<void()> body);
    // A thread was launched and its body has not returned yet.
    bool Running() const;
    // The caller is this worker.
    bool IsCurrent() const;
    // Waits without limit until the thread has ended. Does nothing when there is none, or when
    // the worker itself calls it (it is joined later).
    void Join();

private:
    std::thread thread_;
    std::atomic<uint32_t> id_{0};
    std::shared_ptr<std::atomic<bool>> done_;
};

}  // namespace detail
}  // namespace tavelin
