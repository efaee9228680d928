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

struct KeyEvent {
    uint8_t usagePage = 0;
    uint16_t usage = 0;
    bool pressed = false;
    bool operator==(const KeyEvent&) const = default;
};

inline constexpr size_t kKeyEventBytes = 4;

std::array<uint8_t, kKeyEventBytes> EncodeKeyEvent(const KeyEvent& event);
// Empty when fewer than 4 bytes are given. Bits of byte 3 other than bit 0 are ignored.
std::optional<KeyEvent> DecodeKeyEvent(std::span<const uint8_t> record);

// A readable name for a control code ("IOCTL_FLT_SET_KEYS"), or empty for an unknown one.
std::string_view FilterControlName(uint32_t code);

}  // namespace tavelin
