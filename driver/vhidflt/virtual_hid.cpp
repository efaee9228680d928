/*
 * Creates a uhid device from the report descriptor and turns the program's carrier output reports
 * into the input reports they carry. It also keeps the daemon's own held keys merged into keyboard
 * report 1. Create writes UHID_CREATE2 and watches the uhid descriptor. The kernel's UHID_START,
 * read in Handle, sets started_, and only after that does SendInput write anything. SetDirectKey
 * and carriers of report 1 both go through SendKeyboard, which ORs directDown_ over
 * programKeyboard_. ReleaseAll runs on UHID_CLOSE and before Destroy, and SetServing decides
 * whether a carried press is let go at once.
 */
#include "virtual_hid.h"

#include <linux/input.h>
#include <linux/uhid.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vhidflt {
namespace {

// clang-format off
constexpr uint8_t kDescriptor[] = {
    // Keyboard: a constant byte, then one bit per keyboard usage 0-255; LED output.
    0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x85, 0x01,
    0x75, 0x08, 0x95, 0x01, 0x81, 0x01,
    0x05, 0x07, 0x19, 0x00, 0x2A, 0xFF, 0x00, 0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x96, 0x00, 0x01, 0x81, 0x02,
    0x05, 0x08, 0x19, 0x01, 0x29, 0x05, 0x95, 0x05, 0x75, 0x01, 0x91, 0x02, 0x95, 0x01, 0x75, 0x03, 0x91, 0x01,
    0xC0,
    // Mouse: 8 buttons, relative 8-bit X, Y and wheel.
    0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x85, 0x02, 0x09, 0x01, 0xA1, 0x00,
    0x05, 0x09, 0x19, 0x01, 0x29, 0x08, 0x15, 0x00, 0x25, 0x01, 0x95, 0x08, 0x75, 0x01, 0x81, 0x02,
    0x05, 0x01, 0x09, 0x30, 0x09, 0x31, 0x09, 0x38, 0x15, 0x81, 0x25, 0x7F, 0x75, 0x08, 0x95, 0x03, 0x81, 0x06,
    0xC0, 0xC0,
    // System control: one 16-bit usage (0x81-0x83; anything else is "none").
    0x05, 0x01, 0x09, 0x80, 0xA1, 0x01, 0x85, 0x03, 0x19, 0x81, 0x29, 0x83, 0x16, 0x81, 0x00, 0x26, 0x83, 0x00,
    0x75, 0x10, 0x95, 0x01, 0x81, 0x00, 0xC0,
    // Consumer control: one 16-bit usage 0-0x3FF.
    0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x04, 0x19, 0x00, 0x2A, 0xFF, 0x03, 0x15, 0x00, 0x26, 0xFF, 0x03,
    0x75, 0x10, 0x95, 0x01, 0x81, 0x00, 0xC0,
    // Vendor collection: the carrier, the 63 bytes after its report id.
    0x06, kVirtualUsagePage & 0xFF, kVirtualUsagePage >> 8, 0x09, kVirtualUsage, 0xA1, 0x01,
    0x85, kCarrierReportId, 0x09, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00,
    0x75, 0x08, 0x95, kCarrierBytes - 1, 0x91, 0x02, 0xC0,
};
// clang-format on

// Bytes of state each carried report has after its id.
size_t StateBytes(uint8_t reportId) {
    // A linear search over the four carried reports. An unknown id gives 0, which callers treat as
    // "not a report".
    for (const tavelin::CarriedReport& report :
         {tavelin::kKeyboardReport, tavelin::kMouseReport, tavelin::kSystemControlReport, tavelin::kConsumerReport})
        if (report.id == reportId) return report.stateBytes;
    return 0;
}

}  // namespace

std::span<const uint8_t> VirtualDeviceDescriptor() {
    return kDescriptor;
}

std::optional<std::vector<uint8_t>> InputReportFromCarrier(std::span<const uint8_t> carrier) {
    // carrier[0] is the carrier's own report id and carrier[1] the id of the report it carries.
    // The result copies carrier[1] through carrier[1+state]: with state 4 that is 5 bytes, the id
    // and then its state. The rest of the carrier is ignored.
    if (carrier.size() != kCarrierBytes || carrier[0] != kCarrierReportId) return std::nullopt;
    const size_t state = StateBytes(carrier[1]);
    if (state == 0) return std::nullopt;
    return std::vector<uint8_t>(carrier.begin() + 1, carrier.begin() + 2 + static_cast<std::ptrdiff_t>(state));
}

std::vector<std::vector<uint8_t>> ReleaseReports() {
    std::vector<std::vector<uint8_t>> reports;
    // Reports are built in id order, so the report for id k sits at index k-1; Handle relies on
    // that.
    for (uint8_t id = 1; id <= 4; ++id) {
        std::vector<uint8_t> report(1 + StateBytes(id), 0);
        report[0] = id;
        reports.push_back(std::move(report));
    }
    return reports;
}

VirtualHidDevice::VirtualHidDevice(EventLoop& loop, InputBackend& backend, std::function<void(const std::string&)> log)
    : loop_(loop), backend_(backend), log_(std::move(log)) {}

VirtualHidDevice::~VirtualHidDevice() {
    Destroy();
}

bool VirtualHidDevice::Create(std::string* error) {
    // Re-creating first releases everything and removes any previous device.
    Destroy();
    uhid_ = backend_.OpenUhid(error);
    if (!uhid_) return false;
    uhid_event event{};
    event.type = UHID_CREATE2;
    // Copying at most size-1 bytes into the zeroed event keeps a NUL at the end even when the text
    // is cut. phys takes seat_, so SetSeat must come before Create.
    std::strncpy(reinterpret_cast<char*>(event.u.create2.name), "vhidflt virtual input", sizeof event.u.create2.name - 1);
    std::strncpy(reinterpret_cast<char*>(event.u.create2.phys), seat_.c_str(), sizeof event.u.create2.phys - 1);
    event.u.create2.rd_size = sizeof kDescriptor;
    event.u.create2.bus = BUS_VIRTUAL;
    event.u.create2.vendor = kVirtualVendor;
    event.u.create2.product = kVirtualProduct;
    event.u.create2.version = 0x0100;
    std::memcpy(event.u.create2.rd_data, kDescriptor, sizeof kDescriptor);
    if (!uhid_->Write(event)) {
        if (error) *error = "create uhid device: " + std::string(std::strerror(errno));
        // After a failed write, created() stays false.
        uhid_.reset();
        return false;
    }
    // started_ stays false until the kernel answers with UHID_START.
    loop_.Watch(uhid_->pollFd(), [this] { Handle(kEventsPerWake); });
    return true;
}

void VirtualHidDevice::Destroy() {
    if (!uhid_) return;
    // Keys are released while the device still exists; the descriptor is unwatched before the
    // channel closes.
    ReleaseAll();
    loop_.Unwatch(uhid_->pollFd());
    uhid_event event{};
    event.type = UHID_DESTROY;
    uhid_->Write(event);
    uhid_.reset();
    started_ = false;
}

bool VirtualHidDevice::SendInput(std::span<const uint8_t> report) {
    // Nothing is written between creation and UHID_START, or after UHID_STOP; the call returns
    // false instead.
    if (!uhid_ || !started_) return false;
    uhid_event event{};
    event.type = UHID_INPUT2;
    event.u.input2.size = static_cast<uint16_t>(report.size());
    std::memcpy(event.u.input2.data, report.data(), report.size());
    return uhid_->Write(event);
}

bool VirtualHidDevice::SendKeyboard() {
    uint8_t report[1 + tavelin::kKeyboardReport.stateBytes];
    report[0] = tavelin::kKeyboardReport.id;
    // report[1] onward is the program's last bitmap, constant byte included, and the daemon's
    // usages are ORed over it. Example: usage 0x04 sets bit 4 of report[2]; usage 41 sets bit 1 of
    // report[7].
    std::memcpy(report + 1, programKeyboard_.data(), programKeyboard_.size());
    // The bitmap starts after the report's constant byte.
    for (const auto& [source, usage] : directDown_) report[2 + usage / 8] |= static_cast<uint8_t>(1u << (usage % 8));
    return SendInput(report);
}

bool VirtualHidDevice::SetDirectKey(uint64_t source, uint8_t usage, bool pressed) {
    // directDown_ holds at most one entry per source.
    auto it = std::find_if(directDown_.begin(), directDown_.end(), [&](const auto& down) { return down.first == source; });
    if (pressed) {
        if (!uhid_ || !started_) return false;
        // A second press from the same source replaces its usage. The old usage's bit then drops
        // in this report, unless another source or the program still holds it.
        if (it == directDown_.end()) directDown_.emplace_back(source, usage);
        else it->second = usage;
        anythingSent_ = true;
        SendKeyboard();
        return true;
    }
    // A release does not check started_: the entry is removed whatever SendKeyboard returns.
    if (it == directDown_.end()) return false;
    *it = directDown_.back();
    directDown_.pop_back();
    SendKeyboard();
    return true;
}

void VirtualHidDevice::ReleaseAll() {
    programKeyboard_.fill(0);
    directDown_.clear();
    // State is cleared in every case. The all-zero reports go out only when something was pressed
    // since the last release.
    if (!anythingSent_) return;
    for (const auto& report : ReleaseReports()) SendInput(report);
    anythingSent_ = false;
    if (log_) log_("virtual device: everything released");
}

void VirtualHidDevice::Handle(size_t bound) {
    // Returns early once Read finds nothing queued. With a bound of 64 a burst takes several
    // wakes, while Drain's 4096 empties the queue in one call.
    for (size_t handled = 0; handled < bound; ++handled) {
        uhid_event event{};
        if (!uhid_ || !uhid_->Read(&event)) return;
        switch (event.type) {
            case UHID_START:
                started_ = true;
                break;
            case UHID_STOP:
                started_ = false;
                break;
            case UHID_CLOSE:
                // The last user of the device is gone: nothing it pressed may stay down.
                ReleaseAll();
                break;
            case UHID_OUTPUT: {
                const auto& output = event.u.output;
                // Feature reports and other output types are ignored, as are output reports that
                // do not carry a known report.
                if (output.rtype != UHID_OUTPUT_REPORT) break;
                auto report = InputReportFromCarrier(std::span(output.data, output.size));
                if (!report) break;
                if ((*report)[0] == tavelin::kKeyboardReport.id) {
                    // Merged with the daemon's keys, which the program's bitmap knows nothing of.
                    std::copy(report->begin() + 1, report->end(), programKeyboard_.begin());
                    // If the device is not started, nothing is marked as sent.
                    if (!SendKeyboard()) break;
                    if (serving_) {
                        anythingSent_ = true;
                    } else {
                        programKeyboard_.fill(0);  // nobody would release it
                        SendKeyboard();
                    }
                    break;
                }
                // Mouse, system and consumer reports have no daemon part. When no connection is
                // served, the all-zero report of the same id, at index id-1, follows at once.
                if (!SendInput(*report)) break;
                if (serving_) anythingSent_ = true;
                else SendInput(ReleaseReports()[(*report)[0] - 1]);  // nobody would release it
                break;
            }
            case UHID_GET_REPORT: {
                // The device has no feature reports; answer at once so the caller is not held.
                uhid_event reply{};
                reply.type = UHID_GET_REPORT_REPLY;
                reply.u.get_report_reply.id = event.u.get_report.id;
                reply.u.get_report_reply.err = EIO;
                uhid_->Write(reply);
                break;
            }
            // Answers the same way as GET_REPORT, with the request's id, so the kernel's caller
            // returns with EIO.
            case UHID_SET_REPORT: {
                uhid_event reply{};
                reply.type = UHID_SET_REPORT_REPLY;
                reply.u.set_report_reply.id = event.u.set_report.id;
                reply.u.set_report_reply.err = EIO;
                uhid_->Write(reply);
                break;
            }
            // Any other event, such as UHID_OPEN, changes nothing.
            default:
                break;
        }
    }
}

}  // namespace vhidflt
