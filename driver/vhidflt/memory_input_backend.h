#pragma once
// The input backend kept in memory: evdev nodes that a test or the simulated world adds, feeds
// and pulls, pass-through devices whose events go to a sink (what the system would see), and a
// uhid device that takes output reports as the kernel hands them over from hidraw. The daemon
// logic runs over it unchanged; only the kernel below it is simulated.
//
// The world's calls may come from any thread but the daemon loop's. Produce, WriteOutput and the
// hotplug calls return once the daemon has handled what they started (bounded by a guard time),
// so a caller sees the effects at once. QueueOutput returns at once, as a write to a uhid
// device's hidraw node does; AwaitOutput waits for the daemon to have handled what was queued.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "input_backend.h"

namespace vhidflt {

class MemoryInputBackend final : public InputBackend {
public:
    MemoryInputBackend();
    ~MemoryInputBackend() override;
    MemoryInputBackend(const MemoryInputBackend&) = delete;
    MemoryInputBackend& operator=(const MemoryInputBackend&) = delete;

    // --- the world's side ---
    // Plugs a node in (a hotplug notice follows) or pulls it out (its readers fail with ENODEV).
    void AddNode(const std::string& node, EvdevIdentity identity, EvdevCapabilities capabilities);
    void RemoveNode(const std::string& node);
    // The device sends `events` (a frame ends with SYN_REPORT). A grabbed node hands them only to
    // its grabber; otherwise the system sees them too. Key state follows the events.
    void Produce(const std::string& node, std::span<const input_event> events);
    // The same, returning at once as the kernel does: the daemon reads the events when its loop
    // comes to them (for a caller that runs the loop itself, or measures the daemon alone).
    void QueueEvents(const std::string& node, std::span<const input_event> events);
    // The kernel's buffer of the grabbing reader overflows: what it had queued is lost and it
    // reads SYN_DROPPED then SYN_REPORT. The device's state is `keysDown` from now on.
    void Overflow(const std::string& node, const std::set<unsigned>& keysDown);
    bool Grabbed(const std::string& node) const;

    // Where events reaching the system go: from a node nobody grabbed (named by its path) or from
    // a pass-through device (named by its name).
    using SystemSink = std::function<void(const std::string& device, const input_event& event)>;
    void SetSystemSink(SystemSink sink);
    // Keys held down on all pass-through devices now.
    std::set<unsigned> PassThroughKeysDown() const;
    // How many writes the pass-through devices have taken (the daemon writes one per frame).
    size_t PassThroughWrites() const;
    // The pass-through devices present, with the types and codes they declare.
    std::map<std::string, EvdevCapabilities> PassThroughDevices() const;

    // The virtual HID device: input reports it sends go to `sink`; `onDestroyed` runs when it goes.
    void SetReportSink(std::function<void(std::span<const uint8_t>)> sink, std::function<void()> onDestroyed);
    bool VirtualCreated() const;
    // Writes an output report to the device's hidraw node; false when there is no device.
    bool WriteOutput(std::span<const uint8_t> report);
    // The same write, returning once the report is queued for the daemon.
    bool QueueOutput(std::span<const uint8_t> report);
    // Waits until the daemon has handled every output report queued before the call.
    void AwaitOutput();
    // The last opener of the device (the system's input handlers) let it go.
    void CloseVirtual();

    // --- InputBackend ---
    std::vector<std::string> ListNodes() override;
    std::unique_ptr<EvdevNode> Open(const std::string& node, std::string* error) override;
    std::unique_ptr<PassThroughDevice> CreatePassThrough(const EvdevIdentity& identity,
                                                         const EvdevCapabilities& capabilities,
                                                         std::string* error) override;
    std::unique_ptr<UhidChannel> OpenUhid(std::string* error) override;
    bool WatchHotplug(EventLoop& loop, std::function<void(const Hotplug&)> onHotplug, std::string* error) override;
    void StopHotplug() override;
    bool ClaimHidraw(const std::string& node, uid_t uid) override;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace vhidflt
