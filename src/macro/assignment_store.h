#pragma once
// "record.xml": the keys the user has reassigned and what each now does. No root element; one
// top-level element per assignment, key codes in lower-case hexadecimal without prefix:
//
//   <?xml version="1.0"?>
//   <record code="70004" play="1" type="1" repeat="1" name="A" group="B">
//   	<item code="70005" state="1" delay="0" name="B" />
//   </record>
//
// Put, Remove, Clear, Load and Save run on the user-interface thread; look-ups may run on any
// other thread at the same time. Every change builds a new list and publishes it whole, so a
// reader holding a Snapshot sees one complete list, never one in the middle of a change.
// Text fields hold UTF-8.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "macro/macro_store.h"
#include "settings/unread_file.h"

namespace tavelin {

struct KeyAssignment {
    int32_t code = 0;    // key code of the reassigned physical key
    int32_t type = 0;    // 0 recorded macro, 1 single key, 2 function key, 3 key combination
    int32_t play = 0;    // play kind: how presses and releases of the key are acted on
    int32_t repeat = 0;  // passes for play kind 2
    std::string name;    // display name of the reassigned key
    std::string group;   // display name of what it now does
    std::vector<MacroItem> items;  // the events to send, copied when the assignment was made

    friend bool operator==(const KeyAssignment&, const KeyAssignment&) = default;
};

class AssignmentStore {
public:
    using List = std::vector<KeyAssignment>;
    // An immutable list; it stays valid and unchanged for as long as the holder keeps it.
    using Snapshot = std::shared_ptr<const List>;

    AssignmentStore();  // empty, no path; tests make their own and Load a path
    AssignmentStore(const AssignmentStore&) = delete;
    AssignmentStore& operator=(const AssignmentStore&) = delete;

    // Sets the path and reads the file; a missing or malformed file returns false and changes
    // nothing else. Otherwise the list becomes the file's assignments, in file order. A file of
    // no assignments is the declaration alone (what Clear writes), with nothing but white space
    // and comments after it; any other file without an element (empty, text, NUL bytes) is
    // malformed. A file that is there but could not be read is set aside before the first save.
    bool Load(const std::filesystem::path& file);
    // Reads bytes as the file would be read (path untouched).
    bool LoadFromBytes(std::string_view bytes);
    // Writes the whole list to the path, replacing the file atomically; false when it could not.
    // A file the last Load could not read is moved aside first; when that fails nothing is written.
    bool Save();
    // Moves the file the last Load could not read aside now (true when there was none or it moved).
    bool SetAsideUnread();
    // "record.xml could not be read (...); it was kept as ..." once, after a file was set aside.
    std::string TakeSetAsideNotice();
    // The bytes Save writes for the current list.
    std::string Serialize() const;
    static std::string Serialize(const List& list);

    // Replaces the first entry with the same code in place (no save), or appends the assignment
    // and saves. False only when it appended and the save failed.
    bool Put(const KeyAssignment& assignment);
    // Removes the first entry with `code` (no save); false when there is none.
    bool Remove(int32_t code);
    // Removes every entry and saves; returns the save's result.
    bool Clear();

    // The current list, for iteration in list order from any thread.
    Snapshot Entries() const;
    size_t Count() const { return Entries()->size(); }
    // Calls `visit(const KeyAssignment&)` for every entry with `code`, in list order, on one
    // snapshot. Returns how many matched.
    template <typename F>
    size_t ForEachWithCode(int32_t code, F&& visit) const {
        Snapshot list = Entries();
        size_t matched = 0;
        for (const KeyAssignment& entry : *list)
            if (entry.code == code) visit(entry), ++matched;
        return matched;
    }
    // A copy of the first entry with `code`; false when there is none.
    bool Find(int32_t code, KeyAssignment& out) const;

    std::filesystem::path Path() const;
    // Why the last Load or Save failed, with the operation and the path.
    std::string LastError() const;

private:
    void Publish(std::shared_ptr<const List> list);
    bool ReadLocked(std::string_view bytes);
    bool SaveLocked(const List& list);

    mutable std::mutex writeMutex_;  // serialises the changes, loads and saves
    mutable std::mutex listMutex_;   // guards the pointer swap only
    std::shared_ptr<const List> list_;
    std::filesystem::path path_;     // guarded by writeMutex_
    std::string lastError_;          // guarded by writeMutex_
    UnreadFile unread_;              // guarded by writeMutex_
};

// Reads a key code written in hexadecimal: a value that fits in 32 bits gives its bit pattern
// ("ffffffff" gives -1, the way it was written), a larger one holds at 0x7FFFFFFF, a negative
// one is negated ("-1" gives -1, below the 32-bit range holds at INT32_MIN).
int32_t ReadKeyCodeText(std::string_view text);

}  // namespace tavelin
