// A key event's way from the daemon's capture to the program's completed read, over the real
// socket code in one process (no kernel input path): the host-side part of the VM figures.
#include <benchmark/benchmark.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "control_server.h"
#include "driverlink/filter_contract.h"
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

}  // namespace
