/*
 * Converts between Windows key identities (virtual key, set-1 scan code, extended flag) and HID
 * usages, using three constant tables that are searched linearly, where the first matching row
 * wins. UsageFromHookKey turns what a keyboard hook sees into a usage. It checks consumer and
 * system keys by virtual key, then Pause and Num Lock, then keyboard keys by scan code, and only
 * without a scan code by virtual key. KeyStrokeForKeyboardUsage goes the other way for SendInput,
 * letting the active layout name the key at a position. The last two functions look up the virtual
 * keys of consumer and system usages.
 */
#include "platform/windows/windows_key_usage.h"

#include <windows.h>

#include <array>

namespace tavelin {
namespace {

// One keyboard-page key: its usage, its set-1 scan code (without the E0 prefix, which the
// extended flag stands for) and its virtual key on a US layout.
struct KeyRow {
    uint16_t usage;
    uint16_t scan;
    // The extended flag separates rows that share a scan code. For example, 0x1C is Enter when not
    // extended and keypad Enter (usage 0x58) when extended, and 0x1D is left or right Control.
    bool extended;
    uint16_t virtualKey;
};

// Row order matters when matching by virtual key alone: VK_RETURN appears twice, and the first row
// (0x28) wins. The rows whose virtual key is 0 (usages 0x87 to 0x89) can be found only by scan
// code.
constexpr KeyRow kKeyboardKeys[] = {
    {0x04, 0x1E, false, 'A'}, {0x05, 0x30, false, 'B'}, {0x06, 0x2E, false, 'C'}, {0x07, 0x20, false, 'D'},
    {0x08, 0x12, false, 'E'}, {0x09, 0x21, false, 'F'}, {0x0A, 0x22, false, 'G'}, {0x0B, 0x23, false, 'H'},
    {0x0C, 0x17, false, 'I'}, {0x0D, 0x24, false, 'J'}, {0x0E, 0x25, false, 'K'}, {0x0F, 0x26, false, 'L'},
    {0x10, 0x32, false, 'M'}, {0x11, 0x31, false, 'N'}, {0x12, 0x18, false, 'O'}, {0x13, 0x19, false, 'P'},
    {0x14, 0x10, false, 'Q'}, {0x15, 0x13, false, 'R'}, {0x16, 0x1F, false, 'S'}, {0x17, 0x14, false, 'T'},
    {0x18, 0x16, false, 'U'}, {0x19, 0x2F, false, 'V'}, {0x1A, 0x11, false, 'W'}, {0x1B, 0x2D, false, 'X'},
    {0x1C, 0x15, false, 'Y'}, {0x1D, 0x2C, false, 'Z'},
    {0x1E, 0x02, false, '1'}, {0x1F, 0x03, false, '2'}, {0x20, 0x04, false, '3'}, {0x21, 0x05, false, '4'},
    {0x22, 0x06, false, '5'}, {0x23, 0x07, false, '6'}, {0x24, 0x08, false, '7'}, {0x25, 0x09, false, '8'},
    {0x26, 0x0A, false, '9'}, {0x27, 0x0B, false, '0'},
    {0x28, 0x1C, false, VK_RETURN}, {0x29, 0x01, false, VK_ESCAPE}, {0x2A, 0x0E, false, VK_BACK},
    {0x2B, 0x0F, false, VK_TAB}, {0x2C, 0x39, false, VK_SPACE}, {0x2D, 0x0C, false, VK_OEM_MINUS},
    {0x2E, 0x0D, false, VK_OEM_PLUS}, {0x2F, 0x1A, false, VK_OEM_4}, {0x30, 0x1B, false, VK_OEM_6},
    {0x31, 0x2B, false, VK_OEM_5}, {0x33, 0x27, false, VK_OEM_1}, {0x34, 0x28, false, VK_OEM_7},
    {0x35, 0x29, false, VK_OEM_3}, {0x36, 0x33, false, VK_OEM_COMMA}, {0x37, 0x34, false, VK_OEM_PERIOD},
    {0x38, 0x35, false, VK_OEM_2}, {0x39, 0x3A, false, VK_CAPITAL},
    {0x3A, 0x3B, false, VK_F1}, {0x3B, 0x3C, false, VK_F2}, {0x3C, 0x3D, false, VK_F3}, {0x3D, 0x3E, false, VK_F4},
    {0x3E, 0x3F, false, VK_F5}, {0x3F, 0x40, false, VK_F6}, {0x40, 0x41, false, VK_F7}, {0x41, 0x42, false, VK_F8},
    {0x42, 0x43, false, VK_F9}, {0x43, 0x44, false, VK_F10}, {0x44, 0x57, false, VK_F11}, {0x45, 0x58, false, VK_F12},
    {0x46, 0x37, true, VK_SNAPSHOT}, {0x47, 0x46, false, VK_SCROLL}, {0x48, 0x45, false, VK_PAUSE},
    {0x49, 0x52, true, VK_INSERT}, {0x4A, 0x47, true, VK_HOME}, {0x4B, 0x49, true, VK_PRIOR},
    {0x4C, 0x53, true, VK_DELETE}, {0x4D, 0x4F, true, VK_END}, {0x4E, 0x51, true, VK_NEXT},
    {0x4F, 0x4D, true, VK_RIGHT}, {0x50, 0x4B, true, VK_LEFT}, {0x51, 0x50, true, VK_DOWN}, {0x52, 0x48, true, VK_UP},
    {0x53, 0x45, true, VK_NUMLOCK}, {0x54, 0x35, true, VK_DIVIDE}, {0x55, 0x37, false, VK_MULTIPLY},
    {0x56, 0x4A, false, VK_SUBTRACT}, {0x57, 0x4E, false, VK_ADD}, {0x58, 0x1C, true, VK_RETURN},
    {0x59, 0x4F, false, VK_NUMPAD1}, {0x5A, 0x50, false, VK_NUMPAD2}, {0x5B, 0x51, false, VK_NUMPAD3},
    {0x5C, 0x4B, false, VK_NUMPAD4}, {0x5D, 0x4C, false, VK_NUMPAD5}, {0x5E, 0x4D, false, VK_NUMPAD6},
    {0x5F, 0x47, false, VK_NUMPAD7}, {0x60, 0x48, false, VK_NUMPAD8}, {0x61, 0x49, false, VK_NUMPAD9},
    {0x62, 0x52, false, VK_NUMPAD0}, {0x63, 0x53, false, VK_DECIMAL},
    {0x64, 0x56, false, VK_OEM_102}, {0x65, 0x5D, true, VK_APPS},
    {0x68, 0x64, false, VK_F13}, {0x69, 0x65, false, VK_F14}, {0x6A, 0x66, false, VK_F15}, {0x6B, 0x67, false, VK_F16},
    {0x6C, 0x68, false, VK_F17}, {0x6D, 0x69, false, VK_F18}, {0x6E, 0x6A, false, VK_F19}, {0x6F, 0x6B, false, VK_F20},
    {0x70, 0x6C, false, VK_F21}, {0x71, 0x6D, false, VK_F22}, {0x72, 0x6E, false, VK_F23}, {0x73, 0x76, false, VK_F24},
    {0x87, 0x73, false, 0}, {0x88, 0x70, false, 0}, {0x89, 0x7D, false, 0},
    {0x8A, 0x79, false, VK_CONVERT}, {0x8B, 0x7B, false, VK_NONCONVERT},
    {0xE0, 0x1D, false, VK_LCONTROL}, {0xE1, 0x2A, false, VK_LSHIFT}, {0xE2, 0x38, false, VK_LMENU},
    {0xE3, 0x5B, true, VK_LWIN}, {0xE4, 0x1D, true, VK_RCONTROL}, {0xE5, 0x36, false, VK_RSHIFT},
    {0xE6, 0x38, true, VK_RMENU}, {0xE7, 0x5C, true, VK_RWIN},
};

// This pairs a usage with a virtual key only, for pages whose keys are told apart by virtual key.
struct VirtualRow {
    uint16_t usage;
    uint16_t virtualKey;
};

// These usages are on the consumer page, 0x0C.
constexpr VirtualRow kConsumerKeys[] = {
    {0xB5, VK_MEDIA_NEXT_TRACK}, {0xB6, VK_MEDIA_PREV_TRACK}, {0xB7, VK_MEDIA_STOP}, {0xCD, VK_MEDIA_PLAY_PAUSE},
    {0xE2, VK_VOLUME_MUTE}, {0xE9, VK_VOLUME_UP}, {0xEA, VK_VOLUME_DOWN},
    {0x183, VK_LAUNCH_MEDIA_SELECT}, {0x18A, VK_LAUNCH_MAIL}, {0x192, VK_LAUNCH_APP2}, {0x194, VK_LAUNCH_APP1},
    {0x221, VK_BROWSER_SEARCH}, {0x223, VK_BROWSER_HOME}, {0x224, VK_BROWSER_BACK}, {0x225, VK_BROWSER_FORWARD},
    {0x226, VK_BROWSER_STOP}, {0x227, VK_BROWSER_REFRESH}, {0x22A, VK_BROWSER_FAVORITES},
};

// These usages are on the generic-desktop page, 0x01.
constexpr VirtualRow kSystemKeys[] = {
    {0x82, VK_SLEEP},
};

}  // namespace

std::optional<KeyUsage> UsageFromHookKey(uint32_t virtualKey, uint32_t scanCode, bool extended) {
    // Consumer and system keys are matched by virtual key before any scan-code lookup, so the scan
    // code they arrive with is never taken for a keyboard-page key.
    for (const VirtualRow& row : kConsumerKeys)
        if (row.virtualKey == virtualKey) return KeyUsage{0x0C, row.usage};
    for (const VirtualRow& row : kSystemKeys)
        if (row.virtualKey == virtualKey) return KeyUsage{0x01, row.usage};
    // Pause and Num Lock share scan code 0x45; Windows tells them apart by virtual key alone.
    if (virtualKey == VK_PAUSE) return KeyUsage{0x07, 0x48};
    // Both are resolved before the scan lookup, so they map to 0x48 and 0x53 whatever extended
    // flag the hook reports.
    if (virtualKey == VK_NUMLOCK) return KeyUsage{0x07, 0x53};
    // With a scan code, both the code and the flag must match, with no fallback to the virtual
    // key. For example, 0x4D with extended set is usage 0x4F (right arrow), and without it usage
    // 0x5E (keypad 6).
    if (scanCode != 0) {
        for (const KeyRow& row : kKeyboardKeys)
            if (row.scan == scanCode && row.extended == extended) return KeyUsage{0x07, row.usage};
        return std::nullopt;  // a scan code of no key here: a synthetic one, or a key of no usage
    }
    // A sender that gave only the virtual key: the extended flag still tells the keypad's Enter
    // and the navigation keys from their keypad twins.
    for (const KeyRow& row : kKeyboardKeys)
        if (row.virtualKey != 0 && row.virtualKey == virtualKey && row.extended == extended)
            return KeyUsage{0x07, row.usage};
    // The second pass ignores the flag and takes the first row with this virtual key. Rows with
    // virtual key 0 are skipped, so a virtual key of 0 never matches.
    for (const KeyRow& row : kKeyboardKeys)
        if (row.virtualKey != 0 && row.virtualKey == virtualKey) return KeyUsage{0x07, row.usage};
    return std::nullopt;
}

std::optional<WindowsKeyStroke> KeyStrokeForKeyboardUsage(uint16_t usage) {
    if (usage == 0x32) usage = 0x31;  // the non-US hash key sits where Windows puts backslash
    for (const KeyRow& row : kKeyboardKeys) {
        if (row.usage != usage) continue;
        // The layout in force names the key at this position, so that the character typed is
        // what the key at that place types; keys a layout leaves out keep the US name.
        const UINT scan = row.scan | (row.extended ? 0xE000u : 0u);
        UINT virtualKey = MapVirtualKeyW(scan, MAPVK_VSC_TO_VK_EX);
        // The table's key is kept when the layout gives none, for Pause and Num Lock (which share
        // scan code 0x45), for every keypad key from VK_NUMPAD0 through VK_DIVIDE, and for every
        // extended row. So only non-extended keys outside the keypad take the layout's name.
        if (virtualKey == 0 || row.virtualKey == VK_PAUSE || row.virtualKey == VK_NUMLOCK ||
            (row.virtualKey >= VK_NUMPAD0 && row.virtualKey <= VK_DIVIDE) || row.extended)
            virtualKey = row.virtualKey;
        // This is still zero only for rows without a virtual key whose position the layout does
        // not map either.
        if (virtualKey == 0) return std::nullopt;
        // The scan code is returned without E0; the extended flag carries the prefix.
        return WindowsKeyStroke{static_cast<uint16_t>(virtualKey), row.scan, row.extended};
    }
    // Usages missing from the table, such as 0x66, have no stroke.
    return std::nullopt;
}

uint16_t VirtualKeyForConsumerUsage(uint16_t usage) {
    for (const VirtualRow& row : kConsumerKeys)
        if (row.usage == usage) return row.virtualKey;
    // An unknown consumer usage gives 0.
    return 0;
}

uint16_t VirtualKeyForSystemUsage(uint16_t usage) {
    for (const VirtualRow& row : kSystemKeys)
        if (row.usage == usage) return row.virtualKey;
    // Any usage other than sleep gives 0.
    return 0;
}

}  // namespace tavelin
