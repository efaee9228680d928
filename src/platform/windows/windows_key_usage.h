#pragma once
// Windows keys as the keyboard's HID usages and back. A low-level keyboard hook sees a virtual-key
// code, a set-1 scan code and the extended flag; the keyboard reports HID usages. The keyboard page
// is positional, and so are scan codes, so keyboard-page keys are told by scan code (a layout that
// moves letters moves their virtual keys, not their positions), by virtual key only where a sender
// gave no scan code. Consumer and system-control keys have no scan code of their own that Windows
// keeps apart reliably; they are told by their virtual keys (VK_VOLUME_UP, VK_MEDIA_NEXT_TRACK,
// VK_SLEEP...), which exist only for some of the usages.
#include <cstdint>
#include <optional>

namespace tavelin {

struct KeyUsage {
    uint8_t page = 0;  // 0x07 keyboard, 0x0C consumer, 0x01 system control
    uint16_t usage = 0;
    bool operator==(const KeyUsage&) const = default;
};

// The usage of a key the hook sees; empty for keys without one (a synthetic shift Windows adds to
// numeric-keypad keys, the fake control of AltGr, keys of no usage page this program knows).
std::optional<KeyUsage> UsageFromHookKey(uint32_t virtualKey, uint32_t scanCode, bool extended);

// How to type keyboard-page `usage` with SendInput: virtual key, scan code and extended flag.
// Empty for usages Windows has no key for.
struct WindowsKeyStroke {
    uint16_t virtualKey = 0;
    uint16_t scanCode = 0;
    bool extended = false;
};
std::optional<WindowsKeyStroke> KeyStrokeForKeyboardUsage(uint16_t usage);

// The virtual key of a consumer-page usage (volume, media, browser and launch keys), or 0.
uint16_t VirtualKeyForConsumerUsage(uint16_t usage);
// The virtual key of a generic-desktop system-control usage (only sleep has one), or 0.
uint16_t VirtualKeyForSystemUsage(uint16_t usage);

}  // namespace tavelin
