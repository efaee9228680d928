// A key event's way from the daemon's capture to the program's completed read, over the real
// socket code in one process (no kernel input path): the host-side part of the VM figures.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <thread>

#include "control_server.h"
#include "driverlink/filter_contract.h"
#include "platform/linux/vhidflt_protocol.h"
#include "platform/linux/vhidflt_transport.h"

namespace {

void BM_KeyEventToCompletedRead(benchmark::State& state) {
    vhidflt::EventLoop loop;
    vhidflt::FixedUsers users({::getuid()});
    vhidflt::ControlServer server(loop, users, {});
    std::thread thread([&] { loop.Run(); });
    int ends[2];
    ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends);
    loop.Post([&, fd = ends[0]] { server.Adopt(fd); });
    auto device = tavelin::MakeVhidfltDevice(ends[1]);
    bool pressed = false;
    std::vector<double> micros;
    for (auto _ : state) {
        std::shared_ptr<tavelin::DriverRequest> request;
        if (device->Issue(tavelin::IOCTL_FLT_READ_EVENT, {}, 4, request) != tavelin::IssueStatus::Pending) {
            state.SkipWithError("read not pending");
            break;
        }
        pressed = !pressed;
        const auto start = std::chrono::steady_clock::now();
        loop.Post([&server, pressed] { server.PostKeyEvent({0x07, 0x04, pressed}); });
        request->Done().Wait(tavelin::kInfinite);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        micros.push_back(seconds * 1e6);
    }
    if (!micros.empty()) {
        std::sort(micros.begin(), micros.end());
        state.counters["median_us"] = micros[micros.size() / 2];
        state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
    }
    device.reset();
    loop.Quit();
    thread.join();
}
BENCHMARK(BM_KeyEventToCompletedRead)->UseManualTime()->Unit(benchmark::kMicrosecond);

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
        loop.Post([&server, pressed] { server.PostKeyEvent({0x07, 0x04, pressed}); });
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
