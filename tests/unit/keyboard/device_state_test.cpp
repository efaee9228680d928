/*
 * Checks DeviceState: how it reads and shows the firmware version, answers a firmware check with a
 * message, and runs a factory restore. The restore resets the stored settings, drives the lighting
 * lists and sends the restore command. The fake lighting view and RecordingHooks write to one
 * shared steps log, so messages, list selections and restore hooks appear in the order they ran,
 * and each hook also records the clock's tick. UseWorld builds link, lighting controller and
 * DeviceState over profiles kept in a scratch directory. MakeSettings saves settings that differ
 * from the factory state and snapshots the four files for later comparison. The last tests route
 * device notices through DeviceChangeHandler to DeviceState to follow the keyboard's restart after
 * a restore.
 */
#include "keyboard/device_state.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "keyboard/device_change.h"
#include "platform/diagnostics.h"
#include "platform/sim/manual_clock.h"
#include "platform/sim/sim_device_monitor.h"
#include "platform/sim/sim_world.h"
#include "support/scratch_dir.h"
#include "unit/keyboard/advancing_clock.h"
#include "unit/keyboard/fake_lighting_view.h"

namespace tavelin {
namespace {

using Bytes = std::vector<uint8_t>;
namespace lc = lighting_control;

// The window's other parts as the restore sees them: each step is logged with the clock's tick,
// and a test may look at the stores when a step runs.
class RecordingHooks : public IFactoryRestoreHooks {
public:
    // DeviceState calls these hooks during a restore; each appends its name and the tick, then
    // runs onStep, which a test can set to inspect the stores at that exact moment.
    RecordingHooks(std::vector<std::string>& steps, Clock& clock) : steps_(steps), clock_(clock) {}

    void StopPlayback() override { Step("stop playback"); }
    void SendAssignedKeys() override { Step("send assigned keys"); }
    void ClearCheckedKeys() override { Step("clear checked keys"); }

    std::function<void(const std::string&)> onStep;
    // ticks[i] is the clock's tick at the i-th hook call, used to place a send between two hooks.
    std::vector<uint32_t> ticks;

private:
    void Step(const std::string& name) {
        steps_.push_back(name);
        ticks.push_back(clock_.Tick());
        if (onStep) onStep(name);
    }
    std::vector<std::string>& steps_;
    Clock& clock_;
};

class DeviceStateTest : public ::testing::Test {
protected:
    void SetUp() override { SetDiagnosticSink([](const std::string&) {}); }
    void TearDown() override { SetDiagnosticSink({}); }

    // "none": a world with nothing plugged in.
    void UseWorld(const char* name) {
        world = std::string(name) == "none" ? std::make_shared<SimWorld>(clock) : MakeSimWorld(name, clock);
        port = world->hidPort();
        // The link's waits go through linkClock and so move clock forward at once instead of
        // blocking.
        link = std::make_unique<KeyboardLink>(*port, locks, linkClock);
        // The profiles are loaded from the scratch directory before the controller is built over
        // them.
        effects.Load(dir / "ledeffect.xml");
        sides.Load(dir / "sidemodel.xml");
        lighting = std::make_unique<LightingController>(*link, effects, sides, view);
        // With its controller set, a selection the view makes raises the list's event as user
        // input would; the restore relies on this to send the side mode.
        view.controller = lighting.get();
        // DeviceState comes last, since it takes the link, view, controller, stores and hooks.
        state = std::make_unique<DeviceState>(*link, view, *lighting, macros, assignments, hooks);
    }
    std::vector<SimReceivedReport> Received() const {
        // Reports go to whichever device the link uses: the receiver when viaReceiver is set,
        // otherwise the wired keyboard.
        return link->viaReceiver ? world->receiver->Received() : world->wiredKeyboard->Received();
    }
    // The version line as the fake view last set it.
    std::string VersionText() { return view.labels[std::string(lc::kVersionText)]; }

    // Settings that differ from the factory state, saved, and the lists showing them.
    void MakeSettings() {
        // The macro store gets its file path before Save, so the added group and the repeat count
        // of 7 reach disk.
        macros.path = dir / "macro.xml";
        macros.AddGroup();
        macros.repeat = 7;
        macros.Save();
        assignments.Load(dir / "record.xml");
        // A single assignment, so the restore has one to clear.
        assignments.Put(KeyAssignment{0x70004, 1, 1, 1, "A", "B", {}});
        // Selecting effect 4 and side mode 5 and moving the side slider to 2 leaves the lists
        // unlike what the restore will show.
        view.UserSelects(lc::kEffectList, 4);
        view.UserSelects(lc::kSideList, 5);
        view.UserMovesSlider(lc::kSideSlider, 2);
        clock.Advance(1000);
        for (const char* file : {"macro.xml", "record.xml", "ledeffect.xml", "sidemodel.xml"})
            before[file] = test_support::ReadBytes(dir / file);
        // Clearing the log drops these setup selections, so a test sees only what it triggers.
        steps.clear();
    }

    // Members that hold references come after what they refer to: linkClock after clock, view and
    // hooks after steps.
    test_support::ScratchDir dir;
    ManualClock clock{5000};
    test_support::SleepAdvancingClock linkClock{clock};
    ProcessNamedLocks locks;
    std::shared_ptr<SimWorld> world;
    std::shared_ptr<HidPort> port;
    std::unique_ptr<KeyboardLink> link;
    EffectProfile effects;
    SideLightProfile sides;
    MacroStore macros;
    AssignmentStore assignments;
    std::vector<std::string> steps;
    test_support::FakeLightingView view{steps};
    RecordingHooks hooks{steps, clock};
    std::unique_ptr<LightingController> lighting;
    std::unique_ptr<DeviceState> state;
    std::map<std::string, std::string> before;
};

TEST_F(DeviceStateTest, WiredVersionBytesAreReadUnsigned) {
    UseWorld("sim-wired");
    // The low byte 0x85 would be -123 if read signed; read unsigned, 0x0285 shows as v2.133, major
    // 2 and minor 0x85 = 133.
    world->wiredKeyboard->SetFirmwareVersion(0x0285);
    ASSERT_EQ(state->OpenKeyboardAtStart(), 1);
    EXPECT_EQ(link->firmwareVersion, 0x0285);
    EXPECT_EQ(VersionText(), "Firmware*: v2.133");
    // A keyboard found at start shows no message.
    EXPECT_TRUE(steps.empty()) << "no message";

    // A failed query keeps the version and its text.
    world->RemoveDevice(world->wiredKeyboard);
    // With the keyboard gone the query fails, and the last known version and its text stay.
    state->ReadAndShowFirmwareVersion();
    EXPECT_EQ(link->firmwareVersion, 0x0285);
    EXPECT_EQ(VersionText(), "Firmware*: v2.133");
}

TEST_F(DeviceStateTest, ReceiverVersionIsItsReleaseNumberAndCountsAsLatest) {
    UseWorld("sim-receiver");
    ASSERT_EQ(state->OpenKeyboardAtStart(), 1);
    // The receiver's version comes from its release number, shown as v1.0, and no query is sent:
    // the receiver has received nothing at all.
    EXPECT_EQ(VersionText(), "Firmware*: v1.0");
    // A receiver counts as up to date, so the check answers with the "already latest" message
    // alone.
    state->CheckFirmware();
    EXPECT_EQ(steps, std::vector<std::string>{"message (i) Firmware: The firmware is already the latest version and no "
                                              "upgrade is required. [OK]"});
    EXPECT_TRUE(world->receiver->Received().empty());
}

TEST_F(DeviceStateTest, MissingKeyboardAtStartWarnsWithTheExclamationMark) {
    UseWorld("none");
    // The label is preset so the check below shows that the start replaced it.
    view.labels[std::string(lc::kVersionText)] = "as laid out";
    // A return of 0 means nothing was opened; the start's warning ends with an exclamation mark,
    // the later check's does not.
    EXPECT_EQ(state->OpenKeyboardAtStart(), 0);
    EXPECT_EQ(link->firmwareVersion, -1);
    EXPECT_EQ(VersionText(), "Firmware*: not connected*");
    EXPECT_EQ(steps, std::vector<std::string>{"message (!) Warning: Please insert USB device! [OK]"});

    steps.clear();
    state->CheckFirmware();
    EXPECT_EQ(steps, std::vector<std::string>{"message (!) Warning: Please insert USB device [OK]"});
}

TEST_F(DeviceStateTest, CheckFirmwareRereadsAndAnswers) {
    UseWorld("sim-wired");
    world->wiredKeyboard->SetFirmwareVersion(0x0102);
    ASSERT_EQ(state->OpenKeyboardAtStart(), 1);
    // The version changes after the start, so the check must query again rather than reuse the
    // start value.
    world->wiredKeyboard->SetFirmwareVersion(0x0104);
    state->CheckFirmware();
    // The message names the version just read, v1.4, before the verdict.
    EXPECT_EQ(steps, std::vector<std::string>{"message (i) Firmware: Firmware*: v1.4\nThe firmware is already the latest "
                                              "version and no upgrade is required. [OK]"});
    EXPECT_TRUE(link->device.IsOpen());
    EXPECT_EQ(VersionText(), "Firmware*: v1.4");
    size_t queries = 0;
    // The whole run sends only firmware queries, one at start and one at the check, and no
    // lighting report.
    for (const auto& report : Received()) {
        EXPECT_NE(report.command, SimCommand::Lighting) << "nothing but the query is sent";
        queries += report.command == SimCommand::FirmwareQuery;
    }
    EXPECT_EQ(queries, 2u);

    // An older firmware is named as such.
    steps.clear();
    // 0x0009 shows as v0.9, older, so the message says a newer firmware exists.
    world->wiredKeyboard->SetFirmwareVersion(0x0009);
    state->CheckFirmware();
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_NE(steps[0].find("v0.9\nA newer firmware exists"), std::string::npos) << steps[0];

    // When the keyboard has gone meanwhile, the version becomes unknown, the line says the
    // keyboard is not connected and the check says that no keyboard is there.
    steps.clear();
    world->RemoveDevice(world->wiredKeyboard);
    // Unlike ReadAndShowFirmwareVersion above, a failed check resets the version to -1 and the
    // line says not connected.
    state->CheckFirmware();
    EXPECT_EQ(link->firmwareVersion, -1);
    EXPECT_EQ(VersionText(), "Firmware*: not connected*");
    EXPECT_EQ(steps, std::vector<std::string>{"message (!) Warning: Please insert USB device [OK]"});
}

TEST_F(DeviceStateTest, CancelledRestoreChangesNothing) {
    UseWorld("sim-wired");
    ASSERT_EQ(link->OpenKeyboard(), 1);
    MakeSettings();
    const size_t sent = Received().size();
    // The queued Cancel answers the restore's question, so FactoryRestore returns 0 after showing
    // only that question.
    view.answers.push_back(MessageAnswer::Cancel);
    EXPECT_EQ(state->FactoryRestore(), 0);
    EXPECT_EQ(steps, std::vector<std::string>{std::string("message owned (?) Warning: ") + kRestoreQuestionText + " [OK/Cancel]"});
    // Nothing is pending and no report was sent; each file keeps its saved bytes and the stores
    // keep their group and assignment.
    EXPECT_FALSE(state->RestorePending());
    EXPECT_EQ(Received().size(), sent);
    for (const auto& [file, bytes] : before) EXPECT_EQ(test_support::ReadBytes(dir / file), bytes) << file;
    EXPECT_EQ(macros.GroupCount(), 1);
    EXPECT_EQ(assignments.Count(), 1u);
}

TEST_F(DeviceStateTest, WiredRestoreRunsItsStepsInOrder) {
    UseWorld("sim-wired");
    ASSERT_EQ(link->OpenKeyboard(), 1);
    MakeSettings();
    const size_t sentBefore = Received().size();
    hooks.onStep = [&](const std::string& step) {
        if (step == "stop playback") {
            // Everything stored is reset before playback stops, the macro library on disk too.
            EXPECT_TRUE(state->RestorePending());
            // At "stop playback" the restore is already pending, and every store, in memory and in
            // its file, holds factory values before anything is sent.
            EXPECT_EQ(macros.GroupCount(), 0);
            EXPECT_EQ(macros.repeat, 1);
            MacroStore storedMacros;
            storedMacros.Load(dir / "macro.xml");
            EXPECT_EQ(storedMacros.GroupCount(), 0);
            EXPECT_EQ(storedMacros.repeat, 1);
            AssignmentStore stored;
            stored.Load(dir / "record.xml");
            EXPECT_EQ(stored.Count(), 0u);
            EffectProfile storedEffects;
            storedEffects.LoadFromBytes(test_support::ReadBytes(dir / "ledeffect.xml"));
            // Current() equal to kCount is the profile's way of having no effect current.
            EXPECT_EQ(storedEffects.Current(), EffectProfile::kCount);
            EXPECT_EQ(storedEffects.effects[4], EffectEntry{});
            SideLightProfile storedSides;
            storedSides.LoadFromBytes(test_support::ReadBytes(dir / "sidemodel.xml"));
            EXPECT_EQ(storedSides.Current(), 0);
            // Side mode 5's brightness, moved by the slider before, is 7 in the saved file after
            // the reset.
            EXPECT_EQ(storedSides.modes[5].Brightness(), 7);
            EXPECT_EQ(Received().size(), sentBefore);
        }
        if (step == "clear checked keys") {
            // Something re-adds an assignment meanwhile: the second clear removes it again.
            assignments.Put(KeyAssignment{0x70005, 1, 1, 1, "B", "C", {}});
        }
    };

    EXPECT_EQ(state->FactoryRestore(), 1);
    // The side and effect list changes run between sending the assigned keys and clearing the
    // checked keys, and the result message comes last.
    EXPECT_EQ(steps, (std::vector<std::string>{
                         std::string("message owned (?) Warning: ") + kRestoreQuestionText + " [OK/Cancel]",
                         "stop playback", "send assigned keys",
                         "select cbx_side_color_effect 0",  // raises the list's event: side mode 0 shown and sent
                         "slider bar_side_brightness 4", "slider bar_side_brightness 4",
                         "select cbx_color_effect 20",  // no effect current: the list shows none
                         "clear checked keys",
                         "message owned (i) Restore factory settings: The factory settings are restored. [OK]"}));
    EXPECT_EQ(view.SelectedListEntry(lc::kEffectList), -1) << "the keyboard's own setting, as the file says";
    EXPECT_EQ(assignments.Count(), 0u);
    AssignmentStore stored;
    stored.Load(dir / "record.xml");
    EXPECT_EQ(stored.Count(), 0u);

    // Exactly two reports follow: the side mode, then the restore command as a write.
    const auto received = Received();
    ASSERT_EQ(received.size(), sentBefore + 2);
    const auto& side = received[sentBefore];
    const auto& restore = received[sentBefore + 1];
    EXPECT_EQ(side.bytes, (Bytes{0x07, 0xFF, 0xFF, 0x20, 0x00, 0x00, 0x40, 0x00}));
    // ticks[0] is stop playback, ticks[1] send assigned keys, ticks[2] clear checked keys, so the
    // side mode lies between the last two, at least 100 ticks after the first of them.
    EXPECT_GE(side.tick, hooks.ticks[1] + 100) << "100 ms after the key list";
    EXPECT_LE(side.tick, hooks.ticks[2]);
    EXPECT_EQ(restore.exchange, SimExchange::Write);
    EXPECT_EQ(restore.bytes, (Bytes{0x07, 0xF0, 0xAA, 0x00, 0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(restore.command, SimCommand::FactoryRestore);
    // The restore stays pending after FactoryRestore returns, until the keyboard is open again.
    EXPECT_TRUE(state->RestorePending());
}

// A restore whose files cannot be written says which and why, instead of "restored".
TEST_F(DeviceStateTest, RestoreThatCannotSaveNamesTheFilesAndTheReason) {
    UseWorld("sim-wired");
    ASSERT_EQ(link->OpenKeyboard(), 1);
    MakeSettings();
    // Replacing each file with a directory of the same name makes its save fail.
    for (const char* file : {"macro.xml", "record.xml"}) {
        std::filesystem::remove(dir / file);
        std::filesystem::create_directory(dir / file);
    }
    // FactoryRestore still returns 1, and the final message names each path with its reason.
    EXPECT_EQ(state->FactoryRestore(), 1);
    EXPECT_EQ(steps.back(), "message owned (!) Restore factory settings: The keyboard was told to restore its factory "
                            "settings, but these settings files could not be written:\n" +
                                (dir / "macro.xml").string() + ": not a regular file\n" +
                                (dir / "record.xml").string() + ": not a regular file [OK]");
    EXPECT_EQ(Received().back().command, SimCommand::FactoryRestore) << "the keyboard is restored all the same";
}

// The device notices reach the device state as they do in the window: through the window's
// one handler of arrivals and removals.
class WindowTarget : public IDeviceChangeTarget {
public:
    // Forwards the version, pending and restore-end calls to DeviceState and only counts
    // disconnects.
    explicit WindowTarget(DeviceState& state) : state_(state) {}
    void RefreshAfterReconnect() override { state_.RefreshAfterReconnect(); }
    void ShowFirmwareVersion() override { state_.ShowFirmwareVersion(); }
    void ShowDisconnected() override { ++disconnects; }
    void Reconnected() override {}
    void ReopenFilterChannel() override {}
    bool RestorePending() const override { return state_.RestorePending(); }
    void RestoreEnded() override { state_.EndRestore(); }
    int disconnects = 0;

private:
    DeviceState& state_;
};

TEST_F(DeviceStateTest, KeyboardRestartingAfterARestoreKeepsTheWindow) {
    UseWorld("sim-wired");
    WindowTarget target(*state);
    DeviceChangeHandler handler(*link, target);
    std::vector<DeviceChangeOutcome> outcomes;
    SimDeviceMonitor monitor(world);
    // Notices run from the monitor through the handler and this target into DeviceState.
    ASSERT_TRUE(monitor.Start([&](const DeviceChangeNotice& notice) { outcomes.push_back(handler.OnDeviceChange(notice)); }));
    ASSERT_EQ(state->OpenKeyboardAtStart(), 1);

    // Without a pending restore, losing the keyboard disconnects the window and clears the version
    // line.
    world->RemoveDevice(world->wiredKeyboard);
    ASSERT_FALSE(outcomes.empty());
    EXPECT_EQ(outcomes.back(), DeviceChangeOutcome::Disconnected) << "losing the keyboard otherwise disconnects the window";
    EXPECT_EQ(target.disconnects, 1);
    EXPECT_EQ(link->firmwareVersion, -1);
    EXPECT_EQ(VersionText(), "Firmware*: not connected*");
    // The keyboard is plugged back first, since the restore needs it open.
    world->AddDevice(world->wiredKeyboard);
    ASSERT_TRUE(link->device.IsOpen());

    // The stores get their file paths so the restore can save them.
    macros.path = dir / "macro.xml";
    assignments.Load(dir / "record.xml");
    ASSERT_EQ(state->FactoryRestore(), 1);
    // The keyboard restarting after the restore gives KeyboardLost; the window stays and the
    // restore stays pending.
    world->RemoveDevice(world->wiredKeyboard);
    EXPECT_EQ(outcomes.back(), DeviceChangeOutcome::KeyboardLost);
    EXPECT_EQ(target.disconnects, 1) << "the restarting keyboard is waited for";
    EXPECT_TRUE(state->RestorePending());
    // Clearing the received reports leaves only what the reconnect sends.
    world->wiredKeyboard->ClearReceived();
    world->AddDevice(world->wiredKeyboard);
    ASSERT_TRUE(link->device.IsOpen());
    // Reopening ends the restore and fills the version line again; lastSendNanos equal to the
    // clock's current time shows the link sent something at the reconnect.
    EXPECT_FALSE(state->RestorePending());
    EXPECT_EQ(VersionText(), "Firmware*: v1.3");
    EXPECT_EQ(link->lastSendNanos, clock.Nanos());
    // The lists still hold their entries, so no lighting or side report is raised.
    for (const auto& report : Received())
        EXPECT_EQ(report.command == SimCommand::Lighting || report.command == SimCommand::SideLight, false)
            << "the lists kept their entries, so nothing is sent";
    monitor.Stop();
}

TEST_F(DeviceStateTest, ReceiverRestoreSendsTwoFramesAtLeast1500MsApart) {
    UseWorld("sim-receiver");
    ASSERT_EQ(link->OpenKeyboard(), 1);
    MakeSettings();
    const size_t sentBefore = Received().size();
    EXPECT_EQ(state->FactoryRestore(), 1);

    const auto received = Received();
    ASSERT_EQ(received.size(), sentBefore + 2) << "the side mode is not sent on this path";
    // Both frames are 65 bytes with byte 0 zero and bytes 1 to 4 set to 0xBB, 0xAA, 0x99, 0x88;
    // only the first adds six 0xAA bytes at 5 to 10.
    Bytes first(65, 0x00), second(65, 0x00);
    for (Bytes* frame : {&first, &second}) {
        (*frame)[1] = 0xBB, (*frame)[2] = 0xAA, (*frame)[3] = 0x99, (*frame)[4] = 0x88;
    }
    std::fill(first.begin() + 5, first.begin() + 11, 0xAA);
    EXPECT_EQ(received[sentBefore].bytes, first);
    EXPECT_EQ(received[sentBefore + 1].bytes, second);
    // The first frame is the restore command, the second its end.
    EXPECT_EQ(received[sentBefore].command, SimCommand::FactoryRestore);
    EXPECT_EQ(received[sentBefore + 1].command, SimCommand::FactoryRestoreEnd);
    // The ticks place the second frame at least 1500 after the first.
    EXPECT_GE(received[sentBefore + 1].tick - received[sentBefore].tick, 1500u);
}

}  // namespace
}  // namespace tavelin
