#include "settings/settings_directory.h"

#include <unistd.h>

#include <cstdlib>
#include <system_error>

// Both are set by the build from the installation prefix.
#ifndef TAVELIN_DATA_DIR
#define TAVELIN_DATA_DIR "/usr/local/share/tavelintools"
#endif
#ifndef TAVELIN_BIN_DIR
#define TAVELIN_BIN_DIR "/usr/local/bin"
#endif

namespace tavelin {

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

std::filesystem::path ReadOnlySettingsFile(const std::filesystem::path& settingsDir, const char* fileName) {
    std::error_code ec;
    auto local = settingsDir / fileName;
    if (std::filesystem::exists(local, ec)) return local;
    auto installed = InstalledDataDirectory() / fileName;
    if (std::filesystem::exists(installed, ec)) return installed;
    return local;
}

}  // namespace tavelin
