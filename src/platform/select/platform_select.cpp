#include "platform/select/platform_select.h"

#include <cstdlib>

#include "platform/linux/file_named_locks.h"
#include "platform/linux/linux_hid_port.h"
#include "platform/linux/spawn_process_runner.h"
#include "platform/linux/udev_device_monitor.h"
#include "platform/linux/vhidflt_transport.h"
#include "platform/sim/sim_device_monitor.h"
#include "platform/sim/sim_driver_package.h"
#include "platform/sim/sim_world.h"

namespace tavelin {

bool IsKnownPlatformName(std::string_view name) {
    return name == "linux" || name == "sim-wired" || name == "sim-receiver" || name == "sim-both";
}

std::unique_ptr<Platform> MakePlatform(std::string_view name, std::string* error) {
    std::string chosen(name);
    if (chosen.empty()) {
        const char* env = std::getenv("TAVELIN_PLATFORM");
        chosen = env && *env ? env : "linux";
    }
    if (!IsKnownPlatformName(chosen)) {
        if (error) *error = "unknown platform '" + chosen + "' (expected linux, sim-wired, sim-receiver or sim-both)";
        return nullptr;
    }
    auto platform = std::make_unique<Platform>();
    platform->name = chosen;
    platform->clock = &SystemClock();
    if (chosen == "linux") {
        platform->locks = std::make_shared<FileNamedLocks>();
        platform->hid = std::make_shared<LinuxHidPort>();
        platform->driver = std::make_shared<VhidfltTransport>();
        platform->processes = std::make_shared<SpawnProcessRunner>();
    } else {
        platform->locks = std::make_shared<ProcessNamedLocks>();
        platform->simWorld = MakeSimWorld(chosen, *platform->clock);
        platform->world = platform->simWorld;
        platform->hid = platform->simWorld->hidPort();
        platform->simDriver = std::make_shared<SimDriverPackage>(platform->simWorld, true,
                                                                 SpawnProcessRunner().ProgramDirectory());
        platform->driver = platform->simDriver->filter;
        platform->processes = platform->simDriver->tool;
    }
    return platform;
}

std::unique_ptr<DeviceMonitor> MakeDeviceMonitor(const Platform& platform) {
    if (platform.simWorld) return std::make_unique<SimDeviceMonitor>(platform.simWorld);
    const char* source = std::getenv("TAVELIN_UDEV_SOURCE");
    return std::make_unique<UdevDeviceMonitor>(source && *source ? source : "udev");
}

}  // namespace tavelin
