#pragma once
// The remembered lighting settings: "ledeffect.xml" (20 backlight effects) and "sidemodel.xml"
// (12 side-light modes), each with the index of the current one. Both files look alike:
//
//   <?xml version="1.0"?>
//   <effect sel="3">
//   	<item speed="0" brightness="5" deriction="0" selection="0" />   (side modes: brightness only)
//   	...
//   </effect>
//
// A missing or malformed file is replaced at load by the defaults, so the file exists afterwards.
// Every change is saved at once by the caller (Save) or by the operation itself (SetCurrent, Reset).
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "settings/unread_file.h"

namespace tavelin {

// Four bytes in this order; the start-up lighting task copies them unchanged into its report.
struct EffectEntry {
    uint8_t brightness = 5;  // 0..5
    uint8_t speed = 0;       // 0..4
    uint8_t direction = 0;   // 0..1, stored in the file as "deriction"
    uint8_t selection = 0;   // 0..255, stored as read

    friend bool operator==(const EffectEntry&, const EffectEntry&) = default;
};
static_assert(sizeof(EffectEntry) == 4);

// Two bytes: the brightness (0..7) in the high four bits of the first; the rest is reserved and
// neither stored nor read.
struct SideModeEntry {
    uint8_t bytes[2] = {0, 0};

    uint8_t Brightness() const { return static_cast<uint8_t>(bytes[0] >> 4); }
    void SetBrightness(uint8_t value) {
        bytes[0] = static_cast<uint8_t>(((value & 0x0F) << 4) | (bytes[0] & 0x0F));
    }
};
static_assert(sizeof(SideModeEntry) == 2);

class EffectProfile {
public:
    static constexpr int kCount = 20;  // also the value of `current` that means "no effect"

    EffectProfile();  // the defaults in memory, no path; tests make their own and Load a path
    EffectProfile(const EffectProfile&) = delete;
    EffectProfile& operator=(const EffectProfile&) = delete;

    // Remembers `path` and reads it. A missing file: the defaults are applied and saved, and
    // false is returned. A file that is there but could not be read or parsed is first set aside
    // (TakeSetAsideNotice says where); when it cannot be moved the defaults stay in memory and
    // nothing is saved over it. An empty path: false, nothing changes.
    bool Load(const std::filesystem::path& path);
    // Reads bytes as the file would be read, without touching `path` or saving; on a malformed
    // input applies the defaults in memory and returns false.
    bool LoadFromBytes(std::string_view bytes);
    // Writes the whole profile to `path`, replacing the file atomically.
    bool Save();
    // The bytes Save writes.
    std::string Serialize() const;

    // The entry at `index` (0..19; -1 stands for Current()), or null.
    EffectEntry* Entry(int32_t index);
    const EffectEntry* Entry(int32_t index) const;
    // Stores `index` as the current effect (any value; outside 0..19 means none) and saves.
    bool SetCurrent(int32_t index);
    int32_t Current() const { return current; }
    // Every effect to brightness 5, speed 0, direction 0, selection 0; no current effect; saves.
    bool Reset();

    const std::string& LastError() const { return lastError_; }
    // "ledeffect.xml could not be read (...); it was kept as ..." once, after a file was set aside.
    std::string TakeSetAsideNotice() { return unread_.TakeNotice(); }
    // Moves a file the last Load could not read aside, when Load could not (true when none is left).
    bool SetAsideUnread() { return unread_.SetAside(&lastError_); }

    std::filesystem::path path;
    std::array<EffectEntry, kCount> effects{};
    int32_t current = kCount;

private:
    void ApplyDefaults();
    bool Parse(std::string_view bytes);

    std::string lastError_;
    UnreadFile unread_;
};

class SideLightProfile {
public:
    static constexpr int kCount = 12;  // also the value of `current` that means "no mode"

    SideLightProfile();
    SideLightProfile(const SideLightProfile&) = delete;
    SideLightProfile& operator=(const SideLightProfile&) = delete;

    bool Load(const std::filesystem::path& path);
    bool LoadFromBytes(std::string_view bytes);
    bool Save();
    std::string Serialize() const;

    // The mode at `index` (0..11; -1 stands for Current()), or null.
    SideModeEntry* Entry(int32_t index);
    const SideModeEntry* Entry(int32_t index) const;
    bool SetCurrent(int32_t index);
    int32_t Current() const { return current; }
    // Brightness 4 for modes 0 to 2 and 7 for modes 3 to 11; mode 0 current; saves.
    bool Reset();

    const std::string& LastError() const { return lastError_; }
    std::string TakeSetAsideNotice() { return unread_.TakeNotice(); }
    bool SetAsideUnread() { return unread_.SetAside(&lastError_); }

    std::filesystem::path path;
    std::array<SideModeEntry, kCount> modes{};
    int32_t current = 0;

private:
    void ApplyDefaults();
    bool Parse(std::string_view bytes);

    std::string lastError_;
    UnreadFile unread_;
};

}  // namespace tavelin
