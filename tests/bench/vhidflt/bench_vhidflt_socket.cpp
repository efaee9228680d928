// A key event's way through the daemon's logic, in one process over the in-memory kernel: the
// keyboard's node reports a held-back key, the daemon completes the program's read over the
// socket, the program answers with a carrier for the virtual device, and the daemon turns it into
// the injected input report. Beside it, the same hand-off (a 4-byte event one way, a 64-byte
// carrier back) between two threads over a bare socket pair: the floor the daemon adds to.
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
#include <ctime>
#include <functional>
#include <thread>
#include <vector>

#include "control_server.h"
#include "daemon.h"
#include "platform/filter_contract.h"
#include "memory_input_backend.h"
#include "platform/linux/vhidflt_protocol.h"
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

void BM_KeyThroughDaemonToInjectedReport(benchmark::State& state) {
    vhidflt::MemoryInputBackend kernel;
    vhidflt::EvdevCapabilities keys;
    keys.codes[EV_KEY] = {KEY_A};
    keys.codes[EV_MSC] = {MSC_SCAN};
    kernel.AddNode("/dev/input/event0", {BUS_USB, vhidflt::kKeyboardVendor, 0x7E80, 1, "keyboard"}, keys);
    std::mutex mutex;
    std::condition_variable injected;
    Clock::time_point injectedAt;
    bool haveReport = false;
    kernel.SetReportSink(
        [&](std::span<const uint8_t>) {
            std::lock_guard lock(mutex);
            injectedAt = Clock::now();
            haveReport = true;
            injected.notify_all();
        },
        nullptr);
    vhidflt::Options options;
    options.socketPath.clear();
    options.sessions = std::make_shared<vhidflt::FixedUsers>(std::vector<uid_t>{::getuid()});
    options.log = [](const std::string&) {};
    vhidflt::Daemon daemon(options, kernel);
    std::string error;
    if (!daemon.Start(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::thread loopThread([&] { daemon.loop().Run(); });
    int ends[2];
    ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends);
    daemon.loop().Post([&daemon, fd = ends[0]] { daemon.Adopt(fd); });
    auto device = tavelin::MakeVhidfltDevice(ends[1]);
    const tavelin::HeldKey held[] = {{0x07, 0x04}};
    std::shared_ptr<tavelin::DriverRequest> setKeys;
    device->Issue(tavelin::IOCTL_FLT_SET_KEYS, tavelin::EncodeKeyTable(held), 0, setKeys);
    if (setKeys) setKeys->Done().Wait(tavelin::kInfinite);

    // The program's side as the program has it: a thread keeps one read outstanding, and the
    // read's end routine, on the transport's reader thread, turns the key into a keyboard carrier
    // and writes it to the virtual device's hidraw node (a write that returns once queued).
    auto carry = [&kernel](tavelin::DriverRequest& ended) {
        if (!ended.Succeeded()) return;
        auto event = tavelin::DecodeKeyEvent(ended.Output());
        std::vector<uint8_t> carrier(vhidflt::kCarrierBytes, 0);
        carrier[0] = vhidflt::kCarrierReportId;
        carrier[1] = 1;
        if (event && event->pressed) carrier[3] = 0x10;
        kernel.QueueOutput(carrier);
    };
    std::atomic<bool> stopping{false};
    std::mutex readMutex;
    std::condition_variable readIssued;
    bool haveRead = false;
    bool programEnded = false;
    std::thread program([&] {
        while (!stopping) {
            std::shared_ptr<tavelin::DriverRequest> read;
            const bool pending =
                device->Issue(tavelin::IOCTL_FLT_READ_EVENT, {}, 4, read, carry) == tavelin::IssueStatus::Pending;
            {
                std::lock_guard lock(readMutex);
                haveRead = pending;
                programEnded = !pending;
            }
            readIssued.notify_all();
            if (!pending) return;
            read->Done().Wait(tavelin::kInfinite);
            if (!read->Succeeded()) return;
        }
    });

    std::vector<double> micros;
    bool pressed = false;
    for (auto _ : state) {
        {
            // The daemon has the program's read before the key comes, as when a user types.
            std::unique_lock lock(readMutex);
            readIssued.wait(lock, [&] { return haveRead || programEnded; });
            if (programEnded) {
                state.SkipWithError("read not pending");
                break;
            }
            haveRead = false;
        }
        pressed = !pressed;
        {
            std::lock_guard lock(mutex);
            haveReport = false;
        }
        const auto frame = vhidflt::rig::KeyFrame(KEY_A, 0x04, pressed ? 1 : 0);
        // The kernel queues the key for the daemon and goes on, as evdev does.
        const auto start = Clock::now();
        kernel.QueueEvents("/dev/input/event0", frame);
        Clock::time_point end;
        {
            std::unique_lock lock(mutex);
            injected.wait(lock, [&] { return haveReport; });
            end = injectedAt;
        }
        const double seconds = std::chrono::duration<double>(end - start).count();
        state.SetIterationTime(seconds);
        micros.push_back(seconds * 1e6);
    }
    {
        // The program's next read is out (or it has ended): cancelling it ends the thread.
        std::unique_lock lock(readMutex);
        readIssued.wait(lock, [&] { return haveRead || programEnded; });
        stopping = true;
    }
    device->CancelAll();
    program.join();
    g_project = Summarise(std::move(micros), state);
    device.reset();
    daemon.loop().Post([&daemon] { daemon.Stop(); });
    daemon.loop().Quit();
    loopThread.join();
}
BENCHMARK(BM_KeyThroughDaemonToInjectedReport)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

void BM_BareSocketPairHandOff(benchmark::State& state) {
    int ends[2];
    ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends);
    // The other side: every 4-byte event comes back as a 64-byte carrier.
    std::thread echo([fd = ends[1]] {
        uint8_t event[4];
        uint8_t carrier[64] = {5, 1};
        while (::read(fd, event, sizeof event) == static_cast<ssize_t>(sizeof event))
            if (::write(fd, carrier, sizeof carrier) != static_cast<ssize_t>(sizeof carrier)) break;
    });
    std::vector<double> micros;
    uint8_t event[4] = {4, 0, 7, 1};
    uint8_t carrier[64];
    for (auto _ : state) {
        const auto start = Clock::now();
        if (::write(ends[0], event, sizeof event) != static_cast<ssize_t>(sizeof event)) break;
        size_t got = 0;
        while (got < sizeof carrier) {
            const ssize_t n = ::read(ends[0], carrier + got, sizeof carrier - got);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        micros.push_back(seconds * 1e6);
    }
    g_baseline = Summarise(std::move(micros), state);
    ::shutdown(ends[0], SHUT_RDWR);
    echo.join();
    ::close(ends[0]);
    ::close(ends[1]);
}
BENCHMARK(BM_BareSocketPairHandOff)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(2000);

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
