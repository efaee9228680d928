// The reader, playback and user-interface threads at work at the same time, on the real clock:
// run under ThreadSanitizer to check the engine's locking.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "keyboard/key_assignment.h"
#include "platform/sim/sim_driver_package.h"
#include "support/scratch_dir.h"

namespace tavelin {
namespace {

// Gives the engine a view it can call without a window: tip and check updates only bump the
// counter, and Translate returns the text unchanged.
class NullView final : public IAssignmentView {
public:
    void SetKeyTip(int32_t, const std::string&) override { ++changes; }
    void SetKeyChecked(int32_t, bool) override { ++changes; }
    std::string Translate(std::string_view text) const override { return std::string(text); }
    int changes = 0;
};

// Builds an assignment for one key with the given play mode, repeat count and macro items, its
// code combining the key with 0x00070000.
KeyAssignment Assignment(uint16_t key, int32_t play, int32_t repeat, std::vector<MacroItem> items) {
    KeyAssignment assignment;
    assignment.code = static_cast<int32_t>(0x00070000u | key);
    assignment.play = play;
    assignment.repeat = repeat;
    assignment.items = std::move(items);
    return assignment;
}

TEST(KeyAssignmentThreadsTest, ReaderPlaybackAndUserInterfaceThreadsShareTheEngine) {
    constexpr uint16_t kX = 0x3A, kY = 0x3B, kZ = 0x3C, kW = 0x3D;
    constexpr uint32_t kA = 0x70004, kB = 0x70005, kC = 0x70006;
    test_support::ScratchDir dir;
    SimDriverPackage package;
    VHidev vhidev;
    vhidev.UsePort(package.world->hidPort());
    ASSERT_TRUE(vhidev.OpenVirtualDevice());
    FilterMonitor monitor(*package.filter);
    NullView view;
    AssignmentStore assignments;
    assignments.Load(dir.path() / "record.xml");
    MacroStore macros;
    macros.Load(dir.path() / "macro.xml");
    DeviceConfig config;
    // One assignment for each of the until-release, pass-on and repeat play modes, so the reader
    // thread drives every kind of playback.
    assignments.Put(Assignment(kX, kPlayUntilRelease, 1, {{kA, 1, 1, {}}, {kA, 0, 1, {}}}));
    assignments.Put(Assignment(kY, kPlayPassOn, 1, {{kC, 0, 0, {}}}));
    assignments.Put(Assignment(kZ, kPlayRepeat, 2, {{kB, 1, 1, {}}, {kB, 0, 0, {}}}));

    KeyAssignmentEngine engine(monitor, vhidev, view, assignments, macros, config);
    monitor.AddListener(&engine, &KeyAssignmentEngine::OnKeyEvent);
    ASSERT_TRUE(monitor.channel().OpenChannel());
    ASSERT_TRUE(monitor.RestartCapture());
    engine.SendAssignedKeys();

    std::atomic<bool> typing = true;
    std::thread keyboard([&] {
        const std::pair<uint16_t, bool> sequence[] = {{kX, true}, {kY, true}, {kY, false}, {kZ, true},
                                                      {kZ, false}, {kX, false}, {kX, true}, {kX, false}};
        for (int round = 0; round < 60; ++round) {
            for (auto [key, down] : sequence) {
                // Each key is pushed only once a read is pending, so the reader thread consumes
                // it. A failed wait leaves only the inner loop, and the next round tries again.
                if (!package.filter->AwaitPendingReads(1)) break;
                package.filter->PushKey({0x07, key, down});
            }
        }
        package.filter->AwaitPendingReads(1);
        // Cleared only after the last pending read, so the user-interface loop runs for the whole
        // typing run.
        typing = false;
    });

    // The user-interface thread assigns and removes another key meanwhile.
    macros.type = kAssignSingleKey;
    macros.skcode = static_cast<int32_t>(kB);
    // Building and then removing key W keeps the store's contents churning while the reader and
    // playback threads use it.
    while (typing) {
        engine.BuildAssignment(ClickedKey{kW, 0x07, "F4"});
        engine.RemoveAssignment(ClickedKey{kW, 0x07, "F4"});
        (void)engine.PlayingAssignment();
    }
    keyboard.join();

    // Each W built is removed again, so only the three assignments made before typing remain.
    engine.StopPlayback();
    EXPECT_EQ(engine.PlayingAssignment().code, 0);
    EXPECT_TRUE(package.virtualDevice->KeysDown().empty());
    EXPECT_EQ(assignments.Count(), 3u);
    EXPECT_EQ(package.filter->HeldKeys().size(), 3u);
}

}  // namespace
}  // namespace tavelin
