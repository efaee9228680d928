#pragma once
// What the program and the key-capture driver say to each other: the control codes, the table of
// held-back keys and the key event record. Both sides (the program's channel and the Linux
// daemon) use these functions, so the bytes are defined once.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace tavelin {

inline constexpr std::string_view kFilterDevicePath = "\\\\.\\vhidflt";

inline constexpr uint32_t IOCTL_FLT_SET_KEYS = 0x22A000;
inline constexpr uint32_t IOCTL_FLT_RESTART_1 = 0x226008;
inline constexpr uint32_t IOCTL_FLT_RESTART_2 = 0x22600C;
inline constexpr uint32_t IOCTL_FLT_SET_WORD = 0x226010;
inline constexpr uint32_t IOCTL_FLT_READ_EVENT = 0x226044;
// 4 bytes, little-endian: 1 while the program records keys (every key is reported to it), 0 when
// it stops (only the held-back keys are). A driver that does not know it refuses it.
inline constexpr uint32_t IOCTL_FLT_SET_RECORD = 0x226048;
// The held-back key table together with, for each key, an optional direct replacement: a
// keyboard-page usage the driver presses itself while the key is down (EncodeKeyMap). One request
// replaces the table and every replacement at once. A driver that does not know it refuses it
// (EINVAL); the program then sends IOCTL_FLT_SET_KEYS and replaces the keys itself.
inline constexpr uint32_t IOCTL_FLT_SET_KEYMAP = 0x22604C;

// Device type 0x22, METHOD_BUFFERED: (type << 16) | (access << 14) | (function << 2).
constexpr uint32_t FilterControlCode(uint32_t function, uint32_t access) {
    return (0x22u << 16) | (access << 14) | (function << 2);
}

inline constexpr size_t kKeyTableEntries = 256;
inline constexpr size_t kKeyTableBytes = kKeyTableEntries * 4;  // 1024
inline constexpr uint8_t kKeyTableFlag = 0x02;

struct HeldKey {
    uint8_t usagePage = 0;  // low 8 bits of the page
    uint16_t usage = 0;
    uint8_t flags = kKeyTableFlag;
    bool operator==(const HeldKey&) const = default;
};

// A table of `tableBytes` (1024 or 256) bytes: each key as usage (little-endian, only the low 8
// bits kept), usage page (low 8 bits), flag 0x02; zero-filled after the last. Keys beyond what
// the table holds are left out.
std::vector<uint8_t> EncodeKeyTable(std::span<const HeldKey> keys, size_t tableBytes = kKeyTableBytes);
// Keys of a table up to the first all-zero entry; an all-zero table lists none. A trailing
// partial entry is ignored.
std::vector<HeldKey> DecodeKeyTable(std::span<const uint8_t> table);

// One key of the map IOCTL_FLT_SET_KEYMAP carries: the held-back key (page and usage, low 8 bits
// of each, as the key table keeps them) and the keyboard-page usage the driver presses in its
// place, if it replaces the key itself.
struct KeyMapEntry {
    uint8_t usagePage = 0;
    uint8_t usage = 0;
    std::optional<uint8_t> replacement;
    bool operator==(const KeyMapEntry&) const = default;
};

inline constexpr size_t kKeyMapEntryBytes = 4;
inline constexpr size_t kKeyMapMaxBytes = kKeyTableEntries * kKeyMapEntryBytes;  // 1024
// The flags byte of a map entry: always kKeyMapHeld, with kKeyMapDirect when it has a replacement.
inline constexpr uint8_t kKeyMapHeld = 0x02;
inline constexpr uint8_t kKeyMapDirect = 0x01;

// 4 bytes per entry, as many as there are (up to 256; none is an empty map): usage, usage page,
// the replacement (0 without one), flags. Entries beyond 256 are left out.
std::vector<uint8_t> EncodeKeyMap(std::span<const KeyMapEntry> entries);
// The entries, or nothing when the bytes are no map: a length that is not a multiple of 4 or over
// 1024, a flags byte other than 0x02 or 0x03, a replacement of usage 0.
std::optional<std::vector<KeyMapEntry>> DecodeKeyMap(std::span<const uint8_t> map);

struct KeyEvent {
    uint8_t usagePage = 0;
    uint16_t usage = 0;
    bool pressed = false;
    // The driver produced the key's direct replacement itself (for a release: released it): the
    // program must not produce it again.
    bool replaced = false;
    bool operator==(const KeyEvent&) const = default;
};

inline constexpr size_t kKeyEventBytes = 4;

// Byte 3: bit 0 pressed, bit 1 replaced.
std::array<uint8_t, kKeyEventBytes> EncodeKeyEvent(const KeyEvent& event);
// Empty when fewer than 4 bytes are given. Bits of byte 3 other than bits 0 and 1 are ignored.
std::optional<KeyEvent> DecodeKeyEvent(std::span<const uint8_t> record);

// A readable name for a control code ("IOCTL_FLT_SET_KEYS"), or empty for an unknown one.
std::string_view FilterControlName(uint32_t code);

}  // namespace tavelin
