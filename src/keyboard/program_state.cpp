/*
 * Holds the program's settings over one absolute directory and loads its files. LoadConfig reads
 * config.xml alone. LoadSettings loads the four stores in turn and collects, for each one that
 * failed, the lines that tell the user what became of its unreadable file.
 */
#include "keyboard/program_state.h"

#include <system_error>

#include "settings/settings_directory.h"

namespace tavelin {
namespace {

std::filesystem::path Absolute(const std::filesystem::path& directory) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(directory, error);
    // When absolute() fails, the path is kept as given rather than failing construction.
    return error ? directory : absolute;
}

}  // namespace

ProgramState::ProgramState(const std::filesystem::path& settingsDirectory, Clock& clock)
    : clock(clock), settingsDirectory_(Absolute(settingsDirectory)) {}

bool ProgramState::LoadConfig() { return config.Load(ReadOnlySettingsFile(settingsDirectory_, "config.xml")); }

std::vector<std::string> ProgramState::LoadSettings() {
    std::vector<std::string> lines;
    // For a store that failed: an error line when setting its file aside failed, then any notice
    // of where the file went.
    auto note = [&lines](auto& store) {
        if (!store.SetAsideUnread()) lines.push_back(store.LastError());
        if (std::string notice = store.TakeSetAsideNotice(); !notice.empty()) lines.push_back(std::move(notice));
    };
    // A failed store does not stop the next, and the returned lines keep this order.
    if (!macros.Load(SettingsFile("macro.xml"))) note(macros);
    if (!assignments.Load(SettingsFile("record.xml"))) note(assignments);
    // The lighting profiles set such a file aside themselves, as they write their defaults at once.
    if (!sides.Load(SettingsFile("sidemodel.xml"))) note(sides);
    if (!effects.Load(SettingsFile("ledeffect.xml"))) note(effects);
    return lines;
}

}  // namespace tavelin
