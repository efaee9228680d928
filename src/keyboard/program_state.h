#pragma once
// Everything the program keeps while it runs: the configuration read from "config.xml", the
// lighting profiles, the macro library, the assigned keys, the virtual device it injects input
// through, the clock recorded delays are measured on, and the one place failed saves are told.
// Start-up and tavelinctl each build one and hand it down by reference, as they do the Platform;
// nothing reaches these objects any other way, so a test builds a fresh one over a folder of its
// own and nothing it changes outlives it.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "driverlink/vhidev.h"
#include "macro/assignment_store.h"
#include "macro/macro_store.h"
#include "macro/process_clock.h"
#include "platform/clock.h"
#include "settings/device_config.h"
#include "settings/lighting_profiles.h"
#include "settings/save_reporter.h"

namespace tavelin {

class ProgramState {
public:
    // The settings files live in `settingsDirectory` (made absolute here, so no later change of
    // the working directory moves them); recorded delays count from now on `clock`, which must
    // outlive the state. Nothing is read until LoadConfig and LoadSettings.
    ProgramState(const std::filesystem::path& settingsDirectory, Clock& clock);
    ProgramState(const ProgramState&) = delete;
    ProgramState& operator=(const ProgramState&) = delete;

    const std::filesystem::path& SettingsDirectory() const { return settingsDirectory_; }
    // The settings file `name` in the settings directory.
    std::filesystem::path SettingsFile(std::string_view name) const { return settingsDirectory_ / name; }

    // Reads "config.xml": the settings directory's own, else the installed one (see
    // ReadOnlySettingsFile). False (config empty, LastError set) when there is none or it is
    // malformed.
    bool LoadConfig();
    // Reads the macro library, the assigned keys and the two lighting profiles from the settings
    // directory. A file that is there but cannot be read is moved aside before anything writes
    // over it; the returned lines tell the user where it went or why it could not be moved.
    std::vector<std::string> LoadSettings();

    // Where every failed save of the program is told: the reporter set with ReportSavesTo, or
    // nobody while none is set (tavelinctl prints its own, tests of other things ignore them).
    ISaveReporter& Saves() { return saves_; }
    // Sends failed saves to `reporter` from now on (null: to nobody). It must stay until it is
    // replaced or the state goes.
    void ReportSavesTo(ISaveReporter* reporter) { saves_.target = reporter; }

    DeviceConfig config;
    EffectProfile effects;
    SideLightProfile sides;
    MacroStore macros;
    AssignmentStore assignments;
    VHidev vhidev;
    const ProcessClock clock;

private:
    // Passes each report on to the reporter of the moment.
    struct SaveRelay final : ISaveReporter {
        void SaveFailed(const std::filesystem::path& file, const std::string& error) override {
            if (target) target->SaveFailed(file, error);
        }
        ISaveReporter* target = nullptr;
    };

    std::filesystem::path settingsDirectory_;
    SaveRelay saves_;
};

}  // namespace tavelin
