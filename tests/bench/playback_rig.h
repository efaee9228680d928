#pragma once
// The key-assignment engine wired to the sim as the main window wires it to the driver, with a
// virtual HID device that notes when each report reaches it: shared by the playback benchmarks.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "keyboard/key_assignment.h"
#include "platform/diagnostics.h"
#include "platform/sim/sim_driver_package.h"

namespace tavelin::bench {

using Steady = std::chrono::steady_clock;

// The virtual HID device, noting when each report reaches it.
class StampingDevice final : public SimHidDevice {
public:
    explicit StampingDevice(std::shared_ptr<SimVirtualHidDevice> device) : device_(std::move(device)) {}

    std::vector<SimHidInterface> Interfaces() const override { return device_->Interfaces(); }
    long Write(size_t interfaceIndex, std::span<const uint8_t> report) override {
        const auto arrived = Steady::now();
        const long result = device_->Write(interfaceIndex, report);
        {
            std::lock_guard lock(mutex_);
            stamps_.push_back(arrived);
        }
        changed_.notify_all();
        return result;
    }
    bool SetFeature(size_t, std::span<const uint8_t>) override { return false; }
    bool GetFeature(size_t, std::span<uint8_t>) override { return false; }

    size_t Count() {
        std::lock_guard lock(mutex_);
        return stamps_.size();
    }
    // Waits until `count` reports have arrived; returns their arrival times.
    std::vector<Steady::time_point> AwaitCount(size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stamps_.size() >= count; });
        return stamps_;
    }

private:
    std::shared_ptr<SimVirtualHidDevice> device_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Steady::time_point> stamps_;
};

class NullView final : public IAssignmentView {
public:
    void SetKeyTip(int32_t, const std::string&) override {}
    void SetKeyChecked(int32_t, bool) override {}
    std::string Translate(std::string_view text) const override { return std::string(text); }
};

constexpr uint16_t kX = 0x3A, kY = 0x3B;
constexpr uint32_t kA = 0x00070004, kB = 0x00070005;

inline KeyAssignment Assignment(uint16_t key, int32_t play, int32_t repeat, std::vector<MacroItem> items) {
    KeyAssignment assignment;
    assignment.code = static_cast<int32_t>(0x00070000u | key);
    assignment.play = play;
    assignment.repeat = repeat;
    assignment.items = std::move(items);
    return assignment;
}

// The engine wired to the sim as the main window wires it to the real driver.
struct Rig {
    explicit Rig(const AssignmentStore::List& list) {
        SetDiagnosticSink([](const std::string&) {});
        package.world->RemoveDevice(package.virtualDevice);
        device = std::make_shared<StampingDevice>(package.virtualDevice);
        package.world->AddDevice(device);
        vhidev.UsePort(package.world->hidPort());
        vhidev.OpenVirtualDevice();
        assignments.LoadFromBytes(AssignmentStore::Serialize(list));
        engine = std::make_unique<KeyAssignmentEngine>(monitor, vhidev, view, assignments, macros, config);
        monitor.AddListener(engine.get(), &KeyAssignmentEngine::OnKeyEvent);
        monitor.channel().OpenChannel();
        monitor.RestartCapture();
        engine->SendAssignedKeys();
    }
    ~Rig() {
        engine.reset();
        SetDiagnosticSink({});
    }
    void Press(uint16_t key, bool down) {
        package.filter->AwaitPendingReads(1);
        package.filter->PushKey({0x07, key, down});
    }

    SimDriverPackage package;
    std::shared_ptr<StampingDevice> device;
    VHidev vhidev;
    FilterMonitor monitor{*package.filter};
    NullView view;
    AssignmentStore assignments;
    MacroStore macros;
    DeviceConfig config;
    std::unique_ptr<KeyAssignmentEngine> engine;
};

}  // namespace tavelin::bench
