/*
 * Turns the 64-byte carriers written to the vendor collection into the events the system would
 * see, and keeps the state it currently sees held down: a 256-bit keyboard bitmap, a mouse-button
 * byte, and one held system-control and one held consumer usage. Write records each report and
 * decodes it under mutex_ against that state, then passes the resulting events to the simulated
 * system input through Deliver once the lock is released. Unplugged takes the same path through
 * ReleaseEverything. The getters read the state under the same mutex.
 */
#include "platform/sim/sim_virtual_hid_device.h"

#include <algorithm>
#include <cerrno>

namespace tavelin {

namespace {

// Only source, kind, page, usage and pressed are set; motion fields stay as the default
// constructor leaves them until a caller fills them in.
SystemInputEvent MakeEvent(SystemInputEvent::Kind kind, uint16_t page, uint16_t usage, bool pressed) {
    SystemInputEvent event;
    event.source = SystemInputEvent::Source::VirtualDevice;
    event.kind = kind;
    event.usagePage = page;
    event.usage = usage;
    event.pressed = pressed;
    return event;
}

SimHidInterface Collection(const std::string& node, int number, uint16_t page, uint16_t usage,
                           uint16_t inputLength, uint16_t outputLength, bool exclusive) {
    SimHidInterface info;
    // For collection 5 of node "vhidev" this gives "hid#vid_deed&pid_feed&col05#sim/vhidev/5"; the
    // fixed "col0" prefix gives two digits only for numbers 1 to 9.
    info.path = "hid#vid_deed&pid_feed&col0" + std::to_string(number) + "#sim/" + node + "/" + std::to_string(number);
    info.attributes = {SimVirtualHidDevice::kVendorId, SimVirtualHidDevice::kProductId, 0x0100};
    info.capabilities.usagePage = page;
    info.capabilities.usage = usage;
    info.capabilities.inputReportByteLength = inputLength;
    info.capabilities.outputReportByteLength = outputLength;
    info.exclusive = exclusive;
    return info;
}

// Bits count from the lowest bit of byte 0: index 10 reads bit 2 of bytes[1]. There is no bounds
// check, so the caller keeps index below eight times the buffer length.
bool Bit(const uint8_t* bytes, unsigned index) { return bytes[index / 8] & (1u << (index % 8)); }

}  // namespace

// Interface order matters: 0 keyboard and 1 mouse are exclusive, so SimHidPort refuses read or
// write opens on them; 2 is system control and 3 is consumer control; 4 is the vendor collection,
// with no input and carrier-sized output, which is why kVendorInterface is 4.
SimVirtualHidDevice::SimVirtualHidDevice(std::shared_ptr<SimSystemInput> system, std::string node)
    : system_(std::move(system)),
      interfaces_{Collection(node, 1, 0x01, 0x06, 34, 2, true), Collection(node, 2, 0x01, 0x02, 5, 0, true),
                  Collection(node, 3, 0x01, 0x80, 3, 0, false), Collection(node, 4, 0x0C, 0x01, 3, 0, false),
                  Collection(node, 5, 0xFF00, 0x01, 0, kCarrierBytes, false)} {}

std::vector<SimHidInterface> SimVirtualHidDevice::Interfaces() const { return interfaces_; }

long SimVirtualHidDevice::Write(size_t interfaceIndex, std::span<const uint8_t> report) {
    // Writes to any other interface are refused with -EINVAL and are not recorded.
    if (interfaceIndex != kVendorInterface) return -EINVAL;  // the other collections take no output
    std::vector<SystemInputEvent> events;
    {
        std::lock_guard lock(mutex_);
        // Each vendor write is kept, including ones Decode rejects, so Writes and NotUnderstood
        // together show everything the program sent.
        writes_.emplace_back(report.begin(), report.end());
        if (!Decode(report, events)) ++notUnderstood_;
    }
    // Runs after the lock is released, so the system input's Receive is called without mutex_
    // held.
    Deliver(events);
    // The full length is reported as written even when the carrier was not understood.
    return static_cast<long>(report.size());
}

bool SimVirtualHidDevice::Decode(std::span<const uint8_t> report, std::vector<SystemInputEvent>& out) {
    // A carrier is exactly 64 bytes, with report ID 5 in byte 0 and the carried input report's ID
    // in byte 1; its payload starts at byte 2.
    if (report.size() != kCarrierBytes || report[0] != kCarrierReportId) return false;
    const uint8_t* carried = report.data() + 2;
    switch (report[1]) {
        // Only changed usages produce events: with usage 4 stored and a bitmap holding 4 and 5,
        // only a press of 5 comes out. The stored bitmap is then replaced by carrier bytes 3 to
        // 34.
        case 1: {  // state byte 0 is unused; bytes 1-32 are the bitmap of usages 0-255
            for (unsigned usage = 0; usage < 256; ++usage) {
                const bool now = Bit(carried + 1, usage);
                if (Bit(keyboard_.data(), usage) != now)
                    out.push_back(MakeEvent(SystemInputEvent::Kind::Key, 0x07, static_cast<uint16_t>(usage), now));
            }
            std::copy(carried + 1, carried + 33, keyboard_.begin());
            return true;
        }
        // Each changed button bit becomes a page-9 event numbered from bit 0. Motion comes out
        // only when X, Y or wheel is nonzero, each read as signed, so 0xFF gives -1.
        case 2: {  // buttons, X, Y, wheel
            for (unsigned bit = 0; bit < 8; ++bit) {
                const bool now = Bit(carried, bit);
                if (Bit(&buttons_, bit) != now)
                    out.push_back(MakeEvent(SystemInputEvent::Kind::MouseButton, 0x09, static_cast<uint16_t>(bit), now));
            }
            buttons_ = carried[0];
            if (carried[1] || carried[2] || carried[3]) {
                SystemInputEvent motion = MakeEvent(SystemInputEvent::Kind::MouseMotion, 0x01, 0, false);
                motion.dx = static_cast<int8_t>(carried[1]);
                motion.dy = static_cast<int8_t>(carried[2]);
                motion.wheel = static_cast<int8_t>(carried[3]);
                out.push_back(motion);
            }
            return true;
        }
        case 3:
        // Example: with 0xE9 held, a carrier of 0xEA releases 0xE9 and then presses 0xEA; a
        // carrier of 0 only releases; repeating the held usage produces nothing.
        case 4: {  // the one usage held down, 16-bit little-endian
            const bool system = report[1] == 3;
            const auto kind = system ? SystemInputEvent::Kind::SystemControl : SystemInputEvent::Kind::Consumer;
            const uint16_t page = system ? 0x01 : 0x0C;
            uint16_t& held = system ? systemControl_ : consumer_;
            const uint16_t usage = static_cast<uint16_t>(carried[0] | (carried[1] << 8));
            if (usage != held) {
                if (held) out.push_back(MakeEvent(kind, page, held, false));
                if (usage) out.push_back(MakeEvent(kind, page, usage, true));
                held = usage;
            }
            return true;
        }
        // Unknown carried report IDs leave the state unchanged and count as not understood.
        default:
            return false;
    }
}

// Called with mutex_ held. Releases come out keys first, in ascending usage order, then buttons,
// system control and consumer. The state is then zeroed, so a later carrier holding the same keys
// presses them again.
void SimVirtualHidDevice::ReleaseEverything(std::vector<SystemInputEvent>& out) {
    for (unsigned usage = 0; usage < 256; ++usage) {
        if (Bit(keyboard_.data(), usage))
            out.push_back(MakeEvent(SystemInputEvent::Kind::Key, 0x07, static_cast<uint16_t>(usage), false));
    }
    for (unsigned bit = 0; bit < 8; ++bit) {
        if (Bit(&buttons_, bit))
            out.push_back(MakeEvent(SystemInputEvent::Kind::MouseButton, 0x09, static_cast<uint16_t>(bit), false));
    }
    if (systemControl_) out.push_back(MakeEvent(SystemInputEvent::Kind::SystemControl, 0x01, systemControl_, false));
    if (consumer_) out.push_back(MakeEvent(SystemInputEvent::Kind::Consumer, 0x0C, consumer_, false));
    keyboard_.fill(0);
    buttons_ = 0;
    systemControl_ = 0;
    consumer_ = 0;
}

void SimVirtualHidDevice::Deliver(const std::vector<SystemInputEvent>& events) {
    // Without a system input the events are dropped, but the held state has already been updated.
    if (!system_) return;
    for (const auto& event : events) system_->Receive(event);
}

void SimVirtualHidDevice::Unplugged() {
    std::vector<SystemInputEvent> events;
    {
        std::lock_guard lock(mutex_);
        ReleaseEverything(events);
    }
    Deliver(events);
}

std::vector<std::vector<uint8_t>> SimVirtualHidDevice::Writes() const {
    std::lock_guard lock(mutex_);
    return writes_;
}

size_t SimVirtualHidDevice::NotUnderstood() const {
    std::lock_guard lock(mutex_);
    return notUnderstood_;
}

std::set<uint8_t> SimVirtualHidDevice::KeysDown() const {
    std::lock_guard lock(mutex_);
    std::set<uint8_t> down;
    for (unsigned usage = 0; usage < 256; ++usage) {
        if (Bit(keyboard_.data(), usage)) down.insert(static_cast<uint8_t>(usage));
    }
    return down;
}

uint8_t SimVirtualHidDevice::MouseButtons() const {
    std::lock_guard lock(mutex_);
    return buttons_;
}

uint16_t SimVirtualHidDevice::SystemControl() const {
    std::lock_guard lock(mutex_);
    return systemControl_;
}

uint16_t SimVirtualHidDevice::Consumer() const {
    std::lock_guard lock(mutex_);
    return consumer_;
}

}  // namespace tavelin
