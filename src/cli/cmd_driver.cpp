// tavelinctl driver: whether the key-capture driver and the virtual HID device are there, and
// installing the driver package as the program does at start-up.
#include <ostream>

#include "cli/cli_command.h"
#include "driverlink/driver_installation.h"
#include "driverlink/filter_channel.h"
#include "driverlink/vhidev.h"
#include "settings/settings_directory.h"

namespace tavelin::cli {
namespace {

int Status(CliContext& context, Platform& platform) {
    std::string error;
    // Both checks always run, even when the first fails, so the output reports each of them.
    const bool filter = FilterChannel::DriverAnswers(*platform.driver, error);
    VHidev& vhidev = context.state().vhidev;
    // The virtual device is looked for through the platform's HID port, which is the tracing one
    // under --trace.
    vhidev.UsePort(platform.hid);
    const bool virtualDevice = vhidev.OpenVirtualDevice();
    context.out << "filter driver:  " << (filter ? "answering" : "not answering (" + error + ")") << "\n"
                << "virtual device: " << (virtualDevice ? "found" : "not found") << "\n";
    // Status 0 only when both are there; otherwise the hint depends on whether the program runs
    // installed.
    if (filter && virtualDevice) return kExitOk;
    // An installed program's driver package is the system package's service.
    if (RunsInstalled())
        context.out << "the vhidflt service is not running or not serving this session; see "
                       "'systemctl status vhidflt.service'\n";
    else
        context.out << "run 'tavelinctl driver install' to install the driver package\n";
    return kExitFailure;
}

int Install(CliContext& context, Platform& platform, const std::string& directory) {
    VHidev& vhidev = context.state().vhidev;
    vhidev.UsePort(platform.hid);
    // An installed program's driver package came with the system package: nothing to install.
    if (RunsInstalled() && directory.empty() && !vhidev.OpenVirtualDevice()) {
        context.err << "tavelinctl driver install: the driver package is installed with the program as the "
                       "vhidflt service; start it with 'systemctl start vhidflt.service' as administrator\n";
        return kExitFailure;
    }
    // `used` names the folder in the messages; InstallDrivers itself gets the directory as given,
    // empty when none was.
    const std::string used = directory.empty() ? DefaultDriverDirectory(*platform.processes) : directory;
    if (InstallDrivers(vhidev, *platform.processes, directory)) {
        context.out << "virtual device found; the driver package is in place\n";
        return kExitOk;
    }
    // The installer's full path is printed so its presence there can be checked by hand.
    context.err << "tavelinctl driver install: the virtual device is still missing after installing from "
                << used << " (installer: " << used << kPathSeparator << kDriverInstallerName << ")\n";
    return kExitFailure;
}

int Run(CliContext& context) {
    const auto& args = context.args;
    if (args.empty()) return UsageError(context, "needs 'status' or 'install'");
    const bool status = args[0] == "status";
    // status takes no more words and install at most one directory: "status x" and "install a b"
    // both give "unknown use 'status ...'" or "unknown use 'install ...'".
    if (status ? args.size() != 1 : (args[0] != "install" || args.size() > 2))
        return UsageError(context, "unknown use '" + args[0] + (args.size() > 1 ? " ..." : "") + "'");
    // The platform is made only after the words are checked, so a usage error never needs one.
    Platform* platform = context.platform();
    if (!platform) return kExitFailure;
    // A missing DRIVER-DIR is passed on as an empty string.
    return status ? Status(context, *platform) : Install(context, *platform, args.size() == 2 ? args[1] : "");
}

const CommandRegistration registration({
    "driver",
    "check or install the key-capture driver and the virtual HID device",
    "usage: tavelinctl driver status\n"
    "       tavelinctl driver install [DRIVER-DIR]\n"
    "\n"
    "status   says whether the key-capture driver answers and the virtual HID device is found;\n"
    "         exit status 0 when both are there, 1 otherwise.\n"
    "install  installs the driver package as the program does at start-up, when the virtual\n"
    "         device is missing: removes the old virtual device, then installs from DRIVER-DIR\n"
    "         (default: driver/<architecture> beside the program) with its installer\n"
    "         (vhidsetup; devcon.exe on Windows).\n",
    Run,
});

}  // namespace
}  // namespace tavelin::cli
