#include "macro/macro_recorder.h"

#include <gtest/gtest.h>

#include "support/program_channel.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sim/manual_clock.h"
#include "platform/sim/sim_driver_package.h"

namespace tavelin {
namespace {

constexpr uint16_t kA = 0x04, kB = 0x05;
constexpr uint32_t Key(uint16_t usage) { return 0x00070000u | usage; }

// The macro window as the recorder sees it; posted events wait in a queue until the test, acting
// as the user-interface thread, hands them on.
class FakeRecordWindow final : public IMacroRecordWindow {
public:
    void PostCapturedEvent(uint32_t keyCode, int32_t pressed, int32_t time) override {
        std::lock_guard lock(mutex_);
        posted_.push_back({keyCode, pressed, time});
    }
    int32_t OpenTab() const override { return tab; }
    bool RecordChecked() const override { return record; }
    int32_t ShownGroup() const override { return shown; }
    void RefreshItemList() override { ++refreshes; }
    void ShowSingleKey(const std::string& name, uint32_t keyCode) override {
        singleKeyName = name;
        singleKeyCode = keyCode;
    }

    struct Posted {
        uint32_t keyCode;
        int32_t pressed;
        int32_t time;
    };
    std::vector<Posted> TakePosted() {
        std::lock_guard lock(mutex_);
        std::vector<Posted> taken(posted_.begin(), posted_.end());
        posted_.clear();
        return taken;
    }

    int32_t tab = kRecordedMacroTab;
    bool record = false;
    int32_t shown = 0;
    int refreshes = 0;
    std::string singleKeyName;
    uint32_t singleKeyCode = 0;

private:
    std::mutex mutex_;
    std::deque<Posted> posted_;
};

// The main window's key handler, behind the recorder on the channel.
struct MainListener {
    std::atomic<int> heard = 0;
    int32_t OnKeyEvent(uint8_t, uint16_t, bool) {
        ++heard;
        return 0;
    }
};

class MacroRecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        monitor.AddListener(&mainListener, &MainListener::OnKeyEvent);
        // The main window's table holds A back; the channel records from before the window, as
        // when an earlier recording left it so.
        const HeldKey held[] = {{0x07, kA}};
        ASSERT_TRUE(test::OpenLikeTheProgram(monitor, true, held));
        ASSERT_TRUE(monitor.RestartCapture());
        store.groups = {MacroGroup{"Group 0", {}}, MacroGroup{"Group 1", {MacroItem{Key(kB), 0, 40, "B"}}}};
        recorder = std::make_unique<MacroRecorder>(monitor, store, window, processClock);
        NewRequests();
    }

    // The keyboard reports a key; the reader hands it to the listeners; the window's queue is
    // then handled as its user-interface thread would.
    void Type(uint16_t usage, bool down, uint8_t page = 0x07) {
        Capture(usage, down, page);
        HandlePosted();
    }
    // The key is captured and posted; the user-interface thread has not handled it yet.
    void Capture(uint16_t usage, bool down, uint8_t page = 0x07) {
        ASSERT_TRUE(package.filter->AwaitPendingReads(1));
        package.filter->PushKey({page, usage, down});
        ASSERT_TRUE(package.filter->AwaitPendingReads(1));
    }
    void HandlePosted() {
        for (auto [code, pressed, at] : window.TakePosted()) recorder->OnCapturedEvent(code, pressed, at);
    }
    void StartRecording() {
        window.record = true;
        recorder->OnRecordToggled(true);
        ASSERT_EQ(recorder->Capturing(), 1);
    }
    // The codes of the driver requests issued since the last look (event reads left out).
    std::vector<uint32_t> NewRequests() {
        auto requests = package.filter->Requests();
        std::vector<uint32_t> codes;
        for (size_t i = seenRequests_; i < requests.size(); ++i) {
            if (requests[i].code == IOCTL_FLT_READ_EVENT) continue;
            codes.push_back(requests[i].code);
            if (requests[i].code == IOCTL_FLT_SET_WORD) {
                EXPECT_EQ(requests[i].input, std::vector<uint8_t>(4, 0));
            }
        }
        seenRequests_ = requests.size();
        return codes;
    }
    std::vector<MacroItem>& Items(int32_t group) { return store.groups[static_cast<size_t>(group)].items; }

    ManualClock time{5000};
    ProcessClock processClock{time};
    SimDriverPackage package;
    FilterMonitor monitor{*package.filter};
    MainListener mainListener;
    MacroStore store;
    FakeRecordWindow window;
    std::unique_ptr<MacroRecorder> recorder;

private:
    size_t seenRequests_ = 0;
};

struct DelayModeCase {
    const char* name;
    int32_t mode;
    std::vector<uint32_t> delays;  // of the six items recorded
};

class RecordingDelayTest : public MacroRecorderTest, public ::testing::WithParamInterface<DelayModeCase> {};

TEST_P(RecordingDelayTest, EachItemGetsTheDelayUpToTheNextEvent) {
    store.mode = GetParam().mode;
    store.delay = 250;
    StartRecording();
    const uint32_t gaps[] = {120, 30, 45, 60, 15};
    for (int i = 0; i < 6; ++i) {
        if (i > 0) time.Advance(gaps[i - 1]);
        Type(i % 4 < 2 ? kA : kB, i % 2 == 0);
    }
    std::vector<MacroItem> expected;
    for (int i = 0; i < 6; ++i) {
        const bool a = i % 4 < 2;
        expected.push_back({Key(a ? kA : kB), i % 2 == 0 ? 1u : 0u, GetParam().delays[static_cast<size_t>(i)], a ? "A" : "B"});
    }
    EXPECT_EQ(Items(0), expected);
    EXPECT_EQ(window.refreshes, 6);
    EXPECT_EQ(mainListener.heard, 0);  // the window's listener takes every event
}

INSTANTIATE_TEST_SUITE_P(Modes, RecordingDelayTest,
                         ::testing::Values(DelayModeCase{"RealTime", 0, {120, 30, 45, 60, 15, 0}},
                                           DelayModeCase{"Fixed", 1, {250, 250, 250, 250, 250, 0}},
                                           DelayModeCase{"None", 2, {0, 0, 0, 0, 0, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MacroRecorderTest, AReleaseCannotOpenARecordingAndKeyCodeZeroIsNotAppended) {
    StartRecording();
    Type(kA, false);  // A was down before recording began
    Type(0, true, 0x00);
    EXPECT_TRUE(Items(0).empty());
    time.Advance(80);
    Type(kA, true);
    Type(kA, false);
    EXPECT_EQ(Items(0), (std::vector<MacroItem>{{Key(kA), 1, 0, "A"}, {Key(kA), 0, 0, "A"}}));
}

TEST_F(MacroRecorderTest, TheFirstEventOfTheWindowLeavesTheDelayOfTheItemThatWasLast) {
    window.shown = 1;
    StartRecording();
    Type(kA, true);
    time.Advance(70);
    Type(kA, false);
    EXPECT_EQ(Items(1), (std::vector<MacroItem>{{Key(kB), 0, 40, "B"}, {Key(kA), 1, 70, "A"}, {Key(kA), 0, 0, "A"}}));
}

TEST_F(MacroRecorderTest, TheCaptureTimeCountsNotWhenAStalledWindowHandlesTheEvent) {
    StartRecording();
    // A burst captured 40 ms apart, handled at once after the window's thread stalled.
    Capture(kA, true);
    time.Advance(40);
    Capture(kA, false);
    time.Advance(40);
    Capture(kB, true);
    time.Advance(500);
    HandlePosted();
    time.Advance(25);
    Type(kB, false);
    EXPECT_EQ(Items(0), (std::vector<MacroItem>{
                            {Key(kA), 1, 40, "A"}, {Key(kA), 0, 40, "A"}, {Key(kB), 1, 525, "B"}, {Key(kB), 0, 0, "B"}}));
}

TEST_F(MacroRecorderTest, APauseIsNobodysDelayAndOnlyKeysOfThisRecordingAreReleased) {
    Type(0x2C, true);  // Space ticks the record box as it is released
    StartRecording();
    Type(0x2C, false);  // so its release is no part of the recording
    Type(kA, true);
    time.Advance(30);
    Type(kB, true);
    // Recording stops with A and B still down: both get their release.
    time.Advance(20);
    window.record = false;
    recorder->OnRecordToggled(false);
    EXPECT_EQ(Items(0), (std::vector<MacroItem>{
                            {Key(kA), 1, 30, "A"}, {Key(kB), 1, 20, "B"}, {Key(kA), 0, 0, "A"}, {Key(kB), 0, 0, "B"}}));

    // A minute's pause, then on again: the item that was last keeps its delay; the releases of
    // keys held across the pause are not this recording's.
    time.Advance(60000);
    StartRecording();
    Type(kA, false);
    Type(kB, false);
    Type(kB, true);
    Type(kB, false);
    ASSERT_EQ(Items(0).size(), 6u);
    EXPECT_EQ(Items(0)[3].delay, 0u);
    EXPECT_EQ(Items(0)[4], (MacroItem{Key(kB), 1, 0, "B"}));

    // Leaving the tab or closing the window ends a recording the same way.
    Type(kA, true);
    window.tab = 2;
    recorder->OnTabChanged(2);
    EXPECT_EQ(Items(0).back(), (MacroItem{Key(kA), 0, 0, "A"}));
    window.tab = kRecordedMacroTab;
    recorder->OnTabChanged(kRecordedMacroTab);
    Type(kB, true);
    recorder->OnWindowClosing();
    EXPECT_EQ(Items(0).back(), (MacroItem{Key(kB), 0, 0, "B"}));
}

TEST_F(MacroRecorderTest, ANegativeFixedDelayGivesNoDelay) {
    store.mode = kFixedDelay;
    store.delay = -5;
    StartRecording();
    Type(kA, true);
    Type(kA, false);
    EXPECT_EQ(Items(0)[0].delay, 0u);
}

TEST_F(MacroRecorderTest, EventsAreIgnoredWithTheBoxOffAndWithoutAShownGroup) {
    // Each a key not yet down: a press of a key that is down is not reported again.
    Type(kA, true);  // the reader runs from before the window; the box is off
    window.record = true;
    window.shown = -1;
    Type(kB, true);
    EXPECT_TRUE(Items(0).empty());
    EXPECT_EQ(Items(1).size(), 1u);
    window.tab = 2;
    Type(0x06, true);
    EXPECT_EQ(window.refreshes, 1);  // only the recorded-macro tab with the box on shows anything
}

TEST_F(MacroRecorderTest, SingleKeyTabTakesThePressedKeyAndRecordingResumesOnTheFirstTab) {
    StartRecording();
    Type(kA, true);
    // Recording tells the driver so: every key is reported, not only the held-back ones.
    EXPECT_EQ(NewRequests(), (std::vector<uint32_t>{IOCTL_FLT_SET_RECORD, IOCTL_FLT_RESTART_1, IOCTL_FLT_RESTART_2,
                                                    IOCTL_FLT_SET_WORD}));

    window.tab = kSingleKeyTab;
    recorder->OnTabChanged(kSingleKeyTab);
    EXPECT_EQ(NewRequests(), (std::vector<uint32_t>{IOCTL_FLT_RESTART_1, IOCTL_FLT_RESTART_2, IOCTL_FLT_SET_WORD}));
    Type(kB, true);
    Type(kB, false);
    EXPECT_EQ(store.skcode, 0x00070005);
    EXPECT_EQ(window.singleKeyName, "B");
    EXPECT_EQ(window.singleKeyCode, Key(kB));
    Type(0x0200, true);  // a key the table does not name
    EXPECT_EQ(store.skcode, 0x00070200);
    EXPECT_EQ(window.singleKeyName, "");
    EXPECT_EQ(window.singleKeyCode, 0u);

    window.tab = kRecordedMacroTab;
    recorder->OnTabChanged(kRecordedMacroTab);
    EXPECT_EQ(recorder->Capturing(), 1);
    EXPECT_EQ(NewRequests(), (std::vector<uint32_t>{IOCTL_FLT_RESTART_1, IOCTL_FLT_RESTART_2, IOCTL_FLT_SET_WORD}));
    Type(kA, false);
    EXPECT_EQ(Items(0), (std::vector<MacroItem>{{Key(kA), 1, 0, "A"}, {Key(kA), 0, 0, "A"}}));
}

TEST_F(MacroRecorderTest, ChannelControlFollowsTheWindowAndTheRecordBox) {
    NewRequests();
    recorder->OnWindowOpened(kSingleKeyTab);
    EXPECT_EQ(NewRequests(), (std::vector<uint32_t>{IOCTL_FLT_SET_RECORD, IOCTL_FLT_RESTART_1, IOCTL_FLT_RESTART_2,
                                                    IOCTL_FLT_SET_WORD}));
    recorder->OnWindowOpened(kRecordedMacroTab);
    EXPECT_EQ(NewRequests(), std::vector<uint32_t>{});

    recorder->OnTabChanged(2);
    EXPECT_FALSE(monitor.ReaderRunning());
    recorder->OnTabChanged(kRecordedMacroTab);  // not capturing: the reader stays stopped
    EXPECT_FALSE(monitor.ReaderRunning());
    EXPECT_EQ(NewRequests(), std::vector<uint32_t>{IOCTL_FLT_SET_RECORD});  // recording has stopped
    EXPECT_FALSE(monitor.Recording());

    StartRecording();
    EXPECT_TRUE(monitor.ReaderRunning());
    recorder->OnRecordToggled(false);
    EXPECT_EQ(recorder->Capturing(), 0);
    EXPECT_FALSE(monitor.ReaderRunning());
    NewRequests();

    // The window goes: the main window's handler hears its held-back keys again on a restarted
    // reader, and the driver reports no other key.
    recorder.reset();
    EXPECT_EQ(NewRequests(), (std::vector<uint32_t>{IOCTL_FLT_RESTART_1, IOCTL_FLT_RESTART_2}));
    ASSERT_TRUE(package.filter->AwaitPendingReads(1));
    package.filter->PushKey({0x07, kA, true});
    ASSERT_TRUE(package.filter->AwaitPendingReads(1));
    EXPECT_EQ(mainListener.heard, 1);
}

TEST_F(MacroRecorderTest, WithoutTheDriverRecordingStaysUsableAndNothingIsSent) {
    monitor.channel().CloseChannel();
    NewRequests();
    StartRecording();  // the reader still starts; it just never hears a key
    EXPECT_EQ(NewRequests(), std::vector<uint32_t>{});
    recorder->OnCapturedEvent(Key(kA), 1, processClock.Now());  // an event handed on by other means is still recorded
    EXPECT_EQ(Items(0).size(), 1u);
}

TEST(ProcessClockTest, CountsMillisecondsFromItsStart) {
    ManualClock time(0xFFFFFF00u);
    ProcessClock clock(time);
    EXPECT_EQ(clock.Now(), 0);
    time.Advance(0x200);  // across the wrap of the tick
    EXPECT_EQ(clock.Now(), 0x200);
}

}  // namespace
}  // namespace tavelin
