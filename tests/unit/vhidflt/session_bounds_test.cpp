// The control server against raw socket clients: it serves only the users the session source
// names and lets go of everyone when that changes, and a client that breaks one of its bounds is
// disconnected while the others are still served.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include "control_server.h"
#include "contract/filter_contract.h"
#include "support/vhidflt_rig.h"

namespace vhidflt {
namespace {

using tavelin::vhidflt::Reply;
using tavelin::vhidflt::ReplyDecoder;
using tavelin::vhidflt::ReplyKind;
using tavelin::vhidflt::Request;

using rig::kLimitMs;
using rig::RawClient;

class SessionBoundsTest : public testing::Test {
protected:
    template <class F>
    auto OnLoop(F f) {
        std::packaged_task<decltype(f())()> task(std::move(f));
        auto result = task.get_future();
        loop_.Post([&task] { task(); });
        return result.get();
    }

    void SetUp() override {
        sessions_.Set(ServedUsers{"c1", {::getuid()}});
        ControlHooks hooks;
        hooks.onHeldKeys = [this](const std::vector<tavelin::HeldKey>& keys) {
            std::lock_guard lock(mutex_);
            tables_.push_back(keys);
        };
        hooks.log = [this](const std::string& line) {
            {
                std::lock_guard lock(mutex_);
                logs_.push_back(line);
            }
            logged_.notify_all();
        };
        server_ = std::make_unique<ControlServer>(loop_, sessions_, std::move(hooks));
        // As the daemon does: a change of the served session ends every connection.
        sessions_.SetOnChange([this] { server_->EndAllClients("the served session changed"); });
        thread_ = std::thread([this] { loop_.Run(); });
    }

    void TearDown() override {
        OnLoop([this] { server_.reset(); return 0; });
        loop_.Quit();
        thread_.join();
    }

    // A connection handed to the server, as an accepted one is; `sendBuffer` shrinks the server's
    // side so that its replies back up early.
    std::unique_ptr<RawClient> Connect(int sendBuffer = 0) {
        int ends[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        if (sendBuffer) ::setsockopt(ends[0], SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
        OnLoop([this, fd = ends[0]] { server_->Adopt(fd); return 0; });
        return std::make_unique<RawClient>(ends[1]);
    }

    // The client is served: a restart request is pending, then completes.
    static bool Served(RawClient& client, uint32_t id) {
        if (!client.Issue(id, tavelin::IOCTL_FLT_RESTART_1)) return false;
        auto pending = client.Next();
        auto done = client.Next();
        return pending && pending->kind == ReplyKind::Pending && done && done->kind == ReplyKind::Completed;
    }

    // The client sends a table, and so reads the key events.
    static bool Holds(RawClient& client, uint32_t id) {
        if (!client.Issue(id, tavelin::IOCTL_FLT_SET_KEYS, std::vector<uint8_t>(4, 0))) return false;
        auto pending = client.Next();
        auto done = client.Next();
        return pending && pending->kind == ReplyKind::Pending && done && done->kind == ReplyKind::Completed;
    }

    // A key event, and the completed read that carries it to `client`.
    bool EventArrives(RawClient& client, uint32_t id, uint16_t usage) {
        if (!Holds(client, id + 1000)) return false;
        if (!client.Issue(id, tavelin::IOCTL_FLT_READ_EVENT, {}, 4)) return false;
        auto pending = client.Next();
        if (!pending || pending->kind != ReplyKind::Pending) return false;
        OnLoop([&] { server_->PostKeyEvent({0x07, usage, true}, true); return 0; });
        auto done = client.Next();
        return done && done->kind == ReplyKind::Completed && done->id == id && done->output.size() == 4 &&
               done->output[0] == (usage & 0xFF);
    }

    // Waits until the server has logged a line containing `text`.
    bool Logged(const std::string& text) {
        std::unique_lock lock(mutex_);
        return logged_.wait_for(lock, std::chrono::milliseconds(kLimitMs), [&] {
            return std::any_of(logs_.begin(), logs_.end(),
                               [&](const std::string& line) { return line.find(text) != std::string::npos; });
        });
    }

    EventLoop loop_;
    rig::TestSeat sessions_;
    std::unique_ptr<ControlServer> server_;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::vector<tavelin::HeldKey>> tables_;
    std::vector<std::string> logs_;
    std::condition_variable logged_;
};

TEST_F(SessionBoundsTest, ServesOnlyTheActiveSessionsUserAndLetsGoWhenItChanges) {
    // Active: the user's client is served, its table taken, its events delivered.
    auto client = Connect();
    ASSERT_TRUE(Served(*client, 1));
    tavelin::HeldKey key[] = {{0x07, 0x04}};
    ASSERT_TRUE(client->Issue(2, tavelin::IOCTL_FLT_SET_KEYS, tavelin::EncodeKeyTable(key)));
    ASSERT_TRUE(client->Next() && client->Next());
    ASSERT_TRUE(EventArrives(*client, 3, 0x04));

    // Switching to another user: the connection ends and the table is emptied; this user's new
    // connections are refused.
    ASSERT_TRUE(client->Issue(4, tavelin::IOCTL_FLT_READ_EVENT, {}, 4));
    ASSERT_TRUE(client->Next());
    OnLoop([this] { sessions_.Set(ServedUsers{"c2", {::getuid() + 1}}); return 0; });
    EXPECT_TRUE(client->EndsSoon());
    {
        std::lock_guard lock(mutex_);
        ASSERT_FALSE(tables_.empty());
        EXPECT_TRUE(tables_.back().empty());
    }
    EXPECT_EQ(OnLoop([this] { return server_->queued(); }), 0u);
    auto refused = Connect();
    EXPECT_TRUE(refused->EndsSoon());
    EXPECT_TRUE(Logged("refused a connection from uid " + std::to_string(::getuid())));

    // Nobody (the greeter, or no session): still refused, and no event is queued for anyone.
    OnLoop([this] { sessions_.Set(ServedUsers{}); return 0; });
    EXPECT_TRUE(Connect()->EndsSoon());
    OnLoop([this] { server_->PostKeyEvent({0x07, 0x05, true}, true); return 0; });
    EXPECT_EQ(OnLoop([this] { return server_->queued(); }), 0u);

    // Active again: the user connects, and starts from a fresh state.
    OnLoop([this] { sessions_.Set(ServedUsers{"c1", {::getuid()}}); return 0; });
    auto again = Connect();
    ASSERT_TRUE(Served(*again, 1));
    EXPECT_TRUE(EventArrives(*again, 2, 0x06));
}

TEST_F(SessionBoundsTest, TooManyPendingReadsDisconnectThatClientOnly) {
    auto good = Connect();
    auto greedy = Connect();
    ASSERT_TRUE(Holds(*greedy, 100));
    for (uint32_t id = 1; id <= kMaxPendingReadsPerClient; ++id) {
        ASSERT_TRUE(greedy->Issue(id, tavelin::IOCTL_FLT_READ_EVENT, {}, 4));
        auto pending = greedy->Next();
        ASSERT_TRUE(pending && pending->kind == ReplyKind::Pending);
    }
    greedy->Issue(kMaxPendingReadsPerClient + 1, tavelin::IOCTL_FLT_READ_EVENT, {}, 4);
    EXPECT_TRUE(greedy->EndsSoon());
    EXPECT_TRUE(Logged("event reads pending"));
    // Its reads are gone with it: the next event goes to the client that is left.
    EXPECT_TRUE(EventArrives(*good, 1, 0x04));
}

TEST_F(SessionBoundsTest, ConnectionsBeyondTheBoundAreClosedAsTheyArrive) {
    std::vector<std::unique_ptr<RawClient>> clients;
    for (size_t i = 0; i < kMaxClients; ++i) clients.push_back(Connect());
    auto extra = Connect();
    EXPECT_TRUE(extra->EndsSoon());
    EXPECT_EQ(OnLoop([this] { return server_->clientCount(); }), kMaxClients);
    EXPECT_TRUE(Served(*clients.front(), 1));
    EXPECT_TRUE(Served(*clients.back(), 1));
}

TEST_F(SessionBoundsTest, RepliesTheSocketCouldNotTakeAreSentOnceItCan) {
    // The server's side takes little at once, so most replies wait for the socket; the client
    // reads only after it has sent everything.
    auto client = Connect(4096);
    constexpr uint32_t kRequests = 1000;  // 32 reply bytes each: well below the reply bound
    for (uint32_t id = 1; id <= kRequests; ++id) ASSERT_TRUE(client->Issue(id, tavelin::IOCTL_FLT_SET_WORD, {0, 0, 0, 0}));
    uint32_t completed = 0;
    for (uint32_t i = 0; i < 2 * kRequests; ++i) {
        auto reply = client->Next();
        ASSERT_TRUE(reply) << "reply " << i << " never came";
        completed += reply->kind == ReplyKind::Completed;
    }
    EXPECT_EQ(completed, kRequests);
}

TEST_F(SessionBoundsTest, AClientThatNeverReadsItsRepliesIsDisconnected) {
    auto good = Connect();
    auto deaf = Connect(4096);
    // It keeps writing and never reads: once its replies pass the bound it is cut off, and its
    // writes start failing.
    bool cutOff = false;
    for (uint32_t id = 1; id < 1'000'000 && !cutOff; ++id) cutOff = !deaf->Issue(id, tavelin::IOCTL_FLT_SET_WORD, {0, 0, 0, 0});
    EXPECT_TRUE(cutOff);
    EXPECT_TRUE(Logged("does not read its replies"));
    EXPECT_TRUE(EventArrives(*good, 1, 0x04));
}

TEST_F(SessionBoundsTest, OutOfDescriptorsAcceptingPausesAndThenResumes) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("vhidflt-accept-" + std::to_string(::getpid()) + ".sock")).string();
    std::string error;
    ASSERT_TRUE(OnLoop([&] { return server_->Listen(path, &error); })) << error;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // No descriptor is left for the accepted connection (connecting needs none): the limit is
    // lowered and every free slot below it taken.
    rlimit saved{};
    ::getrlimit(RLIMIT_NOFILE, &saved);
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(fd + 1);
    ::setrlimit(RLIMIT_NOFILE, &tight);
    std::vector<int> fillers;
    for (int filler; (filler = ::dup(fd)) >= 0;) fillers.push_back(filler);
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    const bool paused = connected && Logged("pausing");
    for (int filler : fillers) ::close(filler);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    ASSERT_TRUE(connected);
    EXPECT_TRUE(paused);
    // With descriptors back, the waiting connection is taken and served.
    RawClient client(fd);
    EXPECT_TRUE(Served(client, 1));
}

}  // namespace
}  // namespace vhidflt
