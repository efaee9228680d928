#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "platform/device_monitor.h"
#include "platform/platform.h"
#include "platform/sim/sim_platform.h"

namespace tavelin {

// The platform named by `name` (the system's own, "linux" or "windows", or "sim-wired",
// "sim-receiver", "sim-both"); an empty name takes $TAVELIN_PLATFORM, or the system's own. Null with `error` set for an unknown name.
std::unique_ptr<Platform> MakePlatform(std::string_view name, std::string* error = nullptr);
// The sim world named `name` ("sim-wired", "sim-receiver" or "sim-both"); null for another name.
std::unique_ptr<SimPlatform> MakeSimPlatform(std::string_view name);

// The device-notice monitor of `platform`: notices on a message-only window on windows; a udev
// monitor on linux, whose event source is
// $TAVELIN_UDEV_SOURCE ("udev", the default, or "kernel" where no udevd runs); the sim world's
// plug and unplug notices on the sim platforms.
std::unique_ptr<DeviceMonitor> MakeDeviceMonitor(const Platform& platform);

// True for the names MakePlatform accepts.
bool IsKnownPlatformName(std::string_view name);

}  // namespace tavelin
