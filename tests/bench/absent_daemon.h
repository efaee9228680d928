#pragma once
// What the capture reader costs while the daemon is not there, and how soon it connects when the
// daemon's socket appears: a FilterMonitor with a listener over the real socket transport, its
// socket's folder missing (as /run/vhidflt is while the service is stopped). Wake-ups are the
// process's voluntary context switches (every thread's), CPU its user and system time, both from
// getrusage over a quiet spell; the baseline is the same spell with no reader at all.
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "driverlink/filter_monitor.h"
#include "platform/linux/vhidflt_transport.h"

namespace tavelin::bench {

struct IdleCost {
    double wakeupsPerSecond = 0;
    double cpuPercent = 0;
};

inline IdleCost MeasureIdle(std::chrono::milliseconds spell) {
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(spell);
    getrusage(RUSAGE_SELF, &after);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    auto micros = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_usec); };
    const double cpu = micros(after.ru_utime) - micros(before.ru_utime) + micros(after.ru_stime) - micros(before.ru_stime);
    return {static_cast<double>(after.ru_nvcsw - before.ru_nvcsw) / seconds, cpu / 1e6 / seconds * 100};
}

struct AbsentDaemonFigures {
    IdleCost reader;     // the reader waiting for the daemon
    IdleCost bare;       // nothing running
    double connectMs = -1;  // socket bound and listening to the reader's connection; -1: never
};

struct NoKeys {
    int32_t OnKey(uint8_t, uint16_t, bool) { return 0; }
};

inline AbsentDaemonFigures MeasureAbsentDaemon(const std::filesystem::path& scratch, std::chrono::milliseconds spell) {
    AbsentDaemonFigures figures;
    figures.bare = MeasureIdle(spell);
    const std::filesystem::path folder = scratch / "vhidflt";
    const std::filesystem::path socketPath = folder / "vhidflt.sock";
    std::filesystem::remove_all(folder);
    VhidfltTransport transport(socketPath.string());
    NoKeys keys;
    {
        FilterMonitor monitor(transport);
        monitor.AddListener(&keys, &NoKeys::OnKey);
        monitor.EnsureChannel();
        monitor.RestartCapture();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // settled
        figures.reader = MeasureIdle(spell);

        // The daemon appears: its folder, then its listening socket.
        std::filesystem::create_directories(folder);
        const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
        const auto bound = std::chrono::steady_clock::now();
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(listener, 4) == 0) {
            timeval limit{5, 0};
            setsockopt(listener, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            const int client = ::accept(listener, nullptr, nullptr);
            if (client >= 0) {
                figures.connectMs =
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - bound).count();
                ::close(client);  // the daemon goes again; the reader waits once more
            }
        }
        ::close(listener);
        std::filesystem::remove_all(folder);
        monitor.Shutdown();
    }
    return figures;
}

}  // namespace tavelin::bench
