#pragma once
// The operating-system calls behind platform/file_replace.h: one implementation per system
// (file_replace_posix.cpp, file_replace_windows.cpp). The rules a save follows (which file is
// replaced, when it is refused, which temporary files are removed, how a temporary is named)
// are made once, in file_replace.cpp, from these.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace tavelin::file_port {

// What the system says about the file a save is about to replace.
struct ExistingFile {
    bool exists = false;
    bool regular = false;   // a plain file (not a directory, device or pipe)
    bool writable = false;  // this user may write it, and it is not marked read-only for all
    uint32_t keep = 0;      // what the new file takes over: permission bits, or attribute marks
};

// The `error` these fill is the system's reason alone ("Permission denied"): the save's message
// names the file the user knows, never a temporary one (file_replace.cpp).

// Fills `file` for `target` (no link to follow any more); false with `error` when it exists but
// cannot be examined.
bool Examine(const std::filesystem::path& target, ExistingFile& file, std::string* error);

uint64_t CurrentProcessId();
// True only when no process `pid` runs any more (false when that cannot be told).
bool ProcessIsGone(uint64_t pid);

// Creates `temp`, which must not exist (never through a link), with what `existing` keeps,
// writes `bytes`, flushes them to the disk and closes it. On failure `temp` is removed and
// `error` says why (CreateFailureText when `temp` could not be made).
bool WriteNewFile(const std::filesystem::path& temp, std::string_view bytes, const ExistingFile& existing,
                  std::string* error);

// Puts `temp` in the place of `target` in one step that survives a crash, and makes that step
// durable. On failure `temp` is removed and `error` says why. (`shown` is the path the caller
// gave, for systems whose reason names it.)
bool MoveIntoPlace(const std::filesystem::path& temp, const std::filesystem::path& target,
                   const ExistingFile& existing, const std::filesystem::path& shown, std::string* error);

// Made once for every system, in file_replace.cpp:

// The reason a save gives when no new file can be made beside `temp`: its folder and the
// system's reason ("no new file can be made in /x: Permission denied").
std::string CreateFailureText(const std::filesystem::path& temp, const std::string& reason);

// "<target>.tmp<pid>-<n>": this process's next temporary name beside `target`.
std::filesystem::path TemporaryNameFor(const std::filesystem::path& target);
// Whether directory entry `entry` is "<fileName>.tmp<pid>-<n>" left by a process other than this
// one that no longer runs.
bool IsStaleTemporary(const std::string& entry, const std::string& fileName);
// "larger than N MiB", the reason a file above `limit` bytes is not read.
std::string TooLargeText(size_t limit);

enum class ReadEnd { Read, TooLarge, Failed };
// Reads an open file that had `size` bytes (at most `limit`) into `bytes` through `read`, which
// fills at most `count` bytes at `into` and returns how many (0 at the end, -1 on an error it
// keeps the reason of). A file that grew past `limit` meanwhile gives TooLarge.
ReadEnd ReadUpToLimit(size_t size, size_t limit, std::string& bytes,
                      const std::function<int64_t(char* into, size_t count)>& read);

}  // namespace tavelin::file_port
