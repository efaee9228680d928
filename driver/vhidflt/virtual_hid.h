#pragma once
// The virtual HID device the program injects input through: a uhid device (0xDEED/0xFEED) with a
// keyboard bitmap, a mouse, a system-control and a consumer-control input report, and a vendor
// collection (0xFF00/0x01) that takes the program's 64-byte carrier as output report 5. Each
// carrier becomes the input report it carries; the kernel turns that into input events.
// The daemon presses keys of its own on the same keyboard bitmap (the direct replacements of held
// keys): the keyboard report sent is always the program's last keyboard bitmap OR the daemon's, so
// that neither side's keys are lost when the other one changes.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "contract/device_identity.h"
#include "event_loop.h"
#include "input_backend.h"

namespace vhidflt {

// The device's ids and the carrier's form (contract/device_identity.h).
using tavelin::kCarrierBytes;
using tavelin::kCarrierReportId;
using tavelin::kVirtualProduct;
using tavelin::kVirtualUsage;
using tavelin::kVirtualUsagePage;
using tavelin::kVirtualVendor;

// The report descriptor: report 1 is a constant byte and a bitmap of keyboard usages 0-255,
// report 2 buttons and 8-bit X, Y and wheel, reports 3 and 4 one 16-bit usage each, report 5
// the vendor collection's 63-byte output.
std::span<const uint8_t> VirtualDeviceDescriptor();

// The input report a carrier asks for (report id first), or empty when the bytes are not a
// carrier of a known report.
std::optional<std::vector<uint8_t>> InputReportFromCarrier(std::span<const uint8_t> carrier);

// The four input reports with nothing pressed.
std::vector<std::vector<uint8_t>> ReleaseReports();

class VirtualHidDevice {
public:
    VirtualHidDevice(EventLoop& loop, InputBackend& backend, std::function<void(const std::string&)> log);
    ~VirtualHidDevice();

    // Opens uhid and creates the device. False with `error` on failure.
    bool Create(std::string* error);
    void Destroy();
    // Sends the four empty input reports, so nothing injected stays down (the daemon's own keys
    // included).
    void ReleaseAll();
    // Presses or releases keyboard usage `usage` for the key `source` names (a key of a captured
    // node) and sends the keyboard report at once. A release releases what the source's press
    // pressed, if it is still down. True when the device took the change: the key is down, or
    // was down and is released now; false when the device is not started, or the source has
    // nothing down (ReleaseAll let it go already).
    bool SetDirectKey(uint64_t source, uint8_t usage, bool pressed);
    // Keys the daemon holds down for its sources now.
    size_t directKeysDown() const { return directDown_.size(); }
    // Handles what the device has queued (carriers written before a client left come first).
    void Drain() { if (uhid_) Handle(kDrainBound); }
    // Whether a served connection is open. Without one, nobody is there to release what a
    // carrier presses: the device lets go of it at once.
    void SetServing(bool serving) { serving_ = serving; }
    // The seat the device is for, written as its phys; the udev rule gives the device that seat.
    void SetSeat(std::string seat) { seat_ = std::move(seat); }
    bool created() const { return uhid_ != nullptr; }
    bool started() const { return started_; }

private:
    // Handles at most `bound` events from the kernel; the loop comes back for the rest.
    void Handle(size_t bound);
    static constexpr size_t kEventsPerWake = 64;
    static constexpr size_t kDrainBound = 4096;
    bool SendInput(std::span<const uint8_t> report);
    // Sends report 1: the program's bitmap with the daemon's keys added.
    bool SendKeyboard();

    EventLoop& loop_;
    InputBackend& backend_;
    std::function<void(const std::string&)> log_;
    std::unique_ptr<UhidChannel> uhid_;
    bool started_ = false;
    bool anythingSent_ = false;
    bool serving_ = false;
    std::string seat_ = "seat0";
    // The program's last keyboard report (the bytes after its id) and the daemon's keys, each with
    // the source that pressed it; several sources may press one usage.
    std::array<uint8_t, tavelin::kKeyboardReport.stateBytes> programKeyboard_{};
    std::vector<std::pair<uint64_t, uint8_t>> directDown_;
};

}  // namespace vhidflt
