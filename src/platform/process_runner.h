#pragma once
// The port for starting another program (the driver package's installer) and for the facts about
// the running program that choose which installer: where the program lives and which machine
// architecture it runs on. Linux: posix_spawn without a shell; sim: a recording package tool.
#include <string>
#include <vector>

namespace tavelin {

class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;

    // Starts `application` with the arguments of `commandLine` (split by SplitCommandLine; no
    // shell ever sees it), with the program's environment and current directory and no inherited
    // descriptors beyond standard input, output and error, and waits without a time limit until
    // it ends. False, with `error` saying why, when it could not be started; otherwise true, and
    // `exitCode` (when given) receives its exit status (128 + signal number when a signal ended it).
    virtual bool RunAndWait(const std::string& application, const std::string& commandLine,
                            int* exitCode = nullptr, std::string* error = nullptr) = 0;

    // The directory of the running program's executable, ending in a separator.
    virtual std::string ProgramDirectory() = 0;

    // The name of the driver package's subfolder for this machine: "x64" on x86-64, "x86" on
    // 32-bit x86, otherwise the kernel's machine name ("aarch64", ...).
    virtual std::string DriverArchitecture() = 0;
};

// Splits a command line into arguments by the usual Windows rules, so that the same command
// lines mean the same on every platform: blanks and tabs separate arguments outside double
// quotes; a double quote starts or ends a quoted part and is dropped; 2n backslashes before a
// double quote give n backslashes, 2n+1 give n and a literal double quote; other backslashes are
// literal. Leading blanks are skipped, so " remove root\vhidev" gives {"remove", "root\vhidev"}.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

}  // namespace tavelin
