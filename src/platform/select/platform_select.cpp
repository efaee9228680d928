#include "platform/select/platform_select.h"

#include <cstdlib>

#ifdef _WIN32
#include "platform/windows/windows_device_monitor.h"
#include "platform/windows/windows_driver_transport.h"
#include "platform/windows/windows_hid_port.h"
#include "platform/windows/keyboard_hook_capture.h"
#include "platform/windows/windows_named_locks.h"
#include "platform/windows/windows_process_runner.h"
#include "platform/sim/sim_absent_driver.h"
#else
#include "platform/linux/file_named_locks.h"
#include "platform/linux/linux_hid_port.h"
#include "platform/linux/spawn_process_runner.h"
#include "platform/linux/udev_device_monitor.h"
#include "platform/linux/vhidflt_transport.h"
#include "platform/sim/sim_driver_package.h"
#endif
#include "platform/sim/sim_device_monitor.h"
#include "platform/sim/sim_world.h"

namespace tavelin {
namespace {

#ifdef _WIN32
constexpr const char* kNativeName = "windows";
using NativeLocks = WindowsNamedLocks;
using NativeHidPort = WindowsHidPort;
using NativeDriverTransport = WindowsDriverTransport;
using NativeProcessRunner = WindowsProcessRunner;
#else
constexpr const char* kNativeName = "linux";
using NativeLocks = FileNamedLocks;
using NativeHidPort = LinuxHidPort;
using NativeDriverTransport = VhidfltTransport;
using NativeProcessRunner = SpawnProcessRunner;
#endif

}  // namespace

bool IsKnownPlatformName(std::string_view name) {
    return name == kNativeName || name == "sim-wired" || name == "sim-receiver" || name == "sim-both";
}

std::unique_ptr<Platform> MakePlatform(std::string_view name, std::string* error) {
    std::string chosen(name);
    if (chosen.empty()) {
        const char* env = std::getenv("TAVELIN_PLATFORM");
        chosen = env && *env ? env : kNativeName;
    }
    if (!IsKnownPlatformName(chosen)) {
        if (error)
            *error = "unknown platform '" + chosen + "' (expected " + kNativeName +
                     ", sim-wired, sim-receiver or sim-both)";
        return nullptr;
    }
    if (chosen != kNativeName) return MakeSimPlatform(chosen);
    auto platform = std::make_unique<Platform>();
    platform->name = chosen;
    platform->clock = &SystemClock();
    platform->locks = std::make_shared<NativeLocks>();
#ifdef _WIN32
    // Where the capture driver and its virtual HID device are installed they are used; where
    // they are not, a keyboard hook in this process captures and SendInput injects.
    auto hook = std::make_shared<KeyboardHookCapture>();
    platform->hid = std::make_shared<WindowsInputHidPort>(std::make_shared<NativeHidPort>(), hook);
    platform->driver = std::make_shared<WindowsCaptureTransport>(std::make_shared<NativeDriverTransport>(), hook);
#else
    platform->hid = std::make_shared<NativeHidPort>();
    platform->driver = std::make_shared<NativeDriverTransport>();
#endif
    platform->processes = std::make_shared<NativeProcessRunner>();
    return platform;
}

std::unique_ptr<SimPlatform> MakeSimPlatform(std::string_view name) {
    if (name == kNativeName || !IsKnownPlatformName(name)) return nullptr;
    auto platform = std::make_unique<SimPlatform>();
    platform->name = std::string(name);
    platform->clock = &SystemClock();
    platform->locks = std::make_shared<ProcessNamedLocks>();
    platform->simWorld = MakeSimWorld(platform->name, *platform->clock);
    platform->hid = platform->simWorld->hidPort();
#ifdef _WIN32
    // The capture daemon runs only on Linux: here the sim world is a machine without the
    // driver package.
    platform->driver = std::make_shared<SimAbsentDriver>();
    platform->processes = std::make_shared<SimMissingInstaller>();
#else
    platform->simDriver = std::make_shared<SimDriverPackage>(platform->simWorld, true,
                                                             NativeProcessRunner().ProgramDirectory());
    platform->driver = platform->simDriver->filter;
    platform->processes = platform->simDriver->tool;
#endif
    return platform;
}

std::unique_ptr<DeviceMonitor> MakeDeviceMonitor(const Platform& platform) {
    if (const SimPlatform* sim = AsSimPlatform(platform)) return std::make_unique<SimDeviceMonitor>(sim->simWorld);
#ifdef _WIN32
    return std::make_unique<WindowsDeviceMonitor>();
#else
    const char* source = std::getenv("TAVELIN_UDEV_SOURCE");
    return std::make_unique<UdevDeviceMonitor>(source && *source ? source : "udev");
#endif
}

}  // namespace tavelin
