#pragma once
// The English name the interface shows for a key code. A key code carries the HID usage page in
// bits 16 to 31 and the usage identifier in bits 0 to 15 (key A is 0x00070004).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tavelin {

struct KeyNameRow {
    uint16_t usage;
    uint16_t page;
    std::u16string_view name;

    constexpr uint32_t keyCode() const { return (uint32_t{page} << 16) | usage; }
};

constexpr uint32_t MakeKeyCode(uint16_t page, uint16_t usage) { return (uint32_t{page} << 16) | usage; }

inline constexpr std::size_t kKeyNameCount = 205;

// Three system-control rows (page 0x01), 173 keyboard/keypad rows (page 0x07), 24 consumer rows
// (page 0x0C), five mouse-button rows (page 0x01, usages 1 to 5). Names repeat across pages
// ("Stop", "Mute", "Volume Up") and within the keyboard page ("Return"); the page tells them apart.
extern const std::array<KeyNameRow, kKeyNameCount> kKeyNameTable;

// What a look-up gives for a key code the table does not name: usage 0, page 0, empty name.
inline constexpr KeyNameRow NoKeyRow{0, 0, u""};

// The first row, in table order, whose page and usage match the key code; NoKeyRow otherwise.
// The reference stays valid for the life of the program.
const KeyNameRow& FindKeyName(uint32_t keyCode);

// The name as UTF-8, for settings files and diagnostics.
std::string KeyNameUtf8(const KeyNameRow& row);

}  // namespace tavelin
