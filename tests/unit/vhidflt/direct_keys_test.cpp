// Keys the daemon replaces itself (IOCTL_FLT_SET_KEYMAP): the replacement reaches the system on the
// virtual device's keyboard report in the wake-up of the key, merged with what the program's
// carriers hold down; a release lets go of exactly what its press pressed, whatever map is in force
// by then; nothing the daemon pressed stays down when the program, the session, the device, the
// node or the daemon goes, or the kernel drops events.
#include <gtest/gtest.h>
#include <linux/input.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "contract/filter_contract.h"
#include "daemon.h"
#include "memory_input_backend.h"
#include "platform/linux/vhidflt_transport.h"
#include "support/vhidflt_rig.h"

namespace vhidflt {
namespace {

using tavelin::DriverDevice;
using tavelin::DriverRequest;
using tavelin::IssueStatus;
using tavelin::KeyMapEntry;

constexpr uint32_t kLimitMs = 10000;  // a guard against a hang, not a timing rule
constexpr const char* kNode = "/dev/input/event5";
constexpr uint8_t kUsageA = 0x04, kUsageB = 0x05, kUsageC = 0x06, kUsageD = 0x07;
constexpr uint8_t kLeftControl = 0xE0, kLeftShift = 0xE1;

// One daemon over the in-memory kernel, with the keyboard plugged in, a served user at the seat and
// the program connected (holding the table).
class World {
public:
    template <class F>
    auto OnLoop(F f) {
        std::packaged_task<decltype(f())()> task(std::move(f));
        auto done = task.get_future();
        daemon_->loop().Post([&task] { task(); });
        return done.get();
    }

    World() {
        EvdevCapabilities capabilities;
        capabilities.codes[EV_KEY] = {KEY_A, KEY_B, KEY_C, KEY_D};
        capabilities.codes[EV_MSC] = {MSC_SCAN};
        kernel_.AddNode(kNode, {BUS_USB, kKeyboardVendor, kWiredProduct, 1, "keyboard"}, capabilities);
        kernel_.SetReportSink(
            [this](std::span<const uint8_t> report) {
                std::lock_guard lock(mutex_);
                if (!report.empty() && report[0] == tavelin::kKeyboardReport.id) keyboard_.emplace_back(report.begin(), report.end());
            },
            nullptr);
        seat_->Set(ServedUsers{"c1", {::getuid()}});
        Options options;
        options.socketPath.clear();
        options.sessions = seat_;
        options.log = [](const std::string&) {};
        daemon_ = std::make_unique<Daemon>(options, kernel_);
        std::string error;
        started_ = daemon_->Start(&error);
        EXPECT_TRUE(started_) << error;
        if (!started_) return;
        thread_ = std::thread([this] { daemon_->loop().Run(); });
        Connect();
        AwaitVirtualStarted();
    }

    ~World() {
        client_.reset();
        if (thread_.joinable()) {
            OnLoop([&] { daemon_->Stop(); });
            daemon_->loop().Quit();
            thread_.join();
        }
        kernel_.SetReportSink(nullptr, nullptr);
    }

    // The program's connection (again, after the last one ended), recording off.
    void Connect() {
        int ends[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        OnLoop([&] { daemon_->Adopt(ends[0]); });
        client_ = tavelin::MakeVhidfltDevice(ends[1]);
    }

    // The device started by the kernel is what a press needs: the loop is run until it has seen it.
    void AwaitVirtualStarted() {
        for (int turn = 0; turn < 100000; ++turn)
            if (OnLoop([&] { return daemon_->virtualDevice() && daemon_->virtualDevice()->started(); })) return;
        ADD_FAILURE() << "the virtual device never started";
    }

    // The program's connection ended: the loop is run until the daemon has seen it go.
    void Disconnect() {
        client_.reset();
        for (int turn = 0; turn < 100000; ++turn)
            if (OnLoop([&] { return daemon_->server()->clientCount() == 0; })) return;
        ADD_FAILURE() << "the daemon never saw the connection end";
    }

    bool Control(uint32_t code, std::vector<uint8_t> input = {}) {
        std::shared_ptr<DriverRequest> request;
        if (!client_ || client_->Issue(code, input, 0, request) != IssueStatus::Pending) return false;
        return request->Done().Wait(kLimitMs) == tavelin::kWaitObject0 && request->Succeeded();
    }
    bool Map(std::vector<KeyMapEntry> entries) {
        return Control(tavelin::IOCTL_FLT_SET_KEYMAP, tavelin::EncodeKeyMap(entries));
    }

    // The next key event the program reads, as "07:0004 down" with " replaced" when the daemon
    // replaced it.
    std::string NextEvent() {
        std::shared_ptr<DriverRequest> read;
        if (client_->Issue(tavelin::IOCTL_FLT_READ_EVENT, {}, 4, read) != IssueStatus::Pending) return "not pending";
        if (read->Done().Wait(kLimitMs) != tavelin::kWaitObject0 || !read->Succeeded()) return "none";
        auto event = tavelin::DecodeKeyEvent(read->Output());
        char text[48];
        std::snprintf(text, sizeof text, "%02x:%04x %s%s", event->usagePage, event->usage,
                      event->pressed ? "down" : "up", event->replaced ? " replaced" : "");
        return text;
    }

    void Key(uint16_t code, uint8_t usage, int32_t value) { kernel_.Produce(kNode, rig::KeyFrame(code, usage, value)); }

    // The program writes a keyboard carrier with `usages` down.
    bool Carrier(std::set<uint8_t> usages) {
        std::vector<uint8_t> carrier(kCarrierBytes, 0);
        carrier[0] = kCarrierReportId;
        carrier[1] = tavelin::kKeyboardReport.id;
        for (uint8_t usage : usages) carrier[3 + usage / 8] |= static_cast<uint8_t>(1u << (usage % 8));
        return kernel_.WriteOutput(carrier);
    }

    // The keys down on the virtual keyboard: the usages of its last keyboard report.
    std::set<uint8_t> Down() {
        std::lock_guard lock(mutex_);
        std::set<uint8_t> down;
        if (keyboard_.empty()) return down;
        const auto& report = keyboard_.back();
        for (unsigned usage = 0; usage < 256; ++usage)
            if (report[2 + usage / 8] & (1u << (usage % 8))) down.insert(static_cast<uint8_t>(usage));
        return down;
    }
    size_t KeyboardReports() {
        std::lock_guard lock(mutex_);
        return keyboard_.size();
    }

    MemoryInputBackend kernel_;
    std::shared_ptr<rig::TestSeat> seat_ = std::make_shared<rig::TestSeat>();
    std::unique_ptr<Daemon> daemon_;
    std::thread thread_;
    std::unique_ptr<DriverDevice> client_;
    bool started_ = false;

private:
    std::mutex mutex_;
    std::vector<std::vector<uint8_t>> keyboard_;
};

const std::set<uint8_t> kNothing;

TEST(DirectKeysTest, AReleaseLetsGoOfWhatItsPressPressedWhateverTheMapSaysByThen) {
    struct Case {
        const char* name;
        std::vector<KeyMapEntry> before, after;
        std::set<uint8_t> pressed;    // down on the virtual keyboard after A's press
        const char* pressEvent;
        const char* releaseEvent;
        std::set<uint8_t> nextPress;  // down after A's next press, under the new map
    };
    const Case cases[] = {
        {"replaced by another key", {{0x07, kUsageA, kUsageB}}, {{0x07, kUsageA, kUsageC}}, {kUsageB},
         "07:0004 down replaced", "07:0004 up replaced", {kUsageC}},
        {"left to the program", {{0x07, kUsageA, kUsageB}}, {{0x07, kUsageA, std::nullopt}}, {kUsageB},
         "07:0004 down replaced", "07:0004 up replaced", kNothing},
        {"no longer held", {{0x07, kUsageA, kUsageB}}, {}, {kUsageB}, "07:0004 down replaced",
         "07:0004 up replaced", kNothing},
        {"the program's until then", {{0x07, kUsageA, std::nullopt}}, {{0x07, kUsageA, kUsageB}}, kNothing,
         "07:0004 down", "07:0004 up", {kUsageB}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        ASSERT_TRUE(world.started_);
        ASSERT_TRUE(world.Map(c.before));
        world.Key(KEY_A, kUsageA, 1);
        EXPECT_EQ(world.Down(), c.pressed);
        EXPECT_EQ(world.NextEvent(), c.pressEvent);
        ASSERT_TRUE(world.Map(c.after));
        EXPECT_EQ(world.Down(), c.pressed) << "a new map leaves a key that is down alone";
        world.Key(KEY_A, kUsageA, 0);
        EXPECT_EQ(world.Down(), kNothing);
        EXPECT_EQ(world.NextEvent(), c.releaseEvent);
        EXPECT_TRUE(world.kernel_.PassThroughKeysDown().empty()) << "the held key never reached the system itself";
        world.Key(KEY_A, kUsageA, 1);
        EXPECT_EQ(world.Down(), c.nextPress);
        world.Key(KEY_A, kUsageA, 0);
        EXPECT_EQ(world.Down(), kNothing);
    }
}

TEST(DirectKeysTest, TheKeysAutorepeatIsTheVirtualDevicesAndAPassedKeyStaysPassed) {
    World world;
    ASSERT_TRUE(world.started_);
    world.Key(KEY_B, kUsageB, 1);  // passed on, before the map holds it
    ASSERT_TRUE(world.Map({{0x07, kUsageA, kUsageC}, {0x07, kUsageB, kUsageD}}));
    world.Key(KEY_A, kUsageA, 1);
    const size_t reports = world.KeyboardReports();
    world.Key(KEY_A, kUsageA, 2);  // the node's own repeat: the virtual device repeats its key itself
    world.Key(KEY_A, kUsageA, 2);
    EXPECT_EQ(world.KeyboardReports(), reports);
    world.Key(KEY_B, kUsageB, 0);  // its press went to the system: so does its release
    EXPECT_EQ(world.Down(), (std::set<uint8_t>{kUsageC}));
    EXPECT_TRUE(world.kernel_.PassThroughKeysDown().empty());
    world.Key(KEY_A, kUsageA, 0);
    EXPECT_EQ(world.Down(), kNothing);
}

TEST(DirectKeysTest, TheProgramsKeysAndTheDaemonsAreMergedNeitherLost) {
    World world;
    ASSERT_TRUE(world.started_);
    ASSERT_TRUE(world.Map({{0x07, kUsageA, kLeftControl}, {0x07, kUsageB, kUsageD}, {0x07, kUsageC, kUsageD}}));

    // The program's key first, the daemon's on top; the program lets go first.
    ASSERT_TRUE(world.Carrier({kLeftShift}));
    world.Key(KEY_A, kUsageA, 1);
    EXPECT_EQ(world.Down(), (std::set<uint8_t>{kLeftShift, kLeftControl}));
    ASSERT_TRUE(world.Carrier({}));
    EXPECT_EQ(world.Down(), (std::set<uint8_t>{kLeftControl})) << "the program's empty bitmap keeps the daemon's key";
    world.Key(KEY_A, kUsageA, 0);
    EXPECT_EQ(world.Down(), kNothing);

    // The daemon's key first, the program's on top; the daemon lets go first.
    world.Key(KEY_A, kUsageA, 1);
    ASSERT_TRUE(world.Carrier({kUsageC}));
    EXPECT_EQ(world.Down(), (std::set<uint8_t>{kLeftControl, kUsageC}));
    world.Key(KEY_A, kUsageA, 0);
    EXPECT_EQ(world.Down(), (std::set<uint8_t>{kUsageC})) << "the daemon's release keeps the program's key";
    ASSERT_TRUE(world.Carrier({}));
    EXPECT_EQ(world.Down(), kNothing);

    // Two keys replaced by the same one: it stays down until both are up.
    world.Key(KEY_B, kUsageB, 1);
    world.Key(KEY_C, kUsageC, 1);
    world.Key(KEY_B, kUsageB, 0);
    EXPECT_EQ(world.Down(), (std::set<uint8_t>{kUsageD}));
    world.Key(KEY_C, kUsageC, 0);
    EXPECT_EQ(world.Down(), kNothing);
}

TEST(DirectKeysTest, NothingTheDaemonPressedStaysDownWhateverEnds) {
    struct Case {
        const char* name;
        std::function<void(World&)> end;
        std::set<uint8_t> left;  // down afterwards: the program's key, while the program is there
        bool daemonGoesOn;  // the daemon serves a program afterwards (a new connection's map)
    };
    const Case cases[] = {
        {"the connection holding the table ends", [](World& w) { w.Disconnect(); }, kNothing, true},
        {"the session switches",
         [](World& w) { w.OnLoop([&] { w.seat_->Set(ServedUsers{"c2", {::getuid()}}); }); }, kNothing, false},
        {"the virtual device is removed", [](World& w) { w.OnLoop([&] { w.daemon_->RemoveVirtualDevice(); }); },
         kNothing, false},
        {"the daemon stops", [](World& w) { w.OnLoop([&] { w.daemon_->Stop(); }); }, kNothing, false},
        {"the node is pulled out", [](World& w) { w.kernel_.RemoveNode(kNode); }, {kUsageC}, false},
        {"the kernel drops events", [](World& w) { w.kernel_.Overflow(kNode, {}); }, {kUsageC}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        ASSERT_TRUE(world.started_);
        ASSERT_TRUE(world.Map({{0x07, kUsageA, kUsageB}}));
        ASSERT_TRUE(world.Carrier({kUsageC}));  // the program's key goes with it
        world.Key(KEY_A, kUsageA, 1);
        ASSERT_EQ(world.Down(), (std::set<uint8_t>{kUsageB, kUsageC}));
        c.end(world);
        EXPECT_EQ(world.Down(), c.left);
        EXPECT_EQ(world.OnLoop([&] { return world.daemon_->virtualDevice() ? world.daemon_->virtualDevice()->directKeysDown() : 0; }),
                  0u);
        if (!c.daemonGoesOn) continue;
        // The key's release, whenever it comes, presses nothing; a program's new map works.
        world.Key(KEY_A, kUsageA, 0);
        EXPECT_EQ(world.Down(), c.left);
        ASSERT_TRUE(world.Carrier({}));
        if (!world.client_) world.Connect();
        ASSERT_TRUE(world.Map({{0x07, kUsageA, kUsageD}}));
        world.Key(KEY_A, kUsageA, 1);
        EXPECT_EQ(world.Down(), (std::set<uint8_t>{kUsageD}));
        world.Key(KEY_A, kUsageA, 0);
        EXPECT_EQ(world.Down(), kNothing);
    }
}

TEST(DirectKeysTest, ARecordingProgramTakesTheKeyAsTyped) {
    World world;
    ASSERT_TRUE(world.started_);
    ASSERT_TRUE(world.Map({{0x07, kUsageA, kUsageB}}));
    ASSERT_TRUE(world.Control(tavelin::IOCTL_FLT_SET_RECORD, {1, 0, 0, 0}));
    world.Key(KEY_A, kUsageA, 1);
    EXPECT_EQ(world.Down(), kNothing);
    EXPECT_EQ(world.NextEvent(), "07:0004 down");
    ASSERT_TRUE(world.Control(tavelin::IOCTL_FLT_SET_RECORD, {0, 0, 0, 0}));
    world.Key(KEY_A, kUsageA, 0);
    EXPECT_EQ(world.NextEvent(), "07:0004 up");
    // Recording starts while a replaced key is down: its release still lets go of it.
    world.Key(KEY_A, kUsageA, 1);
    EXPECT_EQ(world.Down(), (std::set<uint8_t>{kUsageB}));
    ASSERT_TRUE(world.Control(tavelin::IOCTL_FLT_SET_RECORD, {1, 0, 0, 0}));
    world.Key(KEY_A, kUsageA, 0);
    EXPECT_EQ(world.Down(), kNothing);
}

TEST(DirectKeysTest, AMapThatIsRefusedLeavesTheOneInForce) {
    World world;
    ASSERT_TRUE(world.started_);
    ASSERT_TRUE(world.Map({{0x07, kUsageA, kUsageB}}));
    const std::vector<uint8_t> noMap{0x04, 0x07, 0x05, 0x07};  // an unknown flag
    EXPECT_FALSE(world.Control(tavelin::IOCTL_FLT_SET_KEYMAP, noMap));
    // Another connection does not take the table over.
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    world.OnLoop([&] { world.daemon_->Adopt(ends[0]); });
    rig::RawClient other(ends[1]);
    ASSERT_TRUE(other.Issue(1, tavelin::IOCTL_FLT_SET_KEYMAP, tavelin::EncodeKeyMap(std::vector<KeyMapEntry>{})));
    auto reply = other.Next();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->kind, tavelin::vhidflt::ReplyKind::Refused);
    EXPECT_EQ(reply->status, static_cast<uint32_t>(EBUSY));
    world.Key(KEY_A, kUsageA, 1);
    EXPECT_EQ(world.Down(), (std::set<uint8_t>{kUsageB}));
    // The plain table of older programs replaces the map, replacements and all.
    ASSERT_TRUE(world.Control(tavelin::IOCTL_FLT_SET_KEYS, tavelin::EncodeKeyTable(std::vector<tavelin::HeldKey>{{0x07, kUsageA}})));
    world.Key(KEY_A, kUsageA, 0);
    EXPECT_EQ(world.Down(), kNothing);
    world.Key(KEY_A, kUsageA, 1);
    EXPECT_EQ(world.Down(), kNothing);
    EXPECT_EQ(world.NextEvent(), "07:0004 down replaced");
    EXPECT_EQ(world.NextEvent(), "07:0004 up replaced");
    EXPECT_EQ(world.NextEvent(), "07:0004 down");
}

}  // namespace
}  // namespace vhidflt
