#include "keyboard/program_state.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/sim/manual_clock.h"
#include "support/scratch_dir.h"

namespace tavelin {
namespace {

using test_support::ScratchDir;

struct RecordingReporter final : ISaveReporter {
    std::vector<std::string> reports;
    void SaveFailed(const std::filesystem::path& file, const std::string& error) override {
        reports.push_back(file.filename().string() + " | " + SaveFailureReason(error));
    }
};

// Two states are two separate sets of settings: what one reads, changes or saves stays its own,
// and each starts from the defaults.
TEST(ProgramStateTest, EachStateHoldsItsOwnSettings) {
    ScratchDir first, second;
    ManualClock clock(1000);
    {
        ProgramState seed(first.path(), clock);
        seed.LoadSettings();
        ASSERT_TRUE(seed.macros.AddGroup());
        ASSERT_TRUE(seed.effects.SetCurrent(7));
        ASSERT_TRUE(seed.assignments.Put({0x00070004, 1, 1, 1, "A", "B", {{0x00070005, 0, 0, ""}}}));
        ASSERT_TRUE(seed.assignments.Save());
    }
    ProgramState a(first.path(), clock);
    ProgramState b(second.path(), clock);
    EXPECT_TRUE(a.LoadSettings().empty());
    EXPECT_TRUE(b.LoadSettings().empty());
    EXPECT_EQ(a.macros.GroupCount(), 1);
    EXPECT_EQ(a.effects.Current(), 7);
    EXPECT_EQ(a.assignments.Count(), 1u);
    EXPECT_EQ(b.macros.GroupCount(), 0);
    EXPECT_EQ(b.macros.repeat, 1);
    EXPECT_EQ(b.macros.delay, 10);
    EXPECT_EQ(b.effects.Entry(0)->brightness, 5);
    EXPECT_EQ(b.assignments.Count(), 0u);
    EXPECT_EQ(b.macros.path, second.path() / "macro.xml");
    EXPECT_EQ(b.assignments.Path(), second.path() / "record.xml");
    EXPECT_EQ(b.effects.path, second.path() / "ledeffect.xml");
    EXPECT_EQ(b.sides.path, second.path() / "sidemodel.xml");
    EXPECT_FALSE(b.vhidev.IsOpen());
}

// The folder is made absolute when the state is built: a later change of the working directory
// does not move where the settings are written.
TEST(ProgramStateTest, SettingsStayWhereTheyWereNamedWhenTheWorkingDirectoryChanges) {
    ScratchDir base, elsewhere;
    ManualClock clock(1000);
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(base.path());
    std::filesystem::create_directory("settings");
    ProgramState state("settings", clock);
    std::filesystem::current_path(elsewhere.path());
    state.LoadSettings();
    const bool saved = state.macros.AddGroup();
    std::filesystem::current_path(before);
    ASSERT_TRUE(saved);
    EXPECT_TRUE(state.SettingsDirectory().is_absolute());
    EXPECT_TRUE(std::filesystem::exists(base.path() / "settings" / "macro.xml"));
    EXPECT_FALSE(std::filesystem::exists(elsewhere.path() / "settings"));
}

// Recorded delays count from the state's making on its clock.
TEST(ProgramStateTest, ClockCountsFromTheStatesStart) {
    ScratchDir dir;
    ManualClock clock(0xFFFFFF00u);
    ProgramState state(dir.path(), clock);
    EXPECT_EQ(state.clock.Now(), 0);
    clock.Advance(0x200);
    EXPECT_EQ(state.clock.Now(), 0x200);
}

// Every failed save reaches the one reporter set at the moment, and nobody when none is set.
TEST(ProgramStateTest, FailedSavesReachTheReporterOfTheMoment) {
    ScratchDir dir;
    ManualClock clock(1000);
    ProgramState state(dir.path(), clock);
    state.LoadSettings();
    std::filesystem::remove(dir.path() / "ledeffect.xml");
    std::filesystem::create_directory(dir.path() / "ledeffect.xml");
    ReportSave(state.effects.Save(), state.Saves(), state.effects.path, state.effects.LastError());  // nobody yet
    RecordingReporter first, second;
    state.ReportSavesTo(&first);
    ReportSave(state.effects.Save(), state.Saves(), state.effects.path, state.effects.LastError());
    state.ReportSavesTo(&second);
    ReportSave(state.effects.Save(), state.Saves(), state.effects.path, state.effects.LastError());
    state.ReportSavesTo(nullptr);
    ReportSave(state.effects.Save(), state.Saves(), state.effects.path, state.effects.LastError());
    EXPECT_EQ(first.reports, std::vector<std::string>{"ledeffect.xml | not a regular file"});
    EXPECT_EQ(second.reports, std::vector<std::string>{"ledeffect.xml | not a regular file"});
}

// A settings file that is there but cannot be read is moved aside, and the lines say where.
TEST(ProgramStateTest, UnreadableSettingsAreSetAsideAndTold) {
    ScratchDir dir;
    {
        std::ofstream(dir.path() / "macro.xml") << "<macro type=";
    }
    ManualClock clock(1000);
    ProgramState state(dir.path(), clock);
    const std::vector<std::string> lines = state.LoadSettings();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("macro.xml.unreadable-"), std::string::npos) << lines[0];
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "macro.xml"));
}

}  // namespace
}  // namespace tavelin
