#pragma once
// Device notices of a sim world: every plug and unplug of a simulated device reaches the callback
// as one notice per interface, on the thread that plugs or unplugs.
#include <memory>

#include "platform/device_monitor.h"

namespace tavelin {

class SimWorld;

class SimDeviceMonitor : public DeviceMonitor {
public:
    explicit SimDeviceMonitor(std::shared_ptr<SimWorld> world);
    ~SimDeviceMonitor() override;

    bool Start(Callback callback, std::string* error = nullptr) override;
    void Stop() override;
    bool IsRunning() const override { return subscription_ != 0; }

private:
    std::shared_ptr<SimWorld> world_;
    int subscription_ = 0;
};

}  // namespace tavelin
