#include <gtest/gtest.h>

#include "support/program_channel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "driverlink/filter_monitor.h"
#include "platform/sim/manual_clock.h"
#include "platform/sim/sim_driver_package.h"

namespace tavelin {
namespace {

using namespace std::chrono_literals;

// Every listener call, in order, shared by the listeners of one test.
struct CallLog {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> calls;

    void Add(std::string call) {
        {
            std::lock_guard lock(mutex);
            calls.push_back(std::move(call));
        }
        changed.notify_all();
    }
    // Waits (real time, as a guard against a hang only) until `count` calls were made.
    std::vector<std::string> AwaitCalls(size_t count) {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, 10s, [&] { return calls.size() >= count; });
        return calls;
    }
    std::vector<std::string> Calls() {
        std::lock_guard lock(mutex);
        return calls;
    }
};

struct Listener {
    std::string name;
    CallLog& log;
    std::atomic<int32_t> result = 0;

    int32_t OnKey(uint8_t page, uint16_t usage, bool pressed) {
        const int32_t answer = result.load();  // decided before the test can see the call
        char text[64];
        std::snprintf(text, sizeof text, "%s %02x:%04x %s", name.c_str(), page, usage, pressed ? "down" : "up");
        log.Add(text);
        return answer;
    }
    int32_t OnOtherKey(uint8_t page, uint16_t usage, bool pressed) { return OnKey(page, usage, pressed); }
};

// A driver that may answer requests at once or refuse them, which the daemon never does: the
// program must still not take either for a success. Otherwise the daemon answers.
class AnsweringTransport final : public DriverTransport {
public:
    enum class Answer { Later, AtOnce, Fail };
    explicit AnsweringTransport(DriverTransport& daemon) : daemon_(daemon) {}
    std::atomic<Answer> answer = Answer::Later;

    std::unique_ptr<DriverDevice> Open(const std::string& path, uint32_t access, std::string* error) override {
        {
            std::lock_guard lock(mutex_);
            ++opens_;
        }
        opened_.notify_all();
        auto device = daemon_.Open(path, access, error);
        if (!device) return nullptr;
        return std::make_unique<Device>(std::move(device), answer);
    }
    std::unique_ptr<DriverArrivalWatch> WatchArrival(std::function<void()> changed) override {
        return daemon_.WatchArrival(std::move(changed));
    }

    // Waits (real time, as a guard against a hang only) until `count` opens were tried.
    size_t AwaitOpens(size_t count) {
        std::unique_lock lock(mutex_);
        opened_.wait_for(lock, 10s, [&] { return opens_ >= count; });
        return opens_;
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    size_t opens_ = 0;

    class Device final : public DriverDevice {
    public:
        Device(std::unique_ptr<DriverDevice> inner, std::atomic<Answer>& answer)
            : inner_(std::move(inner)), answer_(answer) {}
        IssueStatus Issue(uint32_t code, std::span<const uint8_t> input, size_t outputLength,
                          std::shared_ptr<DriverRequest>& request, RequestEnd onEnd) override {
            switch (answer_.load()) {
                case Answer::AtOnce: return IssueStatus::CompletedAtOnce;
                case Answer::Fail: return IssueStatus::Failed;
                default: return inner_->Issue(code, input, outputLength, request, std::move(onEnd));
            }
        }
        void CancelAll() override { inner_->CancelAll(); }
        bool Alive() const override { return inner_->Alive(); }
        void End() override { inner_->End(); }

    private:
        std::unique_ptr<DriverDevice> inner_;
        std::atomic<Answer>& answer_;
    };
    DriverTransport& daemon_;
};

std::vector<std::string> Seen(const SimSystemInput& system) {
    std::vector<std::string> seen;
    for (const auto& event : system.Events()) seen.push_back(Describe(event));
    return seen;
}

size_t CountRequests(const SimVhidflt& driver, uint32_t code) {
    auto requests = driver.Requests();
    return static_cast<size_t>(std::count_if(requests.begin(), requests.end(),
                                             [&](const auto& r) { return r.code == code; }));
}

class FilterMonitorTest : public ::testing::Test {
protected:
    ManualClock clock;
    SimDriverPackage package;
    AnsweringTransport transport{*package.filter};
    CallLog log;
    std::unique_ptr<FilterMonitor> monitor = std::make_unique<FilterMonitor>(transport, clock);

    void Start() {
        ASSERT_TRUE(test::OpenLikeTheProgram(*monitor));
        ASSERT_TRUE(monitor->RestartCapture());
    }
};

TEST_F(FilterMonitorTest, NewestListenerHearsFirstAndAConsumingListenerStopsTheRest) {
    Listener main{"main", log, 0};
    Listener macro{"macro", log, 1};
    monitor->AddListener(&main, &Listener::OnKey);
    Start();
    ASSERT_TRUE(package.filter->AwaitPendingReads(1));
    package.filter->PushKey({0x07, 0x0004, true});
    EXPECT_EQ(log.AwaitCalls(1), (std::vector<std::string>{"main 07:0004 down"}));

    // The macro window's listener goes in front and takes every event.
    monitor->AddListener(&macro, &Listener::OnKey);
    package.filter->PushKey({0x07, 0x0005, true});
    package.filter->PushKey({0x07, 0x0005, false});
    auto calls = log.AwaitCalls(3);
    EXPECT_EQ(std::vector<std::string>(calls.begin() + 1, calls.end()),
              (std::vector<std::string>{"macro 07:0005 down", "macro 07:0005 up"}));

    // A listener in front that does not consume lets the event on, in list order.
    macro.result = 0;
    package.filter->PushKey({0x0C, 0x00E9, true});
    calls = log.AwaitCalls(5);
    EXPECT_EQ(std::vector<std::string>(calls.begin() + 3, calls.end()),
              (std::vector<std::string>{"macro 0c:00e9 down", "main 0c:00e9 down"}));

    // Once the window is gone, the main window hears the keys again.
    monitor->RemoveListener(&macro, &Listener::OnKey);
    package.filter->PushKey({0x07, 0x0006, true});
    calls = log.AwaitCalls(6);
    EXPECT_EQ(calls.back(), "main 07:0006 down");
    EXPECT_EQ(log.Calls().size(), 6u);
}

TEST_F(FilterMonitorTest, TheSameObjectAndMethodListenOnce) {
    Listener a{"a", log};
    Listener b{"b", log};
    monitor->AddListener(&a, &Listener::OnKey);
    monitor->AddListener(&a, &Listener::OnKey);
    EXPECT_EQ(monitor->ListenerCount(), 1u);
    monitor->AddListener(&a, &Listener::OnOtherKey);
    monitor->AddListener(&b, &Listener::OnKey);
    EXPECT_EQ(monitor->ListenerCount(), 3u);
    monitor->RemoveListener(&a, &Listener::OnKey);
    monitor->RemoveListener(&a, &Listener::OnKey);  // already gone: nothing happens
    EXPECT_EQ(monitor->ListenerCount(), 2u);

    Start();
    package.filter->PushKey({0x07, 0x0004, true});
    EXPECT_EQ(log.AwaitCalls(2), (std::vector<std::string>{"b 07:0004 down", "a 07:0004 down"}));
}

TEST_F(FilterMonitorTest, WithoutListenersTheReaderAsksForNothingAndSleepsOnTheClock) {
    Start();
    clock.AwaitWaiters(1);  // the reader's idle sleep
    EXPECT_EQ(CountRequests(*package.filter, IOCTL_FLT_READ_EVENT), 0u);
    EXPECT_EQ(CountRequests(*package.filter, IOCTL_FLT_RESTART_1), 1u);
    EXPECT_EQ(CountRequests(*package.filter, IOCTL_FLT_RESTART_2), 1u);

    Listener a{"a", log};
    monitor->AddListener(&a, &Listener::OnKey);
    EXPECT_EQ(package.filter->PendingReads(), 0u);
    clock.Advance(10);  // the next pass finds a listener
    ASSERT_TRUE(package.filter->AwaitPendingReads(1));
    EXPECT_EQ(CountRequests(*package.filter, IOCTL_FLT_READ_EVENT), 1u);  // one outstanding, no polling
}

TEST_F(FilterMonitorTest, StopReaderCancelsThePendingRequestAndRestartResumes) {
    Listener a{"a", log};
    monitor->AddListener(&a, &Listener::OnKey);
    Start();
    ASSERT_TRUE(package.filter->AwaitPendingReads(1));
    package.filter->PushKey({0x07, 0x0005, true});
    EXPECT_EQ(log.AwaitCalls(1), (std::vector<std::string>{"a 07:0005 down"}));
    ASSERT_TRUE(package.filter->AwaitPendingReads(1));
    log.calls.clear();

    monitor->StopReader();
    EXPECT_FALSE(monitor->ReaderRunning());
    EXPECT_EQ(package.filter->PendingReads(), 0u);
    monitor->StopReader();  // no reader: nothing happens

    // What waits in the daemon for the next read is stale for a restarted reader, except the
    // release of a key whose press the program already had: that one it must still see.
    package.filter->PushKey({0x07, 0x0005, false});
    package.filter->PushKey({0x07, 0x0006, true});
    EXPECT_TRUE(log.Calls().empty());
    ASSERT_TRUE(monitor->RestartCapture());
    package.filter->PushKey({0x07, 0x0007, true});
    EXPECT_EQ(log.AwaitCalls(2), (std::vector<std::string>{"a 07:0005 up", "a 07:0007 down"}));
    EXPECT_EQ(CountRequests(*package.filter, IOCTL_FLT_RESTART_1), 2u);
}

// Listeners run where the read ends, and the reader waits for that end: a listener that stops or
// restarts the capture would wait for itself. Both are refused, and the keys keep coming.
TEST_F(FilterMonitorTest, AListenerThatStopsOrRestartsTheCaptureIsRefusedAndKeysKeepComing) {
    struct Restarter {
        FilterMonitor& monitor;
        CallLog& log;
        int32_t OnKey(uint8_t, uint16_t usage, bool) {
            monitor.StopReader();
            const bool restarted = monitor.RestartCapture();
            log.Add(std::to_string(usage) + (restarted ? " restarted" : " refused"));
            return 0;
        }
    } restarter{*monitor, log};
    monitor->AddListener(&restarter, &Restarter::OnKey);
    Start();
    for (uint16_t usage : {4, 5}) {
        ASSERT_TRUE(package.filter->AwaitPendingReads(1));
        package.filter->PushKey({0x07, usage, true});
    }
    EXPECT_EQ(log.AwaitCalls(2), (std::vector<std::string>{"4 refused", "5 refused"}));
    EXPECT_TRUE(monitor->ReaderRunning());
    EXPECT_EQ(CountRequests(*package.filter, IOCTL_FLT_RESTART_1), 1u);
}

TEST_F(FilterMonitorTest, ShutdownEmptiesTheKeyTableBeforeTheDeviceCloses) {
    Listener a{"a", log};
    monitor->AddListener(&a, &Listener::OnKey);
    Start();
    HeldKey held[] = {{0x07, 0x04}};
    ASSERT_TRUE(monitor->channel().Control(IOCTL_FLT_SET_KEYS, EncodeKeyTable(held)));
    ASSERT_EQ(package.filter->HeldKeys().size(), 1u);

    monitor->Shutdown();
    auto requests = package.filter->Requests();
    ASSERT_FALSE(requests.empty());
    const auto& last = requests.back();
    EXPECT_EQ(last.code, IOCTL_FLT_SET_KEYS);
    EXPECT_EQ(last.input, std::vector<uint8_t>(256, 0));
    EXPECT_EQ(last.openDevices, 1u);
    EXPECT_TRUE(package.filter->HeldKeys().empty());
    EXPECT_EQ(package.filter->OpenDevices(), 0u);
    EXPECT_EQ(monitor->ListenerCount(), 0u);
    EXPECT_FALSE(monitor->ReaderRunning());
}

TEST_F(FilterMonitorTest, OnlyARequestLeftPendingAndCompletedCountsAsSuccess) {
    ASSERT_TRUE(test::OpenLikeTheProgram(*monitor));
    const uint8_t word[4] = {0, 0, 0, 0};
    EXPECT_TRUE(monitor->channel().Control(IOCTL_FLT_SET_WORD, word));
    transport.answer = AnsweringTransport::Answer::AtOnce;
    EXPECT_FALSE(monitor->channel().Control(IOCTL_FLT_SET_WORD, word));
    transport.answer = AnsweringTransport::Answer::Fail;
    EXPECT_FALSE(monitor->channel().Control(IOCTL_FLT_SET_WORD, word));
    transport.answer = AnsweringTransport::Answer::Later;
    const uint8_t shortWord[2] = {0, 0};
    EXPECT_FALSE(monitor->channel().Control(IOCTL_FLT_SET_WORD, shortWord));  // the daemon refuses it
    monitor->channel().CloseChannel();
    EXPECT_FALSE(monitor->channel().Control(IOCTL_FLT_SET_WORD, word));
    EXPECT_EQ(CountRequests(*package.filter, IOCTL_FLT_SET_WORD), 2u);  // the closed channel sent nothing
}

TEST_F(FilterMonitorTest, AReadAnsweredAtOnceDeliversNothing) {
    Listener a{"a", log};
    monitor->AddListener(&a, &Listener::OnKey);
    ASSERT_TRUE(test::OpenLikeTheProgram(*monitor));
    transport.answer = AnsweringTransport::Answer::AtOnce;
    ASSERT_TRUE(monitor->RestartCapture());
    clock.AwaitWaiters(1);  // the reader sleeps after the request that was answered at once
    transport.answer = AnsweringTransport::Answer::Later;
    package.filter->PushKey({0x07, 0x0004, true});
    EXPECT_TRUE(log.Calls().empty());
    clock.Advance(10);
    EXPECT_EQ(log.AwaitCalls(1), (std::vector<std::string>{"a 07:0004 down"}));
}

TEST_F(FilterMonitorTest, ReopeningTheChannelMovesTheRunningReaderToTheNewDevice) {
    Listener a{"a", log};
    monitor->AddListener(&a, &Listener::OnKey);
    Start();
    ASSERT_TRUE(package.filter->AwaitPendingReads(1));

    ASSERT_TRUE(test::OpenLikeTheProgram(*monitor));  // device arrival
    clock.AwaitWaiters(1);  // the cancelled reader sleeps its 10 ms
    EXPECT_EQ(package.filter->PendingReads(), 0u);
    clock.Advance(10);
    ASSERT_TRUE(package.filter->AwaitPendingReads(1));
    EXPECT_TRUE(monitor->ReaderRunning());
    package.filter->PushKey({0x07, 0x0004, true});
    EXPECT_EQ(log.AwaitCalls(1), (std::vector<std::string>{"a 07:0004 down"}));
    EXPECT_TRUE(package.filter->AwaitOpenDevices(1));
}

TEST_F(FilterMonitorTest, WhenTheDaemonGoesAwayTheReaderReconnectsWhenItIsBackAndTheTableIsSentAgain) {
    Listener a{"a", log};
    monitor->AddListener(&a, &Listener::OnKey);
    HeldKey held[] = {{0x07, 0x04}};
    monitor->SetReopenHandler([&] { monitor->channel().Control(IOCTL_FLT_SET_KEYS, EncodeKeyTable(held)); });
    ASSERT_TRUE(monitor->EnsureChannel());
    ASSERT_TRUE(monitor->RestartCapture());
    ASSERT_TRUE(package.filter->AwaitPendingReads(1));
    ASSERT_EQ(package.filter->HeldKeys().size(), 1u);
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(monitor->EnsureChannel());  // healthy: left alone
    EXPECT_EQ(CountRequests(*package.filter, IOCTL_FLT_SET_KEYS), 1u);

    package.filter->SetInstalled(false);  // the daemon stops
    clock.AwaitWaiters(1);                // the reader waits for it instead of spinning
    clock.Advance(5000);                  // no timer brings it back while the daemon is away
    clock.AwaitWaiters(1);
    EXPECT_EQ(package.filter->OpenDevices(), 0u);
    package.filter->SetInstalled(true);  // the daemon is back, with an empty table: found at once
    ASSERT_TRUE(package.filter->AwaitPendingReads(1));
    EXPECT_EQ(package.filter->HeldKeys(), (std::vector<HeldKey>{{0x07, 0x04, kKeyTableFlag}}));
    package.filter->PushKey({0x07, 0x0004, true});
    EXPECT_EQ(log.AwaitCalls(1), (std::vector<std::string>{"a 07:0004 down"}));
    EXPECT_EQ(Seen(*package.system), std::vector<std::string>{});  // held back again
}

// The daemon serves only the user of the active session: when the session switches away it ends
// the program's connection and empties its table; each reconnect is then refused, and the reader
// asks again only after a pause that grows. When the user is back, the table is sent again.
TEST_F(FilterMonitorTest, WhenTheSessionSwitchesAwayAndBackTheTableIsSentAgainWithoutSpinning) {
    Listener a{"a", log};
    monitor->AddListener(&a, &Listener::OnKey);
    HeldKey held[] = {{0x07, 0x04}};
    monitor->SetReopenHandler([&] { monitor->channel().Control(IOCTL_FLT_SET_KEYS, EncodeKeyTable(held)); });
    ASSERT_TRUE(monitor->EnsureChannel());
    ASSERT_TRUE(monitor->RestartCapture());
    ASSERT_TRUE(package.filter->AwaitPendingReads(1));
    size_t opens = transport.AwaitOpens(1);

    package.filter->SetUserSessionActive(false);  // another user's session comes to the front
    EXPECT_TRUE(package.filter->HeldKeys().empty());
    EXPECT_EQ(package.filter->OpenDevices(), 0u);
    package.filter->PushKey({0x07, 0x0004, true});  // typed in the other session: not ours to see
    package.filter->PushKey({0x07, 0x0004, false});
    EXPECT_EQ(Seen(*package.system), (std::vector<std::string>{"key 07:0004 down", "key 07:0004 up"}));
    for (uint32_t pause : {10u, 20u, 40u, 80u}) {
        clock.AwaitWaiters(1);  // the reader pauses before its next try
        EXPECT_EQ(transport.AwaitOpens(0), opens);
        clock.Advance(pause);
        EXPECT_EQ(transport.AwaitOpens(opens + 1), opens + 1);  // one try, refused
        ++opens;
    }
    clock.AwaitWaiters(1);  // the last try was refused too
    EXPECT_EQ(package.filter->OpenDevices(), 0u);
    EXPECT_TRUE(log.Calls().empty());

    package.filter->SetUserSessionActive(true);  // the user is back at the keyboard
    clock.Advance(160);
    ASSERT_TRUE(package.filter->AwaitPendingReads(1));
    EXPECT_EQ(package.filter->HeldKeys(), (std::vector<HeldKey>{{0x07, 0x04, kKeyTableFlag}}));
    package.filter->PushKey({0x07, 0x0004, true});
    EXPECT_EQ(log.AwaitCalls(1), (std::vector<std::string>{"a 07:0004 down"}));
    EXPECT_EQ(Seen(*package.system).size(), 2u);  // held back again
}

// The program started before the daemon (at login, before the service is up): the reader waits
// for the daemon to appear without trying again and again, connects as soon as it is there, sends
// the table and hands on its keys.
TEST(FilterMonitorAbsentDriverTest, ADaemonStartedLaterIsFoundAtOnceAndGetsTheTable) {
    ManualClock clock;
    SimDriverPackage package(false);
    AnsweringTransport transport{*package.filter};
    FilterMonitor monitor(transport, clock);
    CallLog log;
    Listener a{"a", log};
    monitor.AddListener(&a, &Listener::OnKey);
    HeldKey held[] = {{0x07, 0x04}};
    monitor.SetReopenHandler([&] { monitor.channel().Control(IOCTL_FLT_SET_KEYS, EncodeKeyTable(held)); });
    EXPECT_FALSE(monitor.EnsureChannel());
    ASSERT_TRUE(monitor.RestartCapture());
    clock.AwaitWaiters(1);
    const size_t opens = transport.AwaitOpens(0);
    clock.Advance(2000);  // two seconds without the daemon: it is not looked for again and again
    clock.AwaitWaiters(1);
    EXPECT_LE(transport.AwaitOpens(0), opens + 1);

    package.filter->SetInstalled(true);  // the service starts; the clock does not move
    ASSERT_TRUE(package.filter->AwaitPendingReads(1));
    EXPECT_EQ(package.filter->HeldKeys(), (std::vector<HeldKey>{{0x07, 0x04, kKeyTableFlag}}));
    package.filter->PushKey({0x07, 0x0004, true});
    EXPECT_EQ(log.AwaitCalls(1), (std::vector<std::string>{"a 07:0004 down"}));
    EXPECT_TRUE(Seen(*package.system).empty());  // held back
    monitor.Shutdown();
}

TEST(FilterMonitorAbsentDriverTest, EverythingFailsQuietlyAndTheReaderIdles) {
    ManualClock clock;
    SimDriverPackage package(false);
    FilterMonitor monitor(*package.filter, clock);
    CallLog log;
    Listener a{"a", log};
    monitor.AddListener(&a, &Listener::OnKey);
    EXPECT_FALSE(monitor.channel().OpenChannel());
    EXPECT_FALSE(monitor.channel().Control(IOCTL_FLT_RESTART_1));
    EXPECT_TRUE(monitor.RestartCapture());
    clock.AwaitWaiters(1);
    clock.Advance(10);
    clock.AwaitWaiters(1);
    EXPECT_TRUE(package.filter->Requests().empty());
    monitor.Shutdown();
}

}  // namespace
}  // namespace tavelin
