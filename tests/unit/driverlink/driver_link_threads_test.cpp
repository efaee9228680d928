// The reader thread, the UI thread and a playback thread working on the channel and the virtual
// device at once; run under ThreadSanitizer (tools/build tsan -- unit_driverlink).
#include <gtest/gtest.h>

#include "support/program_channel.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "driverlink/filter_monitor.h"
#include "driverlink/vhidev.h"
#include "platform/sim/sim_driver_package.h"

namespace tavelin {
namespace {

// Like the main window's handler: every key becomes the key one usage further on.
struct Remapper {
    explicit Remapper(VHidev& target) : vhidev(target) {}
    VHidev& vhidev;
    std::mutex mutex;
    std::condition_variable changed;
    uint64_t events = 0;

    int32_t OnKey(uint8_t page, uint16_t usage, bool pressed) {
        vhidev.InjectKey(page, static_cast<uint16_t>(usage + 1), pressed);
        {
            std::lock_guard lock(mutex);
            ++events;
        }
        changed.notify_all();
        return 0;
    }
    bool AwaitEvents(uint64_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(60), [&] { return events >= count; });
    }
};

struct Bystander {
    int32_t OnKey(uint8_t, uint16_t, bool) { return 0; }
};

TEST(DriverLinkThreadsTest, ReaderUiAndPlaybackThreadsShareChannelAndDevice) {
    auto world = MakeSimWorld("sim-wired");
    SimDriverPackage package(world);
    VHidev vhidev;
    vhidev.UsePort(world->hidPort());
    ASSERT_TRUE(vhidev.OpenVirtualDevice());
    FilterMonitor monitor(*package.filter);
    Remapper remapper(vhidev);
    Bystander bystander;
    monitor.AddListener(&remapper, &Remapper::OnKey);
    ASSERT_TRUE(test::OpenLikeTheProgram(monitor));
    ASSERT_TRUE(monitor.RestartCapture());

    constexpr int kKeys = 200;
    constexpr int kPlayed = 200;
    std::thread keyboard([&] {
        for (int i = 0; i < kKeys; ++i) {
            package.filter->AwaitPendingReads(1);
            package.filter->PushKey({0x07, static_cast<uint16_t>(0x04 + (i / 2) % 20), i % 2 == 0});
        }
    });
    std::thread playback([&] {
        for (int i = 0; i < kPlayed; ++i) vhidev.SetKeyboardUsage(static_cast<uint16_t>(0x40 + i % 8), i % 2 == 0);
    });
    // The UI thread: the macro window comes and goes, key tables change, injected keys are released.
    int released = 0;
    for (int i = 0; i < 20; ++i) {
        monitor.AddListener(&bystander, &Bystander::OnKey);
        HeldKey held[] = {{0x07, static_cast<uint16_t>(0x04 + i)}};
        monitor.channel().Control(IOCTL_FLT_SET_KEYS, EncodeKeyTable(held));
        monitor.RemoveListener(&bystander, &Bystander::OnKey);
        if (i % 5 == 0) {
            monitor.StopReader();
            monitor.RestartCapture();
        }
        vhidev.ReleaseAll();
        ++released;
    }
    keyboard.join();
    playback.join();
    // Every key reaches the remapper, except those a restart discarded: a key typed while no
    // reader waits is queued, and the next capture's RESTART_1 drops what an earlier reader left.
    const size_t discarded = package.filter->DroppedEvents();
    ASSERT_TRUE(remapper.AwaitEvents(kKeys - discarded));
    monitor.Shutdown();

    // Every change left as one whole carrier: none lost, none torn.
    auto writes = package.virtualDevice->Writes();
    EXPECT_EQ(remapper.events, kKeys - discarded);
    EXPECT_EQ(writes.size(), static_cast<size_t>(kKeys - discarded + kPlayed + 4 * released));
    EXPECT_EQ(package.virtualDevice->NotUnderstood(), 0u);
}

}  // namespace
}  // namespace tavelin
