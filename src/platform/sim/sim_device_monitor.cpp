/*
 * Turns a sim world's plug and unplug changes into HID device notices. Start subscribes a wrapping
 * callback to the world, and the nonzero subscription id both marks the monitor as running and is
 * what Stop hands back to unsubscribe.
 */
#include "platform/sim/sim_device_monitor.h"

#include <utility>

#include "platform/sim/sim_world.h"

namespace tavelin {

SimDeviceMonitor::SimDeviceMonitor(std::shared_ptr<SimWorld> world) : world_(std::move(world)) {}

SimDeviceMonitor::~SimDeviceMonitor() { Stop(); }

bool SimDeviceMonitor::Start(Callback callback, std::string* error) {
    // A restart drops any earlier subscription first, so one monitor never holds two.
    Stop();
    if (!world_ || !callback) {
        if (error) *error = world_ ? "no callback" : "no sim world";
        return false;
    }
    subscription_ = world_->Subscribe([callback = std::move(callback)](const SimHidChange& change) {
        DeviceChangeNotice notice;
        notice.kind = change.arrival ? DeviceChangeKind::Arrival : DeviceChangeKind::Removal;
        notice.path = change.path;
        notice.interfaceClass = DeviceInterfaceClass::Hid;
        callback(notice);
    });
    return true;
}

void SimDeviceMonitor::Stop() {
    if (subscription_ == 0) return;
    world_->Unsubscribe(subscription_);
    subscription_ = 0;
}

}  // namespace tavelin
