/*
 * Keeps the list of key reassignments in memory and in an XML file of top-level record elements.
 * Loading reads the whole file, parses it with pugixml and turns each element into a
 * KeyAssignment. Saving writes the list back as text without building a tree. Every change copies
 * the current list, edits the copy and swaps it in through Publish, so readers calling Entries
 * only take the pointer under a short lock. Changes, loads and saves hold writeMutex_ for their
 * whole run, and SaveLocked first moves aside any file that Load could not read.
 */
#include "macro/assignment_store.h"

#include <array>
#include <limits>
#include <utility>

#include "platform/file_replace.h"
#include "settings/number_text.h"
#include "settings/xml_util.h"

namespace tavelin {
namespace {

// Reads decimal text as unsigned. Type and repeat go through here and are then cast, so a value
// above INT32_MAX keeps its bit pattern and comes out negative.
uint32_t Unsigned(const char* text) { return ReadUInt32(text, NumberBase::Decimal, Overflow::ClampMagnitude); }

// AttributesNoCase hands the values back in this order, and the structured bindings in
// ReadAssignment take them by position.
constexpr std::array<std::string_view, 6> kRecordAttributes{"code", "play", "type", "repeat", "name", "group"};
constexpr std::array<std::string_view, 4> kItemAttributes{"code", "state", "delay", "name"};

// Turns one record element into an assignment. The key code goes through ReadKeyCodeText, play is
// read as a saturating signed number, and type and repeat go through Unsigned.
KeyAssignment ReadAssignment(const pugi::xml_node& node) {
    const auto [code, play, type, repeat, name, group] = AttributesNoCase(node, kRecordAttributes);
    KeyAssignment a;
    a.code = ReadKeyCodeText(code);
    a.play = ReadInt32(play, NumberBase::Decimal, Overflow::Saturate);
    a.type = static_cast<int32_t>(Unsigned(type));
    a.repeat = static_cast<int32_t>(Unsigned(repeat));
    a.name = name;
    a.group = group;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        // Only element children become items; text and comment nodes between them are skipped.
        if (child.type() != pugi::node_element) continue;
        const auto [itemCode, state, delay, itemName] = AttributesNoCase(child, kItemAttributes);
        a.items.push_back(MacroItem{static_cast<uint32_t>(ReadKeyCodeText(itemCode)), Unsigned(state), Unsigned(delay),
                                    itemName});
    }
    return a;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The XML declaration followed by nothing but white space and comments: the file of no
// assignments that Clear writes.
bool IsDeclarationAlone(std::string_view bytes) {
    // A leading UTF-8 byte order mark is skipped before the declaration is looked for.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    size_t at = 0;
    while (at < bytes.size() && IsSpace(bytes[at])) ++at;
    // The declaration must be the first thing after leading white space and must go on with a
    // space or tab, so a comment before it gives false.
    if (bytes.substr(at, 6) != "<?xml " && bytes.substr(at, 6) != "<?xml\t") return false;
    size_t end = bytes.find("?>", at);
    if (end == std::string_view::npos) return false;
    at = end + 2;
    // Each pass skips white space, then one comment. For example "<?xml version=\"1.0\"?>\n<!-- x
    // -->\n" reaches the end and gives true, while other text, or a comment without "-->", gives
    // false.
    for (;;) {
        while (at < bytes.size() && IsSpace(bytes[at])) ++at;
        if (at == bytes.size()) return true;
        if (bytes.substr(at, 4) != "<!--") return false;
        end = bytes.find("-->", at + 4);
        if (end == std::string_view::npos) return false;
        at = end + 3;
    }
}

}  // namespace

// Parses once to learn the sign and size; only a negative value is read again with saturation. For
// example "70004" is positive and fits, so it gives 0x70004.
int32_t ReadKeyCodeText(std::string_view text) {
    NumberParts parts = ParseNumberText(text, NumberBase::Hexadecimal);
    if (parts.negative) return ReadInt32(text, NumberBase::Hexadecimal, Overflow::Saturate);
    if (parts.beyond32Bits) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(parts.low32);
}

// Starts with an empty published list, so Entries never hands out a null pointer.
AssignmentStore::AssignmentStore() : list_(std::make_shared<const List>()) {}

AssignmentStore::Snapshot AssignmentStore::Entries() const {
    std::lock_guard lock(listMutex_);
    return list_;
}

void AssignmentStore::Publish(std::shared_ptr<const List> list) {
    std::shared_ptr<const List> old;
    {
        std::lock_guard lock(listMutex_);
        // Only the pointer swap is under listMutex_, so readers wait for this exchange, never for
        // parsing or saving.
        old = std::exchange(list_, std::move(list));
    }
    // `old` is released here, outside the lock; a reader still holding it keeps it alive.
}

bool AssignmentStore::Load(const std::filesystem::path& file) {
    std::lock_guard lock(writeMutex_);
    // The path is recorded before reading, so a later Save writes here even when this load failed.
    path_ = file;
    std::string bytes;
    if (!ReadWholeFile(file, bytes, &lastError_)) {
        // The failure is noted so that the unreadable file is set aside before the next save
        // instead of being overwritten.
        unread_.Note(file, lastError_);
        return false;
    }
    if (!ReadLocked(bytes)) {
        lastError_ = "parse " + file.string() + ": " + lastError_;
        unread_.Note(file, lastError_);
        return false;
    }
    unread_.Forget();
    return true;
}

bool AssignmentStore::LoadFromBytes(std::string_view bytes) {
    std::lock_guard lock(writeMutex_);
    return ReadLocked(bytes);
}

bool AssignmentStore::SetAsideUnread() {
    std::lock_guard lock(writeMutex_);
    return unread_.SetAside(&lastError_);
}

std::string AssignmentStore::TakeSetAsideNotice() {
    std::lock_guard lock(writeMutex_);
    return unread_.TakeNotice();
}

bool AssignmentStore::ReadLocked(std::string_view bytes) {
    pugi::xml_document doc;
    pugi::xml_parse_result result = doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_utf8);
    // A parse error fails the load, except a file with no element whose bytes are the declaration
    // alone, which loads as an empty list.
    if (!result && !(result.status == pugi::status_no_document_element && IsDeclarationAlone(bytes))) {
        // With no element and no proper declaration, for example an empty file, the message says
        // so instead of giving pugixml's description.
        lastError_ = result.status == pugi::status_no_document_element ? "no assignment and no XML declaration"
                                                                        : result.description();
        lastError_ += " at offset " + std::to_string(result.offset);
        return false;
    }
    // The new list is built apart and published only after a successful parse, so a failed load
    // leaves the current list as it was.
    auto list = std::make_shared<List>();
    for (pugi::xml_node node = doc.first_child(); node; node = node.next_sibling())
        if (node.type() == pugi::node_element) list->push_back(ReadAssignment(node));
    lastError_.clear();
    Publish(std::move(list));
    return true;
}

// Written straight into the output: no tree is built for a save.
std::string AssignmentStore::Serialize(const List& list) {
    // A reservation, not a limit: 32, plus for each record 96, the name and group lengths, and 64
    // per item. One record named "A" in group "B" with one item reserves 32 + 96 + 1 + 1 + 64 =
    // 194 bytes.
    size_t estimate = 32;
    for (const KeyAssignment& a : list) estimate += 96 + a.name.size() + a.group.size() + a.items.size() * 64;
    std::string out;
    out.reserve(estimate);
    XmlStreamWriter xml(out);
    for (const KeyAssignment& a : list) {
        xml.Open("record");
        // The code is written in hexadecimal through uint32_t, so -1 is saved as "ffffffff", which
        // ReadKeyCodeText reads back as -1.
        xml.Attribute("code", HexText(static_cast<uint32_t>(a.code)));
        xml.Attribute("play", a.play);
        xml.Attribute("type", a.type);
        xml.Attribute("repeat", a.repeat);
        xml.Attribute("name", a.name);
        xml.Attribute("group", a.group);
        for (const MacroItem& item : a.items) {
            xml.Open("item");
            xml.Attribute("code", HexText(item.code));
            xml.Attribute("state", item.state);
            xml.Attribute("delay", item.delay);
            xml.Attribute("name", item.name);
            xml.Close();
        }
        xml.Close();
    }
    return out;
}

// Serializes the snapshot taken now; a change published afterwards is not in the result.
std::string AssignmentStore::Serialize() const { return Serialize(*Entries()); }

bool AssignmentStore::SaveLocked(const List& list) {
    if (path_.empty()) {
        lastError_ = "save: no file path";
        return false;
    }
    // The file the last Load could not read is moved aside first; if that fails, nothing is
    // written and lastError_ says why.
    if (!unread_.SetAside(&lastError_)) return false;
    return ReplaceFileAtomically(path_, Serialize(list), &lastError_);
}

bool AssignmentStore::Save() {
    std::lock_guard lock(writeMutex_);
    return SaveLocked(*Entries());
}

bool AssignmentStore::Put(const KeyAssignment& assignment) {
    std::lock_guard lock(writeMutex_);
    // Works on a copy of the current snapshot; readers keep seeing the old list until Publish.
    auto list = std::make_shared<List>(*Entries());
    for (KeyAssignment& entry : *list) {
        if (entry.code == assignment.code) {
            entry = assignment;
            Publish(std::move(list));
            return true;
        }
    }
    list->push_back(assignment);
    // Holds the appended list because `list` is moved into Publish, so the save writes exactly
    // what was published.
    std::shared_ptr<const List> published = list;
    Publish(std::move(list));
    return SaveLocked(*published);
}

bool AssignmentStore::Remove(int32_t code) {
    std::lock_guard lock(writeMutex_);
    Snapshot current = Entries();
    // Example: removing b from [a, b, c] finds i = 1, then copies [a] and [c] into a new list of
    // two.
    for (size_t i = 0; i < current->size(); ++i) {
        if ((*current)[i].code != code) continue;
        auto list = std::make_shared<List>();
        list->reserve(current->size() - 1);
        list->insert(list->end(), current->begin(), current->begin() + static_cast<ptrdiff_t>(i));
        list->insert(list->end(), current->begin() + static_cast<ptrdiff_t>(i) + 1, current->end());
        Publish(std::move(list));
        return true;
    }
    return false;
}

bool AssignmentStore::Clear() {
    std::lock_guard lock(writeMutex_);
    // The empty list is published before saving, so it stays empty even when the save fails.
    Publish(std::make_shared<const List>());
    return SaveLocked(List{});
}

bool AssignmentStore::Find(int32_t code, KeyAssignment& out) const {
    // One snapshot serves the whole search, so a concurrent change is never seen halfway; the
    // match is copied out.
    Snapshot list = Entries();
    for (const KeyAssignment& entry : *list) {
        if (entry.code == code) {
            out = entry;
            return true;
        }
    }
    return false;
}

std::filesystem::path AssignmentStore::Path() const {
    // Taken under writeMutex_, so this waits for any load or save in progress.
    std::lock_guard lock(writeMutex_);
    return path_;
}

std::string AssignmentStore::LastError() const {
    std::lock_guard lock(writeMutex_);
    return lastError_;
}

}  // namespace tavelin
