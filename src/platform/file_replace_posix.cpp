#include "platform/file_replace.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace tavelin {
namespace {

bool Fail(std::string* error, const char* operation, const std::filesystem::path& path, int code) {
    if (error) *error = std::string(operation) + " " + path.string() + ": " + std::strerror(code);
    return false;
}

bool FailWith(std::string* error, const char* operation, const std::filesystem::path& path, const char* reason) {
    if (error) *error = std::string(operation) + " " + path.string() + ": " + reason;
    return false;
}

// "<name>.tmp<pid>-<n>" for a pid other than ours whose process no longer runs.
bool IsStaleTemporary(const std::string& entry, const std::string& prefix) {
    if (entry.size() <= prefix.size() || entry.compare(0, prefix.size(), prefix) != 0) return false;
    const char* p = entry.c_str() + prefix.size();
    long pid = 0;
    const char* digits = p;
    while (*p >= '0' && *p <= '9') pid = pid * 10 + (*p++ - '0');
    if (p == digits || *p++ != '-' || pid <= 0 || pid > 0x3fffffff) return false;
    if (*p < '0' || *p > '9') return false;
    while (*p >= '0' && *p <= '9') ++p;
    if (*p != '\0') return false;
    if (pid == ::getpid()) return false;
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

void RemoveStaleTemporaries(const std::filesystem::path& dir, const std::string& fileName) {
    const std::string prefix = fileName + ".tmp";
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        if (IsStaleTemporary(entry, prefix)) std::filesystem::remove(it->path(), ec);
    }
}

}  // namespace

std::filesystem::path FollowLinks(const std::filesystem::path& path) {
    std::filesystem::path current = path;
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(current, ec))) return current;
        std::filesystem::path next = std::filesystem::read_symlink(current, ec);
        if (ec) return current;
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    return current;
}

bool ReplaceFileAtomically(const std::filesystem::path& path, std::string_view bytes, std::string* error) {
    const std::filesystem::path target = FollowLinks(path);
    const std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");

    mode_t mode = 0666;  // less the umask, for a new file
    bool keepMode = false;
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return FailWith(error, "write", path, "not a regular file");
        // The permission bits decide, for every user: a file nobody may write stays as it is.
        if ((st.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0)
            return FailWith(error, "write", path, "the file is read-only");
        mode = st.st_mode & 07777;
        keepMode = true;
    } else if (errno != ENOENT) {
        return Fail(error, "stat", path, errno);
    }

    RemoveStaleTemporaries(dir, target.filename().string());

    // A name of its own per process and call, so two savers never write into one temporary file.
    static std::atomic<unsigned> counter{0};
    std::filesystem::path temp = target;
    temp += ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);

    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0) return Fail(error, "create", temp, errno);
    auto abandon = [&](const char* operation, int code) {
        ::close(fd);
        ::unlink(temp.c_str());
        return Fail(error, operation, temp, code);
    };
    if (keepMode && ::fchmod(fd, mode) != 0) return abandon("chmod", errno);
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return abandon("write", errno);
        }
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0) return abandon("fsync", errno);
    if (::close(fd) != 0) {
        int code = errno;
        ::unlink(temp.c_str());
        return Fail(error, "close", temp, code);
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        int code = errno;
        ::unlink(temp.c_str());
        return Fail(error, "rename", path, code);
    }
    // Make the rename itself durable.
    if (int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

ReadOutcome ReadFileBytes(const std::filesystem::path& path, std::string& bytes, std::string* error, size_t limit) {
    // Without blocking, so that a pipe in the file's place does not hold the caller.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        int code = errno;
        Fail(error, "open", path, code);
        return code == ENOENT ? ReadOutcome::Missing : ReadOutcome::Failed;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        int code = errno;
        ::close(fd);
        Fail(error, "stat", path, code);
        return ReadOutcome::Failed;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        FailWith(error, "open", path, "not a regular file");
        return ReadOutcome::Failed;
    }
    if (static_cast<unsigned long long>(st.st_size) > limit) {
        ::close(fd);
        FailWith(error, "open", path, ("larger than " + std::to_string(limit >> 20) + " MiB").c_str());
        return ReadOutcome::Failed;
    }
    std::string data;
    data.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    for (;;) {
        // One byte beyond the size the file had, to notice one that grows past the limit.
        if (done == data.size()) {
            if (data.size() > limit) break;
            data.resize(std::min(limit + 1, data.size() + 4096));
        }
        ssize_t n = ::read(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            int code = errno;
            ::close(fd);
            Fail(error, "read", path, code);
            return ReadOutcome::Failed;
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    if (done > limit) {
        FailWith(error, "read", path, ("larger than " + std::to_string(limit >> 20) + " MiB").c_str());
        return ReadOutcome::Failed;
    }
    data.resize(done);
    bytes = std::move(data);
    return ReadOutcome::Read;
}

bool ReadWholeFile(const std::filesystem::path& path, std::string& bytes, std::string* error) {
    return ReadFileBytes(path, bytes, error) == ReadOutcome::Read;
}

}  // namespace tavelin
