#pragma once
// The sim worlds on Windows: a machine where the driver package was never installed. The capture
// daemon the sim worlds run elsewhere is Linux code (evdev, epoll, Unix sockets), so on Windows
// the simulated keyboards are there but the capture driver is not, and the program takes the path
// it takes on such a machine. Both ports fail the way the Windows ports report the same failure,
// and neither reaches outside the sim world.
#include "platform/driver_transport.h"
#include "platform/process_runner.h"

namespace tavelin {

// Opening "\\.\vhidflt" (or any other path) fails as CreateFileW does when no driver made it.
class SimAbsentDriver final : public DriverTransport {
public:
    std::unique_ptr<DriverDevice> Open(const std::string& path, uint32_t access,
                                       std::string* error = nullptr) override;
};

// The driver package's installer is not beside the program: every start fails as CreateProcessW
// does for a missing file. The program's folder and architecture are the running program's own.
class SimMissingInstaller final : public ProcessRunner {
public:
    bool RunAndWait(const std::string& application, const std::string& commandLine,
                    int* exitCode = nullptr, std::string* error = nullptr) override;
    std::string ProgramDirectory() override;
    std::string DriverArchitecture() override;
};

}  // namespace tavelin
