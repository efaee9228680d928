/*
 * Looks up key names and turns them into UTF-8. `FindKeyName` scans the whole table and falls back
 * to `NoKeyRow`. `KeyNameUtf8` converts a row's UTF-16 name by hand, one code point at a time.
 */
#include "settings/key_names.h"

namespace tavelin {

const KeyNameRow& FindKeyName(uint32_t keyCode) {
    // For example, 0x00070004 splits into page 0x0007 and usage 0x0004. The scan is linear and the
    // first match in table order wins.
    const auto page = static_cast<uint16_t>(keyCode >> 16);
    const auto usage = static_cast<uint16_t>(keyCode & 0xFFFF);
    for (const KeyNameRow& row : kKeyNameTable)
        if (row.page == page && row.usage == usage) return row;
    return NoKeyRow;
}

std::string KeyNameUtf8(const KeyNameRow& row) {
    std::string text;
    text.reserve(row.name.size());
    const std::u16string_view name = row.name;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char32_t point = name[i];
        // A high surrogate followed by a low one forms one code point. For example, D83D DE00
        // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (point >= 0xD800 && point <= 0xDBFF && i + 1 < name.size() && name[i + 1] >= 0xDC00 &&
            name[i + 1] <= 0xDFFF) {
            point = 0x10000 + ((point - 0xD800) << 10) + (name[i + 1] - 0xDC00);
            ++i;
        } else if (point >= 0xD800 && point <= 0xDFFF) {
            point = 0xFFFD;  // an unpaired surrogate
        }
        // The code point's range sets how many bytes it takes (one to four). For example, U+00E9
        // becomes C3 A9.
        if (point < 0x80) {
            text.push_back(static_cast<char>(point));
        } else if (point < 0x800) {
            text.push_back(static_cast<char>(0xC0 | (point >> 6)));
            text.push_back(static_cast<char>(0x80 | (point & 0x3F)));
        } else if (point < 0x10000) {
            text.push_back(static_cast<char>(0xE0 | (point >> 12)));
            text.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
            text.push_back(static_cast<char>(0x80 | (point & 0x3F)));
        } else {
            text.push_back(static_cast<char>(0xF0 | (point >> 18)));
            text.push_back(static_cast<char>(0x80 | ((point >> 12) & 0x3F)));
            text.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
            text.push_back(static_cast<char>(0x80 | (point & 0x3F)));
        }
    }
    return text;
}

}  // namespace tavelin
