/*
 * Builds the simulated HID world: a list of devices, each paired with a shared Plug flag, reached
 * through a HidPort that enumerates their interfaces and opens them by path. Each opened handle
 * keeps its device and that device's Plug. Removing a device clears the flag, so handles already
 * open fail instead of reaching the removed device. Adding or removing a device notifies
 * subscribed listeners once per interface, after the device-list lock is released. MakeSimWorld
 * picks by world name which keyboards are plugged in beside the decoys.
 */
#include "platform/sim/sim_world.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <optional>

#include "platform/timed_writer.h"

namespace tavelin {

// Shared by the world's list entry and every handle opened on that device. Only RemoveDevice
// clears it, and a device added again gets a fresh Plug, so old handles stay dead.
struct SimWorld::Plug {
    std::atomic<bool> present{true};
};

namespace {

class SimHidHandle final : public HidHandle {
public:
    SimHidHandle(std::shared_ptr<SimHidDevice> device, size_t index, SimHidInterface info,
                 std::shared_ptr<SimWorld::Plug> plug, uint32_t value, bool canWrite, Clock& clock)
        : device_(std::move(device)), index_(index), info_(std::move(info)), plug_(std::move(plug)),
          value_(value), canWrite_(canWrite), clock_(clock) {}

    // Taken from NextHandleValue, a counter that increases for each handle opened in the world.
    uint32_t Value() const override { return value_; }

    bool GetAttributes(HidAttributes& attributes) override {
        if (!Present()) return false;
        attributes = info_.attributes;
        return true;
    }

    bool GetCapabilities(HidCapabilities& capabilities) override {
        if (!Present()) return false;
        capabilities = info_.capabilities;
        return true;
    }

    HidWriteResult Write(std::span<const uint8_t> report, uint32_t timeoutMs) override {
        // Checked in this order: a handle opened without read or write access gets EBADF, and a
        // handle whose device was removed gets ENODEV.
        if (!canWrite_ || !Present()) {
            HidWriteResult result;
            result.error = canWrite_ ? ENODEV : EBADF;
            return result;
        }
        // Interfaces marked writesAtOnce skip the timed writer: the device's result is mapped
        // directly and flagged as completed at once.
        if (info_.writesAtOnce) {
            HidWriteResult result = WriteResultOf(device_->Write(index_, report));
            result.completedAtOnce = true;
            return result;
        }
        // The TimedWriter is made on the first queued write only, and only once even when writes
        // race. Its callback checks presence again at the moment of I/O, because the device may be
        // removed while a write waits.
        std::call_once(writerOnce_, [&] {
            writer_.emplace(
                [this](std::span<const uint8_t> bytes) -> long {
                    if (!Present()) return -ENODEV;
                    return device_->Write(index_, bytes);
                },
                clock_);
        });
        return writer_->Write(report, timeoutMs);
    }

    bool SetFeature(std::span<const uint8_t> report) override {
        // Short-circuit evaluation means the device is called only for a handle with access whose
        // device is still present; otherwise the result is false.
        return canWrite_ && Present() && device_->SetFeature(index_, report);
    }

    bool GetFeature(std::span<uint8_t> report) override {
        return canWrite_ && Present() && device_->GetFeature(index_, report);
    }

private:
    // Reads the flag shared with the world rather than the world's list, so no world lock is
    // taken.
    bool Present() const { return plug_->present.load(); }

    std::shared_ptr<SimHidDevice> device_;
    const size_t index_;
    const SimHidInterface info_;
    std::shared_ptr<SimWorld::Plug> plug_;
    const uint32_t value_;
    const bool canWrite_;
    Clock& clock_;
    std::once_flag writerOnce_;
    std::optional<TimedWriter> writer_;  // last member: its I/O thread ends before the rest goes
};

class SimHidPort final : public HidPort {
public:
    explicit SimHidPort(SimWorld& world) : world_(world) {}

    // Every interface is listed as active. Devices() returns a copy, so Interfaces runs without
    // the world's lock held.
    std::vector<HidInterfaceEntry> EnumerateInterfaces() override {
        std::vector<HidInterfaceEntry> entries;
        for (const auto& device : world_.Devices())
            for (const auto& info : device->Interfaces()) entries.push_back({info.path, kHidInterfaceActive});
        return entries;
    }

    std::unique_ptr<HidHandle> Open(const std::string& path, uint32_t access, std::string* error) override {
        std::shared_ptr<SimHidDevice> device;
        size_t index = 0;
        SimHidInterface info;
        std::shared_ptr<SimWorld::Plug> plug;
        if (!world_.Find(path, device, index, info, plug)) {
            if (error) *error = "open " + path + ": No such device";
            return nullptr;
        }
        // An open with neither read nor write access, such as one for attribute queries, succeeds
        // even on the exclusive keyboard and mouse collections; an open asking for either fails
        // there as busy.
        const bool wantsIo = (access & (kHidAccessRead | kHidAccessWrite)) != 0;
        if (wantsIo && info.exclusive) {
            if (error) *error = "open " + path + ": Device or resource busy (held by the system)";
            return nullptr;
        }
        return std::make_unique<SimHidHandle>(std::move(device), index, std::move(info), std::move(plug),
                                              world_.NextHandleValue(), wantsIo, world_.clock());
    }

private:
    SimWorld& world_;
};

}  // namespace

SimWorld::SimWorld(Clock& clock)
    : decoys(std::make_shared<SimDecoyDevice>(clock)),
      wiredKeyboard(std::make_shared<SimWiredKeyboard>(clock)),
      receiver(std::make_shared<SimReceiver>(clock)),
      clock_(clock) {
    // The port keeps a reference to this world; hidPort decides how long the world stays alive for
    // its users.
    port_ = std::make_shared<SimHidPort>(*this);
}

SimWorld::~SimWorld() = default;

void SimWorld::AddDevice(std::shared_ptr<SimHidDevice> device) {
    // A null device is ignored, and adding one already present changes nothing and notifies
    // nobody.
    if (!device) return;
    std::vector<SimHidChange> changes;
    {
        std::lock_guard lock(mutex_);
        for (auto& [present, plug] : devices_)
            if (present == device) return;
        for (const auto& info : device->Interfaces()) changes.push_back({true, info.path});
        devices_.emplace_back(std::move(device), std::make_shared<Plug>());
    }
    // Listeners run after mutex_ is released, so they can call Devices or Find.
    Notify(changes);
}

void SimWorld::RemoveDevice(const std::shared_ptr<SimHidDevice>& device) {
    std::vector<SimHidChange> changes;
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(devices_.begin(), devices_.end(), [&](const auto& entry) { return entry.first == device; });
        if (it == devices_.end()) return;
        // The Plug is cleared and the paths collected before the entry is erased, so open handles
        // see the removal and listeners get the paths of the removed device.
        it->second->present = false;
        for (const auto& info : device->Interfaces()) changes.push_back({false, info.path});
        devices_.erase(it);
    }
    Notify(changes);
}

bool SimWorld::IsPresent(const SimHidDevice& device) const {
    std::lock_guard lock(mutex_);
    return std::any_of(devices_.begin(), devices_.end(), [&](const auto& entry) { return entry.first.get() == &device; });
}

std::vector<std::shared_ptr<SimHidDevice>> SimWorld::Devices() const {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<SimHidDevice>> devices;
    for (const auto& entry : devices_) devices.push_back(entry.first);
    return devices;
}

// The first interface whose path matches wins. The caller gets a copy of its info, its index
// within the device, and the device's Plug.
bool SimWorld::Find(const std::string& path, std::shared_ptr<SimHidDevice>& device, size_t& index,
                    SimHidInterface& info, std::shared_ptr<Plug>& plug) const {
    std::lock_guard lock(mutex_);
    for (const auto& [candidate, candidatePlug] : devices_) {
        auto interfaces = candidate->Interfaces();
        for (size_t i = 0; i < interfaces.size(); ++i) {
            if (interfaces[i].path != path) continue;
            device = candidate;
            index = i;
            info = interfaces[i];
            plug = candidatePlug;
            return true;
        }
    }
    return false;
}

uint32_t SimWorld::NextHandleValue() {
    std::lock_guard lock(mutex_);
    return nextHandle_++;
}

int SimWorld::Subscribe(std::function<void(const SimHidChange&)> listener) {
    std::lock_guard lock(notifyMutex_);
    int id = nextListener_++;
    listeners_.emplace_back(id, std::move(listener));
    return id;
}

void SimWorld::Unsubscribe(int id) {
    std::lock_guard lock(notifyMutex_);
    std::erase_if(listeners_, [&](const auto& entry) { return entry.first == id; });
}

void SimWorld::Notify(const std::vector<SimHidChange>& changes) {
    std::lock_guard lock(notifyMutex_);
    // Each change reaches every listener before the next change starts. The ids are read again for
    // each change, so a listener added while one change is handled receives the following ones.
    for (const auto& change : changes) {
        // A listener may unsubscribe (itself or another) while being called: walk a copy of the ids.
        std::vector<int> ids;
        for (const auto& entry : listeners_) ids.push_back(entry.first);
        for (int id : ids) {
            auto it = std::find_if(listeners_.begin(), listeners_.end(), [&](const auto& entry) { return entry.first == id; });
            if (it == listeners_.end()) continue;
            auto callback = it->second;  // the entry may go while it runs
            callback(change);
        }
    }
}

std::shared_ptr<HidPort> SimWorld::hidPort() {
    // When the world is owned by a shared_ptr, the aliasing constructor makes the returned port
    // share ownership of the world, so the port's reference cannot outlive it. Otherwise the plain
    // port pointer is valid only while the world lives.
    if (auto self = weak_from_this().lock()) return std::shared_ptr<HidPort>(self, port_.get());
    return port_;
}

std::shared_ptr<SimWorld> MakeSimWorld(std::string_view name, Clock& clock) {
    auto world = std::make_shared<SimWorld>(clock);
    // Decoys are always present. "sim-both" adds the receiver and then the wired keyboard, and any
    // other name leaves only the decoys.
    world->AddDevice(world->decoys);
    if (name == "sim-receiver" || name == "sim-both") world->AddDevice(world->receiver);
    if (name == "sim-wired" || name == "sim-both") world->AddDevice(world->wiredKeyboard);
    return world;
}

}  // namespace tavelin
