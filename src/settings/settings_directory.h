#pragma once
#include <filesystem>

namespace tavelin {

// Where the settings files live: $TAVELIN_HOME when set; else the program's own directory when it
// is writable and not the installed program directory (a portable copy, a build tree); else
// $XDG_CONFIG_HOME/TavelinTools (or ~/.config/TavelinTools), on Windows %APPDATA%\TavelinTools,
// created when missing. `overrideDir`, when not empty, wins over all (tavelinctl --dir).
std::filesystem::path SettingsDirectory(const std::filesystem::path& overrideDir = {});

// The directory of the running executable.
std::filesystem::path ProgramDirectory();

// True when the running executable lies in the installation's program directory (bin/ of the
// prefix it was built for): it was installed, with its data directory, and the system package
// runs the key-capture service. False for a build tree or a portable copy.
bool RunsInstalled();

// The installation's data directory (share/tavelintools of the prefix): the UI package and the
// shipped "config.xml".
std::filesystem::path InstalledDataDirectory();

// The installation's program directory (bin/ of the prefix; the program's own on Windows).
std::filesystem::path InstalledProgramDirectory();

// Where a read-only file such as "config.xml" is read from: the settings directory when it holds
// the file, else the installed data directory (set at build time), else the settings directory.
std::filesystem::path ReadOnlySettingsFile(const std::filesystem::path& settingsDir, const char* fileName);

}  // namespace tavelin
