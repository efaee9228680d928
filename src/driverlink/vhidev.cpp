/*
 * Drives the virtual HID device that the program uses to produce input. OpenVirtualDevice walks
 * the port's HID interfaces and keeps a handle to the one whose vendor, product, usage page and
 * usage match. InjectKey maps a usage page and usage to one of four report channels, changes that
 * channel's state bytes and sends the whole state through SendReport. SendReport wraps the state
 * in a fixed-size carrier, opens the device when no handle is held, and retries once after a
 * reopen when the write fails with ENODEV or EIO. Each locking method takes the recursive
 * deviceLock, so the nested calls (InjectKey to SetKeyboardUsage to SendReport to
 * OpenVirtualDevice) lock it again on the same thread. Until UsePort supplies a port, nothing is
 * found and every send returns 0.
 */
#include "driverlink/vhidev.h"

#include <algorithm>
#include <cerrno>

#include "platform/diagnostics.h"

namespace tavelin {

namespace {

// The caller must keep `byte` within `state`. For example, byte 1, bit 3 and on turn 0x00 into
// 0x08, and off turns 0xFF into 0xF7.
void SetBit(std::vector<uint8_t>& state, size_t byte, unsigned bit, bool on) {
    if (on) {
        state[byte] = static_cast<uint8_t>(state[byte] | (1u << bit));
    } else {
        state[byte] = static_cast<uint8_t>(state[byte] & ~(1u << bit));
    }
}

// Writes the usage little-endian into the first two bytes, so 0x00E9 gives state[0] = 0xE9 and
// state[1] = 0x00; the state must hold at least two bytes.
void PutUsage(std::vector<uint8_t>& state, uint16_t usage) {
    state[0] = static_cast<uint8_t>(usage & 0xFF);
    state[1] = static_cast<uint8_t>(usage >> 8);
}

}  // namespace

VHidev::VHidev() = default;

// Swapping the port leaves any open handle as it is; only the next OpenVirtualDevice searches
// through the new port.
void VHidev::UsePort(std::shared_ptr<HidPort> port) {
    std::lock_guard lock(deviceLock);
    port_ = std::move(port);
}

bool VHidev::IsOpen() const {
    std::lock_guard lock(deviceLock);
    return deviceHandle != nullptr;
}

bool VHidev::OpenVirtualDevice() {
    std::lock_guard lock(deviceLock);
    // The old handle is dropped first, so a search that finds nothing leaves IsOpen false instead
    // of keeping a stale handle.
    deviceHandle.reset();
    std::vector<HidInterfaceEntry> interfaces;
    if (port_) interfaces = port_->EnumerateInterfaces();
    if (interfaces.empty()) {
        Diagnostic("virtual device: no HID interface present\n");
        return false;
    }
    Diagnostic("virtual device: looking for %04x:%04x with usage page 0x%04X, usage 0x%02X among %d interfaces\n",
               kVendorId, kProductId, kUsagePage, kUsage, static_cast<int>(interfaces.size()));
    for (const auto& entry : interfaces) {
        const char* path = entry.path.c_str();
        std::string error;
        // When the port gives no error text, the skip message names the path instead.
        auto handle = port_->Open(entry.path, kHidReadWriteShared, &error);
        if (!handle) {
            Diagnostic("virtual device: skipped, %s\n", error.empty() ? path : error.c_str());
            continue;
        }
        HidAttributes attributes;
        if (!handle->GetAttributes(attributes)) {
            Diagnostic("virtual device: %s skipped: its vendor and product cannot be read\n", path);
            continue;
        }
        if (attributes.vendorId != kVendorId || attributes.productId != kProductId) {
            Diagnostic("virtual device: %s skipped: it is %04x:%04x\n", path, attributes.vendorId, attributes.productId);
            continue;
        }
        HidCapabilities capabilities;
        if (!handle->GetCapabilities(capabilities)) {
            Diagnostic("virtual device: %s skipped: its usages cannot be read\n", path);
            continue;
        }
        if (capabilities.usagePage != kUsagePage || capabilities.usage != kUsage) {
            Diagnostic("virtual device: %s skipped: usage page 0x%04X, usage 0x%02X\n", path, capabilities.usagePage,
                       capabilities.usage);
            continue;
        }
        Diagnostic("virtual device: %s found\n", path);
        // Assigning a later match destroys the handle kept for an earlier one.
        deviceHandle = std::move(handle);  // the last match wins
    }
    return deviceHandle != nullptr;
}

// With reportId 2 and data {0x10, 0x20}, the carrier is [kCarrierReportId, 0x02, 0x10, 0x20, 0,
// ...]. With reportId 0 the data starts at byte 1, so one more data byte fits. Longer data is cut
// at kCarrierBytes.
std::vector<uint8_t> VHidev::BuildCarrier(std::span<const uint8_t> data, uint8_t reportId) {
    std::vector<uint8_t> carrier(kCarrierBytes, 0);
    carrier[0] = kCarrierReportId;
    size_t offset = 1;
    if (reportId != 0) carrier[offset++] = reportId;
    const size_t count = std::min(data.size(), kCarrierBytes - offset);
    std::copy_n(data.begin(), count, carrier.begin() + static_cast<std::ptrdiff_t>(offset));
    return carrier;
}

int32_t VHidev::SendReport(std::span<const uint8_t> data, uint8_t reportId) {
    std::lock_guard lock(deviceLock);
    // The carrier is built once, before any open attempt, so the retry sends the same bytes.
    const auto carrier = BuildCarrier(data, reportId);
    // The daemon makes its virtual device when it starts serving this user, which may be after
    // the program started: a writer without a device looks again.
    if (!deviceHandle && !OpenVirtualDevice()) return 0;
    auto result = deviceHandle->Write(carrier, kWriteTimeoutMs);
    // At most one retry is made; any other status or error code returns 0 without reopening.
    if (result.status == HidWriteResult::Status::Failed && (result.error == ENODEV || result.error == EIO)) {
        // The device went away under the handle (the daemon restarted and made a new one): open
        // the one there is now and send the carrier to it.
        if (OpenVirtualDevice()) result = deviceHandle->Write(carrier, kWriteTimeoutMs);
    }
    // A short write counts as failure: 1 only when the whole carrier went out.
    return result.status == HidWriteResult::Status::Completed && result.written == kCarrierBytes ? 1 : 0;
}

int32_t VHidev::SetKeyboardUsage(uint16_t usage, bool pressed) {
    std::lock_guard lock(deviceLock);
    // Only the low byte selects the bit, at byte 1 + key / 8. Usage 0x04 sets byte 1, bit 4, and
    // usage 0xE1 (225) sets byte 29, bit 1. Byte 0 is never touched here.
    const unsigned key = usage & 0xFF;
    SetBit(keyboard.state, 1 + key / 8, key % 8, pressed);
    return Send(keyboard);
}

int32_t VHidev::InjectKey(uint16_t usagePage, uint16_t usage, bool pressed) {
    std::lock_guard lock(deviceLock);
    // These page and usage cases must stay in step with HandlesKey.
    switch (usagePage) {
        case 0x07:
            return SetKeyboardUsage(usage, pressed);
        case 0x01:
            static_assert(kMouseButtonPage == 0x01);
            // Button bits live in byte 0 and persist across calls, so a held button stays held in
            // the reports that movements send.
            if (const int bit = MouseButtonBit(usage); bit >= 0) {
                SetBit(mouse.state, 0, static_cast<unsigned>(bit), pressed);
                return Send(mouse);
            }
            // Checked after the button bits, so a usage that MouseButtonBit claims never lands
            // here. A release writes usage 0, so the report reads as nothing pressed.
            if (usage >= 0x80) {
                PutUsage(systemControl.state, pressed ? usage : 0);
                return Send(systemControl);
            }
            if (usage == 0x30 || usage == 0x31 || usage == 0x38) {
                // A movement is relative and happens once: it leaves the report once sent, so
                // that the next button report does not move the pointer again.
                const size_t byte = usage == 0x30 ? 1 : usage == 0x31 ? 2 : 3;
                mouse.state[byte] = static_cast<uint8_t>(usage & 0xFF);
                const int32_t sent = Send(mouse);
                mouse.state[byte] = 0;
                return sent;
            }
            return 0;
        case 0x0C:
            // Like system control: one usage per report, and 0 on release.
            PutUsage(consumer.state, pressed ? usage : 0);
            return Send(consumer);
        default:
            return 0;
    }
}

// Takes no lock, because it reads only its arguments and MouseButtonBit, never the handle or
// report state.
bool VHidev::HandlesKey(uint16_t usagePage, uint16_t usage) {
    switch (usagePage) {
        case 0x07:
        case 0x0C:
            return true;
        case 0x01:
            return MouseButtonBit(usage) >= 0 || usage >= 0x80 || usage == 0x30 || usage == 0x31 || usage == 0x38;
        default:
            return false;
    }
}

void VHidev::ReleaseAll() {
    std::lock_guard lock(deviceLock);
    // Each send's result is ignored, so a failed write for one channel does not stop the rest from
    // being zeroed and sent.
    for (ReportChannel* channel : {&keyboard, &mouse, &systemControl, &consumer}) {
        std::fill(channel->state.begin(), channel->state.end(), 0);
        Send(*channel);
    }
}

}  // namespace tavelin
