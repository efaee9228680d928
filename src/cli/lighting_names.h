#pragma once
// The backlight effects and side-light modes by name: the main window's list entries (read from
// its layout when tavelinctl is built), and an effect or mode given by name or by number.
#include <cctype>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cli/lighting_args.h"
#include "settings/lighting_profiles.h"

namespace tavelin::cli {

#include "cli/lighting_names.inc"

static_assert(std::size(kEffectNames) == EffectProfile::kCount, "one name per backlight effect");
static_assert(std::size(kSideModeNames) == SideLightProfile::kCount, "one name per side-light mode");

using NameList = std::span<const char* const>;

// A name as it may be typed on a command line: lower case, '-' for a space ("ripple-trail").
inline std::string NameWord(std::string_view name) {
    std::string word;
    for (char c : name) word += c == ' ' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return word;
}

// `text` as an entry of `names`: its number, or its name in any case with '-' or '_' for a
// space. On failure `error` says what was wrong; `what` is "effect" or "side mode".
inline std::optional<int32_t> ReadNamedEntry(std::string_view text, NameList names, std::string_view what,
                                             std::string& error) {
    if (!text.empty() && text[0] >= '0' && text[0] <= '9')
        return ReadLimited(text, "the " + std::string(what), static_cast<int32_t>(names.size()) - 1, error);
    std::string word;
    for (char c : text) word += c == '_' || c == ' ' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (size_t i = 0; i < names.size(); ++i)
        if (NameWord(names[i]) == word) return static_cast<int32_t>(i);
    error = "no " + std::string(what) + " is called '" + std::string(text) + "'";
    return std::nullopt;
}

// "3 (Wave)"
inline std::string NumberAndName(int32_t index, NameList names) {
    return std::to_string(index) + " (" + names[static_cast<size_t>(index)] + ")";
}

}  // namespace tavelin::cli
