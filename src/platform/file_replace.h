#pragma once
// Replacing a settings file so that a crash, a full disk or a failed write at any point leaves
// either the old file or the new one, never a broken one.
#include <filesystem>
#include <string>
#include <string_view>

namespace tavelin {

// Writes `bytes` to a temporary file beside `path`, flushes it to disk, renames it over `path`
// and flushes the directory. Returns false with `error` ("write /x/macro.xml.tmp: No space left
// on device") and leaves `path` untouched on any failure.
bool ReplaceFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                           std::string* error = nullptr);

// Reads a whole file; false when it cannot be opened or read.
bool ReadWholeFile(const std::filesystem::path& path, std::string& bytes, std::string* error = nullptr);

}  // namespace tavelin
