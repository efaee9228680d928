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
    // Runs what is ready now without waiting: the handlers of ready descriptors, posted tasks and
    // due timers. Returns how many ran (0: the loop is idle), -1 when epoll failed. For a caller
    // that drives the loop from its own thread, one step at a time (the fuzz target).
    int RunReady();

private:
    using TimePoint = std::chrono::steady_clock::time_point;
    // Waits up to `timeout` ms (-1: without end) and runs what is ready; as RunReady.
    int Pass(int timeout);
    int RunDue();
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
