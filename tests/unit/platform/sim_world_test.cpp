/*
 * Tests SimWorld, a simulated set of HID devices with a HID port over them. The tests cover
 * several behaviours: adding and removing devices notifies subscribers once per interface; handles
 * opened before a removal stop working; exclusive collections open only for queries; the preset
 * worlds plug their devices; and concurrent plugging keeps the device list consistent. Devices are
 * built with TestHidDevice and VendorInterface from test support.
 */
#include "platform/sim/sim_world.h"

#include <gtest/gtest.h>

#include "platform/sim/manual_clock.h"
#include "support/test_hid_device.h"

namespace tavelin {
namespace {

using testing::TestHidDevice;
using testing::VendorInterface;

TEST(SimWorld, PluggingAndUnpluggingIsHeardAndEndsOldHandles) {
    ManualClock clock;
    auto world = std::make_shared<SimWorld>(clock);
    std::vector<std::string> heard;
    int id = world->Subscribe([&](const SimHidChange& change) {
        // Records "+path" for each interface that arrives and "-path" for each one removed.
        heard.push_back((change.arrival ? "+" : "-") + change.path);
    });
    auto device = std::make_shared<TestHidDevice>(std::vector{VendorInterface("hid#vid_1a2c&pid_0001&mi_00#t/0"),
                                                              VendorInterface("hid#vid_1a2c&pid_0001&mi_01#t/1")});
    world->AddDevice(device);
    // A second add of a present device is ignored and sends no events: heard shows each arrival
    // once per plug.
    world->AddDevice(device);  // already present: nothing
    auto port = world->hidPort();
    ASSERT_EQ(port->EnumerateInterfaces().size(), 2u);
    auto handle = port->Open("hid#vid_1a2c&pid_0001&mi_01#t/1", kHidReadWriteShared);
    ASSERT_TRUE(handle);
    const uint8_t report[8] = {7};
    EXPECT_TRUE(handle->SetFeature(report));

    world->RemoveDevice(device);
    EXPECT_TRUE(port->EnumerateInterfaces().empty());
    // A handle opened before the removal fails both SetFeature and Write.
    EXPECT_FALSE(handle->SetFeature(report));
    EXPECT_EQ(handle->Write(report, 3000).status, HidWriteResult::Status::Failed);
    world->AddDevice(device);
    EXPECT_FALSE(handle->SetFeature(report)) << "a re-plugged device does not revive old handles";
    EXPECT_TRUE(port->Open("hid#vid_1a2c&pid_0001&mi_01#t/1", kHidReadWriteShared));

    // After Unsubscribe the last removal goes unheard, so heard ends with the re-plug arrivals.
    world->Unsubscribe(id);
    world->RemoveDevice(device);
    // Events come per interface, in the device's interface order, both on arrival and on removal.
    EXPECT_EQ(heard, (std::vector<std::string>{"+hid#vid_1a2c&pid_0001&mi_00#t/0", "+hid#vid_1a2c&pid_0001&mi_01#t/1",
                                               "-hid#vid_1a2c&pid_0001&mi_00#t/0", "-hid#vid_1a2c&pid_0001&mi_01#t/1",
                                               "+hid#vid_1a2c&pid_0001&mi_00#t/0", "+hid#vid_1a2c&pid_0001&mi_01#t/1"}));
}

TEST(SimWorld, ExclusiveCollectionsOpenOnlyForQueries) {
    auto world = MakeSimWorld("sim-wired");
    auto port = world->hidPort();
    const std::string bootKeyboard = "hid#vid_1a2c&pid_7e80&mi_00#sim/wired/0";
    std::string error;
    // A shared read-write open of the boot keyboard collection is refused with a message that says
    // "busy".
    EXPECT_FALSE(port->Open(bootKeyboard, kHidReadWriteShared, &error));
    EXPECT_NE(error.find("busy"), std::string::npos);
    // Opened with this access instead, the same collection answers capability queries but refuses
    // feature reports.
    auto query = port->Open(bootKeyboard, 0x3);
    ASSERT_TRUE(query);
    HidCapabilities capabilities;
    ASSERT_TRUE(query->GetCapabilities(capabilities));
    EXPECT_EQ(capabilities.usage, 0x06);
    const uint8_t report[8] = {7};
    EXPECT_FALSE(query->SetFeature(report));
}

TEST(SimWorld, WorldsPlugTheirDevicesReceiverBeforeKeyboard) {
    auto both = MakeSimWorld("sim-both");
    EXPECT_TRUE(both->IsPresent(*both->decoys));
    EXPECT_TRUE(both->IsPresent(*both->receiver));
    EXPECT_TRUE(both->IsPresent(*both->wiredKeyboard));
    auto devices = both->Devices();
    ASSERT_EQ(devices.size(), 3u);
    // The receiver is expected at index 1 of the world's device list.
    EXPECT_EQ(devices[1], both->receiver);
    auto wired = MakeSimWorld("sim-wired");
    // Every preset world has all three device members, but only the ones its name selects are
    // present.
    EXPECT_FALSE(wired->IsPresent(*wired->receiver));
    auto receiver = MakeSimWorld("sim-receiver");
    EXPECT_FALSE(receiver->IsPresent(*receiver->wiredKeyboard));
}

TEST(SimWorld, PlugAndUnplugFromManyThreadsKeepsTheRegistryConsistent) {
    auto world = std::make_shared<SimWorld>();
    auto port = world->hidPort();
    std::atomic<int> arrivals{0};
    world->Subscribe([&](const SimHidChange& change) {
        if (change.arrival) ++arrivals;
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            auto device = std::make_shared<TestHidDevice>(
                std::vector{VendorInterface("hid#vid_1a2c&pid_000" + std::to_string(t) + "#t")});
            for (int i = 0; i < 200; ++i) {
                world->AddDevice(device);
                port->EnumerateInterfaces();
                world->RemoveDevice(device);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    // Four threads times 200 adds, with one interface each, give 800 arrivals, so no add was lost
    // or counted twice.
    EXPECT_EQ(arrivals.load(), 800);
    // Every add was matched by a removal, so no device remains.
    EXPECT_TRUE(world->Devices().empty());
}

}  // namespace
}  // namespace tavelin
