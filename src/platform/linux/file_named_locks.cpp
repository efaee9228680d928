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
    for (auto& [name, fd] : fds_) ::close(fd);
}

std::filesystem::path FileNamedLocks::DefaultDirectory() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return std::filesystem::path(runtime) / "tavelin-locks";
    return std::filesystem::path("/tmp") / ("tavelin-locks-" + std::to_string(::getuid()));
}

std::string FileNamedLocks::FileNameFor(const std::string& name) {
    std::string out;
    for (unsigned char c : name) {
        if (std::isalnum(c) || c == '.' || c == '-' || c == '_') {
            out += static_cast<char>(c);
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out + ".lock";
}

void FileNamedLocks::OnFirstLock(const std::string& name) {
    int fd;
    {
        std::lock_guard lock(fdMutex_);
        auto it = fds_.find(name);
        if (it == fds_.end()) {
            ::mkdir(dir_.c_str(), 0700);
            auto path = dir_ / FileNameFor(name);
            fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0) {
                // Without the file the lock still serialises this process's threads.
                std::fprintf(stderr, "open %s: %s\n", path.c_str(), std::strerror(errno));
                return;
            }
            it = fds_.emplace(name, fd).first;
        }
        fd = it->second;
    }
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

void FileNamedLocks::OnLastUnlock(const std::string& name) {
    std::lock_guard lock(fdMutex_);
    if (auto it = fds_.find(name); it != fds_.end()) ::flock(it->second, LOCK_UN);
}

}  // namespace tavelin
