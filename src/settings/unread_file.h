#pragma once
// A settings file that is there but could not be read (a typo in a hand edit, another encoding,
// no read permission) holds the user's data: no save may replace it. Each store keeps one of
// these; before its first save the file is moved aside under a name that says so, with the
// time, and the store can tell the user once where it went.
#include <filesystem>
#include <string>

namespace tavelin {

class UnreadFile {
public:
    // After a load of `file` failed for `reason`: remembers the file when it exists (through
    // symbolic links); a missing file is nothing to keep.
    void Note(const std::filesystem::path& file, const std::string& reason);
    // After a load that succeeded, or once the file is gone by other means.
    void Forget() { pending_.clear(); }

    bool Pending() const { return !pending_.empty(); }

    // Moves a pending file to "<name>.unreadable-YYYYMMDD-HHMMSS" beside it (a number added when
    // that name is taken) and sets Notice. True when nothing was pending or the move worked;
    // false with `error` when the file stays where it is, in which case nothing may write it.
    bool SetAside(std::string* error = nullptr);

    // "macro.xml could not be read (<reason>); it was kept as <aside path>." once a file was set
    // aside, until TakeNotice; empty otherwise.
    const std::string& Notice() const { return notice_; }
    std::string TakeNotice();
    // Where the last file set aside went; empty when none.
    const std::filesystem::path& AsidePath() const { return aside_; }

private:
    std::filesystem::path pending_;
    std::string reason_;
    std::filesystem::path aside_;
    std::string notice_;
};

// The name a file set aside now gets: "<file>.unreadable-YYYYMMDD-HHMMSS" in local time.
std::filesystem::path AsideName(const std::filesystem::path& file);

}  // namespace tavelin
