/*
 * Checks how VHidev turns key presses into 64-byte reports written to the simulated virtual
 * device, and how those presses reach the simulated system input. Each expected report is built by
 * Carrier from its leading bytes, with the report id in byte 1 (1 keyboard, 2 mouse, 3 system, 4
 * consumer, as the tests show) and the state after it. The fixture opens the virtual device and a
 * filter connection before any test injects. Tests compare the device's recorded writes and the
 * system's event descriptions. The last two tests build their own worlds, one with no device at
 * first and one with two.
 */
#include <gtest/gtest.h>

#include <map>

#include "driverlink/vhidev.h"
#include "contract/filter_contract.h"
#include "platform/sim/sim_driver_package.h"
#include "settings/key_names.h"

namespace tavelin {
namespace {

// Pads the given leading bytes with zeros to the 64 bytes the compared reports have, so a test
// states only the bytes it cares about; {0x05, 0x02, 0x02} becomes those three bytes and 61 zeros.
std::vector<uint8_t> Carrier(std::initializer_list<uint8_t> head) {
    std::vector<uint8_t> carrier(head);
    carrier.resize(64, 0);
    return carrier;
}

// Turns the system's recorded events into their text descriptions, in order, so a whole sequence
// is compared with one list.
std::vector<std::string> Seen(const SimSystemInput& system) {
    std::vector<std::string> seen;
    for (const auto& event : system.Events()) seen.push_back(Describe(event));
    return seen;
}

class VHidevTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The port must be set before OpenVirtualDevice, which looks for the device through it; a
        // failed open stops the test here rather than letting every injection return 0.
        vhidev.UsePort(world->hidPort());
        ASSERT_TRUE(vhidev.OpenVirtualDevice());
        // The program's capture connection is open while it injects: without one the daemon
        // lets go of every injected key at once.
        program = package.filter->Open(std::string(kFilterDevicePath), 0xC0000000u);
        ASSERT_TRUE(program);
        std::shared_ptr<DriverRequest> restart;
        // The restart request must stay pending and then complete within 10000 ms; any wait result
        // other than kWaitObject0 stops the test before it injects.
        ASSERT_EQ(program->Issue(IOCTL_FLT_RESTART_1, {}, 0, restart), IssueStatus::Pending);
        ASSERT_EQ(restart->Done().Wait(10000), kWaitObject0);
    }
    // Every report the virtual device has received so far, in order, so back() is the latest
    // write.
    std::vector<std::vector<uint8_t>> Writes() const { return package.virtualDevice->Writes(); }

    // Members are built in declaration order, so world exists before package takes it; declaring
    // world after package would hand package a world not yet built.
    std::shared_ptr<SimWorld> world = MakeSimWorld("sim-wired");
    SimDriverPackage package{world};
    VHidev vhidev;
    std::unique_ptr<DriverDevice> program;
};

TEST_F(VHidevTest, KeyboardCarriersKeepEveryKeyThatIsStillDown) {
    // InjectKey returns 1 when its report was written. Keyboard usage u sets bit u % 8 of report
    // byte 3 + u / 8, so 0x04 gives 0x10 in byte 3.
    EXPECT_EQ(vhidev.InjectKey(0x07, 0x0004, true), 1);
    EXPECT_EQ(Writes().back(), Carrier({0x05, 0x01, 0x00, 0x10}));  // bit 4 of state byte 1
    vhidev.InjectKey(0x07, 0x0005, true);
    vhidev.InjectKey(0x07, 0x0004, false);
    // Releasing 0x04 still sends 0x05's bit (0x20), because each report holds every key still
    // down, not just the change.
    EXPECT_EQ(Writes().back(), Carrier({0x05, 0x01, 0x00, 0x20}));
    vhidev.SetKeyboardUsage(0x01E0, true);  // the low 8 bits: left control, bit 0 of byte 29
    auto last = Writes().back();
    // 0xE0 / 8 is 28, so left control is bit 0 of byte 31.
    EXPECT_EQ(last[3 + 0xE0 / 8], 0x01);
    // The device's own key set confirms both keys are held.
    EXPECT_EQ(package.virtualDevice->KeysDown(), (std::set<uint8_t>{0x05, 0xE0}));
    // SetKeyboardUsage reaches the system as a page 0x07 key like the others, shown with usage
    // 00e0.
    EXPECT_EQ(Seen(*package.system),
              (std::vector<std::string>{"key 07:0004 down", "key 07:0005 down", "key 07:0004 up", "key 07:00e0 down"}));
}

TEST_F(VHidevTest, SystemConsumerAndMouseReportsCarryTheirState) {
    vhidev.InjectKey(0x0C, 0x0192, true);
    // Consumer usages go in report 4 as a 16-bit value: 0x0192 is written 0x92, 0x01.
    EXPECT_EQ(Writes().back(), Carrier({0x05, 0x04, 0x92, 0x01}));  // carried whole, low byte first
    vhidev.InjectKey(0x01, 0x0081, true);
    // System usages of page 0x01, here 0x81, go in report 3; the release below clears that byte to
    // 0x00.
    EXPECT_EQ(Writes().back(), Carrier({0x05, 0x03, 0x81, 0x00}));
    vhidev.InjectKey(0x01, 0x0081, false);
    EXPECT_EQ(Writes().back(), Carrier({0x05, 0x03, 0x00, 0x00}));
    vhidev.InjectKey(0x01, 0x0003, true);  // the key table's right button: button 2, bit 1
    // Mouse reports carry the button bits in byte 2 and the movement in byte 3; a press writes no
    // movement.
    EXPECT_EQ(Writes().back(), Carrier({0x05, 0x02, 0x02}));
    vhidev.InjectKey(0x01, 0x0030, false);  // the usage itself is the movement, pressed or not
    // The button bit stays set because the button is still down; 0x30 lands in the movement byte,
    // and the system sees "motion 48 0 0", 0x30 being 48.
    EXPECT_EQ(Writes().back(), Carrier({0x05, 0x02, 0x02, 0x30}));
    // The movement happened once: the next button report moves nothing.
    vhidev.InjectKey(0x01, 0x0003, false);
    // Releasing the button clears its bit, and the movement byte is 0 again.
    EXPECT_EQ(Writes().back(), Carrier({0x05, 0x02, 0x00}));
    EXPECT_EQ(Seen(*package.system),
              (std::vector<std::string>{"consumer 0192 down", "system 0081 down", "system 0081 up", "button 1 down",
                                        "motion 48 0 0", "button 1 up"}));

    // The write count before the three rejected injections shows that none of them writes
    // anything.
    const size_t before = Writes().size();
    // A return of 0 means no report: usage 6 is past the mouse buttons, and pages 0x05 and 0x09
    // are not handled.
    EXPECT_EQ(vhidev.InjectKey(0x01, 0x0006, true), 0);  // the key table has five mouse buttons
    EXPECT_EQ(vhidev.InjectKey(0x05, 0x0001, true), 0);  // game controls: no input of the device's
    EXPECT_EQ(vhidev.InjectKey(0x09, 0x0001, true), 0);
    EXPECT_EQ(Writes().size(), before);
}

// A key assigned one of the key table's mouse buttons (as the settings files store it) presses
// that button of the system's mouse: left, right and middle are the first three buttons there.
TEST_F(VHidevTest, TheKeyTablesMouseButtonsPressTheSystemsButtons) {
    // The five names as the key table spells them, each mapped to the system button index it must
    // press; a row with any other name is skipped.
    const std::map<std::u16string_view, unsigned> buttonOf{
        {u"Mouse Left", 0}, {u"Mouse Right", 1}, {u"Mouse Middle", 2}, {u"Mouse Left Side", 3}, {u"Mouse Right Side", 4}};
    size_t rows = 0;
    for (const KeyNameRow& row : kKeyNameTable) {
        const auto button = buttonOf.find(row.name);
        if (button == buttonOf.end()) continue;
        // rows counts the matched rows so the final check can compare them with the five names.
        ++rows;
        SCOPED_TRACE(KeyNameUtf8(row));
        // HandlesKey must accept the row's page and usage before it is injected.
        EXPECT_TRUE(VHidev::HandlesKey(row.page, row.usage));
        package.system->Clear();
        ASSERT_EQ(vhidev.InjectKey(row.page, row.usage, true), 1);
        // Button index b sets bit b of byte 2: 0 gives 0x01, 1 gives 0x02, 4 gives 0x10.
        EXPECT_EQ(Writes().back(), Carrier({0x05, 0x02, static_cast<uint8_t>(1u << button->second)}));
        EXPECT_EQ(vhidev.InjectKey(row.page, row.usage, false), 1);
        const std::string name = "button " + std::to_string(button->second);
        // The system numbers buttons from 0, so the right button is "button 1".
        EXPECT_EQ(Seen(*package.system), (std::vector<std::string>{name + " down", name + " up"}));
    }
    EXPECT_EQ(rows, buttonOf.size());
}

// ReleaseAll writes four reports, ids 1 to 4 in that order, each with zeroed data; here a key and
// a consumer usage were down, and afterwards the device holds neither.
TEST_F(VHidevTest, ReleaseAllSendsTheFourReportsZeroedInOrder) {
    vhidev.InjectKey(0x07, 0x0004, true);
    vhidev.InjectKey(0x0C, 0x00E9, true);
    const size_t before = Writes().size();
    vhidev.ReleaseAll();
    auto writes = Writes();
    ASSERT_EQ(writes.size(), before + 4);
    // Carrier({0x05, id}) is that report id followed by zeros.
    for (uint8_t id = 1; id <= 4; ++id) EXPECT_EQ(writes[before + id - 1], Carrier({0x05, id}));
    EXPECT_TRUE(package.virtualDevice->KeysDown().empty());
    EXPECT_EQ(package.virtualDevice->Consumer(), 0);
}

TEST(VHidevCarrierTest, ReportIdZeroPutsTheDataAtByteOneAndLongDataIsCut) {
    std::vector<uint8_t> data(70);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i + 1);
    // With id 4 the id goes in byte 1 and the data starts at byte 2, so only 62 of the 70 bytes
    // fit: byte 63 holds data[61], which is 62.
    auto withId = VHidev::BuildCarrier(data, 4);
    EXPECT_EQ(withId[1], 4);
    EXPECT_EQ(withId[2], 1);
    EXPECT_EQ(withId[63], 62);
    // With id 0 the data starts at byte 1, so 63 bytes fit: byte 63 holds data[62], which is 63,
    // and byte 0 is still 0x05.
    auto withoutId = VHidev::BuildCarrier(data, 0);
    EXPECT_EQ(withoutId[0], 5);
    EXPECT_EQ(withoutId[1], 1);
    EXPECT_EQ(withoutId[63], 63);
}

TEST(VHidevDiscoveryTest, WithoutTheDeviceWritesFailButTheStateStillChanges) {
    auto world = MakeSimWorld("sim-wired");
    // Built with false, the package's virtual device is not in the world until it is added below,
    // so the first open fails and the press writes nothing.
    SimDriverPackage package(world, false);
    VHidev vhidev;
    vhidev.UsePort(world->hidPort());
    EXPECT_FALSE(vhidev.OpenVirtualDevice());
    // The failed press of 0x04 is still kept in VHidev's key state.
    EXPECT_EQ(vhidev.InjectKey(0x07, 0x0004, true), 0);

    package.filter->SetInstalled(true);
    world->AddDevice(package.virtualDevice);
    ASSERT_TRUE(vhidev.OpenVirtualDevice());
    EXPECT_EQ(vhidev.InjectKey(0x07, 0x0005, true), 1);
    // 0x30 is 0x10 | 0x20: the report carries 0x04 from the failed press as well as 0x05.
    EXPECT_EQ(package.virtualDevice->Writes().back(), Carrier({0x05, 0x01, 0x00, 0x30}));

    world->RemoveDevice(package.virtualDevice);  // unplugged under an open handle
    // With the device removed under the open handle, the write fails and InjectKey returns 0.
    EXPECT_EQ(vhidev.InjectKey(0x07, 0x0005, false), 0);
}

// Two virtual devices match, and OpenVirtualDevice keeps the one found last, so only the second
// receives the press.
TEST(VHidevDiscoveryTest, TheLastMatchingDeviceWins) {
    auto world = MakeSimWorld("sim-both");
    // Both devices share one system input, so only their recorded writes show which one was
    // opened.
    auto system = std::make_shared<SimSystemInput>();
    auto first = std::make_shared<SimVirtualDevice>(std::make_shared<SimVhidflt>(system), system, "vhidev-a");
    auto second = std::make_shared<SimVirtualDevice>(std::make_shared<SimVhidflt>(system), system, "vhidev-b");
    world->AddDevice(first);
    world->AddDevice(second);
    VHidev vhidev;
    vhidev.UsePort(world->hidPort());
    ASSERT_TRUE(vhidev.OpenVirtualDevice());
    vhidev.InjectKey(0x07, 0x0004, true);
    EXPECT_TRUE(first->Writes().empty());
    EXPECT_EQ(second->Writes().size(), 1u);
}

}  // namespace
}  // namespace tavelin
