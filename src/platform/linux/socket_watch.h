#pragma once
// Watches for a Unix socket to appear at a path, with inotify: on the socket's folder, or while
// that folder is missing (systemd makes /run/vhidflt only while the service runs) on the nearest
// folder above it that exists, moving down as the folders appear. A thread of its own sleeps in
// poll() and runs the caller's function when the socket (or a folder on its way) is created,
// replaced, changes its permissions or goes: no timer wakes it.
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/driver_transport.h"

namespace tavelin {

class SocketWatch final : public DriverArrivalWatch {
public:
    // Null (with `error`) when inotify cannot be used; the caller then tries again on a timer.
    static std::unique_ptr<SocketWatch> Start(std::string socketPath, std::function<void()> changed,
                                              std::string* error = nullptr);
    ~SocketWatch() override;
    SocketWatch(const SocketWatch&) = delete;
    SocketWatch& operator=(const SocketWatch&) = delete;

    // Whether something is at the socket's path now.
    bool Present() const override;

private:
    SocketWatch(std::string socketPath, std::function<void()> changed, int inotifyFd, int stopFd);
    // Watches the nearest existing folder on the socket's way; remembers the name in it that
    // leads to the socket.
    void Arm();
    void Run();

    const std::string socketPath_;
    const std::function<void()> changed_;
    const int inotifyFd_;
    const int stopFd_;
    int watch_ = -1;     // the watched folder's descriptor
    std::string next_;   // the entry of that folder on the way to the socket
    std::thread thread_;
};

}  // namespace tavelin
