#pragma once
// Moving macro groups between libraries: a library file in macro.xml's own format is written from
// a store, or its groups are added to (or replace) a store's. The command line and the macro
// window use these same functions.
#include <filesystem>
#include <string>
#include <vector>

#include "macro/macro_store.h"

namespace tavelin {

enum class MacroImport { Add, Replace };

// A group that came in under another name because its own was taken.
struct MacroRename {
    std::string from;
    std::string to;
    friend bool operator==(const MacroRename&, const MacroRename&) = default;
};

// Reads the groups of a library file. False, with `error` naming the file and the reason
// ("/x/lib.xml: parse ...: unexpected end of data at offset 12", "... holds no macro library"),
// when it cannot be read or parsed or has no "macro" element.
bool ReadMacroLibrary(const std::filesystem::path& file, std::vector<MacroGroup>& groups, std::string* error);

// Appends `groups` to the store's (each name that is already taken gets " (2)", " (3)", ... until
// it is free) or, for Replace, makes them the whole library (the selection goes to the first
// group, or none). Does not save. Returns the groups that were renamed, in the file's order.
std::vector<MacroRename> MergeMacroGroups(MacroStore& store, std::vector<MacroGroup> groups, MacroImport mode);

// Reads `file`, merges its groups into the store and saves it. On any failure the store is left
// as it was and false is returned with `error`; `unreadable` (when given) is set when the file
// itself was refused, as opposed to the store's save failing. On success `imported` holds how
// many groups came in and `renamed` (when given) which of them took another name.
bool ImportMacroLibrary(MacroStore& store, const std::filesystem::path& file, MacroImport mode, std::string* error,
                        bool* unreadable = nullptr, int* imported = nullptr,
                        std::vector<MacroRename>* renamed = nullptr);

// Writes the store's groups (MacroStore::SerializeLibrary: macro.xml's format without the macro
// window's settings, which an import does not take over) to `file`, replacing it atomically;
// false with `error` when it could not.
bool ExportMacroLibrary(const MacroStore& store, const std::filesystem::path& file, std::string* error);

}  // namespace tavelin
