#include "device/worker_thread.h"

#include <exception>

namespace tavelin {

namespace {

std::atomic<uint32_t> nextIdentifier{1};
thread_local uint32_t currentIdentifier = 0;

}  // namespace

uint32_t CurrentThreadIdentifier() {
    if (currentIdentifier == 0) currentIdentifier = detail::NewThreadIdentifier();
    return currentIdentifier;
}

namespace detail {

uint32_t NewThreadIdentifier() {
    uint32_t id = 0;
    while (id == 0) id = nextIdentifier.fetch_add(1);
    return id;
}

WorkerThread::~WorkerThread() {
    if (!thread_.joinable()) return;
    if (IsCurrent())
        thread_.detach();
    else
        thread_.join();
}

bool WorkerThread::Launch(uint32_t id, std::function<void()> body) {
    Join();
    if (thread_.joinable()) thread_.detach();  // only when the old worker launches its successor
    // The identifier is known before the thread runs, so the owner can record it first and the
    // worker's first look at it already sees its own.
    id_.store(id);
    std::shared_ptr<std::atomic<bool>> done;
    try {
        done = std::make_shared<std::atomic<bool>>(false);
        thread_ = std::thread([id, done, body = std::move(body)] {
            currentIdentifier = id;
            body();
            done->store(true);
        });
    } catch (const std::exception&) {
        id_.store(0);
        return false;
    }
    done_ = std::move(done);
    return true;
}

bool WorkerThread::Running() const { return thread_.joinable() && !done_->load(); }

bool WorkerThread::IsCurrent() const {
    uint32_t id = id_.load();
    return id != 0 && id == CurrentThreadIdentifier();
}

void WorkerThread::Join() {
    if (thread_.joinable() && !IsCurrent()) thread_.join();
}

}  // namespace detail
}  // namespace tavelin
