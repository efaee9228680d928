#pragma once
// The port for device arrival and removal notices: once started, the monitor hands every arrival
// and removal of a device interface to its callback, one notice per interface, in the order the
// system reports them. Linux: a udev monitor on hidraw (platform/linux/udev_device_monitor.h);
// sim: the plug and unplug notices of a SimWorld (platform/sim/sim_device_monitor.h).
//
// The callback runs on the monitor's own thread (Linux) or on the thread that plugs (sim); the
// main window hands each notice over to its user-interface thread with a queued call.
#include <functional>
#include <string>

namespace tavelin {

enum class DeviceChangeKind { Arrival, Removal };

// What kind of interface a notice is about; only HID interfaces concern the keyboard.
enum class DeviceInterfaceClass { Hid, Other };

struct DeviceChangeNotice {
    DeviceChangeKind kind = DeviceChangeKind::Arrival;
    std::string path;  // the interface path, in the form the HID port lists ("hid#vid_...#node")
    DeviceInterfaceClass interfaceClass = DeviceInterfaceClass::Hid;
};

class DeviceMonitor {
public:
    using Callback = std::function<void(const DeviceChangeNotice&)>;

    virtual ~DeviceMonitor() = default;
    // Starts delivering to `callback`; false with a reason when the system's notices cannot be
    // had. Starting a running monitor stops it first.
    virtual bool Start(Callback callback, std::string* error = nullptr) = 0;
    // Stops delivering; returns once no callback runs any more. Safe when not running. Must not
    // be called from inside the callback.
    virtual void Stop() = 0;
    virtual bool IsRunning() const = 0;
};

}  // namespace tavelin
