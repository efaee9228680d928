#pragma once
// The virtual HID device the program injects input through: a uhid device (0xDEED/0xFEED) with a
// keyboard bitmap, a mouse, a system-control and a consumer-control input report, and a vendor
// collection (0xFF00/0x01) that takes the program's 64-byte carrier as output report 5. Each
// carrier becomes the input report it carries; the kernel turns that into input events.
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
    // Sends the four empty input reports, so nothing injected stays down.
    void ReleaseAll();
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

    EventLoop& loop_;
    InputBackend& backend_;
    std::function<void(const std::string&)> log_;
    std::unique_ptr<UhidChannel> uhid_;
    bool started_ = false;
    bool anythingSent_ = false;
    bool serving_ = false;
    std::string seat_ = "seat0";
};

}  // namespace vhidflt
