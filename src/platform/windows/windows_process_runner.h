#pragma once
#include "platform/process_runner.h"

namespace tavelin {

// Runs programs with CreateProcessW: the application path and the command line are handed over
// as they are (the started program splits the command line by the same rules as
// SplitCommandLine), no handles are inherited, the window is shown normally, and the call waits
// without a time limit for the program to end.
class WindowsProcessRunner final : public ProcessRunner {
public:
    bool RunAndWait(const std::string& application, const std::string& commandLine,
                    int* exitCode = nullptr, std::string* error = nullptr) override;
    // The folder of the running executable (GetModuleFileNameW), ending in a backslash.
    std::string ProgramDirectory() override;
    // "x64" when the machine is 64-bit x86 (also for a 32-bit process under WOW64), "x86" on
    // 32-bit x86, "arm64" on ARM64.
    std::string DriverArchitecture() override;
};

}  // namespace tavelin
