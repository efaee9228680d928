#pragma once
// "macro.xml": the macro library (named groups of recorded key events) and the last state of the
// macro window. Two top-level elements and no root:
//
//   <?xml version="1.0"?>
//   <config type="0" repeat="1" mode="0" delay="10" media="0" function="0" group="0" skcode="0" play="0" />
//   <macro>
//   	<group name="Group 0">
//   		<item code="458756" state="1" delay="10" name="A" />
//   	</group>
//   </macro>
//
// The store is always saved whole, atomically. Used on one thread (the user interface's).
// Text fields hold UTF-8.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "settings/unread_file.h"

namespace pugi {
class xml_document;
}

namespace tavelin {

// One key event.
struct MacroItem {
    uint32_t code = 0;   // key code: usage page in bits 16..31, usage in bits 0..15
    uint32_t state = 0;  // 1: the key goes down, 0: it goes up
    uint32_t delay = 0;  // milliseconds to wait after this event
    std::string name;    // the key's display name when it was recorded

    friend bool operator==(const MacroItem&, const MacroItem&) = default;
};

// One named macro. The item operations do not save; the next save of the store writes them.
struct MacroGroup {
    std::string name;
    std::vector<MacroItem> items;

    int32_t ItemCount() const { return static_cast<int32_t>(items.size()); }
    // The item at `position`, or null outside the list.
    MacroItem* Item(int32_t position);
    const MacroItem* Item(int32_t position) const;
    void AppendItem(uint32_t code, uint32_t state, uint32_t delay, std::string_view name);
    bool DeleteItem(int32_t position);
    void Clear() { items.clear(); }
    // Exchanges the items at position - 1 and position when 0 < position < count.
    bool MoveUp(int32_t position);
    // Exchanges the items at position and position + 1 when 0 <= position and position + 1 < count.
    bool MoveDown(int32_t position);

    friend bool operator==(const MacroGroup&, const MacroGroup&) = default;
};

class MacroStore {
public:
    MacroStore();  // the defaults, no path; tests make their own and Load a path
    MacroStore(const MacroStore&) = delete;
    MacroStore& operator=(const MacroStore&) = delete;

    // Every field but `path` to its default; all groups removed. Does not save.
    void Reset();

    // Sets `path` and reads the file. A missing or malformed file returns false and leaves every
    // other field as it was, so the first save creates the file. A file that is there but could
    // not be read is set aside before the first save replaces it (SetAsideUnread).
    bool Load(const std::filesystem::path& file);
    // Reads bytes as the file would be read (path untouched).
    bool LoadFromBytes(std::string_view bytes);
    // Writes the whole store to `path`, replacing the file atomically; false when it could not.
    // A file the last Load could not read is moved aside first; when that fails nothing is written.
    bool Save();
    // Moves the file the last Load could not read aside now (true when there was none or it
    // moved); the user is then told with SetAsideNotice.
    bool SetAsideUnread() { return unread_.SetAside(&lastError_); }
    // "macro.xml could not be read (...); it was kept as ..." once, after a file was set aside.
    std::string TakeSetAsideNotice() { return unread_.TakeNotice(); }
    // The bytes Save writes: the macro window's settings ("config") and the groups.
    std::string Serialize() const;
    // The groups alone, as a library file to move to another machine holds them: the window's
    // settings stay behind. With no groups, a document with an empty "macro" element.
    std::string SerializeLibrary() const;

    int32_t GroupCount() const { return static_cast<int32_t>(groups.size()); }
    // The group at `position`, or null outside the list; a negative position stands for `group`.
    MacroGroup* Group(int32_t position);
    const MacroGroup* Group(int32_t position) const;
    // Appends an empty group named "Group <n>" (n the group count plus one, raised until the
    // name is free), then saves; returns the save's result.
    bool AddGroup();
    // Removes the group at a valid position and saves; false when the position is not valid.
    bool DeleteGroup(int32_t position);
    // Renames a valid group to a different text and saves; false (nothing changes) otherwise.
    bool RenameGroup(int32_t position, std::string_view name);

    // Why the last Load or Save failed, with the operation and the path.
    const std::string& LastError() const { return lastError_; }

    // The macro window's last state; read and written directly by the window.
    int32_t type = 0;       // tab: 0 recorded macro, 1 single key, 2 function key, 3 combination
    int32_t repeat = 1;     // repeat count given to a macro assignment
    int32_t delay = 10;     // ms between recorded events in fixed-delay mode
    int32_t mode = 0;       // delay mode: 0 real time, 1 fixed, 2 none
    int32_t media = 0;      // position in the function-key catalogue
    int32_t function = 0;   // position in the key-combination catalogue
    int32_t skcode = 0;     // key code chosen on the single-key tab
    int32_t group = 0;      // selected group, -1 for none
    int32_t playValue = 0;  // play kind of the selected play-mode entry (not stored)
    int32_t play = 0;       // position in the play-mode list
    std::filesystem::path path;
    std::vector<MacroGroup> groups;

private:
    void ReadDocument(const pugi::xml_document& doc);

    std::string lastError_;
    UnreadFile unread_;
};

}  // namespace tavelin
