// The daemon's logic over the in-memory kernel: what the grabbed node's events become on the
// pass-through device and for the program, and that no key stays down when the node goes, the
// grab ends or the kernel drops events.
#include <gtest/gtest.h>
#include <linux/input.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "daemon.h"
#include "contract/filter_contract.h"
#include "memory_input_backend.h"
#include "contract/vhidflt_protocol.h"
#include "platform/linux/vhidflt_transport.h"
#include "support/vhidflt_rig.h"

namespace vhidflt {
namespace {

using tavelin::DriverDevice;
using tavelin::DriverRequest;
using tavelin::IssueStatus;

constexpr uint32_t kLimitMs = 10000;  // a guard against a hang, not a timing rule
constexpr const char* kNode = "/dev/input/event5";

input_event Ev(uint16_t type, uint16_t code, int32_t value) {
    input_event event{};
    event.type = type;
    event.code = code;
    event.value = value;
    return event;
}

struct Seen {
    uint16_t type, code;
    int32_t value;
    bool operator==(const Seen&) const = default;
};

class DaemonBackendTest : public testing::Test {
protected:
    void SetUp() override {
        EvdevCapabilities capabilities;
        capabilities.codes[EV_KEY] = {KEY_A, KEY_B, KEY_C, KEY_VOLUMEUP};
        capabilities.codes[EV_MSC] = {MSC_SCAN};
        capabilities.codes[EV_REL] = {REL_WHEEL, REL_HWHEEL};
        capabilities.codes[EV_ABS] = {ABS_VOLUME};
        capabilities.abs[ABS_VOLUME] = input_absinfo{0, 0, 100, 0, 0, 1};
        capabilities.codes[EV_SW] = {SW_LID};
        kernel_.AddNode(kNode, {BUS_USB, kKeyboardVendor, kWiredProduct, 1, "keyboard"}, capabilities);
        kernel_.SetSystemSink([this](const std::string& device, const input_event& event) {
            std::lock_guard lock(mutex_);
            if (device != kNode && event.type != EV_SYN) seen_.push_back({event.type, event.code, event.value});
        });
        Options options;
        options.socketPath.clear();
        options.sessions = std::make_shared<FixedUsers>(std::vector<uid_t>{::getuid()});
        options.log = [](const std::string&) {};
        daemon_ = std::make_unique<Daemon>(options, kernel_);
        std::string error;
        ASSERT_TRUE(daemon_->Start(&error)) << error;
        thread_ = std::thread([this] { daemon_->loop().Run(); });
        int ends[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        OnLoop([&] { daemon_->Adopt(ends[0]); });
        client_ = tavelin::MakeVhidfltDevice(ends[1]);
        ASSERT_TRUE(kernel_.Grabbed(kNode));
        // The program's connection, recording: it hears every key, not only the held-back ones.
        ASSERT_TRUE(Control(tavelin::IOCTL_FLT_SET_KEYS, std::vector<uint8_t>(4, 0)));
        ASSERT_TRUE(Control(tavelin::IOCTL_FLT_SET_RECORD, {1, 0, 0, 0}));
    }

    void TearDown() override {
        client_.reset();
        if (thread_.joinable()) {
            OnLoop([&] { daemon_->Stop(); });
            daemon_->loop().Quit();
            thread_.join();
        }
        kernel_.SetSystemSink(nullptr);
    }

    void OnLoop(std::function<void()> f) {
        std::packaged_task<void()> task(std::move(f));
        auto done = task.get_future();
        daemon_->loop().Post([&task] { task(); });
        done.get();
    }

    bool Control(uint32_t code, std::vector<uint8_t> input = {}) {
        std::shared_ptr<DriverRequest> request;
        if (client_->Issue(code, input, 0, request) != IssueStatus::Pending) return false;
        return request->Done().Wait(kLimitMs) == tavelin::kWaitObject0 && request->Succeeded();
    }

    void Hold(uint16_t usage) {
        const tavelin::HeldKey held[] = {{0x07, usage}};
        ASSERT_TRUE(Control(tavelin::IOCTL_FLT_SET_KEYS, tavelin::EncodeKeyTable(held)));
    }

    // The next key event the program reads, as "07:0004 down".
    std::string NextEvent() {
        std::shared_ptr<DriverRequest> read;
        if (client_->Issue(tavelin::IOCTL_FLT_READ_EVENT, {}, 4, read) != IssueStatus::Pending) return "not pending";
        if (read->Done().Wait(kLimitMs) != tavelin::kWaitObject0 || !read->Succeeded()) return "none";
        auto event = tavelin::DecodeKeyEvent(read->Output());
        char text[32];
        std::snprintf(text, sizeof text, "%02x:%04x %s", event->usagePage, event->usage, event->pressed ? "down" : "up");
        return text;
    }

    void Key(uint16_t code, uint16_t usage, int32_t value) { kernel_.Produce(kNode, rig::KeyFrame(code, usage, value)); }

    std::vector<Seen> TakeSeen() {
        std::lock_guard lock(mutex_);
        std::vector<Seen> seen;
        seen.swap(seen_);
        return seen;
    }

    MemoryInputBackend kernel_;
    std::unique_ptr<Daemon> daemon_;
    std::thread thread_;
    std::unique_ptr<DriverDevice> client_;
    std::mutex mutex_;
    std::vector<Seen> seen_;
};

TEST_F(DaemonBackendTest, PassThroughDeclaresAndCopiesEveryTypeOfTheNode) {
    auto devices = kernel_.PassThroughDevices();
    ASSERT_EQ(devices.size(), 1u);
    const EvdevCapabilities& declared = devices.begin()->second;
    EXPECT_EQ(declared.codes.at(EV_REL), (std::vector<unsigned>{REL_WHEEL, REL_HWHEEL}));
    EXPECT_EQ(declared.codes.at(EV_ABS), (std::vector<unsigned>{ABS_VOLUME}));
    EXPECT_EQ(declared.abs.at(ABS_VOLUME).maximum, 100);
    EXPECT_EQ(declared.codes.at(EV_SW), (std::vector<unsigned>{SW_LID}));

    const input_event frame[] = {Ev(EV_REL, REL_WHEEL, -1), Ev(EV_ABS, ABS_VOLUME, 40), Ev(EV_SW, SW_LID, 1),
                                 Ev(EV_SYN, SYN_REPORT, 0)};
    kernel_.Produce(kNode, frame);
    Key(KEY_B, 0x05, 1);
    Key(KEY_B, 0x05, 2);  // the node's autorepeat
    Key(KEY_B, 0x05, 0);
    EXPECT_EQ(TakeSeen(), (std::vector<Seen>{{EV_REL, REL_WHEEL, -1}, {EV_ABS, ABS_VOLUME, 40}, {EV_SW, SW_LID, 1},
                                             {EV_MSC, MSC_SCAN, 0x00070005}, {EV_KEY, KEY_B, 1}, {EV_KEY, KEY_B, 2},
                                             {EV_MSC, MSC_SCAN, 0x00070005}, {EV_KEY, KEY_B, 0}}));
}

TEST_F(DaemonBackendTest, AFrameGoesOutInOneWriteBeforeTheProgramHearsOfItsKeys) {
    // A connection read byte by byte, so that the moment its key event arrives can be seen. It
    // takes the table over from the fixture's, and records.
    client_.reset();
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    OnLoop([&] { daemon_->Adopt(ends[0]); });
    const int program = ends[1];
    for (uint32_t code : {tavelin::IOCTL_FLT_SET_KEYS, tavelin::IOCTL_FLT_SET_RECORD}) {
        const auto request = tavelin::vhidflt::EncodeRequest({tavelin::vhidflt::RequestKind::Issue, code, code, 0, {1, 0, 0, 0}});
        ASSERT_EQ(::send(program, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
        uint8_t replies[2 * tavelin::vhidflt::kReplyHeaderBytes];
        ASSERT_EQ(::recv(program, replies, sizeof replies, MSG_WAITALL), static_cast<ssize_t>(sizeof replies));
        ASSERT_EQ(replies[tavelin::vhidflt::kReplyHeaderBytes], static_cast<uint8_t>(tavelin::vhidflt::ReplyKind::Completed));
    }
    tavelin::vhidflt::Request read;
    read.id = 1;
    read.code = tavelin::IOCTL_FLT_READ_EVENT;
    read.outputLength = 4;
    const auto bytes = tavelin::vhidflt::EncodeRequest(read);
    ASSERT_EQ(::send(program, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    uint8_t pending[tavelin::vhidflt::kReplyHeaderBytes];
    ASSERT_EQ(::recv(program, pending, sizeof pending, MSG_WAITALL), static_cast<ssize_t>(sizeof pending));
    ASSERT_EQ(pending[0], static_cast<uint8_t>(tavelin::vhidflt::ReplyKind::Pending));

    // Whether the program had its event by the time each passed key reached the system.
    std::vector<bool> toldFirst;
    struct Restore {
        MemoryInputBackend& kernel;
        int fd;
        ~Restore() {
            kernel.SetSystemSink(nullptr);
            ::close(fd);
        }
    } restore{kernel_, program};
    kernel_.SetSystemSink([&](const std::string& device, const input_event& event) {
        if (device == kNode || event.type != EV_KEY) return;
        pollfd p{program, POLLIN, 0};
        toldFirst.push_back(::poll(&p, 1, 0) > 0);
    });
    const size_t writesBefore = kernel_.PassThroughWrites();
    // Two keys in one report of the keyboard: one frame.
    const input_event frame[] = {Ev(EV_MSC, MSC_SCAN, 0x00070004), Ev(EV_KEY, KEY_A, 1),
                                 Ev(EV_MSC, MSC_SCAN, 0x00070005), Ev(EV_KEY, KEY_B, 1), Ev(EV_SYN, SYN_REPORT, 0)};
    kernel_.Produce(kNode, frame);
    EXPECT_EQ(kernel_.PassThroughWrites() - writesBefore, 1u);
    EXPECT_EQ(toldFirst, (std::vector<bool>{false, false}));
    EXPECT_EQ(kernel_.PassThroughKeysDown(), (std::set<unsigned>{KEY_A, KEY_B}));

    // And the program does hear of the first key, once it is out.
    uint8_t completed[tavelin::vhidflt::kReplyHeaderBytes + 4];
    ASSERT_EQ(::recv(program, completed, sizeof completed, MSG_WAITALL), static_cast<ssize_t>(sizeof completed));
    EXPECT_EQ(completed[0], static_cast<uint8_t>(tavelin::vhidflt::ReplyKind::Completed));
    EXPECT_EQ(std::vector<uint8_t>(completed + tavelin::vhidflt::kReplyHeaderBytes, completed + sizeof completed),
              (std::vector<uint8_t>{0x04, 0x00, 0x07, 0x01}));
}

TEST_F(DaemonBackendTest, DroppedEventsAreDiscardedToTheReportThenTheStateIsResynced) {
    Hold(0x04);
    Key(KEY_A, 0x04, 1);  // held back
    Key(KEY_B, 0x05, 1);  // passed on
    EXPECT_EQ(NextEvent(), "07:0004 down");
    EXPECT_EQ(NextEvent(), "07:0005 down");
    TakeSeen();
    // Both keys went up and C went down while the kernel's buffer overflowed.
    kernel_.Overflow(kNode, {KEY_C});
    // In key-code order: A (held back, reported released), C (found down), B (released).
    EXPECT_EQ(NextEvent(), "07:0004 up");
    EXPECT_EQ(NextEvent(), "07:0006 down");
    EXPECT_EQ(NextEvent(), "07:0005 up");
    EXPECT_EQ(TakeSeen(), (std::vector<Seen>{{EV_KEY, KEY_C, 1}, {EV_KEY, KEY_B, 0}, {EV_SW, SW_LID, 0},
                                             {EV_ABS, ABS_VOLUME, 0}}));
    EXPECT_EQ(kernel_.PassThroughKeysDown(), (std::set<unsigned>{KEY_C}));
}

TEST_F(DaemonBackendTest, KeysDownWhenTheNodeGoesOrTheGrabEndsAreReleased) {
    struct Case {
        const char* name;
        bool pull;  // pull the node out, else stop the daemon (the grab ends)
    };
    for (const Case& c : {Case{"node pulled", true}, Case{"grab ended", false}}) {
        SCOPED_TRACE(c.name);
        Hold(0x04);
        Key(KEY_A, 0x04, 1);
        Key(KEY_B, 0x05, 1);
        EXPECT_EQ(NextEvent(), "07:0004 down");
        EXPECT_EQ(NextEvent(), "07:0005 down");
        EXPECT_EQ(kernel_.PassThroughKeysDown(), (std::set<unsigned>{KEY_B}));
        // The program's read stays pending across the end, like its reader thread does.
        std::shared_ptr<DriverRequest> read;
        ASSERT_EQ(client_->Issue(tavelin::IOCTL_FLT_READ_EVENT, {}, 4, read), IssueStatus::Pending);
        if (c.pull) {
            kernel_.RemoveNode(kNode);
        } else {
            OnLoop([&] {
                daemon_->Stop();
            });
        }
        ASSERT_EQ(read->Done().Wait(kLimitMs), tavelin::kWaitObject0);
        ASSERT_TRUE(read->Succeeded());
        EXPECT_EQ(read->Output(), (std::vector<uint8_t>{0x04, 0x00, 0x07, 0x00}));
        EXPECT_TRUE(kernel_.PassThroughKeysDown().empty());
        if (!c.pull) return;  // the daemon is stopped: the case table ends here
        // Plugged in again: captured again.
        EvdevCapabilities keys;
        keys.codes[EV_KEY] = {KEY_A, KEY_B};
        kernel_.AddNode(kNode, {BUS_USB, kKeyboardVendor, kWiredProduct, 1, "keyboard"}, keys);
        ASSERT_TRUE(kernel_.Grabbed(kNode));
    }
}

TEST_F(DaemonBackendTest, ARestartKeepsOwedReleasesAndAFullQueueNeverDropsOne) {
    Key(KEY_A, 0x04, 1);
    EXPECT_EQ(NextEvent(), "07:0004 down");
    Key(KEY_A, 0x04, 0);  // queued: no read is pending
    Key(KEY_B, 0x05, 1);  // stale for a restarted reader
    ASSERT_TRUE(Control(tavelin::IOCTL_FLT_RESTART_1));
    Key(KEY_C, 0x06, 1);
    EXPECT_EQ(NextEvent(), "07:0004 up");
    EXPECT_EQ(NextEvent(), "07:0006 down");

    // 256 events fill the queue; C's release is still queued after them, the rest is dropped.
    for (int i = 0; i < 128; ++i) {
        Key(KEY_A, 0x04, 1);
        Key(KEY_A, 0x04, 0);
    }
    Key(KEY_B, 0x05, 1);  // dropped: the queue is full
    Key(KEY_C, 0x06, 0);  // owed: its press was read
    for (int i = 0; i < 256; ++i) NextEvent();
    EXPECT_EQ(NextEvent(), "07:0006 up");
}

// Without capture too, a program that goes away (killed, crashed) leaves nothing injected down.
TEST(DaemonWithoutCaptureTest, AProgramThatGoesAwayLeavesNothingInjectedDown) {
    MemoryInputBackend kernel;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::vector<uint8_t>> reports;
    kernel.SetReportSink(
        [&](std::span<const uint8_t> report) {
            std::lock_guard lock(mutex);
            reports.emplace_back(report.begin(), report.end());
            changed.notify_all();
        },
        nullptr);
    Options options;
    options.socketPath.clear();
    options.sessions = std::make_shared<FixedUsers>(std::vector<uid_t>{::getuid()});
    options.capture = false;
    options.log = [](const std::string&) {};
    Daemon daemon(options, kernel);
    std::string error;
    ASSERT_TRUE(daemon.Start(&error)) << error;
    std::thread loop([&] { daemon.loop().Run(); });
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    daemon.loop().Post([&daemon, fd = ends[0]] { daemon.Adopt(fd); });
    auto program = tavelin::MakeVhidfltDevice(ends[1]);
    std::shared_ptr<DriverRequest> request;
    ASSERT_EQ(program->Issue(tavelin::IOCTL_FLT_RESTART_1, {}, 0, request), IssueStatus::Pending);

    std::vector<uint8_t> carrier(kCarrierBytes, 0);
    carrier[0] = kCarrierReportId;
    carrier[1] = 1;
    carrier[3] = 0x10;  // A down
    ASSERT_TRUE(kernel.WriteOutput(carrier));
    program.reset();  // gone without a release
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::milliseconds(kLimitMs), [&] { return reports.size() >= 5; }));
        EXPECT_EQ(reports[0][2], 0x10);
        EXPECT_EQ(reports[1][0], 1);
        EXPECT_TRUE(std::all_of(reports[1].begin() + 1, reports[1].end(), [](uint8_t b) { return b == 0; }));
    }
    daemon.loop().Post([&daemon] { daemon.Stop(); });
    daemon.loop().Quit();
    loop.join();
}

// Who is at the seat, as logind reports it; set on the daemon's loop as logind's change is seen.
class SeatSessions : public SessionSource {
public:
    ServedUsers Current() const override { return current_; }
    void SetOnChange(std::function<void()> onChange) override { onChange_ = std::move(onChange); }
    std::string Describe() const override { return "the test seat"; }
    void Set(ServedUsers users) {
        if (users == current_) return;
        current_ = std::move(users);
        if (onChange_) onChange_();
    }

private:
    ServedUsers current_;
    std::function<void()> onChange_;
};

// The service starts at boot, before anyone logs in; users come, switch and leave. The virtual
// device exists exactly while somebody is served, and a switch gives the next user a new one.
TEST(DaemonSeatTest, TheVirtualDeviceExistsExactlyWhileSomebodyIsServed) {
    MemoryInputBackend kernel;
    std::atomic<int> destroyed = 0;
    kernel.SetReportSink([](std::span<const uint8_t>) {}, [&] { ++destroyed; });
    auto sessions = std::make_shared<SeatSessions>();
    Options options;
    options.socketPath.clear();
    options.sessions = sessions;
    options.log = [](const std::string&) {};
    Daemon daemon(options, kernel);
    std::string error;
    ASSERT_TRUE(daemon.Start(&error)) << error;
    std::thread loop([&] { daemon.loop().Run(); });
    auto onLoop = [&](std::function<void()> f) {
        std::packaged_task<void()> task(std::move(f));
        auto done = task.get_future();
        daemon.loop().Post([&task] { task(); });
        done.get();
    };
    auto seat = [&](ServedUsers users) { onLoop([&] { sessions->Set(users); }); };

    EXPECT_FALSE(kernel.VirtualCreated()) << "nobody is served at boot";
    seat({"c1", {1000}});
    EXPECT_TRUE(kernel.VirtualCreated()) << "a user logged in after the daemon started";
    EXPECT_EQ(destroyed, 0);
    seat({"c2", {1001}});
    EXPECT_TRUE(kernel.VirtualCreated()) << "switched to another user";
    EXPECT_EQ(destroyed, 1) << "the first user's device is replaced";
    seat({});
    EXPECT_FALSE(kernel.VirtualCreated()) << "nobody is served";
    EXPECT_EQ(destroyed, 2);
    seat({"c3", {1000}});
    EXPECT_TRUE(kernel.VirtualCreated()) << "a user logged in again";

    onLoop([&] { daemon.Stop(); });
    daemon.loop().Quit();
    loop.join();
    kernel.SetReportSink(nullptr, nullptr);
}

}  // namespace
}  // namespace vhidflt
