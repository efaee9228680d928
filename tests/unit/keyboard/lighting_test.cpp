/*
 * Checks LightingController and the SendEffect and SendSideMode helpers against simulated wired
 * and receiver keyboards. It covers the exact bytes on each path, the 100 ms spacing, which
 * indices are ignored, and what the view shows. It also covers when changes reach ledeffect.xml
 * and sidemodel.xml, how failed saves are reported, and the delayed startup task. The fixture
 * keeps two clocks: the manual clock the world stamps reports with, and a sleep-advancing clock
 * over it for the link, so spacing waits move time forward instead of blocking. UseWorld opens the
 * keyboard, loads both profiles from the scratch directory and links controller and fake view.
 * Keyboard picks the recording device of whichever path opened.
 */
#include "keyboard/lighting.h"
#include "settings/save_reporter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <vector>

#include "platform/diagnostics.h"
#include "platform/sim/manual_clock.h"
#include "platform/sim/sim_world.h"
#include "support/scratch_dir.h"
#include "unit/keyboard/advancing_clock.h"
#include "unit/keyboard/fake_lighting_view.h"

namespace tavelin {
namespace {

using Bytes = std::vector<uint8_t>;
namespace lc = lighting_control;

// A receiver frame as it reaches the wire: report id 0, then the 64 frame bytes.
Bytes Frame(std::initializer_list<uint8_t> head) {
    // Index 0 stays 0 as the report id; the head starts at index 1 and the rest stays zero up to
    // 65 bytes.
    Bytes bytes(65, 0x00);
    std::copy(head.begin(), head.end(), bytes.begin() + 1);
    return bytes;
}

class LightingTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetDiagnosticSink([](const std::string&) {});
    }
    void TearDown() override { SetDiagnosticSink({}); }

    void UseWorld(const char* name) {
        world = MakeSimWorld(name, clock);
        port = world->hidPort();
        // The link gets the sleep-advancing clock, while the world keeps the manual one, so waits
        // on the link push both forward together.
        link = std::make_unique<KeyboardLink>(*port, locks, linkClock);
        // A fatal assertion in a void helper ends only the helper, so a failed open here does not
        // stop the calling test.
        ASSERT_EQ(link->OpenKeyboard(), 1);
        effects.Load(dir / "ledeffect.xml");
        sides.Load(dir / "sidemodel.xml");
        controller = std::make_unique<LightingController>(*link, effects, sides, view);
        // The fake view sends the user's selections and slider moves to the controller through
        // this pointer.
        view.controller = controller.get();
    }
    SimRecordingDevice& Keyboard() const {
        // Follows whichever path OpenKeyboard chose, so the same test body reads the right
        // recorder in both worlds.
        return link->viaReceiver ? static_cast<SimRecordingDevice&>(*world->receiver) : *world->wiredKeyboard;
    }
    std::vector<Bytes> Sent() const {
        std::vector<Bytes> sent;
        for (const auto& report : Keyboard().Received()) sent.push_back(report.bytes);
        return sent;
    }
    std::vector<uint32_t> SentTicks() const {
        std::vector<uint32_t> ticks;
        for (const auto& report : Keyboard().Received()) ticks.push_back(report.tick);
        return ticks;
    }
    // Rereads the file rather than the in-memory profile, to see what was actually saved.
    int32_t StoredEffectCurrent() const {
        EffectProfile reread;
        reread.LoadFromBytes(test_support::ReadBytes(dir / "ledeffect.xml"));
        return reread.Current();
    }

    test_support::ScratchDir dir;
    ManualClock clock{5000};
    test_support::SleepAdvancingClock linkClock{clock};
    ProcessNamedLocks locks;
    std::shared_ptr<SimWorld> world;
    std::shared_ptr<HidPort> port;
    std::unique_ptr<KeyboardLink> link;
    EffectProfile effects;
    SideLightProfile sides;
    std::vector<std::string> steps;
    test_support::FakeLightingView view{steps};
    std::unique_ptr<LightingController> controller;
};

// An effect slot, the entry placed there, and the bytes expected from it on the wired and the
// receiver path.
struct EffectCase {
    int32_t index;
    EffectEntry entry;
    Bytes wired;
    Bytes receiver;
};

class EffectCommandTest : public LightingTest, public ::testing::WithParamInterface<EffectCase> {};

// The same effect on both paths, byte for byte; direction never travels.
TEST_P(EffectCommandTest, BytesOnBothPaths) {
    const EffectCase& c = GetParam();
    for (const char* worldName : {"sim-wired", "sim-receiver"}) {
        SCOPED_TRACE(worldName);
        UseWorld(worldName);
        // Set after UseWorld has reloaded the profile from the file, so each path starts from the
        // same stored state.
        effects.effects[static_cast<size_t>(c.index)] = c.entry;
        EXPECT_EQ(SendEffect(*link, effects, c.index), 1);
        EXPECT_EQ(Sent(), std::vector<Bytes>{link->viaReceiver ? c.receiver : c.wired});
        EXPECT_EQ(Keyboard().Received()[0].command, SimCommand::Lighting);
        EXPECT_TRUE(world->decoys->Received().empty());
    }
}

// Cases include slot 0, the last slot 19, and an entry whose last field is 255; the wired report
// and receiver frame carry the same three value bytes.
INSTANTIATE_TEST_SUITE_P(
    Effects, EffectCommandTest,
    ::testing::Values(
        EffectCase{0, {3, 2, 0, 1}, {0x07, 0xFF, 0xFF, 0x00, 0x03, 0x02, 0x00, 0x00},
                   Frame({0xBB, 0xAA, 0x99, 0x88, 0xAA, 0x00, 0x03, 0x02, 0x00})},
        EffectCase{1, {5, 0, 1, 0}, {0x07, 0xFF, 0xFF, 0x02, 0x05, 0x00, 0x00, 0x00},
                   Frame({0xBB, 0xAA, 0x99, 0x88, 0xAA, 0x02, 0x05, 0x00, 0x00})},
        EffectCase{5, {4, 2, 0, 2}, {0x07, 0xFF, 0xFF, 0x06, 0x04, 0x02, 0x01, 0x00},
                   Frame({0xBB, 0xAA, 0x99, 0x88, 0xAA, 0x06, 0x04, 0x02, 0x01})},
        EffectCase{19, {1, 4, 1, 3}, {0x07, 0xFF, 0xFF, 0x14, 0x01, 0x04, 0x00, 0x00},
                   Frame({0xBB, 0xAA, 0x99, 0x88, 0xAA, 0x14, 0x01, 0x04, 0x00})},
        EffectCase{7, {2, 3, 0, 255}, {0x07, 0xFF, 0xFF, 0x08, 0x02, 0x03, 0x00, 0x00},
                   Frame({0xBB, 0xAA, 0x99, 0x88, 0xAA, 0x08, 0x02, 0x03, 0x00})}));

TEST_F(LightingTest, SideModeGoesOutWiredOnlyButAlwaysTakesItsSlot) {
    UseWorld("sim-wired");
    sides.modes[7].SetBrightness(5);
    EXPECT_EQ(SendSideMode(*link, sides, 7), 1);
    // Sent at 5000 with no wait, since nothing was sent before.
    EXPECT_EQ(Sent(), (std::vector<Bytes>{{0x07, 0xFF, 0xFF, 0x20, 0x00, 0x00, 0x57, 0x00}}));
    EXPECT_EQ(world->wiredKeyboard->Lighting().sideMode, 7);

    UseWorld("sim-receiver");
    sides.modes[7].SetBrightness(5);
    EXPECT_EQ(SendSideMode(*link, sides, 7), 1);
    // The receiver gets nothing for a side mode, yet SendSideMode still returns 1 and stamps the
    // link at 5000, so the next effect waits until 5100.
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(link->lastSendNanos, 5000 * kNanosPerMs);
    SendEffect(*link, effects, 3);
    EXPECT_EQ(SentTicks(), std::vector<uint32_t>{5100}) << "the side mode's slot is waited out";
}

TEST_F(LightingTest, CommandsAreSpacedAndIndicesOutsideTheProfilesDoNothing) {
    UseWorld("sim-wired");
    SendEffect(*link, effects, 2);
    SendSideMode(*link, sides, 11);
    SendEffect(*link, effects, 2);
    // No manual advance is needed: each spacing wait runs the clock on by 100 ms.
    EXPECT_EQ(SentTicks(), (std::vector<uint32_t>{5000, 5100, 5200}));

    const uint32_t now = clock.Tick();
    // Current set to kCount means no effect or side mode is current.
    effects.current = EffectProfile::kCount;  // no effect, as after a factory restore
    sides.current = SideLightProfile::kCount;
    // Indices outside 0 to 19 for effects and 0 to 11 for side modes, and -1 here too, return -1
    // without sending, waiting or stamping.
    EXPECT_EQ(SendEffect(*link, effects, -1), -1);
    EXPECT_EQ(SendEffect(*link, effects, 20), -1);
    EXPECT_EQ(SendEffect(*link, effects, -2), -1);
    EXPECT_EQ(SendSideMode(*link, sides, -1), -1);
    EXPECT_EQ(SendSideMode(*link, sides, 12), -1);
    EXPECT_EQ(Sent().size(), 3u);
    EXPECT_EQ(clock.Tick(), now) << "no wait either";
    EXPECT_EQ(link->lastSendNanos, 5200 * kNanosPerMs);
}

TEST_F(LightingTest, ShowingWithListSendsOnlyWhenTheListSelectionChanges) {
    UseWorld("sim-wired");
    effects.effects[3] = {4, 1, 0, 0};
    effects.SetCurrent(3);
    sides.SetCurrent(0);
    // Preset to 2 so the test shows that showing the list overwrites it with the stored speed.
    view.sliders[std::string(lc::kEffectSpeed1)] = 2;  // where the layout left it: nobody's setting

    // Showing with the list selects stored effect 3 on tab 1 and fills the sliders from it; this
    // first selection sends each current setting once.
    controller->ShowEffectSettings(true);
    controller->ShowSideSettings(true);
    EXPECT_EQ(view.SelectedListEntry(lc::kEffectList), 3);
    EXPECT_EQ(view.tabs[std::string(lc::kEffectTab)], 1);
    EXPECT_EQ(view.sliders[std::string(lc::kEffectBrightness1)], 4);
    EXPECT_EQ(view.sliders[std::string(lc::kEffectSpeed1)], 1) << "the slider shows the stored speed";
    EXPECT_EQ(effects.effects[3].speed, 1);
    EXPECT_EQ(view.sliders[std::string(lc::kSideSlider)], 4);
    EXPECT_EQ(Sent(), (std::vector<Bytes>{{0x07, 0xFF, 0xFF, 0x04, 0x04, 0x01, 0x00, 0x00},
                                          {0x07, 0xFF, 0xFF, 0x20, 0x00, 0x00, 0x40, 0x00}}));

    // A device arrival shows the same again: the lists keep their selection, nothing is sent.
    controller->ShowEffectSettings(true);
    controller->ShowSideSettings(true);
    EXPECT_EQ(Sent().size(), 2u);
}

// The speed slider keeps its place from one effect to the next; the effect that takes its value
// is stored with it, so that what the keyboard last received is what the file holds, also after a
// restart (a new controller on the stored files and a fresh window).
TEST_F(LightingTest, WhatTheKeyboardLastReceivedIsWhatTheFileHoldsAcrossARestart) {
    UseWorld("sim-wired");
    // Select 3, move its speed to 4, then select 5. The slider stays at 4, so effect 5 is sent and
    // stored with speed 4, and 3 keeps the 4 it was given.
    view.UserSelects(lc::kEffectList, 3);
    view.UserMovesSlider(lc::kEffectSpeed1, 4);
    view.UserSelects(lc::kEffectList, 5);  // the slider stays at 4: effect 5 takes it
    EXPECT_EQ(Sent().back(), (Bytes{0x07, 0xFF, 0xFF, 0x06, 0x05, 0x04, 0x00, 0x00}));
    EffectProfile stored;
    stored.LoadFromBytes(test_support::ReadBytes(dir / "ledeffect.xml"));
    EXPECT_EQ(stored.Current(), 5);
    EXPECT_EQ(stored.effects[5].speed, 4) << "the effect that took the slider's speed is saved with it";
    EXPECT_EQ(stored.effects[3].speed, 4);

    // Restart: the slider starts where the layout puts it; the stored effect is shown and sent as stored.
    const Bytes last = Sent().back();
    std::vector<std::string> newSteps;
    test_support::FakeLightingView fresh(newSteps);
    // The fresh window starts its slider at 0; showing must put back the stored 4 and resend the
    // last bytes unchanged.
    fresh.sliders[std::string(lc::kEffectSpeed1)] = 0;
    EffectProfile reloaded;
    SideLightProfile reloadedSides;
    reloaded.Load(dir / "ledeffect.xml");
    reloadedSides.Load(dir / "sidemodel.xml");
    LightingController restarted(*link, reloaded, reloadedSides, fresh);
    fresh.controller = &restarted;
    restarted.ShowEffectSettings(true);
    EXPECT_EQ(Sent().back(), last);
    EXPECT_EQ(fresh.SelectedListEntry(lc::kEffectList), 5);
    EXPECT_EQ(fresh.sliders[std::string(lc::kEffectSpeed1)], 4);
    stored.LoadFromBytes(test_support::ReadBytes(dir / "ledeffect.xml"));
    EXPECT_EQ(stored.effects[5].speed, 4);
}

// A save that fails is reported once per change, with the file and the store's error.
TEST_F(LightingTest, FailedSavesAreReportedOncePerChange) {
    UseWorld("sim-wired");
    // Collects one line per failed save: the file name and the reason derived from the store's
    // error.
    struct Reporter : ISaveReporter {
        std::vector<std::string> reports;
        void SaveFailed(const std::filesystem::path& file, const std::string& error) override {
            reports.push_back(file.filename().string() + " | " + SaveFailureReason(error));
        }
    } reporter;
    controller = std::make_unique<LightingController>(*link, effects, sides, view, reporter);
    view.controller = controller.get();
    std::filesystem::remove(dir / "ledeffect.xml");
    // A directory in place of the effect file makes each effect save fail.
    std::filesystem::create_directory(dir / "ledeffect.xml");
    view.UserSelects(lc::kEffectList, 3);
    EXPECT_EQ(reporter.reports, std::vector<std::string>{"ledeffect.xml | not a regular file"});
    view.UserMovesSlider(lc::kEffectBrightness1, 2);
    EXPECT_EQ(reporter.reports.size(), 2u);
    // One list selection and one slider move give two sends and two reports.
    EXPECT_EQ(Sent().size(), 2u) << "the keyboard still gets the change";
    view.UserSelects(lc::kSideList, 4);
    EXPECT_EQ(reporter.reports.size(), 2u) << "the side file is fine";
}

TEST_F(LightingTest, PickingEffectZeroUsesItsOwnPageAndIsStoredAtOnce) {
    UseWorld("sim-wired");
    effects.effects[0] = {3, 2, 0, 1};
    // Effect 0 shows on tab 2 with its own brightness slider, and choosing it stores it as current
    // at once.
    view.UserSelects(lc::kEffectList, 0);
    EXPECT_EQ(StoredEffectCurrent(), 0);
    EXPECT_EQ(view.tabs[std::string(lc::kEffectTab)], 2);
    EXPECT_EQ(view.sliders[std::string(lc::kEffectBrightness2)], 3);
    EXPECT_EQ(Sent(), (std::vector<Bytes>{{0x07, 0xFF, 0xFF, 0x00, 0x03, 0x02, 0x00, 0x00}}));

    // 0x101 keeps its low byte, so brightness becomes 1 and the resent report carries 0x01.
    view.UserMovesSlider(lc::kEffectBrightness2, 0x101);  // only the low eight bits are stored
    EXPECT_EQ(effects.effects[0].brightness, 1);
    EXPECT_EQ(Sent().back(), (Bytes{0x07, 0xFF, 0xFF, 0x00, 0x01, 0x02, 0x00, 0x00}));
}

// After a factory restore (or on the first start) no effect is current: the list shows none, as
// the file says, and the sliders store and send nothing until an effect is chosen.
TEST_F(LightingTest, WithNoEffectCurrentTheListShowsNoneAndSlidersChangeNothing) {
    UseWorld("sim-wired");
    view.UserSelects(lc::kEffectList, 4);
    effects.Reset();  // current 20: no effect
    steps.clear();
    const size_t sentBefore = Sent().size();
    const std::string file = test_support::ReadBytes(dir / "ledeffect.xml");

    controller->ShowEffectSettings(true);
    // The only step is asking the list to select 20, which selects nothing, so the view reports
    // -1.
    EXPECT_EQ(steps, (std::vector<std::string>{"select cbx_color_effect 20"}));
    EXPECT_EQ(view.SelectedListEntry(lc::kEffectList), -1);
    EXPECT_EQ(effects.Current(), EffectProfile::kCount) << "nothing made current";

    view.UserMovesSlider(lc::kEffectBrightness1, 2);
    view.UserMovesSlider(lc::kEffectSpeed1, 3);
    EXPECT_EQ(Sent().size(), sentBefore);
    EXPECT_EQ(test_support::ReadBytes(dir / "ledeffect.xml"), file) << "no -1 (read back as effect 0) is stored";
    EXPECT_EQ(StoredEffectCurrent(), EffectProfile::kCount);

    // Choosing an effect is what ends the no-effect state: effect 4 is stored as current and sent.
    view.UserSelects(lc::kEffectList, 4);
    EXPECT_EQ(StoredEffectCurrent(), 4);
    EXPECT_EQ(Sent().back(), (Bytes{0x07, 0xFF, 0xFF, 0x05, 0x05, 0x03, 0x00, 0x00}));
}

TEST_F(LightingTest, RadioButtonsTakeAndSendLikeSliders) {
    UseWorld("sim-receiver");
    view.UserSelects(lc::kEffectList, 2);
    // Only matching name and event pairs are handled: the radio button on a click and the speed
    // bar on a position change; other pairs return false and send nothing.
    EXPECT_TRUE(controller->OnControlEvent("radio_loader_center_3", ControlEvent::Clicked));
    EXPECT_TRUE(controller->OnControlEvent("bar_general_speed_0", ControlEvent::PositionChanged));
    EXPECT_FALSE(controller->OnControlEvent("radio_loader_center_3", ControlEvent::PositionChanged));
    EXPECT_FALSE(controller->OnControlEvent("btn_more", ControlEvent::Clicked));
    EXPECT_EQ(Sent().size(), 3u);
    // The list selection plus the two handled controls make three sends, 100 ms apart.
    EXPECT_EQ(SentTicks(), (std::vector<uint32_t>{5000, 5100, 5200}));
}

TEST_F(LightingTest, SideListAndSliderStoreAndSend) {
    UseWorld("sim-wired");
    view.UserSelects(lc::kSideList, 2);
    // The side slider's label follows the chosen mode: Speed for mode 2 and Brightness for mode 3.
    EXPECT_EQ(view.labels[std::string(lc::kSideLabel)], "Speed");
    view.UserSelects(lc::kSideList, 3);
    EXPECT_EQ(view.labels[std::string(lc::kSideLabel)], "Brightness");
    EXPECT_EQ(view.sliders[std::string(lc::kSideSlider)], 7);

    sides.modes[3].bytes[0] |= 0x05;  // bits of the entry that are not the brightness
    view.UserMovesSlider(lc::kSideSlider, 0x36);
    // Position 0x36 keeps its low four bits, 6, which go into the upper four bits; the 0x05 below
    // is kept, giving 0x65.
    EXPECT_EQ(sides.modes[3].bytes[0], 0x65) << "low four bits of the position, the rest kept";
    SideLightProfile reread;
    reread.LoadFromBytes(test_support::ReadBytes(dir / "sidemodel.xml"));
    EXPECT_EQ(reread.Current(), 3);
    // The file holds mode 3 as current with brightness 6, matching the third report sent.
    EXPECT_EQ(reread.modes[3].Brightness(), 6);
    EXPECT_EQ(Sent(), (std::vector<Bytes>{{0x07, 0xFF, 0xFF, 0x20, 0x00, 0x00, 0x42, 0x00},
                                          {0x07, 0xFF, 0xFF, 0x20, 0x00, 0x00, 0x73, 0x00},
                                          {0x07, 0xFF, 0xFF, 0x20, 0x00, 0x00, 0x63, 0x00}}));
}

class StartupTaskTest : public LightingTest, public ::testing::WithParamInterface<const char*> {};

// The task sends what SendEffect would, on the task thread, 2000 ms after it is posted, without
// waiting out the spacing and without stamping the link.
TEST_P(StartupTaskTest, SendsTheCurrentEffectOnceAfterTwoSeconds) {
    UseWorld(GetParam());
    effects.effects[5] = {4, 2, 1, 2};
    effects.SetCurrent(5);
    const auto expected = link->viaReceiver ? Frame({0xBB, 0xAA, 0x99, 0x88, 0xAA, 0x06, 0x04, 0x02, 0x01})
                                            : Bytes{0x07, 0xFF, 0xFF, 0x06, 0x04, 0x02, 0x01, 0x00};
    link->lastSendNanos = 6990 * kNanosPerMs;  // a command just before the task: spacing would delay it

    std::promise<SimReceivedReport> arrived;
    // set_value throws if called a second time, so the test relies on a single report, also
    // checked below.
    Keyboard().SetObserver([&](const SimReceivedReport& report, const SimLightingState&) { arrived.set_value(report); });
    RunableThread<0> thread(clock);
    controller->PostStartupTask(thread);
    ASSERT_EQ(thread.Start(controller.get()), 0);
    // Time is advanced only once two waits sit on the clock, so the task thread sees the 2000 ms
    // pass.
    clock.AwaitWaiters(2);
    clock.Advance(2000);
    auto future = arrived.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const SimReceivedReport report = future.get();
    thread.Stop();
    Keyboard().SetObserver({});

    EXPECT_EQ(report.bytes, expected);
    // 5000 + 2000 = 7000: the task did not wait for spacing after the stamp at 6990, and left that
    // stamp as it was.
    EXPECT_EQ(report.tick, 7000u);
    EXPECT_EQ(link->lastSendNanos, 6990 * kNanosPerMs);
    EXPECT_EQ(Keyboard().Received().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Paths, StartupTaskTest, ::testing::Values("sim-wired", "sim-receiver"));

TEST_F(LightingTest, StartupTaskSendsNothingWithoutACurrentEffect) {
    UseWorld("sim-wired");
    effects.Reset();
    // Called directly, the task returns 0 and sends nothing when no effect is current.
    EXPECT_EQ(controller->RunStartupTask(-1, 0, nullptr, 0), 0);
    EXPECT_TRUE(Sent().empty());
}

}  // namespace
}  // namespace tavelin
