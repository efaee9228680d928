#include "keyboard/key_assignment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "playback_timeline.h"
#include "platform/sim/sim_driver_package.h"
#include "support/scratch_dir.h"

namespace tavelin {
namespace {

using test_support::Timeline;
using test_support::TimelineClock;
using test_support::TimelineDevice;
using Log = std::vector<std::string>;

constexpr uint16_t kA = 0x04, kB = 0x05, kC = 0x06;
constexpr uint16_t kX = 0x3A, kY = 0x3B;  // F1 and F2: the keyboard keys that are reassigned

constexpr uint32_t Key(uint16_t usage) { return 0x00070000u | usage; }
MacroItem Down(uint16_t usage, uint32_t delay) { return {Key(usage), 1, delay, {}}; }
MacroItem Up(uint16_t usage, uint32_t delay) { return {Key(usage), 0, delay, {}}; }

KeyAssignment Macro(uint16_t key, int32_t play, int32_t repeat, std::vector<MacroItem> items) {
    KeyAssignment assignment;
    assignment.code = static_cast<int32_t>(Key(key));
    assignment.type = kAssignMacro;
    assignment.play = play;
    assignment.repeat = repeat;
    assignment.name = "key";
    assignment.items = std::move(items);
    return assignment;
}

KeyAssignment SingleKey(uint16_t key, uint32_t target) {
    KeyAssignment assignment = Macro(key, kPlayPassOn, 1, {MacroItem{target, 0, 0, {}}});
    assignment.type = kAssignSingleKey;
    return assignment;
}

// The capture daemon as an older package has it: the key map is a request it does not know, and
// it refuses it as it refuses any unknown request. While `refuseMap` is off it is today's daemon.
class OlderDaemon final : public DriverTransport {
public:
    static constexpr uint32_t kUnknownCode = FilterControlCode(0x8FF, 1);

    explicit OlderDaemon(std::shared_ptr<SimVhidflt> daemon) : daemon_(std::move(daemon)) {}
    std::unique_ptr<DriverArrivalWatch> WatchArrival(std::function<void()> changed) override {
        return daemon_->WatchArrival(std::move(changed));
    }
    std::unique_ptr<DriverDevice> Open(const std::string& path, uint32_t access, std::string* error) override {
        auto device = daemon_->Open(path, access, error);
        if (!device) return nullptr;
        return std::make_unique<Device>(std::move(device), refuseMap);
    }
    std::atomic<bool> refuseMap{false};

private:
    class Device final : public DriverDevice {
    public:
        Device(std::unique_ptr<DriverDevice> inner, const std::atomic<bool>& refuseMap)
            : inner_(std::move(inner)), refuseMap_(refuseMap) {}
        IssueStatus Issue(uint32_t code, std::span<const uint8_t> input, size_t outputLength,
                          std::shared_ptr<DriverRequest>& request, RequestEnd onEnd) override {
            if (code == IOCTL_FLT_SET_KEYMAP && refuseMap_.load()) code = kUnknownCode;
            return inner_->Issue(code, input, outputLength, request, std::move(onEnd));
        }
        void CancelAll() override { inner_->CancelAll(); }
        bool Alive() const override { return inner_->Alive(); }
        void End() override { inner_->End(); }

    private:
        std::unique_ptr<DriverDevice> inner_;
        const std::atomic<bool>& refuseMap_;
    };
    std::shared_ptr<SimVhidflt> daemon_;
};

class FakeView final : public IAssignmentView {
public:
    void SetKeyTip(int32_t keyId, const std::string& tip) override { tips[keyId] = tip; }
    void SetKeyChecked(int32_t keyId, bool value) override { checked[keyId] = value; }
    std::string Translate(std::string_view text) const override { return "tr(" + std::string(text) + ")"; }

    std::map<int32_t, std::string> tips;
    std::map<int32_t, bool> checked;
};

class PlaybackTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The system's virtual device is replaced by one that logs what it makes the system see.
        package.world->RemoveDevice(package.virtualDevice);
        timelineDevice = std::make_shared<TimelineDevice>(package.virtualDevice, package.system, timeline);
        package.world->AddDevice(timelineDevice);
        vhidev.UsePort(package.world->hidPort());
        ASSERT_TRUE(vhidev.OpenVirtualDevice());
        assignments.Load(dir.path() / "record.xml");
        macros.Load(dir.path() / "macro.xml");
        engine = std::make_unique<KeyAssignmentEngine>(monitor, vhidev, view, assignments, macros, config, clock);
        EXPECT_EQ(Rest(), Log{"wait forever"}) << "the playback thread waits for its first playback";
        monitor.AddListener(engine.get(), &KeyAssignmentEngine::OnKeyEvent);
        ASSERT_TRUE(monitor.channel().OpenChannel());
        ASSERT_TRUE(monitor.RestartCapture());
    }

    void Assign(const KeyAssignment& assignment) {
        assignments.Put(assignment);
        engine->SendAssignedKeys();
    }

    // The keyboard reports a key; returns once the reader has handled it (it has asked for the
    // next event).
    void Press(uint16_t usage, bool down, uint8_t page = 0x07) {
        ASSERT_TRUE(package.filter->AwaitPendingReads(1));
        package.filter->PushKey({page, usage, down});
        ASSERT_TRUE(package.filter->AwaitPendingReads(1));
        timelineDevice->CatchUp();
    }

    // Lets the playback run: every wait it begins is ended by advancing the clock by exactly its
    // length, until it begins the wait `stopAt`, which is left running. Returns the log since the
    // last look, `stopAt` included.
    Log RunUntil(const std::string& stopAt) {
        Log seen;
        for (;;) {
            if (!timeline.AwaitMoreThan(cursor_)) {
                ADD_FAILURE() << "the playback never began \"" << stopAt << "\"";
                return seen;
            }
            const std::string entry = timeline.Entries()[cursor_++];
            seen.push_back(entry);
            if (entry == stopAt) return seen;
            if (entry.rfind("wait ", 0) == 0 && entry != "wait forever") {
                time.AwaitWaiters(1);
                time.Advance(static_cast<uint32_t>(std::stoul(entry.substr(5))));
            }
        }
    }
    // Runs the playback to its end, until the thread waits for the next playback; returns the
    // playback's log without that wait.
    Log RunUntilIdle() {
        Log seen = RunUntil("wait forever");
        if (!seen.empty()) seen.pop_back();
        return seen;
    }
    // Ends the wait the playback sits in.
    void EndWait(uint32_t ms) {
        time.AwaitWaiters(1);
        time.Advance(ms);
    }
    // What was logged since the last look, without running anything.
    Log Rest() {
        Log all = timeline.Entries();
        Log rest(all.begin() + static_cast<std::ptrdiff_t>(cursor_), all.end());
        cursor_ = all.size();
        return rest;
    }
    // The keys of the keyboard itself that reached the system (not held back).
    Log PassedOn() const {
        Log seen;
        for (const auto& event : package.system->Events())
            if (event.source == SystemInputEvent::Source::Keyboard) seen.push_back(Describe(event));
        return seen;
    }
    // The requests sent to the capture driver, without the event reads the reader thread
    // re-issues at any moment.
    auto ControlRequests() const {
        auto all = package.filter->Requests();
        std::erase_if(all, [](const auto& request) { return request.code == IOCTL_FLT_READ_EVENT; });
        return all;
    }

    ManualClock time;
    Timeline timeline;
    TimelineClock clock{time, timeline};
    test_support::ScratchDir dir;
    SimDriverPackage package;
    OlderDaemon daemon{package.filter};
    VHidev vhidev;
    FilterMonitor monitor{daemon};
    FakeView view;
    AssignmentStore assignments;
    MacroStore macros;
    DeviceConfig config;
    std::unique_ptr<KeyAssignmentEngine> engine;
    std::shared_ptr<TimelineDevice> timelineDevice;

private:
    size_t cursor_ = 0;
};

TEST_F(PlaybackTest, CombinationPressesEveryKeyThenReleasesEveryKeyWithItsDelays) {
    ASSERT_TRUE(config.LoadFromBytes(R"(<combkey><c name="Copy" code="458756:10, 458757:20" /></combkey>)"));
    macros.type = kAssignCombination;
    macros.function = 0;
    engine->BuildAssignment(ClickedKey{kX, 0x07, "F1"});

    EXPECT_EQ(view.tips[kX], "F1 : tr(Copy)");
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "record.xml"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "macro.xml"));
    EXPECT_EQ(package.filter->HeldKeys(), (std::vector<HeldKey>{{0x07, kX}}));

    Press(kX, true);
    EXPECT_EQ(RunUntilIdle(), (Log{"key 07:0004 down", "wait 11", "key 07:0005 down", "wait 21", "key 07:0004 up",
                                   "wait 10", "key 07:0005 up", "wait 20"}));
    Press(kX, false);
    EXPECT_EQ(Rest(), Log{});
    EXPECT_EQ(PassedOn(), Log{});  // the reassigned key itself never reaches the system
    EXPECT_EQ(engine->PlayingAssignment().code, 0);
}

TEST_F(PlaybackTest, RepeatPlaysEveryPassAndReleasesWhatTheMacroLeftPressed) {
    Assign(Macro(kX, kPlayRepeat, 3, {Down(kA, 5), Down(kB, 0), Up(kA, 5)}));
    Press(kX, true);

    // A delay of 0 still waits 1 ms; B, still down from the first pass, changes nothing later.
    Log expected{"key 07:0004 down", "wait 5", "key 07:0005 down", "wait 1", "key 07:0004 up", "wait 5"};
    for (int pass = 2; pass <= 3; ++pass) expected.insert(expected.end(), {"key 07:0004 down", "wait 5", "wait 1", "key 07:0004 up", "wait 5"});
    expected.push_back("key 07:0005 up");
    EXPECT_EQ(RunUntilIdle(), expected);
}

TEST_F(PlaybackTest, PlayOnceRunsOnePassAndANewStartStopsTheOldPlaybackFirst) {
    Assign(Macro(kX, kPlayRepeat, 1, {Down(kA, 10000)}));
    Assign(Macro(kY, kPlayOnce, 0, {Down(kB, 3), Up(kB, 4)}));
    Press(kX, true);
    EXPECT_EQ(RunUntil("wait 10000"), (Log{"key 07:0004 down", "wait 10000"}));

    Press(kY, true);  // the old playback releases A and its thread is idle before the new one begins
    EXPECT_EQ(RunUntil("wait forever"), (Log{"key 07:0004 up", "wait forever"}));
    EXPECT_EQ(RunUntilIdle(), (Log{"key 07:0005 down", "wait 3", "key 07:0005 up", "wait 4"}));
}

TEST_F(PlaybackTest, UntilReleasePlaysUntilTheSameKeyIsReleasedAndTheReleaseDoesNothingElse) {
    Assign(Macro(kX, kPlayUntilRelease, 1, {Down(kA, 1000)}));
    Assign(SingleKey(kY, Key(kC)));
    Press(kX, true);
    EXPECT_EQ(RunUntil("wait 1000"), (Log{"key 07:0004 down", "wait 1000"}));
    Press(kY, true);  // another key neither stops it nor is held up by it
    Press(kY, false);
    EXPECT_EQ(Rest(), (Log{"key 07:0006 down", "key 07:0006 up"}));

    Press(kX, false);  // in the middle of the long delay
    EXPECT_EQ(Rest(), (Log{"key 07:0004 up", "wait forever"}));
    const KeyAssignment playing = engine->PlayingAssignment();
    EXPECT_EQ(playing.code, 0);
    EXPECT_EQ(playing.type, 0);
    EXPECT_EQ(playing.play, kPlayUntilRelease);
}

TEST_F(PlaybackTest, ASingleKeyHeldWhileItsAssignmentChangesIsReleasedWithItsKey) {
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"removed", [&] { engine->RemoveAssignment(ClickedKey{kY, 0x07, "F2"}); }},
        {"replaced", [&] { Assign(SingleKey(kY, Key(kB))); }},
        {"all cleared by a factory restore", [&] {
             ASSERT_TRUE(assignments.LoadFromBytes(AssignmentStore::Serialize({})));
             engine->SendAssignedKeys();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Assign(SingleKey(kY, Key(kC)));
        Press(kY, true);
        EXPECT_EQ(Rest(), (Log{"key 07:0006 down"}));
        c.change();
        Press(kY, false);  // still held back: the daemon sends a release where its press went
        EXPECT_EQ(Rest(), (Log{"key 07:0006 up"}));
        EXPECT_EQ(PassedOn(), Log{});
    }
}

TEST_F(PlaybackTest, UntilPressedAgainStopsOnTheNextPressAndTheFollowingPressStartsAgain) {
    Assign(Macro(kX, kPlayUntilPressedAgain, 1, {Down(kA, 7), Up(kA, 7)}));
    Press(kX, true);
    EXPECT_EQ(RunUntil("wait 7"), (Log{"key 07:0004 down", "wait 7"}));
    Press(kX, false);
    Press(kX, true);
    EXPECT_EQ(Rest(), (Log{"key 07:0004 up", "wait forever"}));
    EXPECT_EQ(engine->PlayingAssignment().code, 0);  // the stopping press started nothing

    Press(kX, false);
    Press(kX, true);
    EXPECT_EQ(RunUntil("wait 7"), (Log{"key 07:0004 down", "wait 7"}));
}

TEST_F(PlaybackTest, UntilOtherKeyIgnoresItsOwnKeyAndTheStoppingPressDoesNothingElse) {
    Assign(Macro(kX, kPlayUntilOtherKey, 1, {Down(kA, 7), Up(kA, 7)}));
    Assign(SingleKey(kY, Key(kC)));
    Press(kX, true);
    EXPECT_EQ(RunUntil("wait 7"), (Log{"key 07:0004 down", "wait 7"}));
    Press(kX, false);
    Press(kX, true);  // its own key again: ignored, the playback goes on
    EXPECT_EQ(Rest(), Log{});
    EXPECT_EQ(engine->PlayingAssignment().code, static_cast<int32_t>(Key(kX)));
    EndWait(7);
    EXPECT_EQ(RunUntil("wait 7"), (Log{"key 07:0004 up", "wait 7"}));
    EndWait(7);
    EXPECT_EQ(RunUntil("wait 7"), (Log{"key 07:0004 down", "wait 7"}));

    Press(kY, true);  // stops the macro; C is not pressed
    EXPECT_EQ(Rest(), (Log{"key 07:0004 up", "wait forever"}));
    EXPECT_EQ(engine->PlayingAssignment().play, 0);
    Press(kY, false);
    Press(kY, true);  // the next press does its own work
    EXPECT_EQ(Rest(), (Log{"key 07:0006 down"}));
}

TEST_F(PlaybackTest, UntilAnyKeyStopsOnItsOwnKeyAndTheNextPressStartsAgain) {
    Assign(Macro(kX, kPlayUntilAnyKey, 1, {Down(kA, 7), Up(kA, 7)}));
    Press(kX, true);
    EXPECT_EQ(RunUntil("wait 7"), (Log{"key 07:0004 down", "wait 7"}));
    Press(kX, false);  // releases do not stop it
    EXPECT_EQ(Rest(), Log{});

    Press(kX, true);
    EXPECT_EQ(Rest(), (Log{"key 07:0004 up", "wait forever"}));
    EXPECT_EQ(engine->PlayingAssignment().code, 0);
    EXPECT_EQ(engine->PlayingAssignment().play, 0);
    Press(kX, false);
    Press(kX, true);
    EXPECT_EQ(RunUntil("wait 7"), (Log{"key 07:0004 down", "wait 7"}));
}

// The stopping press may come before the playback thread has picked the playback up or after its
// first key: either way nothing plays afterwards, and the next press starts the macro again.
TEST_F(PlaybackTest, APlaybackStoppedBeforeOrAfterItsFirstPassLeavesNothingPlaying) {
    Assign(Macro(kX, kPlayUntilPressedAgain, 1, {Down(kA, 7)}));
    for (const bool pickedUp : {false, true}) {
        SCOPED_TRACE(pickedUp ? "stopped while it plays" : "stopped before the playback thread picked it up");
        if (!pickedUp) clock.HoldWaits();  // the thread has not run since the hand-off
        Press(kX, true);
        EXPECT_EQ(engine->PlayingAssignment().code, static_cast<int32_t>(Key(kX)));
        if (pickedUp) EXPECT_EQ(RunUntil("wait 7"), (Log{"key 07:0004 down", "wait 7"}));
        else EXPECT_EQ(Rest(), Log{});
        Press(kX, false);
        Press(kX, true);  // stops it
        EXPECT_EQ(engine->PlayingAssignment().code, 0);
        EXPECT_EQ(Rest(), pickedUp ? (Log{"key 07:0004 up", "wait forever"}) : Log{});
        clock.ReleaseWaits();
        Press(kX, false);
        Press(kX, true);  // starts it again instead of stopping a playback that is gone
        EXPECT_EQ(engine->PlayingAssignment().code, static_cast<int32_t>(Key(kX)));
        EXPECT_EQ(RunUntil("wait 7"), (Log{"key 07:0004 down", "wait 7"}));
        Press(kX, false);
        Press(kX, true);
        EXPECT_EQ(Rest(), (Log{"key 07:0004 up", "wait forever"}));
        Press(kX, false);
    }
}

TEST_F(PlaybackTest, EndlessPlaybackWithoutItemsWaitsForItsStopInsteadOfSpinning) {
    Assign(Macro(kX, kPlayUntilRelease, 1, {}));
    Press(kX, true);
    EXPECT_EQ(RunUntil("wait forever"), Log{"wait forever"});
    Press(kX, false);
    EXPECT_EQ(Rest(), Log{"wait forever"});  // idle again, without a key sent
    EXPECT_EQ(engine->PlayingAssignment().code, 0);
}

TEST_F(PlaybackTest, StopPlaybackEndsARunningMacroAndReleasesItsKeys) {
    Assign(Macro(kX, kPlayUntilOtherKey, 1, {Down(kA, 500), Down(kB, 500)}));
    Press(kX, true);
    EXPECT_EQ(RunUntil("wait 500"), (Log{"key 07:0004 down", "wait 500"}));
    engine->StopPlayback();
    EXPECT_EQ(Rest(), (Log{"key 07:0004 up", "wait forever"}));
    Press(kX, false);
    Press(kX, true);  // nothing plays any more, so this press starts the macro again
    EXPECT_EQ(RunUntil("wait 500"), (Log{"key 07:0004 down", "wait 500"}));
}

// Items play on their own page: a recorded Mute goes out as the consumer key, not as the
// keyboard key with the same low byte (0xE2, Left Alt); a code without a page is a keyboard key.
TEST_F(PlaybackTest, MacroItemsPlayOnTheirOwnPage) {
    Assign(Macro(kX, kPlayOnce, 1,
                 {{0x000C00E2, 1, 2, {}}, {0x000C00E2, 0, 3, {}}, {kB, 1, 4, {}}, {Key(kA), 1, 5, {}}}));
    Press(kX, true);
    EXPECT_EQ(RunUntilIdle(), (Log{"consumer 00e2 down", "wait 2", "consumer 00e2 up", "wait 3", "key 07:0005 down",
                                   "wait 4", "key 07:0004 down", "wait 5", "key 07:0005 up", "key 07:0004 up"}));
}

// A stored delay of -1 (0xFFFFFFFF, the value that means "no limit" to a wait) waits the longest
// finite time instead; the stop still ends it at once.
TEST_F(PlaybackTest, NoItemDelayMakesAnEndlessWait) {
    Assign(Macro(kX, kPlayUntilRelease, 1, {Down(kA, kInfinite)}));
    Press(kX, true);
    const std::string longest = "wait " + std::to_string(kMaxItemDelayMs);
    EXPECT_EQ(RunUntil(longest), (Log{"key 07:0004 down", longest}));
    Press(kX, false);
    EXPECT_EQ(Rest(), (Log{"key 07:0004 up", "wait forever"}));
}

// A gap counts from the moment the item's report was handed over (its write returned): a slow
// write never shortens the gap that follows it.
TEST_F(PlaybackTest, ItemGapsCountFromTheHandOverOfTheirReport) {
    Assign(Macro(kX, kPlayOnce, 1, {Down(kA, 10), Up(kA, 10)}));
    timelineDevice->SetWriteCost(time, 3 * kNanosPerMs);
    const uint64_t start = time.Nanos();
    Press(kX, true);
    EXPECT_EQ(RunUntilIdle(), (Log{"key 07:0004 down", "wait 10", "key 07:0004 up", "wait 10"}));
    // Three writes of 3 ms (the last releases what the macro pressed) and two gaps of 10 ms.
    EXPECT_EQ(time.Nanos() - start, 29 * kNanosPerMs);
}

TEST_F(PlaybackTest, SingleAndFunctionKeysOnTheConsumerPageFollowThePhysicalKey) {
    ASSERT_TRUE(config.LoadFromBytes(R"(<funkey><k name="Mute" code="0xC00E2" /></funkey>)"));
    macros.type = kAssignSingleKey;
    macros.skcode = 0x000C00E9;
    engine->BuildAssignment(ClickedKey{kX, 0x07, "F1"});
    macros.type = kAssignFunctionKey;
    macros.media = 0;
    engine->BuildAssignment(ClickedKey{kY, 0x07, "F2"});
    EXPECT_EQ(view.tips[kX], "F1 : tr(Volume Up)");
    EXPECT_EQ(view.tips[kY], "F2 : tr(Mute)");

    Press(kX, true);
    EXPECT_EQ(Rest(), Log{"consumer 00e9 down"});
    Press(kX, false);
    Press(kY, true);
    Press(kY, false);
    EXPECT_EQ(Rest(), (Log{"consumer 00e9 up", "consumer 00e2 down", "consumer 00e2 up"}));
    EXPECT_EQ(PassedOn(), Log{});
}

TEST_F(PlaybackTest, AssignedKeyMapListsTheFirst256AssignmentsWithTheLowBitsOfTheirUsage) {
    AssignmentStore::List list;
    list.push_back(SingleKey(0, Key(kA)));
    list.back().code = 0x000C0192;
    for (uint16_t usage = 1; usage < 300; ++usage) list.push_back(SingleKey(usage, Key(kA)));
    ASSERT_TRUE(assignments.LoadFromBytes(AssignmentStore::Serialize(list)));
    engine->SendAssignedKeys();

    auto requests = ControlRequests();
    ASSERT_EQ(requests.back().code, IOCTL_FLT_SET_KEYMAP);
    const std::vector<uint8_t>& map = requests.back().input;
    ASSERT_EQ(map.size(), 1024u);
    EXPECT_EQ(std::vector<uint8_t>(map.begin(), map.begin() + 8),
              (std::vector<uint8_t>{0x92, 0x0C, 0x04, 0x03, 0x01, 0x07, 0x04, 0x03}));
    EXPECT_EQ(std::vector<uint8_t>(map.end() - 4, map.end()), (std::vector<uint8_t>{0xFF, 0x07, 0x04, 0x03}));
    // The plain table for a driver that does not take the map holds the same keys.
    const auto table = BuildAssignedKeyTable(list);
    ASSERT_EQ(table.size(), 1024u);
    EXPECT_EQ(std::vector<uint8_t>(table.begin(), table.begin() + 8),
              (std::vector<uint8_t>{0x92, 0x00, 0x0C, 0x02, 0x01, 0x00, 0x07, 0x02}));
    EXPECT_EQ(std::vector<uint8_t>(table.end() - 4, table.end()), (std::vector<uint8_t>{0xFF, 0x00, 0x07, 0x02}));

    // Removing one sends the shortened list at once; the key loses its tip and its mark.
    view.tips[0x0192] = "Calculator";
    engine->RemoveAssignment(ClickedKey{0x0192, 0x0C, "Calculator"});
    requests = ControlRequests();
    ASSERT_EQ(requests.back().code, IOCTL_FLT_SET_KEYMAP);
    EXPECT_EQ(std::vector<uint8_t>(requests.back().input.begin(), requests.back().input.begin() + 4),
              (std::vector<uint8_t>{0x01, 0x07, 0x04, 0x03}));
    EXPECT_EQ(DecodeKeyMap(requests.back().input)->size(), 256u);
    EXPECT_EQ(view.tips[0x0192], "");
    EXPECT_FALSE(view.checked.at(0x0192));
    EXPECT_EQ(assignments.Count(), 299u);

    // Without the driver's device nothing is sent.
    monitor.channel().CloseChannel();
    const size_t before = ControlRequests().size();
    engine->SendAssignedKeys();
    EXPECT_EQ(ControlRequests().size(), before);
}

TEST_F(PlaybackTest, APlainKeyIsReplacedByTheDaemonAloneAndOtherTargetsByTheEngine) {
    Assign(SingleKey(kY, Key(kC)));
    Assign(SingleKey(kX, 0x000C00E2));  // a consumer key: the engine's
    const size_t writes = package.virtualDevice->Writes().size();
    Press(kY, true);
    EXPECT_EQ(Rest(), (Log{"key 07:0006 down"}));
    Press(kY, false);
    EXPECT_EQ(Rest(), (Log{"key 07:0006 up"}));
    EXPECT_EQ(package.virtualDevice->Writes().size(), writes) << "the engine wrote nothing for the plain key";
    Press(kX, true);
    Press(kX, false);
    EXPECT_EQ(Rest(), (Log{"consumer 00e2 down", "consumer 00e2 up"}));
    EXPECT_EQ(package.virtualDevice->Writes().size(), writes + 2);
    EXPECT_EQ(PassedOn(), Log{});
}

TEST_F(PlaybackTest, ADaemonThatRefusesTheMapGetsTheTableAndTheEngineReplacesEveryKey) {
    daemon.refuseMap = true;
    Assign(SingleKey(kY, Key(kC)));
    auto requests = ControlRequests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[requests.size() - 2].code, OlderDaemon::kUnknownCode);
    EXPECT_EQ(requests.back().code, IOCTL_FLT_SET_KEYS);
    EXPECT_EQ(requests.back().input, BuildAssignedKeyTable(*assignments.Entries()));
    const size_t writes = package.virtualDevice->Writes().size();
    Press(kY, true);
    EXPECT_EQ(Rest(), (Log{"key 07:0006 down"}));
    // The daemon is upgraded under the running program (its next table is a map): the key that
    // is down is still the engine's to release.
    daemon.refuseMap = false;
    Assign(SingleKey(kY, Key(kB)));
    EXPECT_EQ(ControlRequests().back().code, IOCTL_FLT_SET_KEYMAP);
    Press(kY, false);
    EXPECT_EQ(Rest(), (Log{"key 07:0006 up"}));
    EXPECT_EQ(package.virtualDevice->Writes().size(), writes + 2) << "the engine wrote the press and the release";
    Press(kY, true);
    Press(kY, false);
    EXPECT_EQ(Rest(), (Log{"key 07:0005 down", "key 07:0005 up"}));
    EXPECT_EQ(package.virtualDevice->Writes().size(), writes + 2) << "and nothing once the daemon replaces the key";
    EXPECT_EQ(PassedOn(), Log{});
}

TEST_F(PlaybackTest, AChoiceThatNamesNothingKeepsThePreviousAssignmentAndStillSavesAndSends) {
    Assign(SingleKey(kX, Key(kC)));
    macros.type = kAssignMacro;
    macros.group = 3;  // no such group
    const size_t requestsBefore = ControlRequests().size();
    engine->BuildAssignment(ClickedKey{kX, 0x07, "F1"});

    EXPECT_EQ(view.tips.count(kX), 0u);
    ASSERT_EQ(assignments.Count(), 1u);
    EXPECT_EQ(assignments.Entries()->front(), SingleKey(kX, Key(kC)));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "macro.xml"));
    auto requests = ControlRequests();
    ASSERT_EQ(requests.size(), requestsBefore + 1);
    EXPECT_EQ(requests.back().code, IOCTL_FLT_SET_KEYMAP);
}

// Building from the macro window's choices, without threads.
class MakeAssignmentTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(config.LoadFromBytes(R"(<funkey><k name="Mute" code="C00E2" /></funkey>
            <combkey><c name="Undo" code="458976:0,458781:5" /><c name="Empty" code="" /></combkey>)"));
        macros.groups = {MacroGroup{"Group 0", {}}, MacroGroup{"Jump", {Down(kA, 30), Up(kA, 0)}}};
        macros.groups[1].items[0].name = "A";
    }
    std::optional<KeyAssignment> Make() { return MakeAssignment(ClickedKey{kX, 0x07, "F1"}, macros, config); }

    MacroStore macros;
    DeviceConfig config;
};

TEST_F(MakeAssignmentTest, EachTypeBuildsItsItemsAndPlayKind) {
    macros.type = kAssignMacro;
    macros.group = 1;
    macros.playValue = kPlayUntilOtherKey;
    macros.repeat = 4;
    auto macro = Make();
    ASSERT_TRUE(macro);
    EXPECT_EQ(macro->code, 0x0007003A);
    EXPECT_EQ(macro->name, "F1");
    EXPECT_EQ(macro->play, kPlayUntilOtherKey);
    EXPECT_EQ(macro->repeat, 4);
    EXPECT_EQ(macro->group, "Jump");
    EXPECT_EQ(macro->items, macros.groups[1].items);

    macros.type = kAssignSingleKey;
    macros.skcode = 0x00070005;
    auto single = Make();
    ASSERT_TRUE(single);
    EXPECT_EQ(std::tie(single->type, single->play, single->repeat, single->group), std::make_tuple(1, 1, 1, std::string("B")));
    EXPECT_EQ(single->items, (std::vector<MacroItem>{{0x00070005, 0, 0, {}}}));
    macros.skcode = 0x00070200;  // not in the key table: no name
    EXPECT_EQ(Make()->group, "");

    macros.type = kAssignFunctionKey;
    macros.media = 0;
    auto function = Make();
    ASSERT_TRUE(function);
    EXPECT_EQ(std::tie(function->type, function->play, function->repeat, function->group),
              std::make_tuple(2, 1, 1, std::string("Mute")));
    EXPECT_EQ(function->items, (std::vector<MacroItem>{{0x000C00E2, 0, 0, {}}}));

    macros.type = kAssignCombination;
    macros.function = 0;
    auto combination = Make();
    ASSERT_TRUE(combination);
    EXPECT_EQ(std::tie(combination->type, combination->play, combination->repeat, combination->group),
              std::make_tuple(3, 2, 1, std::string("Undo")));
    EXPECT_EQ(combination->items, (std::vector<MacroItem>{{458976, 1, 1, {}}, {458781, 1, 6, {}},
                                                          {458976, 0, 0, {}}, {458781, 0, 5, {}}}));
}

struct NothingCase {
    const char* what;
    int32_t type;
    int32_t position;  // the group, function key or combination chosen
};

class MakeNothingTest : public MakeAssignmentTest, public ::testing::WithParamInterface<NothingCase> {};

TEST_P(MakeNothingTest, BuildsNothing) {
    macros.type = GetParam().type;
    macros.group = macros.media = macros.function = GetParam().position;
    EXPECT_FALSE(Make()) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(Choices, MakeNothingTest,
                         ::testing::Values(NothingCase{"no group selected", kAssignMacro, -1},
                                           NothingCase{"group past the end", kAssignMacro, 2},
                                           NothingCase{"function key past the end", kAssignFunctionKey, 1},
                                           NothingCase{"combination without keys", kAssignCombination, 1},
                                           NothingCase{"combination past the end", kAssignCombination, 2},
                                           NothingCase{"unknown type", 7, 0}));

}  // namespace
}  // namespace tavelin
