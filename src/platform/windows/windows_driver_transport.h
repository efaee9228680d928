#pragma once
// The driver-transport port on Windows: the capture driver's device opened with CreateFileW for
// overlapped I/O; each control request is an overlapped DeviceIoControl whose completion sets the
// request's Done event (a thread-pool wait on the request's own event), cancelled with CancelIoEx.
#include <string>

#include "platform/driver_transport.h"

namespace tavelin {

class WindowsDriverTransport final : public DriverTransport {
public:
    std::unique_ptr<DriverDevice> Open(const std::string& path, uint32_t access,
                                       std::string* error = nullptr) override;
};

// Wraps a handle opened for overlapped I/O (tests use a named pipe); takes the handle.
std::unique_ptr<DriverDevice> MakeWindowsDriverDevice(void* overlappedHandle);

}  // namespace tavelin
