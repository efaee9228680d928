#pragma once
// The simulated virtual HID device of the driver package (vendor 0xDEED, product 0xFEED), as a
// device of the sim world. Like the real one it shows five collections: keyboard and mouse (held
// by the system), system control, consumer control, and the vendor collection 0xFF00/0x01 that
// takes the program's 64-byte carriers (report 5 carrying input report 1 keyboard, 2 mouse,
// 3 system control or 4 consumer control). Each carrier becomes what the system sees: keys going
// down and up, mouse buttons and motion, system-control and consumer keys, delivered to the
// simulated system input.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "platform/sim/sim_hid_device.h"
#include "platform/sim/sim_system_input.h"

namespace tavelin {

class SimVirtualHidDevice final : public SimHidDevice {
public:
    static constexpr uint16_t kVendorId = 0xDEED;
    static constexpr uint16_t kProductId = 0xFEED;
    static constexpr uint8_t kCarrierReportId = 0x05;
    static constexpr size_t kCarrierBytes = 64;
    static constexpr size_t kVendorInterface = 4;

    // `node` tells instances apart in their paths ("hid#vid_deed&pid_feed&col05#sim/<node>/5").
    explicit SimVirtualHidDevice(std::shared_ptr<SimSystemInput> system = nullptr, std::string node = "vhidev");

    std::vector<SimHidInterface> Interfaces() const override;
    long Write(size_t interfaceIndex, std::span<const uint8_t> report) override;
    bool SetFeature(size_t, std::span<const uint8_t>) override { return false; }
    bool GetFeature(size_t, std::span<uint8_t>) override { return false; }

    // The device was taken away: the system sees everything it held down released.
    void Unplugged();

    // Every report written to the vendor collection, as written.
    std::vector<std::vector<uint8_t>> Writes() const;
    // Reports written that are not a carrier of a known input report.
    size_t NotUnderstood() const;
    std::set<uint8_t> KeysDown() const;      // keyboard usages held down now
    uint8_t MouseButtons() const;            // bit n: button n down
    uint16_t SystemControl() const;          // usage held down, 0 for none
    uint16_t Consumer() const;               // usage held down, 0 for none

private:
    // Decodes one carrier into `out`; false when it is not one.
    bool Decode(std::span<const uint8_t> report, std::vector<SystemInputEvent>& out);
    void ReleaseEverything(std::vector<SystemInputEvent>& out);
    void Deliver(const std::vector<SystemInputEvent>& events);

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
