// A key event's way through the daemon's logic, in one process over the in-memory kernel: the
// keyboard's node reports a held-back key, the daemon completes the program's read over the
// socket, the program answers with a carrier for the virtual device, and the daemon turns it into
// the injected input report. Beside it, in turns, the same hand-off (a 4-byte event one way, a
// 64-byte carrier back) between two threads over a bare socket pair: the floor the daemon adds to.
#include <benchmark/benchmark.h>
#include <linux/input.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <ctime>
#include <functional>
#include <thread>
#include <vector>

#include "control_server.h"
#include "daemon.h"
#include "contract/filter_contract.h"
#include "memory_input_backend.h"
#include "contract/vhidflt_protocol.h"
#include "platform/linux/vhidflt_transport.h"
#include "support/vhidflt_rig.h"
#include "virtual_hid.h"

namespace {

using Clock = std::chrono::steady_clock;
using vhidflt::MakeInputEvent;

struct Figures {
    double median = 0;
    double p99 = 0;
};
Figures g_project;
Figures g_baseline;

Figures Summarise(std::vector<double> micros, benchmark::State& state) {
    Figures figures;
    if (micros.empty()) return figures;
    std::sort(micros.begin(), micros.end());
    figures.median = micros[micros.size() / 2];
    figures.p99 = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
    state.counters["median_us"] = figures.median;
    state.counters["p99_us"] = figures.p99;
    return figures;
}

// The daemon in one process over the in-memory kernel, with the program's side as the program
// has it: a thread keeps one read outstanding, and the read's end routine, on the transport's
// reader thread, turns the key into a keyboard carrier and writes it to the virtual device's
// hidraw node (a write that returns once queued).
class DaemonRig {
public:
    DaemonRig() {
        vhidflt::EvdevCapabilities keys;
        keys.codes[EV_KEY] = {KEY_A};
        keys.codes[EV_MSC] = {MSC_SCAN};
        kernel_.AddNode("/dev/input/event0", {BUS_USB, vhidflt::kKeyboardVendor, vhidflt::kWiredProduct, 1, "keyboard"}, keys);
        kernel_.SetReportSink(
            [this](std::span<const uint8_t>) {
                std::lock_guard lock(mutex_);
                injectedAt_ = Clock::now();
                haveReport_ = true;
                injected_.notify_all();
            },
            nullptr);
        options_.socketPath.clear();
        options_.sessions = std::make_shared<vhidflt::FixedUsers>(std::vector<uid_t>{::getuid()});
        options_.log = [](const std::string&) {};
        daemon_.emplace(options_, kernel_);
        if (!daemon_->Start(&error_)) return;
        loopThread_ = std::thread([this] { daemon_->loop().Run(); });
        int ends[2];
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends);
        daemon_->loop().Post([this, fd = ends[0]] { daemon_->Adopt(fd); });
        device_ = tavelin::MakeVhidfltDevice(ends[1]);
        const tavelin::HeldKey held[] = {{0x07, 0x04}};
        std::shared_ptr<tavelin::DriverRequest> setKeys;
        device_->Issue(tavelin::IOCTL_FLT_SET_KEYS, tavelin::EncodeKeyTable(held), 0, setKeys);
        if (setKeys) setKeys->Done().Wait(tavelin::kInfinite);
        program_ = std::thread([this] { Program(); });
        started_ = true;
    }

    ~DaemonRig() {
        if (!started_) return;
        {
            // The program's next read is out (or it has ended): cancelling it ends the thread.
            std::unique_lock lock(readMutex_);
            readIssued_.wait(lock, [&] { return haveRead_ || programEnded_; });
            stopping_ = true;
        }
        device_->CancelAll();
        program_.join();
        device_.reset();
        daemon_->loop().Post([this] { daemon_->Stop(); });
        daemon_->loop().Quit();
        loopThread_.join();
    }

    const std::string& error() const { return error_; }

    // One key typed: from the kernel queueing it for the daemon to the injected report; false
    // when the program's read is not there.
    bool KeyOnce(double& micros) {
        {
            // The daemon has the program's read before the key comes, as when a user types.
            std::unique_lock lock(readMutex_);
            readIssued_.wait(lock, [&] { return haveRead_ || programEnded_; });
            if (programEnded_) return false;
            haveRead_ = false;
        }
        pressed_ = !pressed_;
        {
            std::lock_guard lock(mutex_);
            haveReport_ = false;
        }
        const auto frame = vhidflt::rig::KeyFrame(KEY_A, 0x04, pressed_ ? 1 : 0);
        // The kernel queues the key for the daemon and goes on, as evdev does.
        const auto start = Clock::now();
        kernel_.QueueEvents("/dev/input/event0", frame);
        Clock::time_point end;
        {
            std::unique_lock lock(mutex_);
            injected_.wait(lock, [&] { return haveReport_; });
            end = injectedAt_;
        }
        micros = std::chrono::duration<double>(end - start).count() * 1e6;
        return true;
    }

private:
    void Program() {
        auto carry = [this](tavelin::DriverRequest& ended) {
            if (!ended.Succeeded()) return;
            auto event = tavelin::DecodeKeyEvent(ended.Output());
            std::vector<uint8_t> carrier(vhidflt::kCarrierBytes, 0);
            carrier[0] = vhidflt::kCarrierReportId;
            carrier[1] = 1;
            if (event && event->pressed) carrier[3] = 0x10;
            kernel_.QueueOutput(carrier);
        };
        while (!stopping_) {
            std::shared_ptr<tavelin::DriverRequest> read;
            const bool pending =
                device_->Issue(tavelin::IOCTL_FLT_READ_EVENT, {}, 4, read, carry) == tavelin::IssueStatus::Pending;
            {
                std::lock_guard lock(readMutex_);
                haveRead_ = pending;
                programEnded_ = !pending;
            }
            readIssued_.notify_all();
            if (!pending) return;
            read->Done().Wait(tavelin::kInfinite);
            if (!read->Succeeded()) return;
        }
    }

    vhidflt::MemoryInputBackend kernel_;
    vhidflt::Options options_;
    std::optional<vhidflt::Daemon> daemon_;
    std::string error_;
    bool started_ = false;
    std::thread loopThread_;
    std::shared_ptr<tavelin::DriverDevice> device_;
    std::thread program_;
    std::mutex mutex_;
    std::condition_variable injected_;
    Clock::time_point injectedAt_;
    bool haveReport_ = false;
    std::atomic<bool> stopping_{false};
    std::mutex readMutex_;
    std::condition_variable readIssued_;
    bool haveRead_ = false;
    bool programEnded_ = false;
    bool pressed_ = false;
};

// The same hand-off (a 4-byte event one way, a 64-byte carrier back) between two threads over a
// bare socket pair: the floor the daemon adds to.
class BareRig {
public:
    BareRig() {
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends_);
        // The other side: every 4-byte event comes back as a 64-byte carrier.
        echo_ = std::thread([fd = ends_[1]] {
            uint8_t event[4];
            uint8_t carrier[64] = {5, 1};
            while (::read(fd, event, sizeof event) == static_cast<ssize_t>(sizeof event))
                if (::write(fd, carrier, sizeof carrier) != static_cast<ssize_t>(sizeof carrier)) break;
        });
    }
    ~BareRig() {
        ::shutdown(ends_[0], SHUT_RDWR);
        echo_.join();
        ::close(ends_[0]);
        ::close(ends_[1]);
    }

    bool HandOffOnce(double& micros) {
        uint8_t event[4] = {4, 0, 7, 1};
        uint8_t carrier[64];
        const auto start = Clock::now();
        if (::write(ends_[0], event, sizeof event) != static_cast<ssize_t>(sizeof event)) return false;
        size_t got = 0;
        while (got < sizeof carrier) {
            const ssize_t n = ::read(ends_[0], carrier + got, sizeof carrier - got);
            if (n <= 0) return false;
            got += static_cast<size_t>(n);
        }
        micros = std::chrono::duration<double>(Clock::now() - start).count() * 1e6;
        return true;
    }

private:
    int ends_[2];
    std::thread echo_;
};

// Both ways measured in turns, a block of keys through the daemon then a block of bare hand-offs,
// so that both see the same machine (on a shared two-core machine the cost of a wake-up drifts by
// a factor of two from one second to the next) and each is measured warm, as it runs on its own.
void BM_KeyThroughDaemonBesideBareSocketPair(benchmark::State& state) {
    constexpr int kBlock = 50;
    DaemonRig daemon;
    if (!daemon.error().empty()) {
        state.SkipWithError(daemon.error().c_str());
        return;
    }
    BareRig bare;
    std::vector<double> project;
    std::vector<double> baseline;
    for (auto _ : state) {
        double keys = 0;
        bool ok = true;
        for (int i = 0; ok && i < kBlock; ++i) {
            double key = 0;
            ok = daemon.KeyOnce(key);
            keys += key;
            project.push_back(key);
        }
        for (int i = 0; ok && i < kBlock; ++i) {
            double handOff = 0;
            ok = bare.HandOffOnce(handOff);
            baseline.push_back(handOff);
        }
        if (!ok) {
            state.SkipWithError("the daemon's read or the socket pair failed");
            break;
        }
        state.SetIterationTime(keys / 1e6 / kBlock);
    }
    g_baseline = Summarise(std::move(baseline), state);
    state.counters["bare_median_us"] = g_baseline.median;
    state.counters["bare_p99_us"] = g_baseline.p99;
    g_project = Summarise(std::move(project), state);
}
BENCHMARK(BM_KeyThroughDaemonBesideBareSocketPair)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(80);

std::vector<uint8_t> Requests(uint32_t code, size_t count, std::vector<uint8_t> input, uint32_t output) {
    std::vector<uint8_t> bytes;
    for (uint32_t id = 1; id <= count; ++id) {
        auto one = tavelin::vhidflt::EncodeRequest({tavelin::vhidflt::RequestKind::Issue, id, code, output, input});
        bytes.insert(bytes.end(), one.begin(), one.end());
    }
    return bytes;
}

double ThreadCpuSeconds(std::thread& thread) {
    clockid_t clock;
    timespec time{};
    if (pthread_getcpuclockid(thread.native_handle(), &clock) != 0 || clock_gettime(clock, &time) != 0) return 0;
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

// The same, while four hostile clients of the same user work on the daemon: a writer that never
// stops (and reads its replies), one that never reads, a flood of event reads and a storm of
// connections. The daemon's loop thread's CPU share is reported beside the latency.
void BM_KeyEventBesideHostileClients(benchmark::State& state) {
    vhidflt::EventLoop loop;
    vhidflt::FixedUsers users({::getuid()});
    vhidflt::ControlServer server(loop, users, {});
    std::thread thread([&] { loop.Run(); });
    auto connect = [&] {
        int ends[2];
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends);
        loop.Post([&server, fd = ends[0]] { server.Adopt(fd); });
        return ends[1];
    };
    auto device = tavelin::MakeVhidfltDevice(connect());

    std::atomic<bool> stop{false};
    std::vector<std::thread> hostile;
    auto keepDoing = [&](std::function<void()> body) {
        hostile.emplace_back([&stop, body = std::move(body)] {
            while (!stop) body();
        });
    };
    const auto words = Requests(tavelin::IOCTL_FLT_SET_WORD, 64, {0, 0, 0, 0}, 0);
    const auto reads = Requests(tavelin::IOCTL_FLT_READ_EVENT, 64, {}, 4);
    keepDoing([&] {  // writes without end and reads what it is sent
        int fd = connect();
        uint8_t sink[65536];
        while (!stop && ::send(fd, words.data(), words.size(), MSG_NOSIGNAL) > 0)
            while (::recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
            }
        ::close(fd);
    });
    keepDoing([&] {  // writes and never reads
        int fd = connect();
        while (!stop && ::send(fd, words.data(), words.size(), MSG_NOSIGNAL) > 0) {
        }
        ::close(fd);
    });
    keepDoing([&] {  // floods event reads
        int fd = connect();
        while (!stop && ::send(fd, reads.data(), reads.size(), MSG_NOSIGNAL) > 0) {
        }
        ::close(fd);
    });
    keepDoing([&] {  // connection storm
        std::vector<int> open;
        for (int i = 0; i < 100; ++i) open.push_back(connect());
        for (int fd : open) ::close(fd);
    });

    bool pressed = false;
    std::vector<double> micros;
    const double cpuBefore = ThreadCpuSeconds(thread);
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state) {
        std::shared_ptr<tavelin::DriverRequest> request;
        if (device->Issue(tavelin::IOCTL_FLT_READ_EVENT, {}, 4, request) != tavelin::IssueStatus::Pending) {
            state.SkipWithError("read not pending");
            break;
        }
        pressed = !pressed;
        const auto start = std::chrono::steady_clock::now();
        loop.Post([&server, pressed] { server.PostKeyEvent({0x07, 0x04, pressed}, true); });
        if (request->Done().Wait(10000) != tavelin::kWaitObject0 || !request->Succeeded()) {
            state.SkipWithError("the well-behaved client lost a key event");
            break;
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        micros.push_back(seconds * 1e6);
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    const double cpu = ThreadCpuSeconds(thread) - cpuBefore;
    stop = true;
    for (auto& t : hostile) t.join();
    if (!micros.empty()) {
        std::sort(micros.begin(), micros.end());
        state.counters["median_us"] = micros[micros.size() / 2];
        state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
        state.counters["daemon_cpu_pct"] = wall > 0 ? 100.0 * cpu / wall : 0;
    }
    device.reset();
    loop.Quit();
    thread.join();
}
BENCHMARK(BM_KeyEventBesideHostileClients)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_project.p99 > 0 && g_baseline.p99 > 0) {
        // The daemon's part of a key's way, with a client that does nothing but answer; the whole
        // way through the program is key-to-inject (figures).
        std::printf("BENCH key-through-daemon-median project=%.1fus baseline=%.1fus ratio=%.2f goal=\"reported\" met=yes\n",
                    g_project.median, g_baseline.median, g_project.median / g_baseline.median);
        const double ratio = g_project.p99 / g_baseline.p99;
        std::printf("BENCH key-through-daemon-p99 project=%.1fus baseline=%.1fus ratio=%.2f "
                    "goal=\"p99 <= 1.5x the bare socket pair's\" met=%s\n",
                    g_project.p99, g_baseline.p99, ratio, ratio <= 1.5 ? "yes" : "no");
    }
    return 0;
}
