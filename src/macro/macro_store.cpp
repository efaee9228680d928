/*
 * Holds the macro window's settings and its named groups of recorded items, read from and written
 * to an XML file with a "config" element and a "macro" element of groups. Load and LoadFromBytes
 * parse with pugixml and hand the tree to ReadDocument. Serialize writes both elements as text;
 * SerializeLibrary writes only the groups. Adding, deleting or renaming a group saves at once,
 * while item edits on a MacroGroup do not. A file Load could not read is noted and moved aside
 * before the next save.
 */
#include "macro/macro_store.h"

#include <algorithm>
#include <array>
#include <unordered_set>
#include <utility>

#include "platform/file_replace.h"
#include "settings/number_text.h"
#include "settings/xml_util.h"

namespace tavelin {
namespace {

uint32_t Number(const char* text) { return ReadUInt32(text, NumberBase::Decimal, Overflow::ClampMagnitude); }

// Fields are read as unsigned decimal and then reinterpreted as int32_t, so text above INT32_MAX
// comes out negative.
int32_t SignedField(const char* text) { return static_cast<int32_t>(Number(text)); }

constexpr std::array<std::string_view, 4> kItemAttributes{"code", "state", "delay", "name"};
// This order must match the field pointers in ReadDocument, which are assigned by position.
constexpr std::array<std::string_view, 9> kConfigAttributes{"play",  "type",     "repeat", "delay", "mode",
                                                            "media", "function", "group",  "skcode"};

template <typename F>
void ForEachElementChild(const pugi::xml_node& parent, F&& visit) {
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element) visit(child);
}

}  // namespace

// ---- MacroGroup ----

MacroItem* MacroGroup::Item(int32_t position) {
    // Any position out of range, negative included, gives nullptr instead of an item.
    return position >= 0 && position < ItemCount() ? &items[static_cast<size_t>(position)] : nullptr;
}

const MacroItem* MacroGroup::Item(int32_t position) const {
    // The const overload reuses the non-const lookup; nothing is written through the cast.
    return const_cast<MacroGroup*>(this)->Item(position);
}

void MacroGroup::AppendItem(uint32_t code, uint32_t state, uint32_t delay, std::string_view name) {
    items.push_back(MacroItem{code, state, delay, std::string(name)});
}

bool MacroGroup::DeleteItem(int32_t position) {
    if (position < 0 || position >= ItemCount()) return false;
    items.erase(items.begin() + position);
    return true;
}

bool MacroGroup::MoveUp(int32_t position) {
    // Position 0 has nothing above it. With three items, position 2 swaps items 1 and 2, and
    // position 0 returns false.
    if (position <= 0 || position >= ItemCount()) return false;
    std::swap(items[static_cast<size_t>(position) - 1], items[static_cast<size_t>(position)]);
    return true;
}

bool MacroGroup::MoveDown(int32_t position) {
    // The last position has nothing below it. With three items, position 2 returns false.
    if (position < 0 || position + 1 >= ItemCount()) return false;
    std::swap(items[static_cast<size_t>(position)], items[static_cast<size_t>(position) + 1]);
    return true;
}

// ---- MacroStore ----

MacroStore::MacroStore() { Reset(); }

// A freshly made store that loads a file without "config" keeps these values.
void MacroStore::Reset() {
    type = 0;
    repeat = 1;
    delay = 10;
    mode = 0;
    media = 0;
    function = 0;
    skcode = 0;
    group = 0;
    playValue = 0;
    play = 0;
    groups.clear();
}

bool MacroStore::Load(const std::filesystem::path& file) {
    // The path is set before reading, so Save later writes here even after a failed load.
    path = file;
    pugi::xml_document doc;
    if (!LoadDocument(doc, file, &lastError_, pugi::encoding_utf8)) {
        // Noted so that the next Save moves the unreadable file aside instead of overwriting it.
        unread_.Note(file, lastError_);
        return false;
    }
    unread_.Forget();
    lastError_.clear();
    ReadDocument(doc);
    return true;
}

bool MacroStore::LoadFromBytes(std::string_view bytes) {
    pugi::xml_document doc;
    if (!ParseDocument(doc, bytes, pugi::encoding_utf8, &lastError_)) return false;
    lastError_.clear();
    ReadDocument(doc);
    return true;
}

void MacroStore::ReadDocument(const pugi::xml_document& doc) {
    std::vector<MacroGroup> loaded;
    // Without a "macro" element the groups become empty; only element children count as groups or
    // items.
    if (pugi::xml_node macro = FirstChildNoCase(doc, "macro")) {
        ForEachElementChild(macro, [&](const pugi::xml_node& groupNode) {
            MacroGroup& g = loaded.emplace_back();
            ForEachElementChild(groupNode, [&](const pugi::xml_node& itemNode) {
                const auto [code, state, delay, name] = AttributesNoCase(itemNode, kItemAttributes);
                g.items.push_back(MacroItem{Number(code), Number(state), Number(delay), name});
            });
            g.name = FirstAttributeNoCase(groupNode, "name").value();
        });
    }
    groups = std::move(loaded);

    // Without "config" the settings keep their values; inside it an absent attribute gives 0.
    if (pugi::xml_node config = FirstChildNoCase(doc, "config")) {
        const auto values = AttributesNoCase(config, kConfigAttributes);
        // Assigned by position against kConfigAttributes, play first and skcode last.
        int32_t* fields[] = {&play, &type, &repeat, &delay, &mode, &media, &function, &group, &skcode};
        for (size_t i = 0; i < values.size(); ++i) *fields[i] = SignedField(values[i]);
        // A delay is a number of milliseconds: a negative one in the file reads as none.
        delay = std::max(delay, 0);
    }
}

namespace {

// The "macro" element with every group and its items.
void WriteGroups(XmlStreamWriter& xml, const std::vector<MacroGroup>& groups) {
    xml.Open("macro");
    for (const MacroGroup& g : groups) {
        xml.Open("group");
        xml.Attribute("name", g.name);
        for (const MacroItem& item : g.items) {
            xml.Open("item");
            xml.Attribute("code", item.code);
            xml.Attribute("state", item.state);
            xml.Attribute("delay", item.delay);
            xml.Attribute("name", item.name);
            xml.Close();
        }
        xml.Close();
    }
    xml.Close();
}

}  // namespace

// Written straight into the output: no tree is built for a save.
std::string MacroStore::Serialize() const {
    // A starting reservation: 256 for the config plus, for each group, 40, the name length and 64
    // per item. Two groups named "Group 1" with 3 and 0 items reserve 256 + (40 + 7 + 192) + (40 +
    // 7) = 542.
    size_t estimate = 256;
    for (const MacroGroup& g : groups) estimate += 40 + g.name.size() + g.items.size() * 64;
    std::string out;
    out.reserve(estimate);
    XmlStreamWriter xml(out);
    // The config element comes before the macro element; ReadDocument finds each by name.
    xml.Open("config");
    xml.Attribute("type", type);
    xml.Attribute("repeat", repeat);
    xml.Attribute("mode", mode);
    xml.Attribute("delay", delay);
    xml.Attribute("media", media);
    xml.Attribute("function", function);
    xml.Attribute("group", group);
    xml.Attribute("skcode", skcode);
    xml.Attribute("play", play);
    xml.Close();
    WriteGroups(xml, groups);
    return out;
}

// Groups only, so an import of this file takes no settings from it.
std::string MacroStore::SerializeLibrary() const {
    std::string out;
    XmlStreamWriter xml(out);
    WriteGroups(xml, groups);
    return out;
}

bool MacroStore::Save() {
    if (path.empty()) {
        lastError_ = "save: no file path";
        return false;
    }
    // The file the last Load could not read is moved aside before being replaced; if that fails,
    // nothing is written.
    if (!unread_.SetAside(&lastError_)) return false;
    return ReplaceFileAtomically(path, Serialize(), &lastError_);
}

MacroGroup* MacroStore::Group(int32_t position) {
    // A negative position stands for the selected group `group`. When that is also out of range,
    // for example -1 after a replace with no groups, the result is nullptr.
    if (position < 0) position = group;
    return position >= 0 && position < GroupCount() ? &groups[static_cast<size_t>(position)] : nullptr;
}

const MacroGroup* MacroStore::Group(int32_t position) const {
    return const_cast<MacroStore*>(this)->Group(position);
}

bool MacroStore::AddGroup() {
    // These are views into the current names. The loop stops right after push_back, so none is
    // read once the vector may have grown.
    std::unordered_set<std::string_view> taken;
    taken.reserve(groups.size());
    for (const MacroGroup& g : groups) taken.insert(g.name);
    // Numbered from 1, as people count; counting up from count + 1 always reaches a free name
    // within count + 1 tries.
    for (int64_t n = static_cast<int64_t>(groups.size()) + 1;; ++n) {
        // With "Group 2" and "Group 3" (two groups), the search tries "Group 3", finds it taken,
        // then takes "Group 4".
        std::string name = "Group " + std::to_string(n);
        if (taken.count(name)) continue;
        groups.push_back(MacroGroup{std::move(name), {}});
        break;
    }
    return Save();
}

bool MacroStore::DeleteGroup(int32_t position) {
    if (position < 0 || position >= GroupCount()) return false;
    groups.erase(groups.begin() + position);
    // The group stays removed and true is returned whatever Save reports; a failed save leaves its
    // reason in lastError_.
    Save();
    return true;
}

bool MacroStore::RenameGroup(int32_t position, std::string_view name) {
    if (position < 0 || position >= GroupCount()) return false;
    MacroGroup& g = groups[static_cast<size_t>(position)];
    // An unchanged name returns false and saves nothing.
    if (g.name == name) return false;
    g.name = std::string(name);
    Save();
    return true;
}

}  // namespace tavelin
