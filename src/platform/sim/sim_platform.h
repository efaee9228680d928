#pragma once
// A sim world's platform: the ports of Platform served by the in-memory world, and the world and
// its driver package themselves, for whoever drives them (the simulator window, tests, the demo).
#include <memory>

#include "platform/platform.h"

namespace tavelin {

class SimWorld;
struct SimDriverPackage;

struct SimPlatform : Platform {
    std::shared_ptr<SimWorld> simWorld;  // never null (platform/sim/sim_world.h)
    // The sim driver package (platform/sim/sim_driver_package.h); null in the Windows build's sim
    // worlds, which have no daemon.
    std::shared_ptr<SimDriverPackage> simDriver;
};

// The sim parts of `platform`, or null when it is not a sim world's.
inline const SimPlatform* AsSimPlatform(const Platform& platform) { return dynamic_cast<const SimPlatform*>(&platform); }

}  // namespace tavelin
