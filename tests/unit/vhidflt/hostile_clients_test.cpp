// Hostile and unlucky clients of the daemon over the in-memory kernel, one row each: who hears
// which keys, who may connect and read, what a session switch or a lost connection leaves down,
// and what a client that breaks the socket's rules costs the others.
#include <gtest/gtest.h>
#include <linux/input.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "daemon.h"
#include "memory_input_backend.h"
#include "contract/filter_contract.h"
#include "contract/vhidflt_protocol.h"
#include "support/vhidflt_rig.h"

namespace vhidflt {
namespace {

using tavelin::vhidflt::Reply;
using tavelin::vhidflt::ReplyDecoder;
using tavelin::vhidflt::ReplyKind;
using tavelin::vhidflt::Request;
using tavelin::vhidflt::RequestKind;

using rig::KeyboardCarrier;
using rig::kLimitMs;
using rig::RawClient;
using rig::Word;
using Seat = rig::TestSeat;

constexpr const char* kNode = "/dev/input/event4";

// A daemon over the in-memory kernel with the keyboard plugged in and a user at the seat.
class Rig {
public:
    // The order matters: the node and the report sink exist before the daemon starts, so Start
    // finds the keyboard. The loop thread is launched only when Start succeeds, so the destructor
    // joins only a loop that is running.
    Rig() {
        EvdevCapabilities capabilities;
        // The node offers only A, B and C plus scan codes, and the rows type only these three
        // keys.
        capabilities.codes[EV_KEY] = {KEY_A, KEY_B, KEY_C};
        capabilities.codes[EV_MSC] = {MSC_SCAN};
        kernel_.AddNode(kNode, {BUS_USB, kKeyboardVendor, kWiredProduct, 1, "keyboard"}, capabilities);
        // Each report written to the virtual device is copied under the mutex and wakes any waiter
        // on changed_. InjectedADown, WaitInjectedReleased and EverInjectedA all read this list.
        kernel_.SetReportSink(
            [this](std::span<const uint8_t> report) {
                std::lock_guard lock(mutex_);
                reports_.emplace_back(report.begin(), report.end());
                changed_.notify_all();
            },
            nullptr);
        // Session c1 serves the test's own uid, so every socketpair peer, which runs as this
        // process, is served until a row changes the seat.
        seat_->Set(ServedUsers{"c1", {::getuid()}});
        Options options;
        // No socket path is given; every client in these rows reaches the daemon through Connect's
        // Adopt.
        options.socketPath.clear();
        options.sessions = seat_;
        options.log = [this](const std::string& line) {
            std::lock_guard lock(mutex_);
            logs_.push_back(line);
        };
        daemon_ = std::make_unique<Daemon>(options, kernel_);
        std::string error;
        started_ = daemon_->Start(&error);
        EXPECT_TRUE(started_) << error;
        if (started_) thread_ = std::thread([this] { daemon_->loop().Run(); });
    }
    ~Rig() {
        if (thread_.joinable()) {
            // Stop runs as a loop task before Quit, so the daemon shuts down while its loop still
            // processes work; only then is the thread joined.
            OnLoop([&] { daemon_->Stop(); });
            daemon_->loop().Quit();
            thread_.join();
        }
        // The sink is detached after the join and before the mutex and report list it captures are
        // destroyed.
        kernel_.SetReportSink(nullptr, nullptr);
    }

    // Runs f on the loop thread and blocks until it has finished, so the task can live on this
    // stack. An exception thrown by f is rethrown here by get().
    void OnLoop(std::function<void()> f) {
        std::packaged_task<void()> task(std::move(f));
        auto done = task.get_future();
        daemon_->loop().Post([&task] { task(); });
        done.get();
    }
    // The server end is adopted on the loop, as an accepted connection would be, and the other end
    // is wrapped in a RawClient.
    std::unique_ptr<RawClient> Connect() {
        int ends[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        OnLoop([&] { daemon_->Adopt(ends[0]); });
        return std::make_unique<RawClient>(ends[1]);
    }
    // The program's connection: it sends its table (holding back `usage`) first.
    std::unique_ptr<RawClient> Program(uint16_t usage = 0x04) {
        // The table holds one key, page 0x07 with the given usage. Its set-keys call must
        // complete, which makes this connection the table holder that the rows read events from.
        auto client = Connect();
        const tavelin::HeldKey held[] = {{0x07, usage}};
        EXPECT_TRUE(client->Call(1, tavelin::IOCTL_FLT_SET_KEYS, tavelin::EncodeKeyTable(held)));
        return client;
    }
    // As the rows use it, value 1 is a press and 0 a release of code on the one node.
    void Key(uint16_t code, uint16_t usage, int32_t value) { kernel_.Produce(kNode, rig::KeyFrame(code, usage, value)); }
    // The next key event `client` reads, as "07:0004 down"; "refused N" or "none" otherwise.
    static std::string NextEvent(RawClient& client, uint32_t id, const std::function<void()>& then = {}) {
        // The first reply is either Refused or the read's acknowledgement. `then` runs only after
        // it, so the keys it produces arrive while the read is already waiting.
        if (!client.Issue(id, tavelin::IOCTL_FLT_READ_EVENT, {}, 4)) return "not sent";
        auto first = client.Next();
        if (!first) return "none";
        if (first->kind == ReplyKind::Refused) return "refused " + std::to_string(first->status);
        if (then) then();
        auto done = client.Next();
        if (!done || done->kind != ReplyKind::Completed || done->output.size() != 4) return "none";
        char text[32];
        // Bytes 0 and 1 hold the usage low byte first, byte 2 the page, byte 3 the state. For
        // example, {0x04, 0x00, 0x07, 0x01} gives "07:0004 down".
        std::snprintf(text, sizeof text, "%02x:%04x %s", done->output[2], done->output[0] | done->output[1] << 8,
                      done->output[3] ? "down" : "up");
        return text;
    }
    // Whether A is down on the virtual keyboard now (the last keyboard report says so).
    bool InjectedADown() {
        std::lock_guard lock(mutex_);
        return ADownLocked();
    }
    bool WaitInjectedReleased() {
        std::unique_lock lock(mutex_);
        // Rechecks on each new report for up to kLimitMs, and returns false if A is still down at
        // the deadline.
        return changed_.wait_for(lock, std::chrono::milliseconds(kLimitMs), [&] { return !ADownLocked(); });
    }
    // Unlike InjectedADown, this looks at every report ever written, so a press that was later
    // released still counts.
    bool EverInjectedA() {
        std::lock_guard lock(mutex_);
        return std::any_of(reports_.begin(), reports_.end(),
                           [](const auto& r) { return r.size() > 2 && r[0] == 1 && (r[2] & 0x10); });
    }
    // clientCount is read on the loop thread, never while the loop is changing it.
    size_t Clients() {
        size_t count = 0;
        OnLoop([&] { count = daemon_->server()->clientCount(); });
        return count;
    }

    MemoryInputBackend kernel_;
    std::shared_ptr<Seat> seat_ = std::make_shared<Seat>();
    std::unique_ptr<Daemon> daemon_;

private:
    // Scans newest first and decides on the first report with id byte 1, testing bit 0x10 of byte
    // 2, the value the rows pass to KeyboardCarrier. For example, {1,0,0x10,…} followed by
    // {1,0,0x00,…} gives false. With no keyboard report at all, the result is false.
    bool ADownLocked() const {
        for (auto it = reports_.rbegin(); it != reports_.rend(); ++it)
            if (it->size() > 2 && (*it)[0] == 1) return ((*it)[2] & 0x10) != 0;
        return false;
    }

    bool started_ = false;
    std::thread thread_;
    // Guards reports_ and logs_, which the sink and the log callback write from threads other than
    // the test's.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::vector<uint8_t>> reports_;
    std::vector<std::string> logs_;
};

// name starts with a number and a colon, which is the prefix HOSTILE_ROW matches against; run gets
// a fresh Rig.
struct Row {
    const char* name;
    std::function<void(Rig&)> run;
};

const Row kRows[] = {
    {"3: only held-back keys are reported while the program does not record",
     [](Rig& rig) {
         // Only usage 0x04 (A) is held back.
         auto program = rig.Program(0x04);
         EXPECT_EQ(Rig::NextEvent(*program, 2, [&] {
                       rig.Key(KEY_B, 0x05, 1);  // typed into another window: nobody's business
                       rig.Key(KEY_B, 0x05, 0);
                       rig.Key(KEY_A, 0x04, 1);
                   }),
                   "07:0004 down");
         // Read 3 is issued after this release and still returns it, so an event produced while no
         // read is pending is kept for the next read.
         rig.Key(KEY_A, 0x04, 0);
         EXPECT_EQ(Rig::NextEvent(*program, 3), "07:0004 up");
     }},
    {"3: every key is reported while the program records, and only then",
     [](Rig& rig) {
         auto program = rig.Program(0x04);
         ASSERT_TRUE(program->Call(2, tavelin::IOCTL_FLT_SET_RECORD, Word(1)));
         EXPECT_EQ(Rig::NextEvent(*program, 3, [&] { rig.Key(KEY_B, 0x05, 1); }), "07:0005 down");
         ASSERT_TRUE(program->Call(4, tavelin::IOCTL_FLT_SET_RECORD, Word(0)));
         // The release of a key whose press it had is still owed to it; then only held-back keys.
         EXPECT_EQ(Rig::NextEvent(*program, 5, [&] {
                       rig.Key(KEY_B, 0x05, 0);
                       rig.Key(KEY_C, 0x06, 1);
                       rig.Key(KEY_A, 0x04, 1);
                   }),
                   "07:0005 up");
         // The C press produced in between is not reported; the A press comes next.
         EXPECT_EQ(Rig::NextEvent(*program, 6), "07:0004 down");
     }},
    {"3: a peer in another session of the same user is refused; one in no session is served",
     [](Rig& rig) {
         rig.seat_->SetPeerSession("c7");  // the same user's ssh session
         // This connection is closed soon after adoption instead of being served.
         EXPECT_TRUE(rig.Connect()->EndsSoon());
         rig.seat_->SetPeerSession("");  // the user's service manager
         auto service = rig.Connect();
         EXPECT_TRUE(service->Call(1, tavelin::IOCTL_FLT_RESTART_1));
         rig.seat_->SetPeerSession("c1");
         EXPECT_TRUE(rig.Connect()->Call(1, tavelin::IOCTL_FLT_RESTART_1));
     }},
    {"4: at a switch the old session's queued carriers are dropped, never written",
     [](Rig& rig) {
         auto program = rig.Program();
         // Queueing the carrier and switching the seat happen in one loop task, so the daemon
         // cannot read the carrier before the switch.
         rig.OnLoop([&] {
             rig.kernel_.QueueOutput(KeyboardCarrier(0x10));  // queued, not yet read by the daemon
             rig.seat_->Set(ServedUsers{"c2", {::getuid() + 1}});
         });
         rig.kernel_.AwaitOutput();
         EXPECT_FALSE(rig.EverInjectedA());
         // The virtual device does exist, so the empty report list is not just the result of
         // having no device.
         EXPECT_TRUE(rig.kernel_.VirtualCreated());
     }},
    {"5: what the program injected is released when its connection ends, whoever else is connected",
     [](Rig& rig) {
         auto program = rig.Program();
         // This second connection stays open, which shows that the release does not wait for every
         // connection to close.
         auto status = rig.Connect();  // the start-up check's or tavelinctl's connection
         ASSERT_TRUE(status->Call(1, tavelin::IOCTL_FLT_RESTART_1));
         // The carrier, written straight to the kernel's output, presses A on the virtual
         // keyboard.
         ASSERT_TRUE(rig.kernel_.WriteOutput(KeyboardCarrier(0x10)));
         ASSERT_TRUE(rig.InjectedADown());
         program.reset();  // killed
         EXPECT_TRUE(rig.WaitInjectedReleased());
     }},
    {"5: a carrier that arrives with no connection open leaves nothing down",
     [](Rig& rig) {
         ASSERT_EQ(rig.Clients(), 0u);  // the program is not running
         ASSERT_TRUE(rig.kernel_.WriteOutput(KeyboardCarrier(0x10)));
         EXPECT_FALSE(rig.InjectedADown());
     }},
    {"6: a client whose sends fail (it shut its read side) is dropped",
     [](Rig& rig) {
         auto deaf = rig.Connect();
         // After this, the daemon's replies to this socket fail.
         ASSERT_EQ(::shutdown(deaf->fd(), SHUT_RD), 0);
         ASSERT_TRUE(deaf->Issue(1, tavelin::IOCTL_FLT_SET_WORD, Word(0)));
         // POLLHUP is reported whether requested or not. One ready descriptor within kLimitMs
         // shows the daemon closed its end.
         pollfd p{deaf->fd(), POLLHUP, 0};
         EXPECT_EQ(::poll(&p, 1, kLimitMs), 1);
         EXPECT_TRUE(p.revents & POLLHUP);
     }},
    {"7: a read from a connection that does not hold the table is refused; the holder gets the key",
     [](Rig& rig) {
         auto program = rig.Program(0x04);
         auto other = rig.Connect();
         // This connection never sent a table.
         ASSERT_TRUE(other->Issue(1, tavelin::IOCTL_FLT_READ_EVENT, {}, 4));
         auto reply = other->Next();
         ASSERT_TRUE(reply);
         EXPECT_EQ(reply->kind, ReplyKind::Refused);
         EXPECT_EQ(reply->status, static_cast<uint32_t>(EACCES));
         // The refusal does not disturb the holder, which still gets both the press and the
         // release.
         EXPECT_EQ(Rig::NextEvent(*program, 2, [&] { rig.Key(KEY_A, 0x04, 1); }), "07:0004 down");
         EXPECT_EQ(Rig::NextEvent(*program, 3, [&] { rig.Key(KEY_A, 0x04, 0); }), "07:0004 up");
     }},
    {"8: a stream of requests is answered in full, the last one included",
     [](Rig& rig) {
         auto client = rig.Connect();
         // 100 KiB of the smallest frames (a header alone) in one go.
         constexpr uint32_t kRequests = 100 * 1024 / tavelin::vhidflt::kRequestHeaderBytes;
         std::vector<uint8_t> stream;
         for (uint32_t id = 1; id <= kRequests; ++id) {
             auto frame = tavelin::vhidflt::EncodeRequest(Request{RequestKind::Issue, id, tavelin::IOCTL_FLT_RESTART_1, 0, {}});
             stream.insert(stream.end(), frame.begin(), frame.end());
         }
         // All of it is in the socket before the daemon reads any: it is held on a task meanwhile.
         std::promise<void> written;
         // The loop is held on the shared future until the send returns, so the daemon meets the
         // whole stream at once instead of reading it as it arrives.
         rig.daemon_->loop().Post([ready = written.get_future().share()] { ready.wait(); });
         // The larger send buffer lets the non-blocking send take the whole stream in one call.
         // MSG_DONTWAIT matters because a blocking send would wait on a daemon whose loop is held.
         const int big = 1 << 20;
         ::setsockopt(client->fd(), SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
         const ssize_t sent = ::send(client->fd(), stream.data(), stream.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
         // The loop is released before the assertion, so a short send cannot leave it blocked and
         // hang the destructor's OnLoop.
         written.set_value();
         ASSERT_EQ(sent, static_cast<ssize_t>(stream.size()));
         uint32_t completed = 0, lastId = 0;
         // Pending acknowledgements are skipped. If Next returns nothing, the loop ends early and
         // the count check fails.
         while (auto reply = client->Next()) {
             if (reply->kind != ReplyKind::Completed) continue;
             ++completed;
             lastId = reply->id;
             if (completed == kRequests) break;
         }
         EXPECT_EQ(completed, kRequests);
         // The last completion carries the last id, so the final request in the stream was not
         // lost.
         EXPECT_EQ(lastId, kRequests);
     }},
};

// Each row gets its own Rig, destroyed before the next row starts, and SCOPED_TRACE tags any
// failure with the row's name.
TEST(HostileClientsTest, EachRow) {
    // HOSTILE_ROW=<prefix> runs only the rows whose name starts with it.
    const char* only = std::getenv("HOSTILE_ROW");
    for (const Row& row : kRows) {
        // rfind at position 0 is a starts-with test; for example, HOSTILE_ROW=5 runs both "5:"
        // rows.
        if (only && std::string(row.name).rfind(only, 0) != 0) continue;
        SCOPED_TRACE(row.name);
        Rig rig;
        row.run(rig);
    }
}

}  // namespace
}  // namespace vhidflt
