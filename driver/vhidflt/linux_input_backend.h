#pragma once
// The daemon's input backend on a real kernel: evdev nodes under an input directory, uinput for
// the pass-through devices, /dev/uhid for the virtual HID device, netlink uevents for hotplug.
#include <memory>
#include <string>

#include "input_backend.h"
#include "uevent_monitor.h"

namespace vhidflt {

class LinuxInputBackend final : public InputBackend {
public:
    explicit LinuxInputBackend(std::string inputDir = "/dev/input", std::string uhidPath = "/dev/uhid");
    ~LinuxInputBackend() override;

    std::vector<std::string> ListNodes() override;
    std::unique_ptr<EvdevNode> Open(const std::string& node, std::string* error) override;
    std::unique_ptr<PassThroughDevice> CreatePassThrough(const EvdevIdentity& identity,
                                                         const EvdevCapabilities& capabilities,
                                                         std::string* error) override;
    std::unique_ptr<UhidChannel> OpenUhid(std::string* error) override;
    bool WatchHotplug(EventLoop& loop, std::function<void(const Hotplug&)> onHotplug, std::string* error) override;
    void StopHotplug() override;
    bool ClaimHidraw(const std::string& node, uid_t uid) override;

private:
    const std::string inputDir_;
    const std::string uhidPath_;
    std::unique_ptr<UeventMonitor> monitor_;
};

}  // namespace vhidflt
