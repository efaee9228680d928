#pragma once
// Replacing a settings file so that a crash, a full disk or a failed write at any point leaves
// either the old file or the new one, never a broken one; and reading one without being led
// into a device, a pipe or an endless file.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace tavelin {

// The largest settings file that is read: far above any real library, far below memory.
inline constexpr size_t kSettingsFileLimit = size_t{64} << 20;

// Writes `bytes` to a temporary file beside `path`, flushes it to disk, renames it over `path`
// and flushes the directory. A symbolic link is followed: the file it names is replaced and the
// link stays. The replaced file's permission bits are kept; a new file gets 0666 less the
// umask. A file with no write permission is not replaced ("...: the file is read-only").
// Temporary files that earlier saves of the same file left behind (their process is gone) are
// removed. Returns false with `error` naming `path` and the reason ("/x/macro.xml: No space left
// on device", "/x/macro.xml: no new file can be made in /x: Permission denied"; never the
// temporary file's name) and leaves `path` untouched on any failure.
bool ReplaceFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                           std::string* error = nullptr);

enum class ReadOutcome { Read, Missing, Failed };

// Reads a whole regular file of at most `limit` bytes. A missing file gives Missing; a path that
// is not a regular file (a directory, a device, a pipe), a larger file or a read error gives
// Failed; `error` then says which ("open /x/config.xml: not a regular file").
ReadOutcome ReadFileBytes(const std::filesystem::path& path, std::string& bytes, std::string* error = nullptr,
                          size_t limit = kSettingsFileLimit);

// ReadFileBytes as a yes or no: false when it is missing or could not be read.
bool ReadWholeFile(const std::filesystem::path& path, std::string& bytes, std::string* error = nullptr);

// A path as UTF-8 text, for messages (the same bytes on Linux; converted from UTF-16 on Windows).
std::string PathText(const std::filesystem::path& path);

// The file a path finally names after following symbolic links (at most 40 of them); the path
// itself when it is no link or the chain cannot be read.
std::filesystem::path FollowLinks(const std::filesystem::path& path);

}  // namespace tavelin
