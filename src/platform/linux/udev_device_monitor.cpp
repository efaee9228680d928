/*
 * Reports hidraw arrivals and removals from a libudev netlink monitor. Start opens a monitor
 * filtered to hidraw, an eventfd for stopping, and a snapshot of the present nodes keyed by
 * devpath, then runs Run on its own thread. Run hands each event to Handle. On add, Handle builds
 * the node's interface paths from sysfs, remembers them under the devpath and announces each one.
 * On remove, it announces the remembered paths, or, for a node never remembered, one path rebuilt
 * from the devpath alone. known_ is filled by Start before the thread exists, then changed only by
 * that thread; Stop joins before clearing it.
 */
#include "platform/linux/udev_device_monitor.h"

#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <utility>

#include "platform/linux/hidraw_sysfs.h"

namespace tavelin {
namespace fs = std::filesystem;
namespace {

// A run that would pass the end of `text` fails instead of reading out of range.
bool IsHex(const std::string& text, size_t from, size_t count) {
    if (from + count > text.size()) return false;
    for (size_t i = from; i < from + count; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

// "BBBB:VVVV:PPPP.NNNN", the name the HID core gives a device.
bool IsHidDeviceName(const std::string& part) {
    // For example "0003:1234:5678.000A": bus, vendor, product and instance, each four hex digits,
    // 19 characters in all.
    return part.size() == 19 && IsHex(part, 0, 4) && part[4] == ':' && IsHex(part, 5, 4) && part[9] == ':' &&
           IsHex(part, 10, 4) && part[14] == '.' && IsHex(part, 15, 4);
}

// The interface number of a USB interface name "<bus>-<ports>:<config>.<interface>", or -1.
int UsbInterfaceNumber(const std::string& part) {
    // "1-2.3:1.0" gives 0 and "3-1:1.2" gives 2; "usb1" and "1-2" have no colon and give -1. The
    // port part between the dash and the colon is not checked.
    size_t dash = part.find('-');
    size_t colon = part.find(':');
    if (dash == std::string::npos || colon == std::string::npos || dash == 0 || colon < dash) return -1;
    for (size_t i = 0; i < dash; ++i)
        if (!std::isdigit(static_cast<unsigned char>(part[i]))) return -1;
    size_t dot = part.find('.', colon);
    if (dot == std::string::npos || dot + 1 >= part.size()) return -1;
    for (size_t i = colon + 1; i < dot; ++i)
        if (!std::isdigit(static_cast<unsigned char>(part[i]))) return -1;
    int number = 0;
    for (size_t i = dot + 1; i < part.size(); ++i) {
        // The bound is checked before each digit so a long run of digits cannot overflow the int.
        if (!std::isdigit(static_cast<unsigned char>(part[i])) || number > 255) return -1;
        number = number * 10 + (part[i] - '0');
    }
    return number;
}

// Resolves the class symlink and makes it relative to the resolved sysfs root, the form udev
// reports: "/sys/class/hidraw/hidraw3" becomes something like "/devices/…/hidraw/hidraw3". A
// target outside the root gives an empty string and the node is skipped.
std::string DevpathOf(const fs::path& sysfsRoot, const std::string& name) {
    std::error_code ec;
    fs::path target = fs::canonical(sysfsRoot / "class" / "hidraw" / name, ec);
    if (ec) return {};
    fs::path root = fs::canonical(sysfsRoot, ec);
    if (ec) return {};
    fs::path relative = target.lexically_relative(root);
    if (relative.empty() || *relative.begin() == "..") return {};
    return "/" + relative.generic_string();
}

}  // namespace

UdevDeviceMonitor::UdevDeviceMonitor(std::string source, fs::path sysfsRoot, fs::path devRoot)
    : source_(std::move(source)), sysfsRoot_(std::move(sysfsRoot)), devRoot_(std::move(devRoot)) {}

UdevDeviceMonitor::~UdevDeviceMonitor() { Stop(); }

// Empty when the node cannot be read, with one path per top-level collection otherwise.
std::vector<std::string> UdevDeviceMonitor::NodePaths(const fs::path& sysfsRoot, const fs::path& devRoot,
                                                      const std::string& name) {
    std::vector<std::string> paths;
    HidrawNodeInfo node;
    if (!ReadHidrawNode(sysfsRoot, name, node)) return paths;
    for (const auto& interface : HidrawInterfaces(node, devRoot)) paths.push_back(interface.path);
    return paths;
}

// Nodes with no paths are left out, so their removal falls back to PathFromDevpath.
std::map<std::string, std::vector<std::string>> UdevDeviceMonitor::PresentNodes(const fs::path& sysfsRoot,
                                                                               const fs::path& devRoot) {
    std::map<std::string, std::vector<std::string>> nodes;
    for (const auto& name : ListHidrawNodes(sysfsRoot)) {
        std::string devpath = DevpathOf(sysfsRoot, name);
        if (devpath.empty()) continue;
        auto paths = NodePaths(sysfsRoot, devRoot, name);
        if (!paths.empty()) nodes[devpath] = std::move(paths);
    }
    return nodes;
}

// For ".../1-2:1.0/0003:1234:5678.000A/hidraw/hidraw3" the interface name gives 0 and the HID name
// the ids, giving the path of ids 1234/5678, interface 0, no collection, node <devRoot>/hidraw3.
// Only the first HID name counts, with the last USB interface seen before it.
std::string UdevDeviceMonitor::PathFromDevpath(const std::string& devpath, const fs::path& devRoot) {
    std::vector<std::string> parts;
    std::stringstream in(devpath);
    for (std::string part; std::getline(in, part, '/');)
        if (!part.empty()) parts.push_back(part);
    if (parts.empty() || parts.back().rfind("hidraw", 0) != 0) return {};
    int interfaceNumber = -1;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (!IsHidDeviceName(parts[i])) {
            if (int number = UsbInterfaceNumber(parts[i]); number >= 0) interfaceNumber = number;
            continue;
        }
        auto vendor = static_cast<uint16_t>(std::strtoul(parts[i].substr(5, 4).c_str(), nullptr, 16));
        auto product = static_cast<uint16_t>(std::strtoul(parts[i].substr(10, 4).c_str(), nullptr, 16));
        return CanonicalHidPath(vendor, product, interfaceNumber, 0, (devRoot / parts.back()).string());
    }
    return {};
}

bool UdevDeviceMonitor::Start(Callback callback, std::string* error) {
    // Stop comes first, so a second Start releases the previous monitor and thread; `fail`
    // releases whatever this attempt has made so far.
    Stop();
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        if (monitor_) udev_monitor_unref(monitor_);
        if (udev_) udev_unref(udev_);
        if (stopFd_ >= 0) close(stopFd_);
        monitor_ = nullptr;
        udev_ = nullptr;
        stopFd_ = -1;
        return false;
    };
    if (!callback) return fail("no callback");
    // "udev" and "kernel" are the two netlink sources libudev accepts.
    if (source_ != "udev" && source_ != "kernel") return fail("unknown udev source '" + source_ + "' (udev or kernel)");
    udev_ = udev_new();
    if (!udev_) return fail("udev_new failed");
    monitor_ = udev_monitor_new_from_netlink(udev_, source_.c_str());
    if (!monitor_) return fail("cannot listen to " + source_ + " device events");
    if (udev_monitor_filter_add_match_subsystem_devtype(monitor_, "hidraw", nullptr) < 0)
        return fail("cannot filter device events on hidraw");
    // libudev returns a negated errno here.
    if (int rc = udev_monitor_enable_receiving(monitor_); rc < 0)
        return fail(std::string("cannot receive device events: ") + std::strerror(-rc));
    stopFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopFd_ < 0) return fail(std::string("eventfd: ") + std::strerror(errno));

    // The monitor listens already, so a node plugged from here on is heard even if the listing
    // below misses it; a node listed and then heard again is simply remembered twice over.
    known_ = PresentNodes(sysfsRoot_, devRoot_);
    // The callback is set before the thread starts, because Handle calls it from that thread.
    callback_ = std::move(callback);
    thread_ = std::thread([this] { Run(); });
    return true;
}

// With no thread running this only releases and resets, so it may be called more than once.
void UdevDeviceMonitor::Stop() {
    if (thread_.joinable()) {
        const uint64_t one = 1;
        ssize_t written = write(stopFd_, &one, sizeof one);
        (void)written;  // an eventfd write of 1 cannot fail short of overflow
        thread_.join();
    }
    if (monitor_) udev_monitor_unref(monitor_);
    if (udev_) udev_unref(udev_);
    if (stopFd_ >= 0) close(stopFd_);
    monitor_ = nullptr;
    udev_ = nullptr;
    stopFd_ = -1;
    callback_ = nullptr;
    known_.clear();
}

void UdevDeviceMonitor::Run() {
    pollfd fds[2] = {{udev_monitor_get_fd(monitor_), POLLIN, 0}, {stopFd_, POLLIN, 0}};
    for (;;) {
        int ready = poll(fds, 2, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) return;
        // Error or hangup on the monitor ends the thread; any other wake-up without data polls
        // again.
        if (!(fds[0].revents & POLLIN)) {
            if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return;
            continue;
        }
        udev_device* device = udev_monitor_receive_device(monitor_);
        if (!device) continue;
        const char* action = udev_device_get_action(device);
        const char* devpath = udev_device_get_devpath(device);
        const char* name = udev_device_get_sysname(device);
        // Events that lack an action, devpath or name are dropped.
        if (action && devpath && name) Handle(action, devpath, name);
        udev_device_unref(device);
    }
}

// Runs on the monitor thread, so the callback is called there. Actions other than "add" and
// "remove" are ignored.
void UdevDeviceMonitor::Handle(const std::string& action, const std::string& devpath, const std::string& name) {
    DeviceChangeNotice notice;
    notice.interfaceClass = DeviceInterfaceClass::Hid;
    if (action == "add") {
        auto paths = NodePaths(sysfsRoot_, devRoot_, name);
        if (paths.empty()) return;  // gone again before it could be read; its removal follows
        // Replaces any entry from the Start snapshot, so a node that was both listed and heard
        // stays remembered once.
        known_[devpath] = paths;
        notice.kind = DeviceChangeKind::Arrival;
        for (const auto& path : paths) {
            notice.path = path;
            callback_(notice);
        }
    } else if (action == "remove") {
        std::vector<std::string> paths;
        // The remembered paths are used first, since the node's sysfs entries may already be gone
        // at removal and cannot give its collections.
        if (auto it = known_.find(devpath); it != known_.end()) {
            paths = std::move(it->second);
            known_.erase(it);
        } else if (auto path = PathFromDevpath(devpath, devRoot_); !path.empty()) {
            paths.push_back(std::move(path));
        }
        notice.kind = DeviceChangeKind::Removal;
        for (const auto& path : paths) {
            notice.path = path;
            callback_(notice);
        }
    }
}

}  // namespace tavelin
