/*
 * Both sim ports fail with the message Windows gives for a missing file, built from
 * ERROR_FILE_NOT_FOUND, and open or start nothing. The installer's folder and architecture come
 * from a fresh WindowsProcessRunner, so they match the running program's own.
 */
#include "platform/sim/sim_absent_driver.h"

#include <windows.h>

#include "platform/win_text.h"
#include "platform/windows/windows_process_runner.h"

namespace tavelin {

std::unique_ptr<DriverDevice> SimAbsentDriver::Open(const std::string& path, uint32_t, std::string* error) {
    if (error) *error = "open " + path + ": " + SystemErrorText(ERROR_FILE_NOT_FOUND);
    return nullptr;
}

bool SimMissingInstaller::RunAndWait(const std::string& application, const std::string&, int*, std::string* error) {
    // An empty application name gets its own message rather than a file-not-found one.
    if (error)
        *error = application.empty() ? "no application to run"
                                     : "start " + application + ": " + SystemErrorText(ERROR_FILE_NOT_FOUND);
    return false;
}

std::string SimMissingInstaller::ProgramDirectory() {
    return WindowsProcessRunner().ProgramDirectory();
}

std::string SimMissingInstaller::DriverArchitecture() {
    return WindowsProcessRunner().DriverArchitecture();
}

}  // namespace tavelin
