#pragma once
// How tavelinctl shows what the settings files hold: key codes with their names, and text from
// the files with control characters made visible, so a file cannot drive the terminal.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "settings/key_names.h"

namespace tavelin::cli {

// Text from a file as it may be shown on a terminal: C0 controls and DEL as \xNN, C1 controls
// (U+0080..U+009F, which some terminals obey as escape sequences) as \u00NN, and bytes that are
// no UTF-8 as \xNN; everything else unchanged.
inline std::string Printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    auto escape = [&out](const char* format, unsigned value) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, format, value);
        out += escaped;
    };
    for (size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            if (byte < 0x20 || byte == 0x7F) escape("\\x%02x", byte);
            else out.push_back(static_cast<char>(byte));
            ++i;
            continue;
        }
        // The length of a well-formed UTF-8 sequence starting here, 0 when it is not one.
        size_t length = byte >= 0xC2 && byte <= 0xDF ? 2 : byte >= 0xE0 && byte <= 0xEF ? 3 : byte >= 0xF0 && byte <= 0xF4 ? 4 : 0;
        if (length == 0 || i + length > text.size()) length = 0;
        uint32_t code = length == 2 ? byte & 0x1F : length == 3 ? byte & 0x0F : byte & 0x07;
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                length = 0;
                break;
            }
            code = (code << 6) | (next & 0x3F);
        }
        if (length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) length = 0;
        if (length == 4 && (code < 0x10000 || code > 0x10FFFF)) length = 0;
        if (length == 0) {
            escape("\\x%02x", byte);
            ++i;
        } else if (code >= 0x80 && code <= 0x9F) {
            escape("\\u%04x", code);
            i += length;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    return out;
}

// "Left Control (0x000700e0)": the key table's name, else the name stored with the key, else
// "unknown key".
inline std::string KeyLabel(uint32_t code, std::string_view storedName) {
    std::string name = KeyNameUtf8(FindKeyName(code));
    if (name.empty()) name = storedName.empty() ? "unknown key" : Printable(storedName);
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08x", code);
    return name + " (" + hex + ")";
}

// The words the macro window's table uses for a recorded press and release.
inline const char* KeyStateText(uint32_t state) { return state == 1 ? "key down" : state == 0 ? "key up" : "state?"; }

}  // namespace tavelin::cli
