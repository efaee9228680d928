/*
 * Loads, edits and saves the two lighting profiles, which share helpers through templates.
 * `LoadProfile` reads the file and calls the profile's `Parse`; on any failure it notes the
 * unreadable file in `UnreadFile`, applies the defaults and saves. `SaveProfile` moves that noted
 * file aside before it writes the new one. `EntryAt` resolves -1 to the current index. Each
 * `Parse` applies the defaults first and then overwrites them item by item, so missing items keep
 * their defaults.
 */
#include "settings/lighting_profiles.h"

#include "platform/file_replace.h"
#include "settings/number_text.h"
#include "settings/xml_util.h"

namespace tavelin {
namespace {

// Every number in these files: unsigned 32-bit decimal, negatives in two's complement.
uint32_t Number(const pugi::xml_node& node, std::string_view name) {
    return ReadUInt32(FirstAttributeNoCase(node, name).value(), NumberBase::Decimal, Overflow::ClampMagnitude);
}

template <typename F>
void ForEachElementChild(const pugi::xml_node& parent, int limit, F&& visit) {
    // `index` counts only element children, so text between items does not shift positions.
    // Elements past `limit` are ignored.
    int index = 0;
    for (pugi::xml_node child = parent.first_child(); child && index < limit; child = child.next_sibling())
        if (child.type() == pugi::node_element) visit(child, index++);
}

// Save for both profiles: the whole file, replaced atomically, once an unreadable one is aside.
bool SaveProfile(const std::filesystem::path& path, const std::string& bytes, UnreadFile& unread, std::string& error) {
    if (path.empty()) {
        error = "save: no file path";
        return false;
    }
    // Setting the unread file aside comes before the write, so a file that could not be read is
    // moved, not overwritten. If it cannot be moved, nothing is written.
    if (!unread.SetAside(&error)) return false;
    return ReplaceFileAtomically(path, bytes, &error);
}

// Entry look-up for both profiles: -1 stands for the current entry; outside the list, none.
template <typename Entry, size_t N>
Entry* EntryAt(std::array<Entry, N>& entries, int32_t current, int32_t index) {
    // When `current` is `kCount` (no current entry), `Entry(-1)` gives null.
    if (index == -1) index = current;
    return index >= 0 && index < static_cast<int32_t>(N) ? &entries[static_cast<size_t>(index)] : nullptr;
}

// Load for both profiles: a missing file is created with the defaults; one that could not be read
// is set aside first, so that the defaults never replace the user's settings unseen.
template <typename Profile>
bool LoadProfile(Profile& profile, const std::filesystem::path& path, std::string& error, UnreadFile& unread,
                 bool (Profile::*parse)(std::string_view), void (Profile::*applyDefaults)()) {
    if (path.empty()) {
        error = "load: no file path";
        return false;
    }
    // The path is remembered even when loading fails, so the save of the defaults below and later
    // saves use it.
    profile.path = path;
    std::string bytes;
    bool read = ReadWholeFile(path, bytes, &error);
    if (read && (profile.*parse)(bytes)) {
        unread.Forget();
        return true;
    }
    // A read failure already has its own message; only a parse failure gets the path prefix.
    if (read) error = "parse " + path.string() + ": " + error;
    unread.Note(path, error);
    // `error` is the profile's `lastError_`, which `Save` overwrites, so the load error is kept in
    // a copy and the save error is appended to it.
    std::string loadError = error;
    (profile.*applyDefaults)();
    if (!profile.Save()) loadError += "; " + error;
    error = loadError;
    return false;
}

}  // namespace

// ---- EffectProfile ----

EffectProfile::EffectProfile() { ApplyDefaults(); }

void EffectProfile::ApplyDefaults() {
    effects.fill(EffectEntry{5, 0, 0, 0});
    current = kCount;
}

bool EffectProfile::Load(const std::filesystem::path& file) {
    return LoadProfile(*this, file, lastError_, unread_, &EffectProfile::Parse, &EffectProfile::ApplyDefaults);
}

bool EffectProfile::LoadFromBytes(std::string_view bytes) {
    // Unlike `Load`, this never saves.
    if (Parse(bytes)) return true;
    ApplyDefaults();
    return false;
}

bool EffectProfile::Parse(std::string_view bytes) {
    pugi::xml_document doc;
    if (!ParseDocument(doc, bytes, pugi::encoding_utf8, &lastError_)) return false;
    lastError_.clear();
    // A file with fewer items leaves the rest at the defaults.
    ApplyDefaults();
    pugi::xml_node root = FirstChildNoCase(doc, "effect");
    uint32_t sel = Number(root, "sel");
    // For example, sel 25 becomes 0, while sel 20 stays 20 and means no current effect.
    current = sel > static_cast<uint32_t>(kCount) ? 0 : static_cast<int32_t>(sel);
    ForEachElementChild(root, kCount, [&](const pugi::xml_node& item, int index) {
        EffectEntry& entry = effects[index];
        entry.speed = static_cast<uint8_t>(Number(item, "speed"));
        entry.brightness = static_cast<uint8_t>(Number(item, "brightness"));
        entry.direction = static_cast<uint8_t>(Number(item, "deriction"));
        pugi::xml_attribute selection = FirstAttributeNoCase(item, "selection");
        // A missing "selection" gives 1, not the default 0.
        entry.selection = selection ? static_cast<uint8_t>(Number(item, "selection")) : 1;
        // Speed and brightness are capped at their highest value; a direction above 1 falls back
        // to 0.
        if (entry.speed > 4) entry.speed = 4;
        if (entry.brightness > 5) entry.brightness = 5;
        if (entry.direction > 1) entry.direction = 0;
    });
    return true;
}

std::string EffectProfile::Serialize() const {
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("effect");
    // `current` is written even when it is 20 (none).
    root.append_attribute("sel") = current;
    for (const EffectEntry& entry : effects) {
        pugi::xml_node item = root.append_child("item");
        item.append_attribute("speed") = static_cast<unsigned>(entry.speed);
        item.append_attribute("brightness") = static_cast<unsigned>(entry.brightness);
        item.append_attribute("deriction") = static_cast<unsigned>(entry.direction);
        item.append_attribute("selection") = static_cast<unsigned>(entry.selection);
    }
    return SerializeDocument(doc);
}

bool EffectProfile::Save() { return SaveProfile(path, Serialize(), unread_, lastError_); }

EffectEntry* EffectProfile::Entry(int32_t index) { return EntryAt(effects, current, index); }

const EffectEntry* EffectProfile::Entry(int32_t index) const {
    // The non-const look-up does not modify the profile, so the const overload shares it.
    return const_cast<EffectProfile*>(this)->Entry(index);
}

bool EffectProfile::SetCurrent(int32_t index) {
    // No range check is done here; a value above `kCount` reads back as 0 on the next load.
    current = index;
    return Save();
}

bool EffectProfile::Reset() {
    ApplyDefaults();
    return Save();
}

// ---- SideLightProfile ----

SideLightProfile::SideLightProfile() { ApplyDefaults(); }

void SideLightProfile::ApplyDefaults() {
    // `SetBrightness` keeps the low four bits of each mode's first byte.
    for (int i = 0; i < kCount; ++i) modes[static_cast<size_t>(i)].SetBrightness(i < 3 ? 4 : 7);
    current = 0;
}

bool SideLightProfile::Load(const std::filesystem::path& file) {
    return LoadProfile(*this, file, lastError_, unread_, &SideLightProfile::Parse, &SideLightProfile::ApplyDefaults);
}

bool SideLightProfile::LoadFromBytes(std::string_view bytes) {
    if (Parse(bytes)) return true;
    ApplyDefaults();
    return false;
}

bool SideLightProfile::Parse(std::string_view bytes) {
    pugi::xml_document doc;
    if (!ParseDocument(doc, bytes, pugi::encoding_utf8, &lastError_)) return false;
    lastError_.clear();
    ApplyDefaults();
    pugi::xml_node root = FirstChildNoCase(doc, "effect");
    uint32_t sel = Number(root, "sel");
    current = sel > static_cast<uint32_t>(kCount) ? 0 : static_cast<int32_t>(sel);
    ForEachElementChild(root, kCount, [&](const pugi::xml_node& item, int index) {
        // Only the low four bits count, and 8 to 15 become 0. For example, 23 becomes 7, and 9
        // becomes 0.
        uint8_t brightness = static_cast<uint8_t>(Number(item, "brightness") & 0x0F);
        modes[static_cast<size_t>(index)].SetBrightness(brightness > 7 ? 0 : brightness);
    });
    return true;
}

std::string SideLightProfile::Serialize() const {
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("effect");
    root.append_attribute("sel") = current;
    for (const SideModeEntry& mode : modes)
        root.append_child("item").append_attribute("brightness") = static_cast<unsigned>(mode.Brightness());
    return SerializeDocument(doc);
}

bool SideLightProfile::Save() { return SaveProfile(path, Serialize(), unread_, lastError_); }

SideModeEntry* SideLightProfile::Entry(int32_t index) { return EntryAt(modes, current, index); }

const SideModeEntry* SideLightProfile::Entry(int32_t index) const {
    return const_cast<SideLightProfile*>(this)->Entry(index);
}

bool SideLightProfile::SetCurrent(int32_t index) {
    current = index;
    return Save();
}

bool SideLightProfile::Reset() {
    ApplyDefaults();
    return Save();
}

}  // namespace tavelin
