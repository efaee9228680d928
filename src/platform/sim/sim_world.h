#pragma once
// The in-memory world of the sim platforms: a registry of plugged simulated HID devices, the
// HidPort that lists and opens their interfaces, arrival and removal notices, and the world's
// clock. Devices can be plugged and unplugged at any time from any thread; a handle on an
// unplugged device fails every exchange from then on, as a handle on a pulled USB device does.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/hid_port.h"
#include "platform/sim/sim_hid_device.h"
#include "platform/sim/sim_keyboard.h"

namespace tavelin {

// One interface of a device that arrived or was removed.
struct SimHidChange {
    bool arrival = false;   // false: removal
    std::string path;
};

class SimWorld : public std::enable_shared_from_this<SimWorld> {  // shares itself with its port
public:
    explicit SimWorld(Clock& clock = SystemClock());
    ~SimWorld();
    SimWorld(const SimWorld&) = delete;
    SimWorld& operator=(const SimWorld&) = delete;

    Clock& clock() const { return clock_; }

    // Plugs `device` in: its interfaces are listed after those of the devices already present,
    // and every listener hears one arrival per interface. Plugging a present device does nothing.
    void AddDevice(std::shared_ptr<SimHidDevice> device);
    // Pulls `device` out: handles opened on it fail from now on (plugging it again does not
    // revive them), and listeners hear one removal per interface. Absent devices: nothing.
    void RemoveDevice(const std::shared_ptr<SimHidDevice>& device);
    bool IsPresent(const SimHidDevice& device) const;
    // The plugged devices in plug order.
    std::vector<std::shared_ptr<SimHidDevice>> Devices() const;

    // Arrival and removal notices, delivered on the thread that plugs or unplugs, one at a time
    // and in order. A listener may plug, unplug or unsubscribe from inside its callback;
    // Unsubscribe returns only once no other thread is delivering to it.
    int Subscribe(std::function<void(const SimHidChange&)> listener);
    void Unsubscribe(int id);

    // The HidPort over this world's plugged devices; it keeps the world alive when the world is
    // owned by a shared_ptr (as MakeSimWorld's are).
    std::shared_ptr<HidPort> hidPort();

    // The standard simulated devices, created with the world; MakeSimWorld plugs some of them.
    const std::shared_ptr<SimDecoyDevice> decoys;
    const std::shared_ptr<SimWiredKeyboard> wiredKeyboard;
    const std::shared_ptr<SimReceiver> receiver;

    // Internal to the world's HidPort: the plugged device and interface behind `path`, with the
    // liveness flag of that plugging.
    struct Plug;
    bool Find(const std::string& path, std::shared_ptr<SimHidDevice>& device, size_t& index,
              SimHidInterface& info, std::shared_ptr<Plug>& plug) const;
    uint32_t NextHandleValue();

private:
    void Notify(const std::vector<SimHidChange>& changes);

    Clock& clock_;
    mutable std::mutex mutex_;
    std::vector<std::pair<std::shared_ptr<SimHidDevice>, std::shared_ptr<Plug>>> devices_;
    uint32_t nextHandle_ = 0x100;
    std::recursive_mutex notifyMutex_;
    std::vector<std::pair<int, std::function<void(const SimHidChange&)>>> listeners_;  // under notifyMutex_
    int nextListener_ = 1;
    std::shared_ptr<HidPort> port_;
};

// A world for the platform `name`: "sim-wired" (the wired keyboard), "sim-receiver" (the
// receiver) or "sim-both" (the receiver, then the wired keyboard); the decoys are plugged first in
// every world, so a filter that lets them through opens the wrong interface.
std::shared_ptr<SimWorld> MakeSimWorld(std::string_view name, Clock& clock = SystemClock());

}  // namespace tavelin
