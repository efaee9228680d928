#pragma once
// The daemon's single-threaded loop: file descriptors with a handler each, one-shot timers, and
// Post() for the few things other threads hand in (tests, signals).
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace vhidflt {

class EventLoop {
public:
    using Handler = std::function<void()>;

    EventLoop();
    ~EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    // Calls `onReadable` whenever `fd` is readable (or hung up). Replaces an earlier handler.
    void Watch(int fd, Handler onReadable);
    // Removes both handlers of `fd`.
    void Unwatch(int fd);
    // Calls `onWritable` whenever `fd` (already watched for reading) can take more bytes, until
    // UnwatchWritable.
    void WatchWritable(int fd, Handler onWritable);
    void UnwatchWritable(int fd);
    // Runs `handler` once, `ms` milliseconds from now; returns an id for CancelTimer.
    uint64_t RunAfter(uint32_t ms, Handler handler);
    void CancelTimer(uint64_t id);

    // Thread-safe: runs `handler` on the loop's thread soon.
    void Post(Handler handler);
    // Thread-safe: makes Run() return after the current pass.
    void Quit();

    // Runs until Quit(). Returns false when the loop could not wait (epoll failed).
    bool Run();

private:
    using TimePoint = std::chrono::steady_clock::time_point;
    void RunDue();
    void Update(int fd, bool known);

    int epollFd_ = -1;
    int wakeFd_ = -1;
    std::map<int, Handler> handlers_;
    std::map<int, Handler> writeHandlers_;
    std::multimap<TimePoint, std::pair<uint64_t, Handler>> timers_;
    uint64_t nextTimer_ = 1;
    std::mutex postMutex_;
    std::vector<Handler> posted_;
    bool quit_ = false;
};

}  // namespace vhidflt
