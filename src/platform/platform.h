#pragma once
// The world the program runs in: one object per port. `MakePlatform` (platform/select) builds the
// real Linux or Windows one or one of the sim worlds (a SimPlatform, platform/sim/sim_platform.h,
// which also holds the world itself); the subsystems are handed the ports they need.
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/driver_transport.h"
#include "platform/hid_port.h"
#include "platform/named_lock.h"
#include "platform/process_runner.h"

namespace tavelin {

struct Platform {
    std::string name;                    // "linux", "windows", "sim-wired", "sim-receiver" or "sim-both"
    Clock* clock = nullptr;              // never null; owned by the platform or static
    std::shared_ptr<NamedLocks> locks;   // never null
    std::shared_ptr<HidPort> hid;        // never null: hidraw on linux, the sim world's devices on sim
    std::shared_ptr<DriverTransport> driver;      // the key-capture driver; never null
    std::shared_ptr<ProcessRunner> processes;     // never null

    virtual ~Platform() = default;
};

}  // namespace tavelin
