#pragma once
// The simulated keyboard and its wireless receiver, running the keyboard's side of the command
// protocol, and decoy devices of the same vendor. Each device records every report that reaches
// it, with the world's clock tick, and decodes the ones the firmware understands.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "contract/device_identity.h"
#include "platform/clock.h"
#include "platform/sim/sim_hid_device.h"

namespace tavelin {

inline constexpr uint16_t kSimKeyboardVendor = kKeyboardVendor;
inline constexpr uint16_t kSimWiredProduct = kWiredProduct;
inline constexpr uint16_t kSimReceiverProduct = kReceiverProduct;
inline constexpr uint16_t kSimFirmwareVersion = 0x0103;   // what the wired keyboard answers: v1.3
inline constexpr uint16_t kSimReceiverRelease = 0x0100;   // the receiver's USB release number

enum class SimExchange { SetFeature, GetFeature, Write };

enum class SimCommand {
    Lighting,           // backlight effect (wired command report or receiver frame)
    SideLight,          // side light (wired only)
    FirmwareQuery,      // the query, set as a feature report
    FirmwareAnswer,     // feature report 7 read back
    FactoryRestore,     // the wired output report, or the receiver's first restore frame
    FactoryRestoreEnd,  // the receiver's second (all-zero) restore frame
    NotUnderstood,      // arrived, but the firmware does not know it
};

const char* SimCommandName(SimCommand command);

struct SimReceivedReport {
    uint32_t tick = 0;                 // the world's clock when it arrived
    SimExchange exchange = SimExchange::Write;
    std::string path;                  // the interface it arrived on
    std::vector<uint8_t> bytes;        // as handed to the HID call; for GetFeature, as returned
    SimCommand command = SimCommand::NotUnderstood;
};

// What the keyboard's lights are set to, from the commands it understood.
struct SimLightingState {
    int effectCode = -1;     // -1: never set
    int brightness = 0;
    int speed = 0;
    int selectionFlag = 0;
    int sideMode = -1;       // -1: never set
    int sideBrightness = 0;
    int restores = 0;        // factory restores received (the receiver counts its first frame)
};

// Recording common to the simulated devices.
class SimRecordingDevice : public SimHidDevice {
public:
    SimRecordingDevice(Clock& clock, std::vector<SimHidInterface> interfaces)
        : clock_(clock), interfaces_(std::move(interfaces)) {}
    std::vector<SimHidInterface> Interfaces() const override { return interfaces_; }

    // Everything that arrived, oldest first.
    std::vector<SimReceivedReport> Received() const;
    void ClearReceived();
    SimLightingState Lighting() const;
    // Called for every report as it is recorded, with the device's lock held: the observer must
    // not call back into the device (a window posts the report to its own thread). Empty: none.
    void SetObserver(std::function<void(const SimReceivedReport&, const SimLightingState&)> observer);

protected:
    // Records a report; the caller holds mutex_.
    void Record(size_t interfaceIndex, SimExchange exchange, std::span<const uint8_t> bytes, SimCommand command);

    Clock& clock_;
    const std::vector<SimHidInterface> interfaces_;
    mutable std::mutex mutex_;
    std::vector<SimReceivedReport> received_;
    SimLightingState lighting_;
    std::function<void(const SimReceivedReport&, const SimLightingState&)> observer_;
};

// The keyboard on its cable: boot keyboard on interface 0, and on interface 1 the collections
// mouse, consumer, system control, three vendor collections and, as collection 7, the command
// interface (feature report 7 and output report 7, 8 bytes each). It decodes lighting, side light,
// the firmware query (answered with `firmwareVersion` on the next read of feature report 7) and
// the factory-restore output report.
class SimWiredKeyboard final : public SimRecordingDevice {
public:
    explicit SimWiredKeyboard(Clock& clock, uint16_t firmwareVersion = kSimFirmwareVersion);
    static constexpr size_t kCommandInterface = 7;  // index of "...&mi_01&col07..." in Interfaces()

    long Write(size_t interfaceIndex, std::span<const uint8_t> report) override;
    bool SetFeature(size_t interfaceIndex, std::span<const uint8_t> report) override;
    bool GetFeature(size_t interfaceIndex, std::span<uint8_t> report) override;

    void SetFirmwareVersion(uint16_t version);

private:
    uint16_t firmwareVersion_;
    bool answerPending_ = false;  // the last feature set was the firmware query
};

// The wireless receiver: keyboard on interface 0, mouse/consumer/system on interface 1, and the
// frame interface 2 (one vendor collection, so its path has no collection field) that takes
// 64-byte frames as output report 0. It decodes lighting frames and the two restore frames.
class SimReceiver final : public SimRecordingDevice {
public:
    explicit SimReceiver(Clock& clock, uint16_t release = kSimReceiverRelease);
    static constexpr size_t kFrameInterface = 4;  // index of "...&mi_02#..." in Interfaces()

    long Write(size_t interfaceIndex, std::span<const uint8_t> report) override;
    bool SetFeature(size_t interfaceIndex, std::span<const uint8_t> report) override;
    bool GetFeature(size_t interfaceIndex, std::span<uint8_t> report) override;
};

// Interfaces of the keyboard's vendor that must never be opened: an upper-case path, another
// product, another interface, another collection, and a receiver collection on another
// interface. Each is a vendor collection that accepts anything and records it.
class SimDecoyDevice final : public SimRecordingDevice {
public:
    explicit SimDecoyDevice(Clock& clock);
    long Write(size_t interfaceIndex, std::span<const uint8_t> report) override;
    bool SetFeature(size_t interfaceIndex, std::span<const uint8_t> report) override;
    bool GetFeature(size_t interfaceIndex, std::span<uint8_t> report) override;
};

}  // namespace tavelin
