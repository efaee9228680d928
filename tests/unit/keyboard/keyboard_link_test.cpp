/*
 * Checks KeyboardLink against simulated HID worlds on a manual clock. It covers which device is
 * opened when the wired keyboard, the receiver, both or neither are present, and the exact bytes
 * and exchange kind of each send. It also covers the table lookup that admits an interface, the
 * spacing between commands, and reading the firmware version. LinkTest silences diagnostics for
 * each test and rebuilds world, port and link through UseWorld, so one test can switch worlds
 * midway. The framing builders are checked on their own at the end.
 */
#include "keyboard/keyboard_link.h"

#include <gtest/gtest.h>

#include <future>

#include "keyboard/firmware_version.h"
#include "platform/diagnostics.h"
#include "platform/sim/manual_clock.h"
#include "platform/sim/sim_world.h"
#include "support/test_hid_device.h"

namespace tavelin {
namespace {

using testing::TestHidDevice;
using testing::VendorInterface;

class LinkTest : public ::testing::Test {
protected:
    // Replaces diagnostics with a no-op sink so tests print nothing; TearDown installs an empty
    // sink again.
    void SetUp() override { SetDiagnosticSink([](const std::string&) {}); }
    void TearDown() override { SetDiagnosticSink({}); }

    // Replaces any earlier link, so a test may call this more than once; locks and clock are
    // shared by every link it makes.
    void UseWorld(const char* name) {
        world = MakeSimWorld(name, clock);
        port = world->hidPort();
        link = std::make_unique<KeyboardLink>(*port, locks, clock);
    }

    // Starting at 5000 ms is why an unadvanced send is stamped with tick 5000.
    ManualClock clock{5000};
    ProcessNamedLocks locks;
    std::shared_ptr<SimWorld> world;
    std::shared_ptr<HidPort> port;
    std::unique_ptr<KeyboardLink> link;
};

TEST_F(LinkTest, WiredKeyboardWinsWhenBothArePlugged) {
    UseWorld("sim-both");
    // OpenKeyboard returns 1 once a device is open; with both present it takes the wired keyboard,
    // so viaReceiver is 0.
    ASSERT_EQ(link->OpenKeyboard(), 1);
    EXPECT_EQ(link->viaReceiver, 0);
    EXPECT_EQ(link->attributeVersion, kSimFirmwareVersion);
    ASSERT_EQ(link->SendCommandReport(BuildCommandReport(kCommandSetLighting, std::vector<uint8_t>{0xFF, 0x02, 3, 2, 0})), 1);
    auto received = world->wiredKeyboard->Received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].path, "hid#vid_1a2c&pid_7e80&mi_01&col07#sim/wired/7");
    EXPECT_EQ(received[0].exchange, SimExchange::SetFeature);
    // Byte 0 is report id 0x07 and byte 1 the command, followed by the five body bytes and zero
    // padding up to eight bytes.
    EXPECT_EQ(received[0].bytes, (std::vector<uint8_t>{0x07, 0xFF, 0xFF, 0x02, 0x03, 0x02, 0x00, 0x00}));
    EXPECT_EQ(received[0].command, SimCommand::Lighting);
    EXPECT_EQ(received[0].tick, 5000u);
    EXPECT_TRUE(world->receiver->Received().empty());
    EXPECT_TRUE(world->decoys->Received().empty());
}

TEST_F(LinkTest, ReceiverFrameReachesTheWireWithReportIdAndSignature) {
    UseWorld("sim-receiver");
    std::vector<int> seenEffects;
    world->receiver->SetObserver([&](const SimReceivedReport&, const SimLightingState& state) {
        seenEffects.push_back(state.effectCode);
    });
    ASSERT_EQ(link->OpenKeyboard(), 1);
    EXPECT_EQ(link->viaReceiver, 1);
    EXPECT_EQ(link->attributeVersion, kSimReceiverRelease);
    const std::vector<uint8_t> body{0xAA, 0x06, 0x04, 0x02, 0x01};
    // The returned 65 is the whole frame as written: report id plus the 64 frame bytes.
    EXPECT_EQ(link->SendReceiverFrame(BuildReceiverFrame(body)), 65);
    auto received = world->receiver->Received();
    ASSERT_EQ(received.size(), 1u);
    // Expected wire bytes: report id 0, the four signature bytes, the five body bytes, then zeros
    // up to 65.
    std::vector<uint8_t> expected(65, 0x00);
    const uint8_t head[] = {0x00, 0xBB, 0xAA, 0x99, 0x88, 0xAA, 0x06, 0x04, 0x02, 0x01};
    std::copy(std::begin(head), std::end(head), expected.begin());
    EXPECT_EQ(received[0].bytes, expected);
    EXPECT_EQ(received[0].path, "hid#vid_1a2c&pid_7fff&mi_02#sim/receiver/4");
    EXPECT_EQ(received[0].command, SimCommand::Lighting);
    EXPECT_EQ(world->receiver->Lighting().effectCode, 6);
    // The observer runs once for the one frame and sees the lighting state already updated to
    // effect 6.
    EXPECT_EQ(seenEffects, std::vector<int>{6});
    EXPECT_TRUE(world->decoys->Received().empty());
}

TEST_F(LinkTest, RestoreFramesAndOutputReportAreDecoded) {
    UseWorld("sim-receiver");
    ASSERT_EQ(link->OpenKeyboard(), 1);
    // A body of six 0xAA bytes decodes as a factory restore and an empty body as its end.
    link->SendReceiverFrame(BuildReceiverFrame(std::vector<uint8_t>(6, 0xAA)));
    link->SendReceiverFrame(BuildReceiverFrame({}));
    auto received = world->receiver->Received();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].command, SimCommand::FactoryRestore);
    EXPECT_EQ(received[1].command, SimCommand::FactoryRestoreEnd);

    UseWorld("sim-wired");
    ASSERT_EQ(link->OpenKeyboard(), 1);
    // The output-report path writes (a Write exchange, not SetFeature) and returns 8, the report
    // length.
    EXPECT_EQ(link->SendCommandOutputReport(BuildCommandReport(kCommandFactoryRestore, std::vector<uint8_t>{0xAA})), 8);
    link->SendCommandReport(BuildCommandReport(0x42));
    received = world->wiredKeyboard->Received();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].exchange, SimExchange::Write);
    EXPECT_EQ(received[0].bytes, (std::vector<uint8_t>{0x07, 0xF0, 0xAA, 0, 0, 0, 0, 0}));
    EXPECT_EQ(received[0].command, SimCommand::FactoryRestore);
    EXPECT_EQ(received[1].command, SimCommand::NotUnderstood) << "recorded, not dropped";
}

TEST_F(LinkTest, ReceiverIsAcceptedWhateverItsCollectionButTheKeyboardOnlyAsCollectionSeven) {
    // A bare world holding a single test device with two interfaces: the keyboard on collection 6
    // and the receiver on collection 3.
    world = std::make_shared<SimWorld>(clock);
    port = world->hidPort();
    link = std::make_unique<KeyboardLink>(*port, locks, clock);
    auto device = std::make_shared<TestHidDevice>(std::vector{
        VendorInterface("hid#vid_1a2c&pid_7e80&mi_01&col06#t/0"),
        VendorInterface("hid#vid_1a2c&pid_7fff&mi_02&col03#t/1", 65, 0, 0x1A2C, 0x7FFF, 0x0100),
    });
    world->AddDevice(device);
    ASSERT_EQ(link->OpenKeyboard(), 1);
    EXPECT_EQ(link->viaReceiver, 1);
    link->SendReceiverFrame(BuildReceiverFrame({}));
    ASSERT_EQ(device->Exchanges().size(), 1u);
    // Interface 1 is the receiver, proving the collection-6 keyboard interface was passed over.
    EXPECT_EQ(device->Exchanges()[0].interfaceIndex, 1u);
}

TEST_F(LinkTest, NothingOpensKeepsTheOldPathAndSendsFail) {
    UseWorld("sim-receiver");
    ASSERT_EQ(link->OpenKeyboard(), 1);
    // With the receiver gone and the handle closed, reopening finds nothing: it returns 0,
    // viaReceiver keeps its last value and both sends return 0.
    world->RemoveDevice(world->receiver);
    link->device.Close();
    EXPECT_EQ(link->OpenKeyboard(), 0);
    EXPECT_EQ(link->viaReceiver, 1);
    EXPECT_FALSE(link->device.IsOpen());
    EXPECT_EQ(link->SendCommandReport(BuildCommandReport(kCommandSetLighting)), 0);
    EXPECT_EQ(link->SendReceiverFrame(BuildReceiverFrame({})), 0);
}

TEST_F(LinkTest, TableEntriesMatchExactly) {
    // Arguments are vendor, product, interface and collection. Entry 0 matches only collection 7
    // and entry 1 only collection -1; any other combination returns -1.
    EXPECT_EQ(KeyboardLink::FindTableEntry(0x1A2C, 0x7E80, 1, 7), 0);
    EXPECT_EQ(KeyboardLink::FindTableEntry(0x1A2C, 0x7FFF, 2, -1), 1);
    EXPECT_EQ(KeyboardLink::FindTableEntry(0x1A2C, 0x7FFF, 2, 1), -1);
    EXPECT_EQ(KeyboardLink::FindTableEntry(0x1A2C, 0x7E80, 1, -1), -1);
}

TEST_F(LinkTest, CommandsIssued30MsApartAreSpacedToAHundred) {
    UseWorld("sim-wired");
    ASSERT_EQ(link->OpenKeyboard(), 1);
    // Waits out the spacing, sends, then stamps the send time so the next wait measures from it.
    auto send = [&] {
        link->WaitCommandSpacing();
        link->SendCommandReport(BuildCommandReport(kCommandSetLighting, std::vector<uint8_t>{0xFF, 0x00, 1, 0, 0}));
        link->MarkCommandSent();
    };
    link->MarkCommandSent();
    clock.Advance(1000);
    // The mark was at 5000 and the clock is now 6000, past the 100 ms spacing, so this send goes
    // out at once.
    send();  // a second after the last: no wait
    EXPECT_EQ(world->wiredKeyboard->Received().back().tick, 6000u);
    clock.Advance(30);
    auto second = std::async(std::launch::async, send);
    // Time is advanced only after the second send is blocked on the clock, so each advance is seen
    // by the wait.
    clock.AwaitWaiters(1);
    EXPECT_EQ(world->wiredKeyboard->Received().size(), 1u) << "still waiting";
    clock.Advance(69);
    EXPECT_EQ(world->wiredKeyboard->Received().size(), 1u);
    // 30 + 69 + 1 = 100 ms after the send at 6000, so the second send goes out at 6100 and is
    // stamped there.
    clock.Advance(1);
    second.get();
    auto received = world->wiredKeyboard->Received();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1].tick - received[0].tick, 100u);
    EXPECT_EQ(link->lastSendNanos, 6100 * kNanosPerMs);
}

// The spacing holds to the fraction of a millisecond: a command marked 0.9 ms into a tick is
// not followed 100 ticks later (99.1 ms) but only once the full 100 ms have passed.
TEST_F(LinkTest, SpacingIsNeverShortByTheFractionOfATick) {
    UseWorld("sim-wired");
    ASSERT_EQ(link->OpenKeyboard(), 1);
    // The mark falls 0.9 ms into tick 5000.
    clock.AdvanceNanos(900'000);
    link->MarkCommandSent();
    const uint64_t marked = clock.Nanos();
    // The clock now reads 5100 ms, 100 whole ticks after the mark's tick but only 99.1 ms after
    // the mark itself.
    clock.AdvanceNanos(99'100'000);
    auto waited = std::async(std::launch::async, [&] { link->WaitCommandSpacing(); });
    clock.AwaitWaiters(1);
    // 99.1 ms + 0.899999 ms leaves the wait 1 ns short of 100 ms.
    clock.AdvanceNanos(899'999);
    clock.AwaitSettled();  // the wait has seen the new time
    EXPECT_EQ(clock.Waiters(), 1) << "1 ns short";
    clock.AdvanceNanos(1);
    waited.get();
    EXPECT_EQ(clock.Nanos() - marked, kCommandSpacingMs * kNanosPerMs);
}

TEST_F(LinkTest, FirmwareVersionOnBothPaths) {
    UseWorld("sim-wired");
    // -1 means no version has been read.
    EXPECT_EQ(link->firmwareVersion, -1);
    ReadFirmwareVersion(*link);  // not open: nothing
    EXPECT_EQ(link->firmwareVersion, -1);
    EXPECT_TRUE(world->wiredKeyboard->Received().empty());
    ASSERT_EQ(link->OpenKeyboard(), 1);
    ReadFirmwareVersion(*link);
    // The version keeps major in the high byte and minor in the low byte, printed in decimal:
    // 0x0103 gives v1.3, and 0x0285 below gives v2.133 since 0x85 is 133.
    EXPECT_EQ(link->firmwareVersion, 0x0103);
    EXPECT_EQ(FirmwareVersionText(link->firmwareVersion), "v1.3");
    auto received = world->wiredKeyboard->Received();
    ASSERT_EQ(received.size(), 2u);
    // Reading sends query command 0xF1 and records the keyboard's answer as a second exchange.
    EXPECT_EQ(received[0].bytes, (std::vector<uint8_t>{0x07, 0xF1, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(received[1].command, SimCommand::FirmwareAnswer);

    world->wiredKeyboard->SetFirmwareVersion(0x0285);
    ReadFirmwareVersion(*link);
    EXPECT_EQ(FirmwareVersionText(link->firmwareVersion), "v2.133");
    world->RemoveDevice(world->wiredKeyboard);
    ReadFirmwareVersion(*link);  // the query fails: the version stays
    EXPECT_EQ(link->firmwareVersion, 0x0285);

    UseWorld("sim-receiver");
    ASSERT_EQ(link->OpenKeyboard(), 1);
    ReadFirmwareVersion(*link);
    EXPECT_EQ(FirmwareVersionText(link->firmwareVersion), "v1.0");
    EXPECT_TRUE(world->receiver->Received().empty()) << "no query on the receiver path";
    EXPECT_EQ(FirmwareVersionText(-1), "unknown");
}

// A command report is always eight bytes: 0x07, the command, then up to six body bytes. An
// eight-byte body loses its last two, so {1..8} keeps 1 to 6.
TEST(Framing, BuildersFillAndBound) {
    EXPECT_EQ(BuildCommandReport(0xF1), (CommandReport{0x07, 0xF1, 0, 0, 0, 0, 0, 0}));
    const std::vector<uint8_t> tooMany{1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(BuildCommandReport(0xFF, tooMany), (CommandReport{0x07, 0xFF, 1, 2, 3, 4, 5, 6}));
    const std::vector<uint8_t> longBody(70, 0x11);
    // A receiver frame starts with the four signature bytes; a 70-byte body is cut off at the
    // frame's end, so index 63 still holds a body byte.
    auto frame = BuildReceiverFrame(longBody);
    EXPECT_EQ(frame[0], 0xBB);
    EXPECT_EQ(frame[3], 0x88);
    EXPECT_EQ(frame[63], 0x11);
}

}  // namespace
}  // namespace tavelin
