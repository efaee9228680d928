#include "driverlink/driver_installation.h"

#include <filesystem>
#include <system_error>

#include "contract/filter_contract.h"
#include "driverlink/vhidev.h"
#include "platform/diagnostics.h"
#include "platform/driver_transport.h"

namespace tavelin {

std::string DefaultDriverDirectory(ProcessRunner& processes) {
    std::string directory = processes.ProgramDirectory();
    if (!directory.empty() && directory.back() != '/' && directory.back() != kPathSeparator) directory += kPathSeparator;
    return directory + "driver" + kPathSeparator + processes.DriverArchitecture();
}

std::string InstallCommandLine(const std::string& infPath) {
    std::string quoted;
    size_t backslashes = 0;
    for (char c : infPath) {
        if (c == '\\') {
            ++backslashes;
        } else {
            // Backslashes before a double quote are doubled and the quote escaped; other
            // backslashes stay as they are.
            if (c == '"') quoted.append(backslashes + 1, '\\');
            backslashes = 0;
        }
        quoted.push_back(c);
    }
    quoted.append(backslashes, '\\');  // before the closing quote
    return " install \"" + quoted + "\" root\\vhidev";
}

std::string ChooseInfPath(const std::string& driverDirectory) {
    const std::string filter = driverDirectory + kPathSeparator + kFilterInfName;
    std::error_code ec;
    const auto status = std::filesystem::status(filter, ec);
    if (!ec && std::filesystem::exists(status) && !std::filesystem::is_directory(status)) return filter;
    return driverDirectory + kPathSeparator + kVirtualDeviceInfName;
}

bool RunAndWait(ProcessRunner& processes, const std::string& application, const std::string& commandLine) {
    if (application.empty()) return false;
    std::string error;
    if (!processes.RunAndWait(application, commandLine, nullptr, &error)) {
        Diagnostic("%s\n", ("driver installation: " + error).c_str());
        return false;
    }
    return true;
}

bool InstallDrivers(VHidev& vhidev, ProcessRunner& processes, std::string driverDirectory, DriverTransport* driver) {
    if (vhidev.OpenVirtualDevice()) return true;
    // Installing again would ask for administrator rights and change nothing.
    if (driver && driver->Open(std::string(kFilterDevicePath), 0xC0000000u)) {
        Diagnostic("driver installation: the capture service runs; the virtual device is not open to this user\n");
        return false;
    }
    const std::string defaultDirectory = DefaultDriverDirectory(processes);
    RunAndWait(processes, defaultDirectory + kPathSeparator + kDriverInstallerName, kRemoveCommandLine);
    if (driverDirectory.empty()) driverDirectory = defaultDirectory;
    while (driverDirectory.size() > 1 && (driverDirectory.back() == '/' || driverDirectory.back() == kPathSeparator))
        driverDirectory.pop_back();
    const std::string inf = ChooseInfPath(driverDirectory);
    if (!RunAndWait(processes, driverDirectory + kPathSeparator + kDriverInstallerName, InstallCommandLine(inf)))
        return false;
    return vhidev.OpenVirtualDevice();
}

}  // namespace tavelin
