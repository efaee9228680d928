#pragma once
// Argument reading shared by tavelinctl's lighting commands: plain decimal numbers checked
// against the profile's limits before anything is stored or sent.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

namespace tavelin::cli {

// A decimal number of at most four digits, no sign; nullopt for anything else.
inline std::optional<int32_t> ReadSmallNumber(std::string_view text) {
    if (text.empty() || text.size() > 4) return std::nullopt;
    int32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Reads `text` as a number within [0, max]; on failure fills `error` with a message naming `what`.
inline std::optional<int32_t> ReadLimited(std::string_view text, std::string_view what, int32_t max,
                                          std::string& error) {
    auto value = ReadSmallNumber(text);
    if (!value || *value > max) {
        error = std::string(what) + " must be a number from 0 to " + std::to_string(max) + ", not '" +
                std::string(text) + "'";
        return std::nullopt;
    }
    return value;
}

// Reads a lighting profile for showing it: a missing file leaves the defaults and, unlike Load,
// is not created.
template <class Profile>
void LoadWithoutCreating(Profile& profile, const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return;
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    profile.LoadFromBytes(bytes);
}

}  // namespace tavelin::cli
