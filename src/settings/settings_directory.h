#pragma once
#include <filesystem>

namespace tavelin {

// Where the settings files live: $TAVELIN_HOME when set; else the program's own directory when it
// is writable (a portable copy, a build tree); else $XDG_CONFIG_HOME/TavelinTools (or
// ~/.config/TavelinTools), on Windows %APPDATA%\TavelinTools, created when missing. `overrideDir`, when not empty, wins over all
// (tavelinctl --dir).
std::filesystem::path SettingsDirectory(const std::filesystem::path& overrideDir = {});

// The directory of the running executable.
std::filesystem::path ProgramDirectory();

// Where a read-only file such as "config.xml" is read from: the settings directory when it holds
// the file, else the installed data directory (set at build time), else the settings directory.
std::filesystem::path ReadOnlySettingsFile(const std::filesystem::path& settingsDir, const char* fileName);

}  // namespace tavelin
