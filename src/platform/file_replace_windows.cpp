#include <windows.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>

#include "platform/file_replace.h"
#include "platform/win_text.h"

namespace tavelin {
namespace {

bool Fail(std::string* error, const char* operation, const std::filesystem::path& path, DWORD code) {
    if (error) *error = std::string(operation) + " " + Narrow(path.wstring()) + ": " + SystemErrorText(code);
    return false;
}

}  // namespace

bool ReplaceFileAtomically(const std::filesystem::path& requested, std::string_view bytes, std::string* error) {
    std::error_code ec;
    // A symbolic link stays a link: the file it points to is the one replaced.
    std::filesystem::path path = requested;
    if (std::filesystem::is_symlink(requested, ec)) {
        auto target = std::filesystem::weakly_canonical(requested, ec);
        if (!ec) path = target;
    }
    const DWORD attributes = GetFileAttributesW(path.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists && (attributes & FILE_ATTRIBUTE_READONLY)) {
        if (error) *error = "replace " + Narrow(path.wstring()) + ": the file is read-only (clear its read-only attribute)";
        return false;
    }
    // A name of its own per process and call, so two savers never write into one temporary file.
    static std::atomic<unsigned> counter{0};
    std::filesystem::path temp = path;
    temp += ".tmp" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++);

    HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
    if (file == INVALID_HANDLE_VALUE) return Fail(error, "create", temp, GetLastError());
    size_t done = 0;
    while (done < bytes.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
        DWORD n = 0;
        if (!WriteFile(file, bytes.data() + done, chunk, &n, nullptr) || n == 0) {
            const DWORD code = GetLastError();
            CloseHandle(file);
            DeleteFileW(temp.c_str());
            return Fail(error, "write", temp, code);
        }
        done += n;
    }
    if (!FlushFileBuffers(file)) {
        const DWORD code = GetLastError();
        CloseHandle(file);
        DeleteFileW(temp.c_str());
        return Fail(error, "flush", temp, code);
    }
    CloseHandle(file);
    // The new file keeps the old one's hidden, system and archive marks.
    if (exists) {
        const DWORD kept = attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                         FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
        if (kept) SetFileAttributesW(temp.c_str(), kept);
    }
    // ReplaceFileW keeps the old file's attributes and security; a new file is moved into place.
    // Both write through, so the change is on disk when the call returns.
    BOOL replaced = exists ? ReplaceFileW(path.c_str(), temp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                                          nullptr, nullptr)
                           : FALSE;
    if (!replaced) {
        // Also the way when ReplaceFileW is refused (a file system without it).
        if (!MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            const DWORD code = GetLastError();
            DeleteFileW(temp.c_str());
            return Fail(error, "replace", path, code);
        }
    }
    return true;
}

bool ReadWholeFile(const std::filesystem::path& path, std::string& bytes, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Fail(error, "open", path, GetLastError() ? GetLastError() : ERROR_FILE_NOT_FOUND);
    std::ostringstream out;
    out << in.rdbuf();
    if (in.bad()) return Fail(error, "read", path, GetLastError());
    bytes = std::move(out).str();
    return true;
}

}  // namespace tavelin
