#pragma once
// Installing the driver package that ships beside the program: at every start, when the virtual
// HID device is missing, remove any old instance of it and install the package with the
// package's installer, waiting for the installer each time.
#include <string>

#include "platform/process_runner.h"

namespace tavelin {

class DriverTransport;
class VHidev;

// The package's installer and its files inside a driver directory, and the separator of the
// paths built from them.
#ifdef _WIN32
inline constexpr const char* kDriverInstallerName = "devcon.exe";
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr const char* kDriverInstallerName = "vhidsetup";
inline constexpr char kPathSeparator = '/';
#endif
inline constexpr const char* kFilterInfName = "vhidflt.inf";
inline constexpr const char* kVirtualDeviceInfName = "vhidev.inf";
// The installer's command lines start with a blank: the program-name position stays empty and
// the verb is the first argument.
inline constexpr const char* kRemoveCommandLine = " remove root\\vhidev";

// "<program directory>driver/<architecture>" ("driver\\x64" on Windows), without a trailing
// separator.
std::string DefaultDriverDirectory(ProcessRunner& processes);

// " install \"<inf>\" root\\vhidev"; a double quote inside the path is escaped so that the
// installer receives the path exactly and nothing after it becomes an argument of its own.
std::string InstallCommandLine(const std::string& infPath);

// The INF to install from `driverDirectory`: vhidflt.inf when it exists and is not a directory,
// else vhidev.inf.
std::string ChooseInfPath(const std::string& driverDirectory);

// Starts `application` with `commandLine` and waits for it to end. False (with a diagnostic line)
// when the path is empty or the program could not be started; its exit status is not looked at.
bool RunAndWait(ProcessRunner& processes, const std::string& application, const std::string& commandLine);

// True when the virtual HID device is usable afterwards. An empty `driverDirectory` takes the
// default. The removal always runs the installer of the default directory. When `driver` is given
// and the capture driver answers, the package is installed and running (the virtual device may be
// missing only because this user is not the one at the keyboard): nothing is run and the result
// is false.
bool InstallDrivers(VHidev& vhidev, ProcessRunner& processes, std::string driverDirectory = {},
                    DriverTransport* driver = nullptr);

}  // namespace tavelin
