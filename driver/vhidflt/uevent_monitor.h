#pragma once
// Kernel uevents from a netlink socket, so that input devices that appear later are found with or
// without udevd running.
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "event_loop.h"

namespace vhidflt {

struct Uevent {
    std::string action;                          // "add", "remove", ...
    std::string devpath;
    std::map<std::string, std::string> values;  // SUBSYSTEM, DEVNAME, ...
};

// Parses one kernel uevent message ("action@devpath\0KEY=value\0..."); empty when it is not one
// (udevd's own "libudev" messages are not).
std::optional<Uevent> ParseUevent(std::span<const char> message);

class UeventMonitor {
public:
    UeventMonitor(EventLoop& loop, std::function<void(const Uevent&)> onEvent);
    ~UeventMonitor();
    bool Open(std::string* error);

private:
    void OnReadable();

    EventLoop& loop_;
    std::function<void(const Uevent&)> onEvent_;
    int fd_ = -1;
};

}  // namespace vhidflt
