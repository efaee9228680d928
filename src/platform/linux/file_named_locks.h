#pragma once
#include <filesystem>
#include <map>
#include <mutex>

#include "platform/named_lock.h"

namespace tavelin {

// Named locks shared between processes of one user: "<dir>/<name>.lock" held with flock while a
// thread of this process holds the name. The directory is created 0700 when missing and used only
// when it is a real directory (no link) that this user owns and nobody else may enter; otherwise
// the locks serialise this process's threads alone and one warning says why.
class FileNamedLocks final : public ProcessNamedLocks {
public:
    // `dir` empty: $XDG_RUNTIME_DIR/tavelin-locks, or /tmp/tavelin-locks-<uid> without it (a
    // name another user could take first, hence the checks).
    explicit FileNamedLocks(std::filesystem::path dir = {});
    ~FileNamedLocks() override;

    static std::filesystem::path DefaultDirectory();
    // The lock file's name for a lock name: letters, digits, '.', '-' and '_' kept, every other
    // byte written as %XX, so distinct names never share a file.
    static std::string FileNameFor(const std::string& name);
    // Creates `dir` (0700) when missing and opens it without following a link; -1 with `error`
    // when it is not a directory, belongs to another user or others may enter it.
    static int OpenPrivateDirectory(const std::filesystem::path& dir, std::string* error);

private:
    void OnFirstLock(const std::string& name) override;
    void OnLastUnlock(const std::string& name) override;

    std::filesystem::path dir_;
    std::mutex fdMutex_;
    std::map<std::string, int> fds_;  // open lock files by name
};

}  // namespace tavelin
