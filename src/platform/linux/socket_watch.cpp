/*
 * Watches for a socket path to appear or change. Start makes a non-blocking inotify descriptor and
 * an eventfd, arms a watch on the nearest existing folder on the socket's way, then runs Run on
 * its own thread. Run sleeps in poll on both descriptors. It sifts each batch of events for ones
 * on the current watch that name the next entry or report the folder itself gone, and for queue
 * overflow. On a hit it re-arms and calls the caller's function. watch_ and next_ are written by
 * Arm, from Start before the thread exists and afterwards only on that thread; the destructor
 * signals the eventfd and joins before closing either descriptor.
 */
#include "platform/linux/socket_watch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace tavelin {
namespace {

// IN_ONLYDIR makes adding a watch fail on anything that is not a folder, so Arm climbs further up;
// IN_ATTRIB catches permission changes, and the SELF events catch the watched folder itself going.
constexpr uint32_t kFolderEvents = IN_CREATE | IN_MOVED_TO | IN_ATTRIB | IN_DELETE | IN_MOVED_FROM |
                                   IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// "/a/b/c" gives "/a/b", "/c" gives "/" and "c" gives ".".
std::string Parent(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// "/a/b/c" gives "c".
std::string Name(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::unique_ptr<SocketWatch> SocketWatch::Start(std::string socketPath, std::function<void()> changed,
                                                std::string* error) {
    const int inotifyFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotifyFd < 0) {
        if (error) *error = std::string("inotify: ") + std::strerror(errno);
        return nullptr;
    }
    const int stopFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (stopFd < 0) {
        if (error) *error = std::string("eventfd: ") + std::strerror(errno);
        ::close(inotifyFd);
        return nullptr;
    }
    // The constructor is private, so the object is made with new rather than make_unique.
    std::unique_ptr<SocketWatch> watch(new SocketWatch(std::move(socketPath), std::move(changed), inotifyFd, stopFd));
    // Armed before the caller looks for the socket, so that one made in between is not missed.
    watch->Arm();
    watch->thread_ = std::thread(&SocketWatch::Run, watch.get());
    return watch;
}

SocketWatch::SocketWatch(std::string socketPath, std::function<void()> changed, int inotifyFd, int stopFd)
    : socketPath_(std::move(socketPath)), changed_(std::move(changed)), inotifyFd_(inotifyFd), stopFd_(stopFd) {}

// The eventfd write wakes Run's poll; the join comes before the closes so the thread never polls a
// closed descriptor.
SocketWatch::~SocketWatch() {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(stopFd_, &one, sizeof one);
    if (thread_.joinable()) thread_.join();
    ::close(inotifyFd_);
    ::close(stopFd_);
}

// lstat does not follow a final symlink, so anything at the path, even a dangling link, counts as
// present.
bool SocketWatch::Present() const {
    struct stat status {};
    return ::lstat(socketPath_.c_str(), &status) == 0;
}

// For socket "/a/b/s" with /a/b missing: the watch on "/a/b" fails, the watch on "/a" succeeds and
// next_ becomes "b". If /a/b exists by the time of the lstat, the outer loop starts over and now
// watches /a/b.
void SocketWatch::Arm() {
    for (;;) {
        std::string child = socketPath_;
        std::string folder = Parent(child);
        for (;;) {
            const int watch = ::inotify_add_watch(inotifyFd_, folder.c_str(), kFolderEvents);
            if (watch >= 0) {
                // The old watch is removed unless inotify handed back the same descriptor for the
                // same folder.
                if (watch_ >= 0 && watch_ != watch) ::inotify_rm_watch(inotifyFd_, watch_);
                watch_ = watch;
                next_ = Name(child);
                break;
            }
            // Missing (or not ours to read): one folder up; the root always exists.
            if (folder == "/" || folder == ".") {
                // inotify never gives a watch descriptor of -1, so no event on a watch matches
                // from here on.
                watch_ = -1;
                return;
            }
            child = folder;
            folder = Parent(folder);
        }
        // A folder on the way made before the watch above it was in place sent its event to
        // nobody: look for it now, and go down into it.
        struct stat status {};
        if (child == socketPath_ || ::lstat(child.c_str(), &status) != 0) return;
    }
}

void SocketWatch::Run() {
    // The alignment lets the buffer be read as inotify_event records.
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        pollfd fds[2] = {{inotifyFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // A stop request wins over any pending inotify events.
        if (fds[1].revents) return;
        bool relevant = false;
        // The descriptor is non-blocking, so this drains every queued event and stops when read
        // fails with nothing left.
        for (;;) {
            const ssize_t length = ::read(inotifyFd_, buffer, sizeof buffer);
            if (length <= 0) break;
            for (ssize_t offset = 0; offset < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                // Each record is the fixed header plus `len` bytes of name.
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                // Overflow means events were lost, so it counts whatever watch it names.
                if (event->mask & IN_Q_OVERFLOW) relevant = true;
                // Events still queued from a folder watched before are ignored.
                if (event->wd != watch_) continue;
                // The watched folder itself went or moved, or the entry on the socket's way changed.
                if (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) relevant = true;
                if (event->len > 0 && next_ == event->name) relevant = true;
            }
        }
        if (!relevant) continue;
        // Re-arming comes before the call, so the watch has already moved down or up when the
        // caller looks at the path.
        Arm();
        changed_();
    }
}

}  // namespace tavelin
