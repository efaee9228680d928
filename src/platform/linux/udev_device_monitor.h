#pragma once
// Device notices on Linux: a udev monitor on the "hidraw" subsystem, read on a thread of its own.
// Each hidraw node stands for one USB HID interface with one or more top-level collections, so an
// added node gives one arrival per collection path and a removed node one removal for each path
// it gave. sysfs is gone by the time a node is removed, so the paths are remembered from the
// node's arrival (or from the listing made right after the monitor started, which catches nodes
// that were present before); a node never seen is named from its devpath alone.
//
// The source is a setting: "udev" (events after udevd applied its rules and permissions, the
// normal choice) or "kernel" (the raw uevents, the only ones on a system without udevd).
#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/device_monitor.h"

struct udev;
struct udev_monitor;

namespace tavelin {

class UdevDeviceMonitor : public DeviceMonitor {
public:
    // `source` is "udev" or "kernel"; the roots are where sysfs and the device nodes are.
    explicit UdevDeviceMonitor(std::string source = "udev", std::filesystem::path sysfsRoot = "/sys",
                               std::filesystem::path devRoot = "/dev");
    ~UdevDeviceMonitor() override;
    UdevDeviceMonitor(const UdevDeviceMonitor&) = delete;
    UdevDeviceMonitor& operator=(const UdevDeviceMonitor&) = delete;

    bool Start(Callback callback, std::string* error = nullptr) override;
    void Stop() override;
    bool IsRunning() const override { return thread_.joinable(); }

    const std::string& source() const { return source_; }

    // The interface paths of hidraw node `name` as sysfs describes it now; empty when it cannot
    // be read.
    static std::vector<std::string> NodePaths(const std::filesystem::path& sysfsRoot,
                                              const std::filesystem::path& devRoot, const std::string& name);
    // Every present hidraw node by its devpath ("/devices/.../hidraw/hidraw3") with its paths.
    static std::map<std::string, std::vector<std::string>> PresentNodes(const std::filesystem::path& sysfsRoot,
                                                                         const std::filesystem::path& devRoot);
    // A path made from a devpath alone (".../0003:1A2C:7FFF.0004/hidraw/hidraw5", with the USB
    // interface "1-2:1.2" above it when there is one): vendor, product and interface number; no
    // collection. Empty when the devpath names no HID device.
    static std::string PathFromDevpath(const std::string& devpath, const std::filesystem::path& devRoot);

private:
    void Run();
    void Handle(const std::string& action, const std::string& devpath, const std::string& name);

    std::string source_;
    std::filesystem::path sysfsRoot_;
    std::filesystem::path devRoot_;
    Callback callback_;
    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
    int stopFd_ = -1;
    std::thread thread_;
    std::map<std::string, std::vector<std::string>> known_;  // devpath -> paths; monitor thread only
};

}  // namespace tavelin
