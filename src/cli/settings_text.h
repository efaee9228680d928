#pragma once
// How tavelinctl shows what the settings files hold: key codes with their names, and text from
// the files with control characters made visible, so a file cannot drive the terminal.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "settings/key_names.h"

namespace tavelin::cli {

inline std::string Printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            out += escaped;
        } else {
            out.push_back(c);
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

inline const char* KeyStateText(uint32_t state) { return state == 1 ? "down" : state == 0 ? "up" : "state?"; }

}  // namespace tavelin::cli
