/*
 * Checks how DeviceChangeHandler reacts to device arrivals and removals reported by a simulated
 * monitor. It covers whether the KeyboardLink is closed, reopened or switched between the wired
 * keyboard and the receiver, which outcome each notice returns, and which window calls follow.
 * UseWorld builds the chain of world, port, link, recording target, handler and monitor. The
 * monitor's callback runs the handler inside each AddDevice or RemoveDevice, so a test can check
 * the results right after the call returns. The target's restorePending flag selects the
 * factory-restore behaviour, and the last test repeats plug cycles while counting open descriptors
 * and threads.
 */
#include "keyboard/device_change.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <memory>
#include <string>
#include <vector>

#include "keyboard/firmware_version.h"
#include "platform/diagnostics.h"
#include "platform/sim/manual_clock.h"
#include "platform/sim/sim_device_monitor.h"
#include "platform/sim/sim_world.h"
#include "unit/keyboard/advancing_clock.h"

namespace tavelin {
namespace {

// A device that presents one receiver interface carrying a collection number.
class ReceiverCollectionDevice final : public SimHidDevice {
public:
    // Reports a single interface whose path carries a collection marker (col01); the test below
    // expects its arrival only to refresh, never to switch the link to it.
    std::vector<SimHidInterface> Interfaces() const override {
        SimHidInterface info;
        info.path = "hid#vid_1a2c&pid_7fff&mi_02&col01#sim/collection/0";
        info.attributes = {0x1A2C, 0x7FFF, 0x0100};
        info.capabilities = {1, 0xFF00, 0, 65, 0};
        return {info};
    }
    // Writes accept the whole report and feature sets succeed, but every feature read fails.
    long Write(size_t, std::span<const uint8_t> report) override { return static_cast<long>(report.size()); }
    bool SetFeature(size_t, std::span<const uint8_t>) override { return true; }
    bool GetFeature(size_t, std::span<uint8_t>) override { return false; }
};

// The rest of the main window, as far as device notices reach it: every call logged.
class RecordingTarget : public IDeviceChangeTarget {
public:
    explicit RecordingTarget(KeyboardLink& link) : link_(link) {}
    // Besides counting, a refresh rereads the firmware version through the link, so a test can
    // tell which device answered by the version it leaves.
    void RefreshAfterReconnect() override {
        ++refreshes;
        ReadFirmwareVersion(link_);
    }
    void ShowFirmwareVersion() override { ++shows; }
    void ShowDisconnected() override { ++disconnects; }
    void Reconnected() override { ++reconnects; }
    void ReopenFilterChannel() override { ++channelOpens; }
    bool RestorePending() const override { return restorePending; }
    // Clearing the flag here lets a test see that the handler ended the restore once the keyboard
    // was open again.
    void RestoreEnded() override { restorePending = false; }

    int refreshes = 0, shows = 0, disconnects = 0, reconnects = 0, channelOpens = 0;
    bool restorePending = false;  // the window's device state holds it

private:
    KeyboardLink& link_;
};

// Counts a directory's entries, skipping names that start with a dot, and returns 0 when the
// directory cannot be opened; it is marked maybe_unused because its only callers are compiled out
// on Windows.
[[maybe_unused]] size_t CountEntries(const char* directory) {
    size_t count = 0;
    if (DIR* dir = opendir(directory)) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.') ++count;
        closedir(dir);
    }
    return count;
}

class DeviceChangeTest : public ::testing::Test {
protected:
    // Diagnostics go to a sink that drops them, so the tests print nothing; TearDown sets an empty
    // sink again.
    void SetUp() override { SetDiagnosticSink([](const std::string&) {}); }
    void TearDown() override {
        // The monitor goes first, so no notice reaches the handler after this point.
        monitor.reset();
        SetDiagnosticSink({});
    }

    // "none": nothing plugged. The monitor delivers straight to the handler, on the plugging
    // thread, as the window's queued call would on its own thread.
    void UseWorld(const char* name) {
        // "none" builds an empty world on the shared clock; any other name selects a prepared
        // world.
        world = std::string(name) == "none" ? std::make_shared<SimWorld>(clock) : MakeSimWorld(name, clock);
        port = world->hidPort();
        // The link gets linkClock, so each of its waits moves clock forward at once and the test
        // runs without real delays.
        link = std::make_unique<KeyboardLink>(*port, locks, linkClock);
        target = std::make_unique<RecordingTarget>(*link);
        // The target and handler hold references to link, and the monitor's callback uses handler,
        // so each line needs the objects built before it.
        handler = std::make_unique<DeviceChangeHandler>(*link, *target);
        monitor = std::make_unique<SimDeviceMonitor>(world);
        // Start must succeed before any plugging, or no notice would reach the handler.
        ASSERT_TRUE(monitor->Start([this](const DeviceChangeNotice& notice) {
            outcomes.push_back(handler->OnDeviceChange(notice));
        }));
    }
    void OpenAtStart() {
        // OpenKeyboard returns 1 when a keyboard was opened; reading the version afterwards sets
        // firmwareVersion, which later checks see reset to -1.
        ASSERT_EQ(link->OpenKeyboard(), 1);
        ReadFirmwareVersion(*link);
    }

    // linkClock holds a reference to clock, so it must be declared after it.
    ManualClock clock{5000};
    test_support::SleepAdvancingClock linkClock{clock};
    ProcessNamedLocks locks;
    std::shared_ptr<SimWorld> world;
    std::shared_ptr<HidPort> port;
    std::unique_ptr<KeyboardLink> link;
    std::unique_ptr<RecordingTarget> target;
    std::unique_ptr<DeviceChangeHandler> handler;
    std::unique_ptr<SimDeviceMonitor> monitor;
    // One outcome per notice the monitor delivered, in order.
    std::vector<DeviceChangeOutcome> outcomes;
};

TEST_F(DeviceChangeTest, PullingTheWiredKeyboardShowsItDisconnectedUntilItReturns) {
    UseWorld("sim-wired");
    OpenAtStart();
    ASSERT_EQ(link->firmwareVersion, kSimFirmwareVersion);
    world->RemoveDevice(world->wiredKeyboard);

    // Removing the open keyboard closes the link, marks the version unknown (-1) and tells the
    // window once.
    EXPECT_FALSE(link->device.IsOpen());
    EXPECT_EQ(link->firmwareVersion, -1);
    EXPECT_EQ(target->disconnects, 1);
    ASSERT_FALSE(outcomes.empty());
    EXPECT_EQ(outcomes.back(), DeviceChangeOutcome::Disconnected);
    EXPECT_EQ(target->channelOpens, 0) << "a removal leaves the channel alone";
    EXPECT_EQ(target->reconnects, 0);

    // Plugged back: the link reopens once, and the window is told so.
    world->AddDevice(world->wiredKeyboard);
    // On arrival the link reopens; the outcome is Refreshed, with one Reconnected call and still
    // only the one disconnect.
    EXPECT_TRUE(link->device.IsOpen());
    EXPECT_EQ(outcomes.back(), DeviceChangeOutcome::Refreshed);
    EXPECT_EQ(target->reconnects, 1);
    EXPECT_EQ(target->disconnects, 1);
}

TEST_F(DeviceChangeTest, DuringFactoryRestoreTheWindowWaitsAndTheReturnReopens) {
    UseWorld("sim-wired");
    OpenAtStart();
    // With a restore pending, losing the keyboard gives KeyboardLost instead of a disconnect, and
    // the window is asked to show the version, now unknown.
    target->restorePending = true;
    world->RemoveDevice(world->wiredKeyboard);
    EXPECT_EQ(target->disconnects, 0);
    EXPECT_EQ(outcomes.back(), DeviceChangeOutcome::KeyboardLost);
    EXPECT_EQ(link->firmwareVersion, -1);
    EXPECT_GT(target->shows, 0);
    EXPECT_TRUE(target->restorePending) << "the flag stays until the keyboard is open again";

    // Plugged back: the interfaces before the command collection find no keyboard, the command
    // collection reopens it, and from then on the window refreshes.
    outcomes.clear();
    world->AddDevice(world->wiredKeyboard);
    ASSERT_TRUE(link->device.IsOpen());
    // viaReceiver 0 means the link is on the wired keyboard, not the receiver.
    EXPECT_EQ(link->viaReceiver, 0);
    EXPECT_FALSE(target->restorePending);
    EXPECT_EQ(link->firmwareVersion, kSimFirmwareVersion);
    EXPECT_EQ(target->disconnects, 0);
    // Each interface of the wired keyboard arrives as its own notice: the outcome just before
    // kCommandInterface is KeyboardLost, the one at it is Refreshed, and each arrival reopens the
    // filter channel.
    const size_t interfaces = world->wiredKeyboard->Interfaces().size();
    ASSERT_EQ(outcomes.size(), interfaces) << "one handling per interface";
    EXPECT_EQ(outcomes[SimWiredKeyboard::kCommandInterface], DeviceChangeOutcome::Refreshed);
    EXPECT_EQ(outcomes[SimWiredKeyboard::kCommandInterface - 1], DeviceChangeOutcome::KeyboardLost);
    EXPECT_EQ(target->channelOpens, static_cast<int>(interfaces)) << "every arrival reopens the channel";
}

TEST_F(DeviceChangeTest, PullingOneInterfaceKeepsTheOtherThatIsStillPlugged) {
    // The receiver pulled while the wired keyboard works: its path matches the receiver's entry,
    // that reopen fails, and the whole table is tried before the keyboard counts as gone.
    UseWorld("sim-both");
    OpenAtStart();
    ASSERT_EQ(link->viaReceiver, 0);
    // Removing the receiver, which the link was not using, still yields Refreshed, with the wired
    // keyboard's version reread.
    world->RemoveDevice(world->receiver);
    ASSERT_TRUE(link->device.IsOpen());
    EXPECT_EQ(link->viaReceiver, 0);
    EXPECT_EQ(outcomes.back(), DeviceChangeOutcome::Refreshed);
    EXPECT_EQ(link->firmwareVersion, kSimFirmwareVersion);

    // And the other way round: on the receiver, the wired keyboard pulled.
    world->AddDevice(world->receiver);
    // Adding the receiver moves the link onto it, as in PluggingTheReceiverSwitchesToIt.
    ASSERT_EQ(link->viaReceiver, 1);
    // Pulling the wired keyboard now leaves the receiver link open, with no disconnect.
    world->RemoveDevice(world->wiredKeyboard);
    ASSERT_TRUE(link->device.IsOpen());
    EXPECT_EQ(link->viaReceiver, 1);
    EXPECT_EQ(target->disconnects, 0);
    EXPECT_EQ(outcomes.back(), DeviceChangeOutcome::Refreshed);
}

TEST_F(DeviceChangeTest, PluggingTheReceiverSwitchesToIt) {
    UseWorld("sim-wired");
    OpenAtStart();
    // Adding the receiver while the wired keyboard is open switches the link, and attributeVersion
    // and firmwareVersion both take the receiver's release number.
    world->AddDevice(world->receiver);
    ASSERT_TRUE(link->device.IsOpen());
    EXPECT_EQ(link->viaReceiver, 1);
    EXPECT_EQ(link->attributeVersion, kSimReceiverRelease);
    EXPECT_EQ(link->firmwareVersion, kSimReceiverRelease) << "the refresh read the receiver's version";

    // Commands now travel as receiver frames.
    world->receiver->ClearReceived();
    // A receiver frame goes out as a 65-byte write, so SendReceiverFrame returns 65, and the
    // receiver records exactly one report.
    EXPECT_EQ(link->SendReceiverFrame(BuildReceiverFrame(std::vector<uint8_t>{0xAA})), 65);
    EXPECT_EQ(world->receiver->Received().size(), 1u);
}

TEST_F(DeviceChangeTest, ReceiverInterfaceWithACollectionOnlyRefreshes) {
    UseWorld("sim-wired");
    OpenAtStart();
    // A new wired version is set so that the refresh's reread shows the wired link answered.
    world->wiredKeyboard->SetFirmwareVersion(0x0105);
    auto device = std::make_shared<ReceiverCollectionDevice>();
    world->AddDevice(device);
    // The collection interface gives a single notice, handled as a refresh: the link stays wired
    // and the filter channel is reopened once.
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0], DeviceChangeOutcome::Refreshed);
    EXPECT_EQ(link->viaReceiver, 0);
    EXPECT_EQ(link->firmwareVersion, 0x0105) << "the wired link stayed open and answered the refresh";
    EXPECT_EQ(target->channelOpens, 1);

    // Its removal also only refreshes, and the wired link stays open.
    world->RemoveDevice(device);
    EXPECT_EQ(outcomes.back(), DeviceChangeOutcome::Refreshed);
    EXPECT_TRUE(link->device.IsOpen());
    EXPECT_EQ(target->disconnects, 0);
}

TEST_F(DeviceChangeTest, OtherClassesAndForeignPathsChangeNothing) {
    UseWorld("sim-wired");
    OpenAtStart();
    // Notices of another interface class are ignored whatever their path, as are, of class HID, an
    // upper-case path with another tail and an empty path.
    const DeviceChangeNotice notices[] = {
        {DeviceChangeKind::Removal, "hid#vid_1a2c&pid_7e80&mi_01&col07#sim/wired/7", DeviceInterfaceClass::Other},
        {DeviceChangeKind::Arrival, "usbstor#disk&ven_x&prod_y#1", DeviceInterfaceClass::Other},
        {DeviceChangeKind::Removal, "HID#VID_1A2C&PID_7E80&MI_01&COL07#x", DeviceInterfaceClass::Hid},
        {DeviceChangeKind::Arrival, "", DeviceInterfaceClass::Hid},
    };
    // The handler is called directly, bypassing the monitor, so only the return values are
    // checked.
    for (const auto& notice : notices) EXPECT_EQ(handler->OnDeviceChange(notice), DeviceChangeOutcome::Ignored);
    EXPECT_TRUE(link->device.IsOpen());
    // The sum is 0 only if none of the four window calls ran.
    EXPECT_EQ(target->refreshes + target->shows + target->disconnects + target->channelOpens, 0);
}

TEST_F(DeviceChangeTest, NoKeyboardAtArrivalMarksTheVersionUnknownAndKeepsTheWindow) {
    UseWorld("none");
    // A known version set before the arrival must fall back to -1 when no keyboard is found.
    link->firmwareVersion = 0x0103;
    // Decoy devices arrive, none of which may be opened; with nothing connected before, no
    // disconnect is shown either.
    world->AddDevice(world->decoys);
    EXPECT_FALSE(link->device.IsOpen()) << "no decoy may be opened";
    EXPECT_EQ(link->firmwareVersion, -1);
    EXPECT_EQ(target->disconnects, 0);
}

TEST_F(DeviceChangeTest, AThousandPlugCyclesLeakNoDescriptorOrThread) {
    UseWorld("sim-wired");
    OpenAtStart();
    // restorePending makes each wired removal a KeyboardLost instead of a disconnect; the wired
    // arrival clears it, so the loop sets it again each time.
    target->restorePending = true;
    // Warm up once so lazily created objects exist before counting.
    world->RemoveDevice(world->wiredKeyboard);
    world->AddDevice(world->wiredKeyboard);
#ifndef _WIN32  // the counts come from Linux's /proc (under wine it shows wine's own descriptors)
    // Counting after the warm-up keeps objects created on first use out of the comparison.
    const size_t fds = CountEntries("/proc/self/fd");
    const size_t threads = CountEntries("/proc/self/task");
#endif
    // Each cycle pulls and replugs the wired keyboard, then plugs and pulls the receiver, which
    // moves the link to the receiver and back.
    for (int i = 0; i < 1000; ++i) {
        target->restorePending = true;
        world->RemoveDevice(world->wiredKeyboard);
        world->AddDevice(world->wiredKeyboard);
        world->AddDevice(world->receiver);
        world->RemoveDevice(world->receiver);
    }
#ifndef _WIN32
    // Equal counts mean the thousand cycles left no descriptor or thread behind.
    EXPECT_EQ(CountEntries("/proc/self/fd"), fds);
    EXPECT_EQ(CountEntries("/proc/self/task"), threads);
#endif
    EXPECT_EQ(target->disconnects, 0) << "each pulled receiver left the wired keyboard, which took over again";
    EXPECT_TRUE(link->device.IsOpen());
    EXPECT_EQ(link->viaReceiver, 0);
}

}  // namespace
}  // namespace tavelin
