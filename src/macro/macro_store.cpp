#include "macro/macro_store.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "platform/file_replace.h"
#include "settings/number_text.h"
#include "settings/xml_util.h"

namespace tavelin {
namespace {

uint32_t Number(const pugi::xml_node& node, std::string_view name) {
    return ReadUInt32(FirstAttributeNoCase(node, name).value(), NumberBase::Decimal, Overflow::ClampMagnitude);
}

int32_t SignedField(const pugi::xml_node& node, std::string_view name) {
    return static_cast<int32_t>(Number(node, name));
}

template <typename F>
void ForEachElementChild(const pugi::xml_node& parent, F&& visit) {
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element) visit(child);
}

}  // namespace

// ---- MacroGroup ----

MacroItem* MacroGroup::Item(int32_t position) {
    return position >= 0 && position < ItemCount() ? &items[static_cast<size_t>(position)] : nullptr;
}

const MacroItem* MacroGroup::Item(int32_t position) const {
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
    if (position <= 0 || position >= ItemCount()) return false;
    std::swap(items[static_cast<size_t>(position) - 1], items[static_cast<size_t>(position)]);
    return true;
}

bool MacroGroup::MoveDown(int32_t position) {
    if (position < 0 || position + 1 >= ItemCount()) return false;
    std::swap(items[static_cast<size_t>(position)], items[static_cast<size_t>(position) + 1]);
    return true;
}

// ---- MacroStore ----

MacroStore& MacroStore::Instance() {
    static MacroStore* instance = new MacroStore();  // never destroyed
    return *instance;
}

MacroStore::MacroStore() { Reset(); }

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
    path = file;
    pugi::xml_document doc;
    if (!LoadDocument(doc, file, &lastError_, pugi::encoding_utf8)) {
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
    if (pugi::xml_node macro = FirstChildNoCase(doc, "macro")) {
        ForEachElementChild(macro, [&](const pugi::xml_node& groupNode) {
            MacroGroup& g = loaded.emplace_back();
            ForEachElementChild(groupNode, [&](const pugi::xml_node& itemNode) {
                g.items.push_back(MacroItem{Number(itemNode, "code"), Number(itemNode, "state"),
                                            Number(itemNode, "delay"),
                                            FirstAttributeNoCase(itemNode, "name").value()});
            });
            g.name = FirstAttributeNoCase(groupNode, "name").value();
        });
    }
    groups = std::move(loaded);

    // Without "config" the settings keep their values; inside it an absent attribute gives 0.
    if (pugi::xml_node config = FirstChildNoCase(doc, "config")) {
        play = SignedField(config, "play");
        type = SignedField(config, "type");
        repeat = SignedField(config, "repeat");
        // A delay is a number of milliseconds: a negative one in the file reads as none.
        delay = std::max(SignedField(config, "delay"), 0);
        mode = SignedField(config, "mode");
        media = SignedField(config, "media");
        function = SignedField(config, "function");
        group = SignedField(config, "group");
        skcode = SignedField(config, "skcode");
    }
}

std::string MacroStore::Serialize() const {
    pugi::xml_document doc;
    pugi::xml_node config = doc.append_child("config");
    config.append_attribute("type") = type;
    config.append_attribute("repeat") = repeat;
    config.append_attribute("mode") = mode;
    config.append_attribute("delay") = delay;
    config.append_attribute("media") = media;
    config.append_attribute("function") = function;
    config.append_attribute("group") = group;
    config.append_attribute("skcode") = skcode;
    config.append_attribute("play") = play;
    pugi::xml_node macro = doc.append_child("macro");
    for (const MacroGroup& g : groups) {
        pugi::xml_node groupNode = macro.append_child("group");
        groupNode.append_attribute("name") = g.name.c_str();
        for (const MacroItem& item : g.items) {
            pugi::xml_node itemNode = groupNode.append_child("item");
            itemNode.append_attribute("code") = item.code;
            itemNode.append_attribute("state") = item.state;
            itemNode.append_attribute("delay") = item.delay;
            itemNode.append_attribute("name") = item.name.c_str();
        }
    }
    return SerializeDocument(doc);
}

bool MacroStore::Save() {
    if (path.empty()) {
        lastError_ = "save: no file path";
        return false;
    }
    if (!unread_.SetAside(&lastError_)) return false;
    return ReplaceFileAtomically(path, Serialize(), &lastError_);
}

MacroGroup* MacroStore::Group(int32_t position) {
    if (position < 0) position = group;
    return position >= 0 && position < GroupCount() ? &groups[static_cast<size_t>(position)] : nullptr;
}

const MacroGroup* MacroStore::Group(int32_t position) const {
    return const_cast<MacroStore*>(this)->Group(position);
}

bool MacroStore::AddGroup() {
    std::unordered_set<std::string_view> taken;
    taken.reserve(groups.size());
    for (const MacroGroup& g : groups) taken.insert(g.name);
    // Counting up from the group count always reaches a free name within count + 1 tries.
    for (int64_t n = static_cast<int64_t>(groups.size());; ++n) {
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
    Save();
    return true;
}

bool MacroStore::RenameGroup(int32_t position, std::string_view name) {
    if (position < 0 || position >= GroupCount()) return false;
    MacroGroup& g = groups[static_cast<size_t>(position)];
    if (g.name == name) return false;
    g.name = std::string(name);
    Save();
    return true;
}

}  // namespace tavelin
