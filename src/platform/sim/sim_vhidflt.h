#pragma once
// The driver package's daemon in the simulated world: the real vhidflt logic (control contract,
// held-back key table, pass-through, virtual HID device) running on its own thread over an
// in-memory input backend, reached over a socket pair per open device. Only the kernel below the
// daemon is simulated: the keyboard's evdev node, the pass-through devices and the uhid device.
// What reaches the system (keys passed on, what the virtual device reports) goes to the
// simulated system input.
#include <linux/input.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "contract/device_identity.h"
#include "contract/filter_contract.h"
#include "platform/driver_transport.h"
#include "platform/sim/sim_hid_device.h"
#include "platform/sim/sim_system_input.h"

namespace vhidflt {
class Daemon;
class MemoryInputBackend;
class SessionSource;
}  // namespace vhidflt

namespace tavelin {

class SimVhidflt final : public DriverTransport {
public:
    // The keyboard's evdev node in the simulated kernel.
    static constexpr const char* kKeyboardNode = "/dev/input/event0";

    // `system` receives what the system would see (may be null). Not installed: no daemon runs
    // and the keyboard talks to the system directly.
    explicit SimVhidflt(std::shared_ptr<SimSystemInput> system = nullptr, bool installed = true);
    ~SimVhidflt() override;
    SimVhidflt(const SimVhidflt&) = delete;
    SimVhidflt& operator=(const SimVhidflt&) = delete;

    // Connects a new client to the daemon ("\\.\vhidflt" only).
    std::unique_ptr<DriverDevice> Open(const std::string& path, uint32_t access,
                                       std::string* error = nullptr) override;

    // Runs `changed` whenever the daemon starts (installed, or restarted): what the daemon's socket
    // appearing is on Linux. Present while it is installed.
    std::unique_ptr<DriverArrivalWatch> WatchArrival(std::function<void()> changed) override;

    // Installing starts the daemon; removing stops it (its clients' connections end).
    void SetInstalled(bool installed);
    bool Installed() const;
    // The daemon stops and starts again, as on an upgrade or a restart after a failure.
    void RestartDaemon();

    // The session at the keyboard changes: while `active` the program's user is served, else
    // another user's session (or the greeter) is active and the daemon serves nobody of ours.
    void SetUserSessionActive(bool active);

    // The keyboard reports a key press or release (with its scan code, as hid-input sends it).
    void PushKey(const KeyEvent& event);

    struct IssuedRequest {
        uint32_t code = 0;
        std::vector<uint8_t> input;
        size_t openDevices = 0;  // clients connected when it was issued
    };
    // Every request the daemon was issued, in order (across restarts).
    std::vector<IssuedRequest> Requests() const;
    // The held-back keys, as the daemon holds them now.
    std::vector<HeldKey> HeldKeys() const;
    size_t PendingReads() const;
    size_t OpenDevices() const;
    // Key events no reader got: dropped at a full queue or discarded by IOCTL_FLT_RESTART_1.
    size_t DroppedEvents() const;
    // Blocks until at least `count` event reads are pending (or clients are connected), or
    // `limit` of real time passed (a guard against a hang, not a timing rule). False on the limit.
    bool AwaitPendingReads(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    bool AwaitOpenDevices(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

    // The simulated kernel below the daemon.
    ::vhidflt::MemoryInputBackend& kernel() { return *backend_; }
    // Keys down on the pass-through devices (key codes).
    std::set<unsigned> PassedKeysDown() const;

private:
    friend class SimVirtualDevice;
    template <class F>
    auto OnLoop(F f) const;
    void StartDaemon();
    void StopDaemon();
    void ToSystem(const std::string& device, const input_event& event);

    std::shared_ptr<SimSystemInput> system_;
    std::unique_ptr<::vhidflt::MemoryInputBackend> backend_;
    class Sessions;
    std::shared_ptr<Sessions> sessions_;  // what logind would say; survives daemon restarts
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    // Held while the daemon is started, stopped or used from outside its loop, so that nothing
    // posts to a loop that is ending (a reader reconnecting while the daemon stops).
    mutable std::mutex daemonMutex_;
    std::unique_ptr<::vhidflt::Daemon> daemon_;
    // The arrival watches; shared with them, so that one outliving the driver is harmless.
    struct Watchers {
        std::mutex mutex;
        std::map<uint64_t, std::function<void()>> changed;
        uint64_t next = 0;
    };
    class ArrivalWatch;
    std::shared_ptr<Watchers> watchers_ = std::make_shared<Watchers>();
    std::thread thread_;
    bool installed_ = false;
    uint64_t handled_ = 0;  // requests handled and clients come or gone, for the waits
    std::vector<IssuedRequest> requests_;
    std::map<uint32_t, uint16_t> codeOfScan_;  // scan (page << 16 | usage) -> key code the node sends
    uint32_t lastScan_ = 0;
    bool haveScan_ = false;
};

// The daemon's virtual HID device (vendor 0xDEED, product 0xFEED) as a device of the sim world.
// It shows five collections: keyboard and mouse (held by the system), system control, consumer
// control, and the vendor collection 0xFF00/0x01 that takes the program's 64-byte carriers.
// Carriers go to the daemon, which turns them into input reports; the simulated kernel turns
// those into what the system sees.
class SimVirtualDevice final : public SimHidDevice {
public:
    static constexpr uint16_t kVendorId = kVirtualVendor;
    static constexpr uint16_t kProductId = kVirtualProduct;
    static constexpr uint8_t kCarrierReportId = tavelin::kCarrierReportId;
    static constexpr size_t kCarrierBytes = tavelin::kCarrierBytes;
    static constexpr size_t kVendorInterface = 4;

    SimVirtualDevice(std::shared_ptr<SimVhidflt> daemon, std::shared_ptr<SimSystemInput> system,
                     std::string node = "vhidev");

    std::vector<SimHidInterface> Interfaces() const override;
    long Write(size_t interfaceIndex, std::span<const uint8_t> report) override;
    bool SetFeature(size_t, std::span<const uint8_t>) override { return false; }
    bool GetFeature(size_t, std::span<uint8_t>) override { return false; }

    // The device was taken away (the daemon destroys it) or put back (the daemon creates it).
    void Unplugged();
    void Plugged();

    // Every report written to the vendor collection, as written.
    std::vector<std::vector<uint8_t>> Writes() const;
    // Reports written that are not a carrier of a known input report.
    size_t NotUnderstood() const;
    std::set<uint8_t> KeysDown() const;  // keyboard usages held down now
    uint8_t MouseButtons() const;        // bit n: button n down
    uint16_t SystemControl() const;      // usage held down, 0 for none
    uint16_t Consumer() const;           // usage held down, 0 for none

    // The simulated kernel's side: an input report of the device, or the device going away.
    void OnInputReport(std::span<const uint8_t> report);
    void OnDestroyed();

private:
    void Deliver(const std::vector<SystemInputEvent>& events);

    std::shared_ptr<SimVhidflt> daemon_;
    std::shared_ptr<SimSystemInput> system_;
    std::vector<SimHidInterface> interfaces_;
    mutable std::mutex mutex_;
    std::vector<std::vector<uint8_t>> writes_;
    size_t notUnderstood_ = 0;
    std::array<uint8_t, 32> keyboard_{};
    uint8_t buttons_ = 0;
    uint16_t systemControl_ = 0;
    uint16_t consumer_ = 0;
};

}  // namespace tavelin
