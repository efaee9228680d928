#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace tavelin {

// The platform named by `name` ("linux", "sim-wired", "sim-receiver", "sim-both"); an empty
// name takes $TAVELIN_PLATFORM, or "linux". Null with `error` set for an unknown name.
std::unique_ptr<Platform> MakePlatform(std::string_view name, std::string* error = nullptr);

// True for the names MakePlatform accepts.
bool IsKnownPlatformName(std::string_view name);

}  // namespace tavelin
