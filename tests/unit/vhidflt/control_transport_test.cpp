// The socket client of the driver-transport port against the daemon's protocol server, both in
// this process: requests are left pending and end later, key events complete reads in order.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

#include "control_server.h"
#include "contract/filter_contract.h"
#include "platform/linux/vhidflt_transport.h"
#include "support/asleep.h"

namespace vhidflt {
namespace {

using tavelin::DriverDevice;
using tavelin::DriverRequest;
using tavelin::IssueStatus;

constexpr uint32_t kLimitMs = 5000;  // generous bound on waits for the other thread

// Runs a ControlServer on an EventLoop thread and connects DriverDevice clients to it. The hooks
// record the key tables, rescans and log lines it reports, under mutex_, and wake waiters through
// logged_.
class ControlTransportTest : public testing::Test {
protected:
    void StartServer(uid_t allowed, size_t queueBound = 4) {
        ControlHooks hooks;
        hooks.onHeldKeys = [this](const std::vector<HeldKey>& keys) {
            {
                std::lock_guard lock(mutex_);
                tables_.push_back(keys);
            }
            // Notified after the lock is released, so a woken waiter can take mutex_ at once.
            logged_.notify_all();
        };
        hooks.onRescan = [this] {
            std::lock_guard lock(mutex_);
            ++rescans_;
        };
        hooks.log = [this](const std::string& line) {
            {
                std::lock_guard lock(mutex_);
                logs_.push_back(line);
            }
            logged_.notify_all();
        };
        // Only this one uid is served; the server takes the FixedUsers by reference, so it is kept
        // as a member that outlives the server.
        sessions_ = std::make_unique<FixedUsers>(std::vector<uid_t>{allowed});
        server_ = std::make_unique<ControlServer>(loop_, *sessions_, std::move(hooks), queueBound);
        thread_ = std::thread([this] { loop_.Run(); });
    }

    // Runs f on the loop thread and blocks until it has run, returning its result; the task lives
    // on this stack until result.get() returns, after the loop has finished with it.
    template <class F>
    auto OnLoop(F f) {
        std::packaged_task<decltype(f())()> task(std::move(f));
        auto result = task.get_future();
        loop_.Post([&task] { task(); });
        return result.get();
    }

    // Clients are closed first, then the server is destroyed on the thread that runs its
    // callbacks, and only after that is the loop stopped and joined.
    void TearDown() override {
        devices_.clear();
        if (thread_.joinable()) {
            OnLoop([this] { server_.reset(); return 0; });
            loop_.Quit();
            thread_.join();
        }
    }

    // A socketpair stands in for a connection to the listening socket: the server adopts one end
    // on the loop thread and the other becomes the client device.
    DriverDevice& Connect() {
        int ends[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        loop_.Post([this, fd = ends[0]] { server_->Adopt(fd); });
        devices_.push_back(tavelin::MakeVhidfltDevice(ends[1]));
        return *devices_.back();
    }

    // The program's capture connection: it has sent a table, so key events are read there.
    DriverDevice& Holder() {
        DriverDevice& device = Connect();
        // A four-byte all-zero table is enough to make this connection the table holder.
        auto table = IssuePending(device, tavelin::IOCTL_FLT_SET_KEYS, std::vector<uint8_t>(4, 0));
        EXPECT_TRUE(table && Ends(*table) && table->Succeeded());
        return device;
    }

    // Waits until the server has taken `count` tables (an empty one when the holder left).
    bool WaitForTables(size_t count) {
        std::unique_lock lock(mutex_);
        // The predicate covers tables that arrived before the wait began and spurious wakeups;
        // false means the limit passed first.
        return logged_.wait_for(lock, std::chrono::milliseconds(kLimitMs), [&] { return tables_.size() >= count; });
    }

    // Waits until the server has logged `count` lines containing `text`.
    bool WaitForLog(const std::string& text, size_t count = 1) {
        std::unique_lock lock(mutex_);
        return logged_.wait_for(lock, std::chrono::milliseconds(kLimitMs), [&] {
            return static_cast<size_t>(std::count_if(logs_.begin(), logs_.end(), [&](const std::string& line) {
                       return line.find(text) != std::string::npos;
                   })) >= count;
        });
    }

    // Expects the request to be left pending; when Issue reports otherwise, the returned pointer
    // may be null, which callers assert on.
    static std::shared_ptr<DriverRequest> IssuePending(DriverDevice& device, uint32_t code,
                                                       std::vector<uint8_t> input = {}, size_t output = 0) {
        std::shared_ptr<DriverRequest> request;
        EXPECT_EQ(device.Issue(code, input, output, request), IssueStatus::Pending);
        return request;
    }

    // True only when Done was signalled within kLimitMs.
    static bool Ends(DriverRequest& request) { return request.Done().Wait(kLimitMs) == tavelin::kWaitObject0; }

    void PostKey(KeyEvent event) {
        // Waits until the loop has taken the event, so events posted one after another keep their
        // order.
        OnLoop([this, event] { server_->PostKeyEvent(event, true); return 0; });
    }

    EventLoop loop_;
    std::unique_ptr<FixedUsers> sessions_;
    std::unique_ptr<ControlServer> server_;
    std::thread thread_;
    std::vector<std::unique_ptr<DriverDevice>> devices_;
    std::mutex mutex_;
    // Every table the server hands on, in order, including the empty one sent when the holder
    // leaves.
    std::vector<std::vector<HeldKey>> tables_;
    int rescans_ = 0;
    std::vector<std::string> logs_;
    std::condition_variable logged_;
};

// All four requests go out before any is awaited; each is pending and then ends successfully, one
// table arrives with both keys in the order sent, and the rescan hook runs once.
TEST_F(ControlTransportTest, ControlRequestsArePendingThenCompleteAndTakeEffect) {
    StartServer(::getuid());
    DriverDevice& device = Connect();
    tavelin::HeldKey keys[] = {{0x07, 0x04}, {0x0C, 0xE2}};

    auto setKeys = IssuePending(device, tavelin::IOCTL_FLT_SET_KEYS, tavelin::EncodeKeyTable(keys));
    auto restart1 = IssuePending(device, tavelin::IOCTL_FLT_RESTART_1);
    auto restart2 = IssuePending(device, tavelin::IOCTL_FLT_RESTART_2);
    auto setWord = IssuePending(device, tavelin::IOCTL_FLT_SET_WORD, {0, 0, 0, 0});
    for (auto* request : {setKeys.get(), restart1.get(), restart2.get(), setWord.get()}) {
        ASSERT_TRUE(request && Ends(*request));
        EXPECT_TRUE(request->Succeeded());
    }
    std::lock_guard lock(mutex_);
    ASSERT_EQ(tables_.size(), 1u);
    EXPECT_EQ(tables_[0], (std::vector<HeldKey>{{0x07, 0x04}, {0x0C, 0xE2}}));
    EXPECT_EQ(rescans_, 1);
}

// A request the server rejects on its code or sizes before leaving it pending: Issue reports
// Failed and leaves the pointer null.
struct RefusedCase {
    const char* name;
    uint32_t code;
    size_t inputBytes;
    size_t outputBytes;
};

class RefusedRequestTest : public ControlTransportTest, public testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedRequestTest, IsNotLeftPending) {
    StartServer(::getuid());
    DriverDevice& device = Connect();
    std::shared_ptr<DriverRequest> request;
    EXPECT_EQ(device.Issue(GetParam().code, std::vector<uint8_t>(GetParam().inputBytes, 0), GetParam().outputBytes,
                           request),
              IssueStatus::Failed);
    EXPECT_EQ(request, nullptr);
}

// Reads return a 4-byte record, so 3 output bytes is too little; the other cases send 10 or 1028
// key-table bytes, or a 2-byte word.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedRequestTest,
    testing::Values(RefusedCase{"UnknownCode", 0x226000, 0, 0},
                    RefusedCase{"KeyTableOfOddLength", tavelin::IOCTL_FLT_SET_KEYS, 10, 0},
                    RefusedCase{"KeyTableTooLong", tavelin::IOCTL_FLT_SET_KEYS, 1028, 0},
                    RefusedCase{"WordOfWrongSize", tavelin::IOCTL_FLT_SET_WORD, 2, 0},
                    RefusedCase{"ReadWithoutRoomForTheRecord", tavelin::IOCTL_FLT_READ_EVENT, 0, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ControlTransportTest, EachKeyEventCompletesOneReadInOrderAndAFullQueueCountsDrops) {
    StartServer(::getuid(), /*queueBound=*/4);
    DriverDevice& device = Holder();
    auto first = IssuePending(device, tavelin::IOCTL_FLT_READ_EVENT, {}, 4);
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->Done().IsSet());  // nothing typed yet

    PostKey({0x07, 0x0004, true});
    ASSERT_TRUE(Ends(*first));
    EXPECT_TRUE(first->Succeeded());
    // The record is the usage low byte then high byte, then the page, then 1 for a press: 0x0004
    // on page 0x07 gives 04 00 07 01.
    EXPECT_EQ(first->Output(), (std::vector<uint8_t>{0x04, 0x00, 0x07, 0x01}));

    // Six events with no read outstanding: four are queued, two dropped and counted.
    for (uint16_t usage = 0x05; usage <= 0x0A; ++usage) PostKey({0x07, usage, false});
    // With the queue bound at 4, usages 0x05 to 0x08 are queued and 0x09 and 0x0A are dropped,
    // giving 2.
    EXPECT_EQ(OnLoop([this] { return server_->dropped(); }), 2u);
    // Each new read takes the oldest queued event, and the last byte is 0 because these events
    // were posted as releases.
    for (uint16_t usage = 0x05; usage <= 0x08; ++usage) {
        auto read = IssuePending(device, tavelin::IOCTL_FLT_READ_EVENT, {}, 4);
        ASSERT_TRUE(read && Ends(*read));
        EXPECT_EQ(read->Output(), (std::vector<uint8_t>{static_cast<uint8_t>(usage), 0x00, 0x07, 0x00}));
    }
}

TEST_F(ControlTransportTest, RestartDiscardsEventsQueuedForAnEarlierReader) {
    StartServer(::getuid());
    DriverDevice& device = Holder();
    IssuePending(device, tavelin::IOCTL_FLT_SET_WORD, {0, 0, 0, 0});  // the connection is adopted
    PostKey({0x07, 0x04, true});
    // The key posted just above found no read and was queued; the restart drops it, so the next
    // read sees 0x05 rather than 0x04.
    auto restart = IssuePending(device, tavelin::IOCTL_FLT_RESTART_1);
    ASSERT_TRUE(restart && Ends(*restart));
    auto read = IssuePending(device, tavelin::IOCTL_FLT_READ_EVENT, {}, 4);
    PostKey({0x07, 0x05, true});
    ASSERT_TRUE(read && Ends(*read));
    EXPECT_EQ(read->Output()[0], 0x05);
}

TEST_F(ControlTransportTest, CancelEndsAPendingReadAndTheNextEventGoesToTheNextRead) {
    StartServer(::getuid());
    DriverDevice& device = Holder();
    auto cancelled = IssuePending(device, tavelin::IOCTL_FLT_READ_EVENT, {}, 4);
    auto alsoCancelled = IssuePending(device, tavelin::IOCTL_FLT_READ_EVENT, {}, 4);
    // Cancel sets Done at once, unsuccessfully; CancelAll then ends the other read, and neither
    // consumes the key posted later.
    cancelled->Cancel();
    EXPECT_TRUE(cancelled->Done().IsSet());
    EXPECT_FALSE(cancelled->Succeeded());
    device.CancelAll();
    EXPECT_TRUE(alsoCancelled->Done().IsSet());
    EXPECT_FALSE(alsoCancelled->Succeeded());

    auto read = IssuePending(device, tavelin::IOCTL_FLT_READ_EVENT, {}, 4);
    PostKey({0x0C, 0x00E9, true});
    ASSERT_TRUE(Ends(*read));
    EXPECT_EQ(read->Output(), (std::vector<uint8_t>{0xE9, 0x00, 0x0C, 0x01}));
}

// What an end routine saw when it ran.
struct EndSeen {
    // Guards every field below, since the routine runs on the transport's thread while the test
    // reads from its own.
    std::mutex mutex;
    std::condition_variable ran;
    int calls = 0;
    // Compared with the thread that called Routine(), which is the one that issues the request.
    bool onIssuingThread = false;
    bool doneAlreadySet = false;
    bool succeeded = false;
    std::vector<uint8_t> output;
    // Still Pending means no nested request was tried.
    tavelin::IssueStatus issuedFromRoutine = IssueStatus::Pending;

    // The issuer's id is captured when the routine is built; with issueFrom set, the routine also
    // tries a request on that device from inside itself.
    tavelin::RequestEnd Routine(DriverDevice* issueFrom = nullptr) {
        return [this, issueFrom, issuer = std::this_thread::get_id()](DriverRequest& request) {
            std::lock_guard lock(mutex);
            ++calls;
            onIssuingThread = std::this_thread::get_id() == issuer;
            doneAlreadySet = request.Done().IsSet();
            succeeded = request.Succeeded();
            output = request.Output();
            if (issueFrom) {
                std::shared_ptr<DriverRequest> nested;
                issuedFromRoutine = issueFrom->Issue(tavelin::IOCTL_FLT_SET_WORD, std::vector<uint8_t>(4, 0), 0, nested);
            }
        };
    }
};

// The end routine carries a completed key to where it is wanted from the transport's own thread,
// once per pending request however it ends, and before anyone waiting on Done() wakes.
TEST_F(ControlTransportTest, AnEndRoutineRunsOnceAsAPendingRequestEndsBeforeDoneIsSet) {
    StartServer(::getuid());
    DriverDevice& device = Holder();
    {
        // A refused request runs no routine: it was never left pending.
        EndSeen seen;
        std::shared_ptr<DriverRequest> refused;
        // A 2-byte word is the wrong size, so the request is refused and the routine is never
        // called.
        EXPECT_EQ(device.Issue(tavelin::IOCTL_FLT_SET_WORD, std::vector<uint8_t>(2, 0), 0, refused, seen.Routine()),
                  IssueStatus::Failed);
        EXPECT_EQ(seen.calls, 0);
    }
    enum class End { KeyTyped, Cancelled, AllCancelled, DaemonGone };
    for (End end : {End::KeyTyped, End::Cancelled, End::AllCancelled, End::DaemonGone}) {
        SCOPED_TRACE(static_cast<int>(end));
        EndSeen seen;
        std::shared_ptr<DriverRequest> read;
        // Only the KeyTyped case passes a device, so only that run attempts a nested request.
        ASSERT_EQ(device.Issue(tavelin::IOCTL_FLT_READ_EVENT, {}, 4, read,
                               seen.Routine(end == End::KeyTyped ? &device : nullptr)),
                  IssueStatus::Pending);
        switch (end) {
            case End::KeyTyped: PostKey({0x07, 0x0004, true}); break;
            case End::Cancelled: read->Cancel(); break;
            case End::AllCancelled: device.CancelAll(); break;
            // Destroying the server on the loop thread closes its end of the connection under the
            // pending read.
            case End::DaemonGone: OnLoop([this] { server_.reset(); return 0; }); break;
        }
        ASSERT_TRUE(Ends(*read));
        std::lock_guard lock(seen.mutex);
        EXPECT_EQ(seen.calls, 1);
        // The routine saw Done still unset, so it ran before anyone waiting on Done could wake.
        EXPECT_FALSE(seen.doneAlreadySet);
        // Only a delivered key counts as success; cancels and a lost daemon do not.
        EXPECT_EQ(seen.succeeded, end == End::KeyTyped);
        if (end == End::KeyTyped) {
            EXPECT_FALSE(seen.onIssuingThread);  // the connection's reader ran it
            EXPECT_EQ(seen.output, (std::vector<uint8_t>{0x04, 0x00, 0x07, 0x01}));
            // A request from the routine would wait for the thread running it: refused at once.
            EXPECT_EQ(seen.issuedFromRoutine, IssueStatus::Failed);
        }
    }
}

// A cancel that arrives while the reader runs the end routine of a completed read waits for the
// routine, so whoever cancelled knows the key was handed on when Cancel returns.
TEST_F(ControlTransportTest, CancelDuringTheEndRoutineReturnsAfterIt) {
    StartServer(::getuid());
    DriverDevice& device = Holder();
    // started signals that the routine is running, and release holds it there until the test lets
    // go.
    std::promise<void> started, release;
    std::atomic<bool> finished{false};
    std::shared_ptr<DriverRequest> read;
    ASSERT_EQ(device.Issue(tavelin::IOCTL_FLT_READ_EVENT, {}, 4, read,
                           [&](DriverRequest&) {
                               started.set_value();
                               release.get_future().wait();
                               finished = true;
                           }),
              IssueStatus::Pending);
    PostKey({0x07, 0x0004, true});
    started.get_future().wait();
    // The canceller's own thread id, filled in from inside that thread, so its state can be
    // watched while it sits in Cancel.
    std::atomic<pid_t> cancellerId{0};
    auto cancelling = std::async(std::launch::async, [&] {
        cancellerId = tavelin::test_support::ThisThreadId();
        read->Cancel();
    });
    // Polls the future with a zero wait, never blocking.
    auto cancelled = [&] { return cancelling.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
    // The cancel sleeps (on the routine, the only thing it can wait for here) or has returned.
    EXPECT_TRUE(tavelin::test_support::AwaitAsleepOrFinished(tavelin::test_support::ThreadProc(cancellerId),
                                                             SYS_futex, cancelled));
    // Returning here would mean Cancel did not wait for the running routine.
    EXPECT_FALSE(cancelled()) << "Cancel returned while the end routine ran";
    // Letting the routine finish should let the cancel return, and that is joined next.
    release.set_value();
    cancelling.get();
    EXPECT_TRUE(finished);
    EXPECT_TRUE(read->Done().IsSet());
    EXPECT_TRUE(read->Succeeded());  // completed before the cancel: the result stands
}

TEST_F(ControlTransportTest, WhenTheDaemonGoesAwayPendingRequestsFailAndNewOnesAreRefused) {
    StartServer(::getuid());
    DriverDevice& device = Holder();
    auto read = IssuePending(device, tavelin::IOCTL_FLT_READ_EVENT, {}, 4);
    // Destroying the server fails the pending read, and any later request is refused at once
    // instead of being left pending.
    OnLoop([this] { server_.reset(); return 0; });
    ASSERT_TRUE(Ends(*read));
    EXPECT_FALSE(read->Succeeded());
    std::shared_ptr<DriverRequest> late;
    EXPECT_EQ(device.Issue(tavelin::IOCTL_FLT_RESTART_1, {}, 0, late), IssueStatus::Failed);
}

// The only client sends a table and then closes; the server hands on a second, empty table and
// counts no clients.
TEST_F(ControlTransportTest, LastClientLeavingGivesHeldKeysBackToTheSystem) {
    StartServer(::getuid());
    DriverDevice& device = Connect();
    tavelin::HeldKey keys[] = {{0x07, 0x04}};
    auto setKeys = IssuePending(device, tavelin::IOCTL_FLT_SET_KEYS, tavelin::EncodeKeyTable(keys));
    ASSERT_TRUE(Ends(*setKeys));
    devices_.clear();
    ASSERT_TRUE(WaitForTables(2));
    EXPECT_EQ(OnLoop([this] { return server_->clientCount(); }), 0u);
    std::lock_guard lock(mutex_);
    ASSERT_EQ(tables_.size(), 2u);
    EXPECT_TRUE(tables_.back().empty());
}

TEST_F(ControlTransportTest, OnlyTheTableHolderReadsKeysAndItsEndGivesThemBack) {
    StartServer(::getuid());
    DriverDevice& first = Connect();
    DriverDevice& second = Connect();
    tavelin::HeldKey keys[] = {{0x07, 0x04}};
    auto setKeys = IssuePending(first, tavelin::IOCTL_FLT_SET_KEYS, tavelin::EncodeKeyTable(keys));
    ASSERT_TRUE(Ends(*setKeys));
    // The other connection neither reads the keys nor takes the table over.
    std::shared_ptr<DriverRequest> refused;
    // The second connection is refused both a read and a table while the first holds the table,
    // and the refusal is logged.
    EXPECT_EQ(second.Issue(tavelin::IOCTL_FLT_READ_EVENT, {}, 4, refused), IssueStatus::Failed);
    EXPECT_EQ(second.Issue(tavelin::IOCTL_FLT_SET_KEYS, tavelin::EncodeKeyTable(keys), 0, refused), IssueStatus::Failed);
    EXPECT_TRUE(WaitForLog("only the connection that sent the key table reads key events"));
    auto read = IssuePending(first, tavelin::IOCTL_FLT_READ_EVENT, {}, 4);
    PostKey({0x07, 0x04, true});
    ASSERT_TRUE(Ends(*read));
    EXPECT_EQ(read->Output(), (std::vector<uint8_t>{0x04, 0x00, 0x07, 0x01}));

    // The holder leaves while the other stays: the keys go back to the system all the same.
    devices_.front().reset();
    // The second table is the empty one, sent because the holder closed while the other connection
    // stayed.
    ASSERT_TRUE(WaitForTables(2));
    EXPECT_EQ(OnLoop([this] { return server_->clientCount(); }), 1u);
    {
        std::lock_guard lock(mutex_);
        ASSERT_EQ(tables_.size(), 2u);
        EXPECT_TRUE(tables_.back().empty());
    }
    // And the table is free for the next program.
    auto again = IssuePending(second, tavelin::IOCTL_FLT_SET_KEYS, tavelin::EncodeKeyTable(keys));
    ASSERT_TRUE(again && Ends(*again));
    EXPECT_TRUE(again->Succeeded());
}

// Each test gets a directory named after the process, holding the socket path; TearDown stops the
// server before removing the directory.
class SocketFileTest : public ControlTransportTest {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("vhidflt-test-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        path_ = (dir_ / "vhidflt.sock").string();
    }
    void TearDown() override {
        ControlTransportTest::TearDown();
        std::filesystem::remove_all(dir_);
    }
    bool Listen() {
        // Listen runs on the loop thread, and its error text is dropped, since only the result is
        // checked.
        return OnLoop([this] {
            std::string error;
            return server_->Listen(path_, &error);
        });
    }
    std::filesystem::path dir_;
    std::string path_;
};

TEST_F(SocketFileTest, ServesItsUserThroughTheSocket) {
    StartServer(::getuid());
    ASSERT_TRUE(Listen());
    // Anyone may connect; the peer's credentials decide, since the served user changes.
    struct stat info{};
    ASSERT_EQ(::stat(path_.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0666u);

    tavelin::VhidfltTransport transport(path_);
    std::string error;
    // A path other than kFilterDevicePath is refused without connecting, and the error says so.
    EXPECT_EQ(transport.Open("\\\\.\\other", 0xC0000000, &error), nullptr);
    EXPECT_NE(error.find("no such driver device"), std::string::npos);
    auto device = transport.Open(std::string(tavelin::kFilterDevicePath), 0xC0000000, &error);
    ASSERT_NE(device, nullptr) << error;
    // This request goes through the listening socket and the server's credential check rather than
    // a socketpair.
    auto request = IssuePending(*device, tavelin::IOCTL_FLT_RESTART_1);
    ASSERT_TRUE(request && Ends(*request));
    EXPECT_TRUE(request->Succeeded());
}

TEST_F(SocketFileTest, RefusesAndLogsAnyOtherUser) {
    // The served uid is one more than the test's own, so the test's connection is not served.
    StartServer(::getuid() + 1);
    ASSERT_TRUE(Listen());
    // The test runs as the socket's owner but is not the served user.
    tavelin::VhidfltTransport transport(path_);
    auto device = transport.Open(std::string(tavelin::kFilterDevicePath), 0xC0000000);
    ASSERT_NE(device, nullptr);  // the connection is accepted, then closed at once
    std::shared_ptr<DriverRequest> request;
    // The server closed the connection after accepting it, so the request fails instead of
    // waiting.
    EXPECT_EQ(device->Issue(tavelin::IOCTL_FLT_RESTART_1, {}, 0, request), IssueStatus::Failed);
    EXPECT_TRUE(WaitForLog("refused a connection from uid " + std::to_string(::getuid())));
    // The refused connection was not kept as a client.
    EXPECT_EQ(OnLoop([this] { return server_->clientCount(); }), 0u);
}

TEST(VhidfltTransportTest, OpenWithoutADaemonSaysWhy) {
    tavelin::VhidfltTransport transport("/nonexistent-dir/vhidflt.sock");
    std::string error;
    EXPECT_EQ(transport.Open(std::string(tavelin::kFilterDevicePath), 0xC0000000, &error), nullptr);
    // The error names the failed connect and the socket path, so a missing daemon can be told
    // apart from other failures.
    EXPECT_NE(error.find("connect /nonexistent-dir/vhidflt.sock"), std::string::npos) << error;
}

}  // namespace
}  // namespace vhidflt
