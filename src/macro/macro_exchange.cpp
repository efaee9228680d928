/*
 * Moves macro groups between a store and a library file. ReadMacroLibrary checks that the file
 * holds a "macro" element and lets a throwaway MacroStore parse it, keeping only its groups.
 * MergeMacroGroups puts them into the target store. ImportMacroLibrary runs both, saves, and
 * restores the groups and selection when the save fails.
 */
#include "macro/macro_exchange.h"

#include <unordered_set>
#include <utility>

#include "platform/file_replace.h"
#include "settings/xml_util.h"

namespace tavelin {

bool ReadMacroLibrary(const std::filesystem::path& file, std::vector<MacroGroup>& groups, std::string* error) {
    std::string bytes;
    std::string reason;
    if (!ReadWholeFile(file, bytes, &reason)) {
        if (error) *error = reason;
        return false;
    }
    pugi::xml_document doc;
    if (!ParseDocument(doc, bytes, pugi::encoding_utf8, &reason)) {
        if (error) *error = "parse " + file.string() + ": " + reason;
        return false;
    }
    // A parse without "macro" would still succeed and give no groups, so such a file is refused
    // here rather than imported as empty.
    if (!FirstChildNoCase(doc, "macro")) {
        if (error) *error = file.string() + " holds no macro library (no \"macro\" element)";
        return false;
    }
    MacroStore library;
    // The same bytes were already parsed above with the same encoding. The temporary store's
    // config values are dropped.
    library.LoadFromBytes(bytes);
    groups = std::move(library.groups);
    return true;
}

std::vector<MacroRename> MergeMacroGroups(MacroStore& store, std::vector<MacroGroup> groups, MacroImport mode) {
    std::vector<MacroRename> renamed;
    if (mode == MacroImport::Replace) {
        store.groups = std::move(groups);
        store.group = store.groups.empty() ? -1 : 0;
        return renamed;
    }
    // Names already in the store, and each incoming name once placed, count as taken. With "A" in
    // the store and "A", "A" in the file, the incoming ones become "A (2)" and "A (3)".
    std::unordered_set<std::string> taken;
    for (const MacroGroup& g : store.groups) taken.insert(g.name);
    for (MacroGroup& g : groups) {
        std::string name = g.name;
        for (int n = 2; taken.count(name); ++n) name = g.name + " (" + std::to_string(n) + ")";
        if (name != g.name) renamed.push_back({g.name, name});
        g.name = name;
        taken.insert(std::move(name));
        store.groups.push_back(std::move(g));
    }
    return renamed;
}

bool ImportMacroLibrary(MacroStore& store, const std::filesystem::path& file, MacroImport mode, std::string* error,
                        bool* unreadable, int* imported, std::vector<MacroRename>* renamed) {
    std::vector<MacroGroup> groups;
    if (unreadable) *unreadable = false;
    if (!ReadMacroLibrary(file, groups, error)) {
        if (unreadable) *unreadable = true;
        return false;
    }
    // Counted before the groups are moved into the merge.
    const int count = static_cast<int>(groups.size());
    // Copies of the groups and the selection, taken before merging, so a failed save can put the
    // store back.
    std::vector<MacroGroup> before = store.groups;
    const int32_t selected = store.group;
    std::vector<MacroRename> renames = MergeMacroGroups(store, std::move(groups), mode);
    if (!store.Save()) {
        if (error) *error = store.LastError();
        store.groups = std::move(before);
        store.group = selected;
        return false;
    }
    if (imported) *imported = count;
    if (renamed) *renamed = std::move(renames);
    return true;
}

bool ExportMacroLibrary(const MacroStore& store, const std::filesystem::path& file, std::string* error) {
    return ReplaceFileAtomically(file, store.SerializeLibrary(), error);
}

}  // namespace tavelin
