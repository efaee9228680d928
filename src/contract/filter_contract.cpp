/*
 * Turns the program-to-driver contract into bytes and back: the key tables and key maps sent with
 * IOCTL_FLT_SET_KEYS and IOCTL_FLT_SET_KEYMAP, and the four-byte key event records. Compile-time
 * checks tie each control code constant to FilterControlCode. Encoders clip their input to what
 * the format holds. DecodeKeyMap refuses a malformed map as a whole, while the other decoders take
 * whatever they can read.
 */
#include "contract/filter_contract.h"

#include <algorithm>

namespace tavelin {

// Worked example: (0x22 << 16) | (2 << 14) | (0x800 << 2) = 0x220000 | 0x8000 | 0x2000 = 0x22A000.
// The access-1 codes below carry 0x4000 instead, so function 0x811 gives 0x226044.
static_assert(FilterControlCode(0x800, 2) == IOCTL_FLT_SET_KEYS);
static_assert(FilterControlCode(0x802, 1) == IOCTL_FLT_RESTART_1);
static_assert(FilterControlCode(0x803, 1) == IOCTL_FLT_RESTART_2);
static_assert(FilterControlCode(0x804, 1) == IOCTL_FLT_SET_WORD);
static_assert(FilterControlCode(0x811, 1) == IOCTL_FLT_READ_EVENT);
static_assert(FilterControlCode(0x812, 1) == IOCTL_FLT_SET_RECORD);
static_assert(FilterControlCode(0x813, 1) == IOCTL_FLT_SET_KEYMAP);

std::vector<uint8_t> EncodeKeyTable(std::span<const HeldKey> keys, size_t tableBytes) {
    std::vector<uint8_t> table(tableBytes, 0);
    // Keys beyond tableBytes / 4 are dropped: a 256-byte table holds 64 keys and the default 1024
    // holds 256. Unused entries stay zero and serve as the terminator.
    const size_t count = std::min(keys.size(), tableBytes / 4);
    for (size_t i = 0; i < count; ++i) {
        uint8_t* entry = table.data() + i * 4;
        // A usage of 0x0104 is stored as 0x04 with byte 1 zero, so its high byte never reaches the
        // driver.
        entry[0] = static_cast<uint8_t>(keys[i].usage & 0xFF);
        entry[1] = 0;
        entry[2] = keys[i].usagePage;
        entry[3] = keys[i].flags;
    }
    return table;
}

std::vector<HeldKey> DecodeKeyTable(std::span<const uint8_t> table) {
    std::vector<HeldKey> keys;
    for (size_t offset = 0; offset + 4 <= table.size(); offset += 4) {
        const uint8_t* entry = table.data() + offset;
        // An all-zero entry ends the list. A key whose page, usage and flags are all zero cannot
        // be told apart from the terminator.
        if (entry[0] == 0 && entry[1] == 0 && entry[2] == 0 && entry[3] == 0) break;
        // Byte 1 is read back as the usage's high byte, although EncodeKeyTable always writes it
        // as zero.
        keys.push_back(HeldKey{entry[2], static_cast<uint16_t>(entry[0] | (entry[1] << 8)), entry[3]});
    }
    return keys;
}

std::vector<uint8_t> EncodeKeyMap(std::span<const KeyMapEntry> entries) {
    // Clipped to 256 entries so that the map stays within kKeyMapMaxBytes, the limit DecodeKeyMap
    // enforces.
    const size_t count = std::min(entries.size(), kKeyTableEntries);
    std::vector<uint8_t> map;
    map.reserve(count * kKeyMapEntryBytes);
    for (size_t i = 0; i < count; ++i) {
        const KeyMapEntry& entry = entries[i];
        map.push_back(entry.usage);
        map.push_back(entry.usagePage);
        map.push_back(entry.replacement.value_or(0));
        map.push_back(static_cast<uint8_t>(kKeyMapHeld | (entry.replacement ? kKeyMapDirect : 0)));
    }
    return map;
}

std::optional<std::vector<KeyMapEntry>> DecodeKeyMap(std::span<const uint8_t> map) {
    // A single bad entry rejects the whole map; it is never skipped.
    if (map.size() % kKeyMapEntryBytes != 0 || map.size() > kKeyMapMaxBytes) return std::nullopt;
    std::vector<KeyMapEntry> entries;
    entries.reserve(map.size() / kKeyMapEntryBytes);
    for (size_t offset = 0; offset < map.size(); offset += kKeyMapEntryBytes) {
        const uint8_t* entry = map.data() + offset;
        const uint8_t flags = entry[3];
        // Only 0x02 and 0x03 pass: 0x01 masks to 0x00 and 0x06 stays 0x06, and neither equals
        // kKeyMapHeld.
        if ((flags & ~kKeyMapDirect) != kKeyMapHeld) return std::nullopt;
        // Byte 0 is the usage and byte 1 the page, the order EncodeKeyMap writes them in, even
        // though the struct lists the page first.
        KeyMapEntry decoded{entry[1], entry[0], std::nullopt};
        if (flags & kKeyMapDirect) {
            // A direct flag with replacement 0 is refused, and so is a nonzero replacement without
            // the flag. A missing replacement is therefore encoded only as 0 without the flag.
            if (entry[2] == 0) return std::nullopt;
            decoded.replacement = entry[2];
        } else if (entry[2] != 0) {
            return std::nullopt;
        }
        entries.push_back(decoded);
    }
    return entries;
}

std::array<uint8_t, kKeyEventBytes> EncodeKeyEvent(const KeyEvent& event) {
    // Example: page 0x07, usage 0x0104, pressed and replaced encode as 04 01 07 03.
    return {static_cast<uint8_t>(event.usage & 0xFF), static_cast<uint8_t>(event.usage >> 8), event.usagePage,
            static_cast<uint8_t>((event.pressed ? 1 : 0) | (event.replaced ? 2 : 0))};
}

std::optional<KeyEvent> DecodeKeyEvent(std::span<const uint8_t> record) {
    // Longer records are accepted; only their first four bytes are read.
    if (record.size() < kKeyEventBytes) return std::nullopt;
    return KeyEvent{record[2], static_cast<uint16_t>(record[0] | (record[1] << 8)), (record[3] & 1) != 0,
                    (record[3] & 2) != 0};
}

// Any other code gets an empty view rather than a placeholder name, so callers can test it with
// empty().
std::string_view FilterControlName(uint32_t code) {
    switch (code) {
        case IOCTL_FLT_SET_KEYS: return "IOCTL_FLT_SET_KEYS";
        case IOCTL_FLT_RESTART_1: return "IOCTL_FLT_RESTART_1";
        case IOCTL_FLT_RESTART_2: return "IOCTL_FLT_RESTART_2";
        case IOCTL_FLT_SET_WORD: return "IOCTL_FLT_SET_WORD";
        case IOCTL_FLT_READ_EVENT: return "IOCTL_FLT_READ_EVENT";
        case IOCTL_FLT_SET_RECORD: return "IOCTL_FLT_SET_RECORD";
        case IOCTL_FLT_SET_KEYMAP: return "IOCTL_FLT_SET_KEYMAP";
        default: return {};
    }
}

}  // namespace tavelin
