// The Win32 calls behind the settings files' save and read.
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "platform/file_replace.h"
#include "platform/file_system_port.h"
#include "platform/win_text.h"

namespace tavelin {
namespace {

bool Fail(std::string* error, const char* operation, const std::filesystem::path& path, DWORD code) {
    if (error) *error = std::string(operation) + " " + PathText(path) + ": " + SystemErrorText(code);
    return false;
}

// The system's reason alone, for the save's steps (file_replace.cpp names the file).
bool Because(std::string* error, DWORD code) {
    if (error) *error = SystemErrorText(code);
    return false;
}

bool FailWith(std::string* error, const char* operation, const std::filesystem::path& path, const std::string& reason) {
    if (error) *error = std::string(operation) + " " + PathText(path) + ": " + reason;
    return false;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool IsMissing(DWORD code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

// The layout of a symbolic link's reparse data (FSCTL_GET_REPARSE_POINT), which only the driver
// kit's headers declare.
struct SymbolicLinkReparse {
    DWORD tag;
    WORD dataLength;
    WORD reserved;
    WORD substituteOffset;
    WORD substituteLength;
    WORD printOffset;
    WORD printLength;
    ULONG flags;  // relative or absolute: the name itself tells
    wchar_t names[1];
};

// Where the symbolic link `link` points, as written in it; false when it is no symbolic link
// (a plain file, a junction, a missing name) or cannot be read.
bool ReadLink(const std::filesystem::path& link, std::filesystem::path& target) {
    const DWORD attributes = GetFileAttributesW(link.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
    HANDLE handle = CreateFileW(link.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    std::vector<BYTE> buffer(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
    DWORD size = 0;
    const bool read = DeviceIoControl(handle, FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer.data(),
                                      static_cast<DWORD>(buffer.size()), &size, nullptr);
    CloseHandle(handle);
    const auto* data = reinterpret_cast<const SymbolicLinkReparse*>(buffer.data());
    if (!read || size < offsetof(SymbolicLinkReparse, names) || data->tag != IO_REPARSE_TAG_SYMLINK) return false;
    // The name to show is the one written; the substitute one carries the "\??\" prefix.
    const bool usePrint = data->printLength > 0;
    const size_t offset = usePrint ? data->printOffset : data->substituteOffset;
    const size_t length = usePrint ? data->printLength : data->substituteLength;
    if (offsetof(SymbolicLinkReparse, names) + offset + length > size) return false;
    std::wstring name(reinterpret_cast<const wchar_t*>(reinterpret_cast<const BYTE*>(data->names) + offset),
                      length / sizeof(wchar_t));
    if (name.rfind(L"\\??\\", 0) == 0) name = name.substr(4);
    if (name.empty()) return false;
    target = name;
    return true;
}

}  // namespace

namespace file_port {

bool Examine(const std::filesystem::path& target, ExistingFile& file, std::string* error) {
    file = ExistingFile{};
    // FILE_FLAG_BACKUP_SEMANTICS lets a directory be opened too, so that it can be told apart.
    HANDLE handle = CreateFileW(target.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (IsMissing(code)) return true;
        return Because(error, code);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool disk = GetFileType(handle) == FILE_TYPE_DISK;
    const bool known = GetFileInformationByHandle(handle, &info);
    const DWORD code = GetLastError();
    CloseHandle(handle);
    file.exists = true;
    if (!disk) return true;  // a device or a pipe: not a regular file
    if (!known) return Because(error, code);
    file.regular = (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
    file.keep = info.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                         FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) return true;
    // Whether this user may write it shows only in trying; a file another program has open
    // counts as writable, and the replacement then says why it failed.
    HANDLE writer = CreateFileW(target.c_str(), FILE_WRITE_DATA, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
    if (writer != INVALID_HANDLE_VALUE) {
        CloseHandle(writer);
        file.writable = true;
    } else {
        file.writable = GetLastError() != ERROR_ACCESS_DENIED;
    }
    return true;
}

uint64_t CurrentProcessId() { return GetCurrentProcessId(); }

bool ProcessIsGone(uint64_t pid) {
    if (pid == 0 || pid > 0xffffffffu) return false;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (!process) return GetLastError() == ERROR_INVALID_PARAMETER;  // no such process
    // A process that ended lives on as an object while someone holds it open.
    DWORD exitCode = 0;
    const bool ended = GetExitCodeProcess(process, &exitCode) && exitCode != STILL_ACTIVE;
    CloseHandle(process);
    return ended;
}

bool WriteNewFile(const std::filesystem::path& temp, std::string_view bytes, const ExistingFile& existing,
                  std::string* error) {
    // CREATE_NEW fails on any name already there, a link included.
    HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        if (error) *error = CreateFailureText(temp, SystemErrorText(GetLastError()));
        return false;
    }
    auto abandon = [&](DWORD code) {
        CloseHandle(file);
        DeleteFileW(temp.c_str());
        return Because(error, code);
    };
    size_t done = 0;
    while (done < bytes.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, size_t{1} << 30));
        DWORD n = 0;
        if (!WriteFile(file, bytes.data() + done, chunk, &n, nullptr) || n == 0) return abandon(GetLastError());
        done += n;
    }
    if (!FlushFileBuffers(file)) return abandon(GetLastError());
    if (!CloseHandle(file)) {
        const DWORD code = GetLastError();
        DeleteFileW(temp.c_str());
        return Because(error, code);
    }
    // The new file keeps the old one's hidden, system, archive and indexing marks.
    if (existing.keep && !SetFileAttributesW(temp.c_str(), existing.keep)) {
        const DWORD code = GetLastError();
        DeleteFileW(temp.c_str());
        return Because(error, code);
    }
    return true;
}

bool MoveIntoPlace(const std::filesystem::path& temp, const std::filesystem::path& target, const ExistingFile& existing,
                   const std::filesystem::path&, std::string* error) {
    // ReplaceFileW keeps the old file's security and identity; a new file is moved into place.
    // MoveFileExW is also the way when ReplaceFileW is refused (a file system without it). Both
    // are on the disk when they return.
    if (existing.exists &&
        ReplaceFileW(target.c_str(), temp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr))
        return true;
    if (!MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD code = GetLastError();
        DeleteFileW(temp.c_str());
        return Because(error, code);
    }
    return true;
}

}  // namespace file_port

std::filesystem::path FollowLinks(const std::filesystem::path& path) {
    std::filesystem::path current = path;
    for (int hops = 0; hops < 40; ++hops) {
        std::filesystem::path next;
        if (!ReadLink(current, next)) return current;
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    return current;
}

ReadOutcome ReadFileBytes(const std::filesystem::path& path, std::string& bytes, std::string* error, size_t limit) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            FailWith(error, "open", path, "not a regular file");
        else
            Fail(error, "open", path, code);
        return IsMissing(code) ? ReadOutcome::Missing : ReadOutcome::Failed;
    }
    auto failed = [&](const char* operation, const std::string& reason) {
        CloseHandle(file);
        FailWith(error, operation, path, reason);
        return ReadOutcome::Failed;
    };
    // A device or a pipe in the file's place would hold the caller or never end.
    if (GetFileType(file) != FILE_TYPE_DISK) return failed("open", "not a regular file");
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size)) return failed("stat", SystemErrorText(GetLastError()));
    if (static_cast<unsigned long long>(size.QuadPart) > limit) return failed("open", file_port::TooLargeText(limit));
    DWORD readError = 0;
    const size_t sizeAtOpen = static_cast<size_t>(size.QuadPart);
    const auto end = file_port::ReadUpToLimit(sizeAtOpen, limit, bytes, [&](char* into, size_t count) {
        DWORD n = 0;
        if (ReadFile(file, into, static_cast<DWORD>(std::min<size_t>(count, size_t{1} << 30)), &n, nullptr))
            return static_cast<int64_t>(n);
        readError = GetLastError();
        return int64_t{-1};
    });
    CloseHandle(file);
    if (end == file_port::ReadEnd::Failed) Fail(error, "read", path, readError);
    if (end == file_port::ReadEnd::TooLarge) FailWith(error, "read", path, file_port::TooLargeText(limit));
    return end == file_port::ReadEnd::Read ? ReadOutcome::Read : ReadOutcome::Failed;
}

}  // namespace tavelin
