#pragma once
// The simulated key-capture driver: the device "\\.\vhidflt" of the driver package, in memory.
// It leaves every request pending and completes it later (control requests right after they
// were issued, an event read when the keyboard produces a key), keeps the table of held-back
// keys, and passes every other key on to the simulated system.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "driverlink/filter_contract.h"
#include "platform/driver_transport.h"
#include "platform/sim/sim_system_input.h"

namespace tavelin {

class SimFilterDriver final : public DriverTransport {
public:
    // `system` receives the keys that are not held back (may be null).
    explicit SimFilterDriver(std::shared_ptr<SimSystemInput> system = nullptr, bool installed = true);
    ~SimFilterDriver() override;
    SimFilterDriver(const SimFilterDriver&) = delete;
    SimFilterDriver& operator=(const SimFilterDriver&) = delete;

    std::unique_ptr<DriverDevice> Open(const std::string& path, uint32_t access,
                                       std::string* error = nullptr) override;

    // Whether the driver package is installed. Removing it ends every pending request and makes
    // the open devices refuse further requests.
    void SetInstalled(bool installed);
    bool Installed() const;

    // How requests issued from now on are answered: left pending and completed later (what the
    // real driver does), completed at once, or refused.
    enum class Answer { Later, AtOnce, Fail };
    void SetAnswer(Answer answer);

    // The keyboard reports a key press or release: the key goes on to the system unless it is
    // held back (a release follows its press, whatever the table says now), and one pending event
    // read completes with it. While no read is pending (but a device is open) events wait in a
    // queue of 256; a full queue drops the newest and counts it.
    void PushKey(const KeyEvent& event);

    struct IssuedRequest {
        uint32_t code = 0;
        std::vector<uint8_t> input;
        size_t openDevices = 0;  // devices open when it was issued
    };
    // Every request issued, in order.
    std::vector<IssuedRequest> Requests() const;
    // The held-back keys, as the last key table listed them.
    std::vector<HeldKey> HeldKeys() const;
    size_t PendingReads() const;
    size_t OpenDevices() const;
    size_t DroppedEvents() const;
    // Blocks until at least `count` event reads are pending, or `limit` of real time passed
    // (a guard against a hang, not a timing rule). False on the limit.
    bool AwaitPendingReads(size_t count,
                           std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace tavelin
