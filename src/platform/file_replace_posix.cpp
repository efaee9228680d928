// The POSIX calls behind the settings files' save and read.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <system_error>

#include "platform/file_replace.h"
#include "platform/file_system_port.h"

namespace tavelin {
namespace {

// Builds errors such as "open /x/config.xml: No such file or directory" from errno.
bool Fail(std::string* error, const char* operation, const std::filesystem::path& path, int code) {
    if (error) *error = std::string(operation) + " " + path.string() + ": " + std::strerror(code);
    return false;
}

bool FailWith(std::string* error, const char* operation, const std::filesystem::path& path, const std::string& reason) {
    if (error) *error = std::string(operation) + " " + path.string() + ": " + reason;
    return false;
}

// The system's reason alone, for the save's steps (file_replace.cpp names the file).
bool Because(std::string* error, int code) {
    if (error) *error = std::strerror(code);
    return false;
}

}  // namespace

namespace file_port {

// A missing target counts as success with exists false, because the fields are reset first. stat
// follows links, so a link's target is examined.
bool Examine(const std::filesystem::path& target, ExistingFile& file, std::string* error) {
    file = ExistingFile{};
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0) {
        if (errno == ENOENT) return true;
        return Because(error, errno);
    }
    file.exists = true;
    file.regular = S_ISREG(st.st_mode);
    // The permission bits decide, for every user: a file nobody may write counts as read-only.
    file.writable = (st.st_mode & 0222) != 0 && ::access(target.c_str(), W_OK) == 0;
    // Keeps the setuid, setgid and sticky bits along with the permission bits.
    file.keep = st.st_mode & 07777;
    return true;
}

uint64_t CurrentProcessId() { return static_cast<uint64_t>(::getpid()); }

// Signal 0 only tests whether the process exists. EPERM means it exists under another user, so it
// is not gone. Ids beyond INT_MAX do not fit a pid_t and are treated as alive, so their temporary
// stays.
bool ProcessIsGone(uint64_t pid) {
    if (pid == 0 || pid > static_cast<uint64_t>(INT_MAX)) return false;
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

bool WriteNewFile(const std::filesystem::path& temp, std::string_view bytes, const ExistingFile& existing,
                  std::string* error) {
    // A new file gets 0666 less the umask; a replaced one its old permission bits.
    const mode_t mode = existing.exists ? static_cast<mode_t>(existing.keep) : 0666;
    // O_EXCL and O_NOFOLLOW make creation fail rather than write into a file or link already at
    // the temporary name. The mode here is reduced by the umask.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0) {
        if (error) *error = CreateFailureText(temp, std::strerror(errno));
        return false;
    }
    auto abandon = [&](int code) {
        ::close(fd);
        ::unlink(temp.c_str());
        return Because(error, code);
    };
    // Restores the exact old bits that the umask cut at creation. For example, keep 0664 under
    // umask 022 is created as 0644 and set back to 0664.
    if (existing.exists && ::fchmod(fd, mode) != 0) return abandon(errno);
    size_t done = 0;
    // Loops over short writes and retries writes interrupted by a signal.
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return abandon(errno);
        }
        done += static_cast<size_t>(n);
    }
    // The data must reach the disk before the rename points the name at it. Otherwise a crash
    // could leave the new name on an empty file.
    if (::fsync(fd) != 0) return abandon(errno);
    // close can report a deferred write error. The descriptor is not closed again; only the
    // temporary is removed.
    if (::close(fd) != 0) {
        int code = errno;
        ::unlink(temp.c_str());
        return Because(error, code);
    }
    return true;
}

bool MoveIntoPlace(const std::filesystem::path& temp, const std::filesystem::path& target, const ExistingFile&,
                   const std::filesystem::path&, std::string* error) {
    // The temporary sits in the target's directory, so the rename stays on one filesystem and
    // swaps the name in one step.
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        int code = errno;
        ::unlink(temp.c_str());
        return Because(error, code);
    }
    // Make the rename itself durable.
    const std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    // A directory that cannot be opened or flushed does not fail the save, since the rename has
    // already happened.
    if (int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

}  // namespace file_port

// A relative link is resolved against the link's own directory, so /x/a pointing to b gives /x/b.
// Any lookup error returns the path reached so far, as does the end of 40 hops.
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
    // Rejects a file that is too large before reading it; ReadUpToLimit still catches one that
    // grows past the limit while being read.
    if (static_cast<unsigned long long>(st.st_size) > limit) {
        ::close(fd);
        FailWith(error, "open", path, file_port::TooLargeText(limit));
        return ReadOutcome::Failed;
    }
    int readError = 0;
    const size_t sizeAtOpen = static_cast<size_t>(st.st_size);
    // Retries reads interrupted by a signal and keeps the errno for the message, because close may
    // change it.
    const auto end = file_port::ReadUpToLimit(sizeAtOpen, limit, bytes, [&](char* into, size_t count) {
        for (;;) {
            const ssize_t n = ::read(fd, into, count);
            if (n >= 0 || errno != EINTR) {
                if (n < 0) readError = errno;
                return static_cast<int64_t>(n);
            }
        }
    });
    ::close(fd);
    // A failed read is reported as Failed with "read <path>: <reason>", as is one over the limit.
    if (end == file_port::ReadEnd::Failed) Fail(error, "read", path, readError);
    if (end == file_port::ReadEnd::TooLarge) FailWith(error, "read", path, file_port::TooLargeText(limit));
    return end == file_port::ReadEnd::Read ? ReadOutcome::Read : ReadOutcome::Failed;
}

}  // namespace tavelin
