/*
 * Backs named locks shared between this user's processes with flock on one file per name inside a
 * private directory. The first-lock override opens the lock file on first use and keeps its
 * descriptor in fds_ until the object is destroyed. It then blocks on flock outside fdMutex_. The
 * last-unlock override only releases the flock, so later locks of the same name reuse the open
 * file. When the directory or file cannot be opened, the failure is reported and no flock is
 * taken.
 */
#include "platform/linux/file_named_locks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tavelin {

FileNamedLocks::FileNamedLocks(std::filesystem::path dir)
    : dir_(dir.empty() ? DefaultDirectory() : std::move(dir)) {}

FileNamedLocks::~FileNamedLocks() {
    // Closing each descriptor also drops any flock still held through it.
    for (auto& [name, fd] : fds_) ::close(fd);
}

std::filesystem::path FileNamedLocks::DefaultDirectory() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return std::filesystem::path(runtime) / "tavelin-locks";
    // The uid in the name keeps each user's fallback directory apart under the shared /tmp.
    return std::filesystem::path("/tmp") / ("tavelin-locks-" + std::to_string(::getuid()));
}

std::string FileNamedLocks::FileNameFor(const std::string& name) {
    std::string out;
    for (unsigned char c : name) {
        if (std::isalnum(c) || c == '.' || c == '-' || c == '_') {
            out += static_cast<char>(c);
        } else {
            char buf[4];
            // A byte outside the kept set becomes "%XX" in upper-case hex, which fits buf with its
            // terminator; for example "a/b" gives "a%2Fb.lock".
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out + ".lock";
}

int FileNamedLocks::OpenPrivateDirectory(const std::filesystem::path& dir, std::string* error) {
    // EEXIST is accepted because an existing entry is checked below: O_NOFOLLOW refuses a link and
    // O_DIRECTORY refuses anything but a directory.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        if (error) *error = "create " + dir.string() + ": " + std::strerror(errno);
        return -1;
    }
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = "open " + dir.string() + ": " + std::strerror(errno);
        return -1;
    }
    struct stat st {};
    const char* wrong = nullptr;
    if (::fstat(fd, &st) != 0) wrong = "cannot be examined";
    else if (st.st_uid != ::getuid()) wrong = "belongs to another user";
    else if ((st.st_mode & 077) != 0) wrong = "may be entered by other users";
    if (wrong) {
        ::close(fd);
        if (error) *error = dir.string() + " " + wrong;
        return -1;
    }
    return fd;
}

void FileNamedLocks::OnFirstLock(const std::string& name) {
    int fd;
    {
        // The mutex guards only the lookup and opening, so a thread waiting in flock below does
        // not block other names.
        std::lock_guard lock(fdMutex_);
        auto it = fds_.find(name);
        if (it == fds_.end()) {
            // Without the file the lock still serialises this process's threads.
            std::string error;
            int dirFd = OpenPrivateDirectory(dir_, &error);
            if (dirFd >= 0) {
                fd = ::openat(dirFd, FileNameFor(name).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
                if (fd < 0) error = "open " + (dir_ / FileNameFor(name)).string() + ": " + std::strerror(errno);
                ::close(dirFd);
            } else {
                fd = -1;
            }
            if (fd < 0) {
                ReportLocksBetweenProgramsOff(error);
                return;
            }
            it = fds_.emplace(name, fd).first;
        }
        fd = it->second;
    }
    // The call is retried only when a signal interrupts it; any other error leaves the loop
    // without the lock.
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

void FileNamedLocks::OnLastUnlock(const std::string& name) {
    std::lock_guard lock(fdMutex_);
    // The descriptor stays open, so the next first lock of this name skips opening the file.
    if (auto it = fds_.find(name); it != fds_.end()) ::flock(it->second, LOCK_UN);
}

}  // namespace tavelin
