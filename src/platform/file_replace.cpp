// The rules of saving a settings file, the same on every system; the system calls are in
// file_replace_<system>.cpp behind platform/file_system_port.h.
#include "platform/file_replace.h"

#include <algorithm>
#include <atomic>
#include <system_error>

#include "platform/file_system_port.h"

namespace tavelin {
namespace {

// Every failed save reads "<the file the caller named>: <reason>".
bool Refuse(std::string* error, const std::filesystem::path& path, const std::string& reason) {
    if (error) *error = PathText(path) + ": " + reason;
    return false;
}

void RemoveStaleTemporaries(const std::filesystem::path& dir, const std::string& fileName) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (file_port::IsStaleTemporary(PathText(it->path().filename()), fileName)) {
            std::error_code removeError;
            std::filesystem::remove(it->path(), removeError);
        }
    }
}

}  // namespace

std::string PathText(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

namespace file_port {

std::filesystem::path TemporaryNameFor(const std::filesystem::path& target) {
    // A name of its own per process and call, so two savers never write into one temporary file.
    static std::atomic<unsigned> counter{0};
    std::filesystem::path temp = target;
    temp += ".tmp" + std::to_string(CurrentProcessId()) + "-" + std::to_string(counter++);
    return temp;
}

bool IsStaleTemporary(const std::string& entry, const std::string& fileName) {
    const std::string prefix = fileName + ".tmp";
    if (entry.size() <= prefix.size() || entry.compare(0, prefix.size(), prefix) != 0) return false;
    const char* p = entry.c_str() + prefix.size();
    uint64_t pid = 0;
    const char* digits = p;
    while (*p >= '0' && *p <= '9' && pid <= 0xffffffffu) pid = pid * 10 + static_cast<uint64_t>(*p++ - '0');
    if (p == digits || *p++ != '-' || pid == 0 || pid > 0xffffffffu) return false;
    if (*p < '0' || *p > '9') return false;
    while (*p >= '0' && *p <= '9') ++p;
    if (*p != '\0') return false;
    if (pid == CurrentProcessId()) return false;
    return ProcessIsGone(pid);
}

std::string CreateFailureText(const std::filesystem::path& temp, const std::string& reason) {
    const std::filesystem::path dir = temp.has_parent_path() ? temp.parent_path() : std::filesystem::path(".");
    return "no new file can be made in " + PathText(dir) + ": " + reason;
}

std::string TooLargeText(size_t limit) { return "larger than " + std::to_string(limit >> 20) + " MiB"; }

ReadEnd ReadUpToLimit(size_t size, size_t limit, std::string& bytes,
                      const std::function<int64_t(char* into, size_t count)>& read) {
    std::string data;
    data.resize(size);
    size_t done = 0;
    for (;;) {
        // One byte beyond the size the file had, to notice one that grows past the limit.
        if (done == data.size()) {
            if (data.size() > limit) break;
            data.resize(std::min(limit + 1, data.size() + 4096));
        }
        const int64_t n = read(data.data() + done, data.size() - done);
        if (n < 0) return ReadEnd::Failed;
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    if (done > limit) return ReadEnd::TooLarge;
    data.resize(done);
    bytes = std::move(data);
    return ReadEnd::Read;
}

}  // namespace file_port

bool ReplaceFileAtomically(const std::filesystem::path& path, std::string_view bytes, std::string* error) {
    const std::filesystem::path target = FollowLinks(path);
    const std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");

    std::string reason;
    file_port::ExistingFile existing;
    if (!file_port::Examine(target, existing, &reason)) return Refuse(error, path, reason);
    if (existing.exists) {
        if (!existing.regular) return Refuse(error, path, "not a regular file");
        // A file this user may not write, or that is marked read-only, stays as it is.
        if (!existing.writable) return Refuse(error, path, "the file is read-only");
    }

    RemoveStaleTemporaries(dir, PathText(target.filename()));

    const std::filesystem::path temp = file_port::TemporaryNameFor(target);
    if (!file_port::WriteNewFile(temp, bytes, existing, &reason)) return Refuse(error, path, reason);
    if (!file_port::MoveIntoPlace(temp, target, existing, path, &reason)) return Refuse(error, path, reason);
    return true;
}

bool ReadWholeFile(const std::filesystem::path& path, std::string& bytes, std::string* error) {
    return ReadFileBytes(path, bytes, error) == ReadOutcome::Read;
}

}  // namespace tavelin
