#include "settings/settings_directory.h"

#include <cstdlib>
#include <system_error>

#ifdef _WIN32
#include <windows.h>

#include <vector>
#else
#include <unistd.h>
#endif

// TAVELIN_DATA_DIR and TAVELIN_BIN_DIR are set by the build from the installation prefix
// (src/settings/CMakeLists.txt).

namespace tavelin {

#ifdef _WIN32
namespace {

// Whether a file can be made in `dir`: the access rights of a folder show only in trying.
bool IsWritableDirectory(const std::filesystem::path& dir) {
    const auto probe = dir / (L"tavelin-write-test-" + std::to_wstring(GetCurrentProcessId()));
    HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

}  // namespace

std::filesystem::path ProgramDirectory() {
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) {
            std::error_code ec;
            return std::filesystem::current_path(ec);
        }
        if (n < path.size()) return std::filesystem::path(std::wstring(path.data(), n)).parent_path();
        path.resize(path.size() * 2);
    }
}

// A Windows copy carries its data files beside itself, wherever it was put, and installs its own
// driver package: there is no system-wide installation to defer to.
bool RunsInstalled() { return false; }

std::filesystem::path InstalledDataDirectory() { return ProgramDirectory(); }

std::filesystem::path InstalledProgramDirectory() { return ProgramDirectory(); }

std::filesystem::path SettingsDirectory(const std::filesystem::path& overrideDir) {
    std::error_code ec;
    if (!overrideDir.empty()) return overrideDir;
    if (const wchar_t* home = _wgetenv(L"TAVELIN_HOME"); home && *home) {
        std::filesystem::create_directories(home, ec);
        return home;
    }
    auto programDir = ProgramDirectory();
    if (IsWritableDirectory(programDir)) return programDir;
    const wchar_t* appData = _wgetenv(L"APPDATA");
    if (!appData || !*appData) return programDir;
    auto dir = std::filesystem::path(appData) / L"TavelinTools";
    std::filesystem::create_directories(dir, ec);
    return dir;
}
#else
std::filesystem::path ProgramDirectory() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::filesystem::current_path(ec);
    return exe.parent_path();
}

bool RunsInstalled() {
    std::error_code ec;
    return std::filesystem::equivalent(ProgramDirectory(), TAVELIN_BIN_DIR, ec) && !ec;
}

std::filesystem::path InstalledDataDirectory() { return TAVELIN_DATA_DIR; }

std::filesystem::path InstalledProgramDirectory() { return TAVELIN_BIN_DIR; }

std::filesystem::path SettingsDirectory(const std::filesystem::path& overrideDir) {
    std::error_code ec;
    if (!overrideDir.empty()) return overrideDir;
    if (const char* home = std::getenv("TAVELIN_HOME"); home && *home) {
        std::filesystem::create_directories(home, ec);
        return home;
    }
    // An installed program never writes beside itself, even when run by an administrator.
    auto programDir = ProgramDirectory();
    if (!RunsInstalled() && ::access(programDir.c_str(), W_OK) == 0) return programDir;
    std::filesystem::path base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) base = xdg;
    else if (const char* userHome = std::getenv("HOME"); userHome && *userHome) base = std::filesystem::path(userHome) / ".config";
    else base = programDir;
    auto dir = base / "TavelinTools";
    std::filesystem::create_directories(dir, ec);
    return dir;
}
#endif

std::filesystem::path ReadOnlySettingsFile(const std::filesystem::path& settingsDir, const char* fileName) {
    std::error_code ec;
    auto local = settingsDir / fileName;
    if (std::filesystem::exists(local, ec)) return local;
    auto installed = InstalledDataDirectory() / fileName;
    if (std::filesystem::exists(installed, ec)) return installed;
    return local;
}

}  // namespace tavelin
