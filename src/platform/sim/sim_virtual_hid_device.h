#pragma once
// The simulated virtual HID device of the driver package (vendor 0xDEED, product 0xFEED, vendor
// collection 0xFF00/0x01). It takes the program's 64-byte carriers (report 5 carrying input
// report 1 keyboard, 2 mouse, 3 system control or 4 consumer control) and turns each into what
// the system sees: keys going down and up, mouse buttons and motion, system-control and consumer
// keys, delivered to the simulated system input.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <vector>

#include "platform/sim/sim_system_input.h"

namespace tavelin {

class SimVirtualHidDevice {
public:
    static constexpr uint16_t kVendorId = 0xDEED;
    static constexpr uint16_t kProductId = 0xFEED;
    static constexpr uint16_t kUsagePage = 0xFF00;
    static constexpr uint16_t kUsage = 0x01;
    static constexpr uint8_t kCarrierReportId = 0x05;
    static constexpr size_t kCarrierBytes = 64;

    explicit SimVirtualHidDevice(std::shared_ptr<SimSystemInput> system = nullptr, bool present = true);

    // Whether the device exists. Removing it releases whatever it holds down.
    void SetPresent(bool present);
    bool Present() const;

    // One output report written to the device (report id first). False, and nothing happens,
    // when the device is absent or the report is not a carrier of a known input report.
    bool HandleOutput(std::span<const uint8_t> report);

    // Every report written while present, as written.
    std::vector<std::vector<uint8_t>> Writes() const;
    std::set<uint8_t> KeysDown() const;      // keyboard usages held down now
    uint8_t MouseButtons() const;            // bit n: button n down
    uint16_t SystemControl() const;          // usage held down, 0 for none
    uint16_t Consumer() const;               // usage held down, 0 for none

private:
    void Deliver(std::vector<SystemInputEvent>& out, SystemInputEvent::Kind kind, uint16_t page,
                 uint16_t usage, bool pressed);
    void ReleaseEverything(std::vector<SystemInputEvent>& out);

    std::shared_ptr<SimSystemInput> system_;
    mutable std::mutex mutex_;
    bool present_;
    std::vector<std::vector<uint8_t>> writes_;
    std::array<uint8_t, 32> keyboard_{};
    uint8_t buttons_ = 0;
    uint16_t systemControl_ = 0;
    uint16_t consumer_ = 0;
};

}  // namespace tavelin
