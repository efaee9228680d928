#pragma once
// HID usages for Linux key codes, for key events that arrive without the usage hid-input sends
// as MSC_SCAN: the keyboard page, the consumer page and the system-control usages of the generic
// desktop page, after the HID Usage Tables.
#include <cstdint>
#include <optional>

namespace vhidflt {

struct Usage {
    uint16_t page = 0;
    uint16_t usage = 0;
    bool operator==(const Usage&) const = default;
};

// The usage a key code stands for; where several usages give the same key code (0x31 and 0x32
// both give KEY_BACKSLASH; Mute is on the keyboard and the consumer page), the usual one: the
// lowest keyboard usage, and the consumer or system-control usage for media and power keys.
std::optional<Usage> UsageForKeyCode(uint16_t code);

// An MSC_SCAN value (page << 16 | usage) as a usage.
inline Usage UsageFromScan(uint32_t scan) {
    return Usage{static_cast<uint16_t>(scan >> 16), static_cast<uint16_t>(scan & 0xFFFF)};
}

}  // namespace vhidflt
