/*
 * Keeps a settings file that failed to load from being overwritten. Note records the file after a
 * failed load. SetAside, called before the store's first save, renames that file beside itself
 * under a time-stamped name. TakeNotice hands the resulting message out once. A SetAside with
 * nothing noted does nothing and returns true.
 */
#include "settings/unread_file.h"

#include <ctime>
#include <system_error>
#include <utility>

#include "platform/file_replace.h"

namespace tavelin {

std::filesystem::path AsideName(const std::filesystem::path& file) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::filesystem::path aside = file;
    aside += std::string(".unreadable-") + stamp;
    return aside;
}

void UnreadFile::Note(const std::filesystem::path& file, const std::string& reason) {
    std::error_code ec;
    const std::filesystem::path target = FollowLinks(file);
    // A missing file also drops whatever an earlier Note left pending.
    if (!std::filesystem::exists(std::filesystem::symlink_status(target, ec))) {
        pending_.clear();
        return;
    }
    pending_ = target;
    reason_ = reason;
}

bool UnreadFile::SetAside(std::string* error) {
    if (pending_.empty()) return true;
    const std::filesystem::path base = AsideName(pending_);
    std::filesystem::path aside = base;
    std::error_code ec;
    // Suffixes start at 2, so a second file set aside within the same second gets "-2" appended, a
    // third "-3".
    for (int n = 2; std::filesystem::exists(std::filesystem::symlink_status(aside, ec)); ++n) {
        aside = base;
        aside += "-" + std::to_string(n);
    }
    std::filesystem::rename(pending_, aside, ec);
    if (ec) {
        if (error)
            *error = pending_.filename().string() + " could not be read (" + reason_ + ") and could not be moved aside (" +
                     ec.message() + "); it is left as it is and nothing is saved over it";
        return false;
    }
    aside_ = aside;
    notice_ = pending_.filename().string() + " could not be read (" + reason_ + "); it was kept as " + aside.string() +
              " and a new one is started.";
    // Clearing pending_ turns a repeated SetAside into a no-op that returns true.
    pending_.clear();
    return true;
}

std::string UnreadFile::TakeNotice() { return std::exchange(notice_, {}); }

}  // namespace tavelin
