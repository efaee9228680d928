/*
 * Starts a program with CreateProcessW and blocks until it exits, optionally returning its exit
 * code. It also finds the folder of the running executable and names the machine's processor
 * architecture for picking a driver build.
 */
#include "platform/windows/windows_process_runner.h"

#include <windows.h>

#include <vector>

#include "platform/win_text.h"

namespace tavelin {

bool WindowsProcessRunner::RunAndWait(const std::string& application, const std::string& commandLine,
                                      int* exitCode, std::string* error) {
    // An empty application path is refused before any system call.
    if (application.empty()) {
        if (error) *error = "no application to run";
        return false;
    }
    const std::wstring app = Widen(application);
    // CreateProcessW may write into the command line, so it gets a copy of its own.
    std::wstring line = Widen(commandLine);
    std::vector<wchar_t> buffer(line.begin(), line.end());
    // The vector needs its own terminator, because CreateProcessW receives a writable,
    // null-terminated line.
    buffer.push_back(L'\0');
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(app.c_str(), buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        if (error) *error = "start " + application + ": " + SystemErrorText(GetLastError());
        return false;
    }
    // The thread handle is not used, so it is closed at once. The process handle is kept for the
    // wait and the exit code.
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    if (exitCode) {
        // A failure to read the exit code is only reported through error; the call still returns
        // true, because the program did run.
        if (GetExitCodeProcess(process.hProcess, &code)) *exitCode = static_cast<int>(code);
        else if (error) *error = "exit code of " + application + ": " + SystemErrorText(GetLastError());
    }
    CloseHandle(process.hProcess);
    return true;
}

std::string WindowsProcessRunner::ProgramDirectory() {
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        // A return equal to the buffer size means the path was truncated, so the buffer doubles
        // (260, 520, ...) and the call is retried. Zero gives ".\\".
        DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return ".\\";
        if (n < path.size()) {
            std::wstring full(path.data(), n);
            size_t slash = full.find_last_of(L"\\/");
            // The trailing separator is kept. A path with no separator gives ".\\".
            return Narrow(slash == std::wstring::npos ? L".\\" : full.substr(0, slash + 1));
        }
        path.resize(path.size() * 2);
    }
}

std::string WindowsProcessRunner::DriverArchitecture() {
    SYSTEM_INFO info{};
    GetNativeSystemInfo(&info);
    switch (info.wProcessorArchitecture) {
        case PROCESSOR_ARCHITECTURE_AMD64: return "x64";
        case PROCESSOR_ARCHITECTURE_INTEL: return "x86";
        case PROCESSOR_ARCHITECTURE_ARM64: return "arm64";
        // Any other architecture is treated as x64.
        default: return "x64";
    }
}

}  // namespace tavelin
