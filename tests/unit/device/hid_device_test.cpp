/*
 * Tests HidDevice against a simulated world. Each test plugs a TestHidDevice with one or more
 * interfaces into SimWorld, opens one through the world's HidPort, and checks both the returned
 * values and the exchanges the device recorded. The fixture's HidDevice takes its named locks from
 * WatchedLocks, so a concurrency test can see a second writer blocked on the write lock instead of
 * guessing from timing. Time moves only when a test advances the ManualClock, which makes the
 * write timeout deterministic. Diagnostics are captured by installing a sink and stopped by
 * installing an empty one.
 */
#include "device/hid_device.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "platform/diagnostics.h"
#include "platform/sim/manual_clock.h"
#include "platform/sim/sim_world.h"
#include "support/test_hid_device.h"

namespace tavelin {
namespace {

using testing::TestHidDevice;
using testing::VendorInterface;

// Named locks that count, by name, the threads inside Lock that have not got the lock yet: a
// test sees that a thread has reached a lock another thread holds.
class WatchedLocks final : public NamedLocks {
public:
    // The count rises before the inner lock is taken and falls once it is held, so a thread
    // blocked in inner_.Lock is counted for exactly as long as it blocks.
    void Lock(const std::string& name) override {
        Count(name, +1);
        inner_.Lock(name);
        Count(name, -1);
    }
    void Unlock(const std::string& name) override { inner_.Unlock(name); }
    // Blocks until `count` threads wait for `name`; false after 10 s of real time (a guard
    // against a hang, not a timing rule).
    bool AwaitWaiting(const std::string& name, int count) {
        std::unique_lock lock(mutex_);
        // The predicate reads waiting_ under mutex_, and Count notifies after every change, so an
        // increment made between the check and the wait is not missed.
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return waiting_[name] >= count; });
    }

private:
    // Updates under mutex_ and notifies after releasing it; notify_all wakes every AwaitWaiting
    // caller whatever name it watches, and each rechecks its own count.
    void Count(const std::string& name, int step) {
        {
            std::lock_guard lock(mutex_);
            waiting_[name] += step;
        }
        changed_.notify_all();
    }

    // The real locks; this class only counts around them.
    ProcessNamedLocks inner_;
    std::mutex mutex_;
    std::condition_variable changed_;
    // Per name, the threads inside Lock that do not yet hold the lock; operator[] starts a name
    // never seen at 0.
    std::map<std::string, int> waiting_;
};

// Members are built in declaration order: the clock before the world that reads it, the world
// before its port, and locks before hid, which is built from both port and locks.
class HidDeviceTest : public ::testing::Test {
protected:
    // Tests call this before any Open, so the interfaces are in the world when the port looks for
    // them; device stays here so exchanges can be read later.
    void Plug(std::vector<SimHidInterface> interfaces) {
        device = std::make_shared<TestHidDevice>(std::move(interfaces));
        world->AddDevice(device);
    }

    ManualClock clock;
    std::shared_ptr<SimWorld> world = std::make_shared<SimWorld>(clock);
    std::shared_ptr<HidPort> port = world->hidPort();
    WatchedLocks locks;
    std::shared_ptr<TestHidDevice> device;
    HidDevice hid{*port, locks};
};

// One row of the write-length table: the interface's output report length and the byte count Write
// should return, and hand to the device, for each buffer size.
struct CutCase {
    const char* name;
    uint16_t outputLength;
    size_t reportBytes;   // handed to the device for an 8-byte report write
    size_t payloadBytes;  // ... and for a 64-byte payload write
};

class WriteLength : public HidDeviceTest, public ::testing::WithParamInterface<CutCase> {};

// With length 9 the 8-byte report goes whole and the payload, a leading 0x00 plus 64 bytes (65 in
// all), is cut to 9; with 0 nothing is cut, giving 8 and 65; with 5 both are cut to 5; 65 and 200
// cut neither.
TEST_P(WriteLength, IsCutToTheOutputReportLength) {
    Plug({VendorInterface("hid#vid_1a2c&pid_7e80&mi_01&col07#t/0", GetParam().outputLength)});
    ASSERT_EQ(hid.Open("hid#vid_1a2c&pid_7e80&mi_01&col07#t/0", kHidReadWriteShared), 1);
    HidReportBytes report{0x07, 0xF0, 0xAA, 1, 2, 3, 4, 5};
    HidPayloadBytes payload{};
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(0x80 + i);
    EXPECT_EQ(hid.Write(&report), static_cast<int32_t>(GetParam().reportBytes));
    EXPECT_EQ(hid.Write(&payload), static_cast<int32_t>(GetParam().payloadBytes));
    // Exchanges are in the order they reached the device: index 0 is the report write, index 1 the
    // payload write.
    auto exchanges = device->Exchanges();
    ASSERT_EQ(exchanges.size(), 2u);
    // The report goes out as given, first byte included, only cut.
    EXPECT_EQ(exchanges[0].bytes, std::vector<uint8_t>(report.begin(), report.begin() + GetParam().reportBytes));
    // Expected payload on the wire: 0x00, then 0x80 upward, cut to the row's length; for Nine that
    // is 0x00 followed by 0x80 to 0x87.
    std::vector<uint8_t> wire{0x00};
    wire.insert(wire.end(), payload.begin(), payload.end());
    wire.resize(GetParam().payloadBytes);
    EXPECT_EQ(exchanges[1].bytes, wire);
}

// The name generator gives each instance its row's name, so a failure shows which length broke.
INSTANTIATE_TEST_SUITE_P(Cases, WriteLength,
                         ::testing::Values(CutCase{"Nine", 9, 8, 9}, CutCase{"Zero", 0, 8, 65},
                                           CutCase{"Five", 5, 5, 5}, CutCase{"SixtyFive", 65, 8, 65},
                                           CutCase{"Larger", 200, 8, 65}),
                         [](const auto& info) { return std::string(info.param.name); });

// Null is the state before any open and after closing an open handle; a failed open leaves Invalid
// instead, Close does not clear it, and calls on it return 0 without reaching the device.
TEST_F(HidDeviceTest, FailedOpenLeavesTheInvalidHandleUntilTheNextOpen) {
    Plug({VendorInterface("hid#vid_1a2c&pid_7e80&mi_01&col07#t/0")});
    EXPECT_EQ(hid.State(), HidDevice::HandleState::Null);
    EXPECT_EQ(hid.Open("hid#vid_1a2c&pid_7e80&mi_01&col07#t/missing", kHidReadWriteShared), 0);
    EXPECT_EQ(hid.State(), HidDevice::HandleState::Invalid);
    EXPECT_FALSE(hid.IsOpen());
    hid.Close();
    EXPECT_EQ(hid.State(), HidDevice::HandleState::Invalid);
    HidReportBytes report{0x07};
    EXPECT_EQ(hid.SetFeature(&report), 0);
    EXPECT_EQ(hid.Write(&report), 0);
    // A null path fails the same way and keeps the Invalid state.
    EXPECT_EQ(hid.Open(nullptr, kHidReadWriteShared), 0);
    EXPECT_EQ(hid.State(), HidDevice::HandleState::Invalid);

    // A good open from the Invalid state succeeds, and closing it returns to Null.
    EXPECT_EQ(hid.Open("hid#vid_1a2c&pid_7e80&mi_01&col07#t/0", kHidReadWriteShared), 1);
    EXPECT_TRUE(hid.IsOpen());
    EXPECT_EQ(hid.Capabilities().outputReportByteLength, 8);
    hid.Close();
    EXPECT_EQ(hid.State(), HidDevice::HandleState::Null);
    EXPECT_TRUE(device->Exchanges().empty()) << "nothing reached the device";
    // Nothing of the interface opened before passes for the next one's.
    EXPECT_EQ(hid.Open("hid#vid_1a2c&pid_7e80&mi_01&col07#t/missing", kHidReadWriteShared), 0);
    EXPECT_EQ(hid.Capabilities().outputReportByteLength, 0);
    // A path that matches nothing leaves an error text but is not reported as denied.
    EXPECT_FALSE(hid.LastOpenError().empty());
    EXPECT_FALSE(hid.LastOpenDenied());
}

// Opening by vendor, product, interface and collection numbers takes the first matching interface
// in enumeration order and writes that interface's release number through the last argument.
TEST_F(HidDeviceTest, OpenByIdentityTakesTheFirstMatchAndReportsItsRelease) {
    Plug({VendorInterface("hid#vid_1a2c&pid_7e81&mi_01&col07#t/0", 8, 8, 0x1A2C, 0x7E81, 0x0201),
          VendorInterface("hid#vid_1a2c&pid_7e80&mi_01&col07#t/1", 8, 8, 0x1A2C, 0x7E80, 0x0105)});
    int32_t release = -1;
    // Product 0 is any product of the vendor: the first interface wins.
    EXPECT_EQ(hid.Open(0x1A2C, 0, 1, 7, &release), 1);
    EXPECT_EQ(release, 0x0201);
    release = -1;
    // Naming the product passes over the first interface (product 0x7E81) and opens the second,
    // whose release is 0x0105.
    EXPECT_EQ(hid.Open(0x1A2C, 0x7E80, 1, 7, &release), 1);
    EXPECT_EQ(release, 0x0105);
    // No match: 0, the open handle and the output are untouched.
    release = -1;
    EXPECT_EQ(hid.Open(0x1A2C, 0x7E80, 3, 7, &release), 0);
    EXPECT_EQ(release, -1);
    EXPECT_TRUE(hid.IsOpen());
    HidReportBytes report{0x07, 0xF1};
    // The feature call lands on interface 1, so the failed open left the handle of the second
    // successful open in place.
    EXPECT_EQ(hid.SetFeature(&report), 1);
    ASSERT_EQ(device->Exchanges().size(), 1u);
    EXPECT_EQ(device->Exchanges()[0].interfaceIndex, 1u);
}

// An interface marked exclusive still matches by identity and yields its release number, but the
// open itself fails, leaving the handle Invalid with an error text.
TEST_F(HidDeviceTest, FoundButUnopenableStillReportsTheRelease) {
    auto held = VendorInterface("hid#vid_1a2c&pid_7e80&mi_01&col07#t/0");
    held.exclusive = true;
    Plug({held});
    int32_t release = -1;
    EXPECT_EQ(hid.Open(0x1A2C, 0x7E80, 1, 7, &release), 0);
    EXPECT_EQ(release, 0x0105) << "the probe identified it through a query-only open";
    EXPECT_EQ(hid.State(), HidDevice::HandleState::Invalid);
    EXPECT_FALSE(hid.LastOpenError().empty());
}

// On a closed device, or with a null buffer, feature calls and Write return 0 and send nothing;
// once open, GetFeature copies the device's answer into the caller's buffer and returns 1, and a
// failing device makes both feature calls return 0.
TEST_F(HidDeviceTest, FeatureCallsNeedABufferAndAnOpenDevice) {
    Plug({VendorInterface("hid#vid_1a2c&pid_7e80&mi_01&col07#t/0")});
    HidReportBytes report{0x07};
    EXPECT_EQ(hid.GetFeature(&report), 0);
    ASSERT_EQ(hid.Open("hid#vid_1a2c&pid_7e80&mi_01&col07#t/0", kHidReadWriteShared), 1);
    EXPECT_EQ(hid.GetFeature(nullptr), 0);
    EXPECT_EQ(hid.SetFeature(nullptr), 0);
    // The cast picks the report-sized Write overload for the null pointer.
    EXPECT_EQ(hid.Write(static_cast<const HidReportBytes*>(nullptr)), 0);
    EXPECT_TRUE(device->Exchanges().empty());
    device->SetFeatureResult(true, {0x07, 0x01, 0x03});
    EXPECT_EQ(hid.GetFeature(&report), 1);
    // The device answered {0x07, 0x01, 0x03}, so byte 2 is 0x03.
    EXPECT_EQ(report[2], 0x03);
    device->SetFeatureResult(false);
    EXPECT_EQ(hid.GetFeature(&report), 0);
    EXPECT_EQ(hid.SetFeature(&report), 0);
}

TEST_F(HidDeviceTest, WriteDiagnostics) {
    // Output length 0 means no cut, so the 8-byte report is written whole, as the expected lines
    // show.
    Plug({VendorInterface("hid#vid_1a2c&pid_7e80&mi_01&col07#t/0", 0)});
    std::vector<std::string> lines;
    // Every diagnostic line lands in this vector until the empty sink below replaces it.
    SetDiagnosticSink([&](const std::string& line) { lines.push_back(line); });
    HidReportBytes report{0x07};
    hid.Write(&report);  // closed: only the count line
    ASSERT_EQ(hid.Open("hid#vid_1a2c&pid_7e80&mi_01&col07#t/0", kHidReadWriteShared), 1);
    hid.Write(&report);
    SetDiagnosticSink({});
    // A write that went through logs no error.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "hid write: 0 bytes written\n",
                         "hid open: hid#vid_1a2c&pid_7e80&mi_01&col07#t/0: handle 00000100\n",
                         "hid write: handle 00000100, 8 bytes, waiting at most 3000 ms\n",
                         "hid write: handle 00000100: done after a wait\n",
                         "hid write: 8 bytes written\n",
                     }));
}

// A write not done within kHidWriteTimeoutMs returns 0 while it is still on the device; the next
// write first waits for it, so the device never holds two writes at once.
TEST_F(HidDeviceTest, TimedOutWriteReturnsZeroAndTheNextWriteWaitsForIt) {
    // Output length 65 lets the payload write go whole: 0x00 plus 64 bytes.
    Plug({VendorInterface("hid#vid_1a2c&pid_7fff&mi_02#t/0", 65, 0)});
    ASSERT_EQ(hid.Open("hid#vid_1a2c&pid_7fff&mi_02#t/0", kHidReadWriteShared), 1);
    // Held writes reach the device but do not finish until ReleaseOneWrite.
    device->HoldWrites();
    std::vector<std::string> lines;
    SetDiagnosticSink([&](const std::string& line) { lines.push_back(line); });
    auto first = std::async(std::launch::async, [&] {
        HidPayloadBytes payload{};
        payload[0] = 0xBB;
        return hid.Write(&payload);  // the caller's buffer is gone once this returns
    });
    // Both waits come before the advance: the write must be on the device and the writer waiting
    // on the clock, or the advance could pass before the timed wait begins and never expire it.
    device->AwaitWritesStarted(1);
    clock.AwaitWaiters(1);
    // Advancing by exactly the limit expires the wait, so Write returns 0 while the device still
    // holds the first write.
    clock.Advance(kHidWriteTimeoutMs);
    EXPECT_EQ(first.get(), 0);
    // The abandon message and the zero count are the last two lines, in that order.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.back(), "hid write: 0 bytes written\n");
    EXPECT_EQ(lines[lines.size() - 2],
              "hid write: handle 00000100 not done within 3000 ms: abandoned, the next write waits for it\n");

    auto second = std::async(std::launch::async, [&] {
        HidPayloadBytes payload{};
        payload[0] = 0xCC;
        return hid.Write(&payload);
    });
    clock.AwaitWaiters(1);  // waiting for the abandoned write, not yet on the device
    // Releasing the abandoned write lets the second reach the device; only once it has started is
    // it released too.
    device->ReleaseOneWrite();
    device->AwaitWritesStarted(2);
    device->ReleaseOneWrite();
    EXPECT_EQ(second.get(), 65);
    SetDiagnosticSink({});
    // At most one write was on the device at a time, and the bytes arrived in posting order: 0xBB
    // at byte 1, behind the leading 0x00, then 0xCC.
    EXPECT_EQ(device->MaxWritesInFlight(), 1);
    auto exchanges = device->Exchanges();
    ASSERT_EQ(exchanges.size(), 2u);
    EXPECT_EQ(exchanges[0].bytes[1], 0xBB);
    EXPECT_EQ(exchanges[1].bytes[1], 0xCC);
}

// Write holds the named lock "HidDevice::Write" while the device works, so a second writer blocks
// on it; WatchedLocks shows the block directly.
TEST_F(HidDeviceTest, TwoThreadsWritingNeverOverlap) {
    Plug({VendorInterface("hid#vid_1a2c&pid_7e80&mi_01&col07#t/0")});
    ASSERT_EQ(hid.Open("hid#vid_1a2c&pid_7e80&mi_01&col07#t/0", kHidReadWriteShared), 1);
    SetDiagnosticSink([](const std::string&) {});
    device->HoldWrites();
    HidReportBytes a{0x07, 0xA0};
    HidReportBytes b{0x07, 0xB0};
    auto first = std::async(std::launch::async, [&] { return hid.Write(&a); });
    device->AwaitWritesStarted(1);
    auto second = std::async(std::launch::async, [&] { return hid.Write(&b); });
    // The second write waits for the lock the first holds, and goes to the device only once the
    // first has returned.
    EXPECT_TRUE(locks.AwaitWaiting("HidDevice::Write", 1)) << "the second write never waited for the write lock";
    // Still one exchange: the second write has not reached the device while the first is held.
    EXPECT_EQ(device->Exchanges().size(), 1u);
    device->ReleaseOneWrite();
    EXPECT_EQ(first.get(), 8);
    device->AwaitWritesStarted(2);
    device->ReleaseOneWrite();
    EXPECT_EQ(second.get(), 8);
    SetDiagnosticSink({});
    EXPECT_EQ(device->MaxWritesInFlight(), 1);
    auto exchanges = device->Exchanges();
    ASSERT_EQ(exchanges.size(), 2u);
    EXPECT_EQ(exchanges[0].bytes[1], 0xA0);
    EXPECT_EQ(exchanges[1].bytes[1], 0xB0);
}

// Close races a writing thread, 50 rounds to vary the interleaving; the check is that nothing
// fails and writes never overlap on the device.
TEST_F(HidDeviceTest, CloseWhileAnotherThreadWritesIsSafe) {
    Plug({VendorInterface("hid#vid_1a2c&pid_7e80&mi_01&col07#t/0")});
    SetDiagnosticSink([](const std::string&) {});
    for (int round = 0; round < 50; ++round) {
        ASSERT_EQ(hid.Open("hid#vid_1a2c&pid_7e80&mi_01&col07#t/0", kHidReadWriteShared), 1);
        std::thread writer([&] {
            HidReportBytes report{0x07, static_cast<uint8_t>(round)};
            for (int i = 0; i < 5; ++i) hid.Write(&report);
        });
        // Close can land before, between or after the writer's five writes, whose results are not
        // checked.
        hid.Close();
        writer.join();
    }
    SetDiagnosticSink({});
    EXPECT_LE(device->MaxWritesInFlight(), 1);
}

}  // namespace
}  // namespace tavelin
