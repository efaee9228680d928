#include "platform/select/platform_select.h"

#include <cstdlib>

#include "platform/linux/file_named_locks.h"
#include "platform/linux/spawn_process_runner.h"
#include "platform/sim/sim_driver_package.h"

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
        platform->driver = MakeAbsentDriverTransport("no client for the vhidflt daemon in this build");
        platform->processes = std::make_shared<SpawnProcessRunner>();
    } else {
        platform->locks = std::make_shared<ProcessNamedLocks>();
        auto package = std::make_shared<SimDriverPackage>(true, SpawnProcessRunner().ProgramDirectory());
        platform->driver = package->filter;
        platform->processes = package->tool;
    }
    return platform;
}

}  // namespace tavelin
