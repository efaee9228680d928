#pragma once
#include "platform/process_runner.h"

namespace tavelin {

// Runs programs with posix_spawn (no shell, no search of PATH: the application is a path) and
// waits for them with waitpid. The child gets the program's environment and current directory,
// the default signal dispositions and an empty signal mask, and no descriptor beyond 0, 1 and 2.
class SpawnProcessRunner final : public ProcessRunner {
public:
    bool RunAndWait(const std::string& application, const std::string& commandLine,
                    int* exitCode = nullptr, std::string* error = nullptr) override;
    std::string ProgramDirectory() override;
    std::string DriverArchitecture() override;
};

// The package subfolder for a kernel machine name (uname -m): "x64", "x86", or the name itself.
std::string DriverArchitectureFor(const std::string& machine);

}  // namespace tavelin
