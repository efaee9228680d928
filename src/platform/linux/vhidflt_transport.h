#pragma once
// The driver-transport port on Linux: a client of the vhidflt daemon's Unix socket. Opening the
// capture driver's device path connects to the socket; every control request becomes one issue
// frame, which the daemon leaves pending and ends later (docs/driver-protocol.md).
#include <string>

#include "platform/driver_transport.h"

namespace tavelin {

class VhidfltTransport final : public DriverTransport {
public:
    // `socketPath` empty: $TAVELIN_VHIDFLT_SOCKET, else the daemon's default socket.
    explicit VhidfltTransport(std::string socketPath = {});

    // `path` must be the capture driver's device path ("\\.\vhidflt"); anything else is not a
    // device this transport knows.
    std::unique_ptr<DriverDevice> Open(const std::string& path, uint32_t access,
                                       std::string* error = nullptr) override;
    // Watches the socket's path with inotify (SocketWatch).
    std::unique_ptr<DriverArrivalWatch> WatchArrival(std::function<void()> changed) override;

    const std::string& socketPath() const { return socketPath_; }
    static std::string DefaultSocketPath();

private:
    std::string socketPath_;
};

// Wraps an already connected stream socket (tests use one end of a socketpair). Takes the fd.
std::unique_ptr<DriverDevice> MakeVhidfltDevice(int connectedFd);

}  // namespace tavelin
