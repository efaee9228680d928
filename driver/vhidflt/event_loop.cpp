/*
 * Multiplexes file descriptors, timers and cross-thread callbacks on one epoll instance. Read and
 * write handlers live in two maps keyed by descriptor, and Update rebuilds the epoll interest mask
 * from both. Timers are kept ordered by deadline, each with its own id, and run after each pass's
 * descriptor events. Post is the only entry meant for other threads: it queues under a mutex and
 * writes to an eventfd so a blocked epoll_wait returns.
 */
#include "event_loop.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

namespace vhidflt {

EventLoop::EventLoop() {
    epollFd_ = ::epoll_create1(EPOLL_CLOEXEC);
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = wakeFd_;
    ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, wakeFd_, &event);
}

EventLoop::~EventLoop() {
    if (wakeFd_ >= 0) ::close(wakeFd_);
    if (epollFd_ >= 0) ::close(epollFd_);
}

// The mask is rebuilt from both maps each time, so adding or removing write interest keeps
// EPOLLIN; `known` chooses MOD for a registered descriptor and ADD otherwise.
void EventLoop::Update(int fd, bool known) {
    epoll_event event{};
    event.events = EPOLLIN | (writeHandlers_.contains(fd) ? EPOLLOUT : 0u);
    event.data.fd = fd;
    ::epoll_ctl(epollFd_, known ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, fd, &event);
}

void EventLoop::Watch(int fd, Handler onReadable) {
    const bool known = handlers_.contains(fd);
    handlers_[fd] = std::move(onReadable);
    Update(fd, known);
}

void EventLoop::Unwatch(int fd) {
    writeHandlers_.erase(fd);
    if (handlers_.erase(fd) > 0) ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, fd, nullptr);
}

// Write interest needs a read registration first, since Update only modifies; an unwatched
// descriptor is ignored.
void EventLoop::WatchWritable(int fd, Handler onWritable) {
    if (!handlers_.contains(fd)) return;
    writeHandlers_[fd] = std::move(onWritable);
    Update(fd, true);
}

void EventLoop::UnwatchWritable(int fd) {
    if (writeHandlers_.erase(fd) > 0 && handlers_.contains(fd)) Update(fd, true);
}

uint64_t EventLoop::RunAfter(uint32_t ms, Handler handler) {
    const uint64_t id = nextTimer_++;
    timers_.emplace(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms),
                    std::make_pair(id, std::move(handler)));
    return id;
}

// Linear search by id; an id already fired or cancelled does nothing.
void EventLoop::CancelTimer(uint64_t id) {
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->second.first == id) {
            timers_.erase(it);
            return;
        }
    }
}

void EventLoop::Post(Handler handler) {
    {
        std::lock_guard lock(postMutex_);
        posted_.push_back(std::move(handler));
    }
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

void EventLoop::Quit() {
    Post([this] { quit_ = true; });
}

// `now` is taken once, so a timer a handler adds with 0 ms falls after it and waits for the next
// pass instead of looping here.
int EventLoop::RunDue() {
    int ran = 0;
    const auto now = std::chrono::steady_clock::now();
    while (!timers_.empty() && timers_.begin()->first <= now) {
        Handler handler = std::move(timers_.begin()->second.second);
        timers_.erase(timers_.begin());
        handler();
        ++ran;
    }
    return ran;
}

bool EventLoop::Run() {
    quit_ = false;
    while (!quit_) {
        int timeout = -1;
        if (!timers_.empty()) {
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
                timers_.begin()->first - std::chrono::steady_clock::now());
            // duration_cast truncates: 2.7 ms left becomes 2, plus 1 gives 3, so the wait never
            // ends just before the deadline and spins.
            timeout = wait.count() < 0 ? 0 : static_cast<int>(wait.count()) + 1;
        }
        if (Pass(timeout) < 0) return false;
    }
    return true;
}

int EventLoop::RunReady() {
    return Pass(0);
}

int EventLoop::Pass(int timeout) {
    epoll_event events[16];
    const int count = ::epoll_wait(epollFd_, events, 16, timeout);
    // An interrupted wait counts as an empty pass; any other error makes Run return false.
    if (count < 0) return errno == EINTR ? 0 : -1;
    int ran = 0;
    for (int i = 0; i < count; ++i) {
        const int fd = events[i].data.fd;
        if (fd == wakeFd_) {
            uint64_t value;
            // Reading resets the eventfd counter so it stops being readable; handlers run outside
            // the lock, so they may Post again.
            [[maybe_unused]] ssize_t n = ::read(wakeFd_, &value, sizeof value);
            std::vector<Handler> posted;
            {
                std::lock_guard lock(postMutex_);
                posted.swap(posted_);
            }
            for (auto& handler : posted) handler();
            ran += static_cast<int>(posted.size());
            continue;
        }
        // A handler may unwatch (and close) this or another fd; look it up each time and
        // keep a copy alive while it runs.
        if (events[i].events & EPOLLOUT) {
            auto it = writeHandlers_.find(fd);
            if (it != writeHandlers_.end()) {
                Handler handler = it->second;
                handler();
                ++ran;
            }
        }
        // Hang-ups and errors also go to the read handler.
        if (events[i].events & ~EPOLLOUT) {
            auto it = handlers_.find(fd);
            if (it == handlers_.end()) continue;
            Handler handler = it->second;
            handler();
            ++ran;
        }
    }
    return ran + RunDue();
}

}  // namespace vhidflt
