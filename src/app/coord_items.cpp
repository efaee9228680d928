/*
 * Reads key rectangles from a "positions" XML document with pugixml and provides the widget-free
 * operations the keyboard picture runs on them. ItemsOf turns each element child into a
 * CoordButtonItem through case-insensitive attribute lookups and the colour and rectangle parsers.
 * The resulting vector is the state that the hit test, the hover update, the selection and the
 * flag setters change in place. HitTest and UpdateHover return positions in that vector, while
 * SetItemTip, SetItemChecked, ToggleItem and FindItem match on the item's id.
 */
#include "app/coord_items.h"

#include <pugixml.hpp>

#include "settings/number_text.h"
#include "settings/xml_util.h"

namespace tavelin::app {
namespace {

// Value 0 to 15 of one hexadecimal character, or -1 for any other character; callers only test the
// result against zero before using it.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Colours pass alsoHash so that "#FF 00 00" becomes "FF0000". Rectangles keep '#', which then
// makes its field unreadable, so that field reads as 0.
std::string WithoutSpaces(std::string_view text, bool alsoHash) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != ' ' && !(alsoHash && c == '#')) out.push_back(c);
    return out;
}

// A missing attribute gives `missing`, which is -1 for both id and va.
int32_t IntAttribute(const pugi::xml_node& node, std::string_view name, int32_t missing) {
    pugi::xml_attribute a = FirstAttributeNoCase(node, name);
    return a ? ReadInt32(a.value()) : missing;
}

std::vector<CoordButtonItem> ItemsOf(const pugi::xml_document& doc) {
    std::vector<CoordButtonItem> items;
    pugi::xml_node positions = doc.child("positions");
    // With no "positions" element this is pugixml's null node, which has no children, so the list
    // comes back empty. Text and comment nodes are skipped.
    for (pugi::xml_node child = positions.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) continue;
        CoordButtonItem item;
        item.id = IntAttribute(child, "id", -1);
        item.va = IntAttribute(child, "va", -1);
        if (pugi::xml_attribute a = FirstAttributeNoCase(child, "name")) item.name = a.value();
        if (pugi::xml_attribute a = FirstAttributeNoCase(child, "rect")) item.rect = ParseKeyRect(a.value());
        if (pugi::xml_attribute a = FirstAttributeNoCase(child, "color"))
            item.color = ParseKeyColor(a.value()).value_or(kDefaultKeyColor);
        items.push_back(std::move(item));
    }
    return items;
}

}  // namespace

std::optional<Argb> ParseKeyColor(std::string_view text) {
    std::string s = WithoutSpaces(text, true);
    std::string_view digits = s;
    // The "0x" prefix is dropped only when a hex digit follows it. "0x" alone keeps its '0', which
    // reads as a single digit: opaque black.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X') && HexDigit(digits[2]) >= 0)
        digits.remove_prefix(2);
    uint32_t value = 0;
    size_t count = 0;
    // Reading stops at the first non-hex character or after eight digits. Anything after that
    // point is ignored.
    while (count < digits.size() && count < 8 && HexDigit(digits[count]) >= 0)
        value = value << 4 | static_cast<uint32_t>(HexDigit(digits[count++]));
    if (count == 0) return std::nullopt;
    // Short values are not expanded, so "FFF" gives 0xFF000FFF, not white. "FF0000" gives
    // 0xFFFF0000.
    if (count <= 6) return 0xFF000000u | value;
    // A seventh digit is the alpha's high nibble: "FF00008" becomes 0xFF000080 here, and the line
    // below turns that into 0x80FF0000.
    if (count == 7) value <<= 4;
    // "00FF00CC" gives value 0x00FF00CC, which becomes 0xCC000000 | 0x0000FF00 = 0xCC00FF00.
    return (value & 0xFFu) << 24 | value >> 8;  // RRGGBBAA to AARRGGBB
}

CoordRect ParseKeyRect(std::string_view text) {
    std::string s = WithoutSpaces(text, false);
    int32_t v[4] = {0, 0, 0, 0};
    size_t start = 0;
    // Only the first four fields count. "10,20,30,40" gives left 10, top 20, right 40, bottom 60.
    for (int i = 0; i < 4 && start <= s.size(); ++i) {
        size_t comma = s.find(',', start);
        std::string_view part = std::string_view(s).substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        bool ok = !part.empty();
        size_t p = (ok && (part[0] == '-' || part[0] == '+')) ? 1 : 0;
        // A lone sign, or an empty field as in "1,,3,4", leaves that value at 0.
        ok = ok && p < part.size();
        for (size_t k = p; ok && k < part.size(); ++k) ok = part[k] >= '0' && part[k] <= '9';
        if (ok) v[i] = ReadInt32(part);
        // A trailing comma, as in "1,2,", sets start to the string's size. The next field is then
        // empty and reads as 0.
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return CoordRect{v[0], v[1], v[0] + v[2], v[1] + v[3]};
}

std::string JoinCoordinatesPath(std::string_view applicationDirectory, std::string_view fileName) {
    std::string path(applicationDirectory);
    bool startsWithSeparator = !fileName.empty() && (fileName[0] == '/' || fileName[0] == '\\');
    if (!startsWithSeparator) path.push_back('/');
    path.append(fileName);
    // Backslashes in the directory are converted as well. For example, "dir" joined with
    // "\keys.xml" gives "dir/keys.xml".
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

std::vector<CoordButtonItem> LoadCoordinatesFile(const std::string& path, std::string* error) {
    pugi::xml_document doc;
    if (!LoadDocument(doc, path, error)) return {};
    return ItemsOf(doc);
}

std::vector<CoordButtonItem> ParseCoordinates(std::string_view xmlText, std::string* error) {
    pugi::xml_document doc;
    // load_buffer takes the view's size, so the text needs no terminating null. On failure,
    // pugixml's description of the error goes to `error`.
    pugi::xml_parse_result result = doc.load_buffer(xmlText.data(), xmlText.size());
    if (!result) {
        if (error) *error = result.description();
        return {};
    }
    return ItemsOf(doc);
}

// Where rectangles overlap, the earliest item wins here. UpdateHover reports the last one, so the
// two can name different items for the same point.
int HitTest(const std::vector<CoordButtonItem>& items, int32_t x, int32_t y) {
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].rect.Contains(x, y)) return static_cast<int>(i);
    return -1;
}

int UpdateHover(std::vector<CoordButtonItem>& items, int32_t x, int32_t y) {
    int last = -1;
    for (size_t i = 0; i < items.size(); ++i) {
        // Every item is rewritten, so a point outside all rectangles, such as one reported on
        // leaving the widget, clears every hover flag.
        items[i].hover = items[i].rect.Contains(x, y) ? 1 : 0;
        if (items[i].hover) last = static_cast<int>(i);
    }
    return last;
}

const std::string& ItemToolTip(const CoordButtonItem& item) { return item.tip.empty() ? item.name : item.tip; }

bool ApplySelection(std::vector<CoordButtonItem>& items, int hit, int32_t selectionMode) {
    // Any index outside the list, including HitTest's -1, changes nothing and returns false.
    if (hit < 0 || hit >= static_cast<int>(items.size())) return false;
    // Clicking the key that is already checked in mode 1 leaves it checked.
    if (selectionMode == 1) {
        for (CoordButtonItem& item : items) item.checked = 0;
        items[static_cast<size_t>(hit)].checked = 1;
        return true;
    }
    if (selectionMode == 2) {
        CoordButtonItem& item = items[static_cast<size_t>(hit)];
        item.checked = item.checked ? 0 : 1;
        return true;
    }
    return false;
}

namespace {
// With a concrete id, only the first matching item in list order changes, and later duplicates
// stay as they are. With kAllItems, every item changes, and the result is false only for an empty
// list.
template <typename F>
bool ForItems(std::vector<CoordButtonItem>& items, int32_t id, F&& change) {
    bool any = false;
    for (CoordButtonItem& item : items) {
        if (id != kAllItems && item.id != id) continue;
        change(item);
        any = true;
        if (id != kAllItems) break;
    }
    return any;
}
}  // namespace

bool SetItemTip(std::vector<CoordButtonItem>& items, std::string_view tip, int32_t id) {
    return ForItems(items, id, [&](CoordButtonItem& item) { item.tip = tip; });
}

// The value is stored as given, not limited to 0 or 1.
bool SetItemChecked(std::vector<CoordButtonItem>& items, int32_t id, int32_t value) {
    return ForItems(items, id, [&](CoordButtonItem& item) { item.checked = value; });
}

bool ToggleItem(std::vector<CoordButtonItem>& items, int32_t id) {
    return ForItems(items, id, [&](CoordButtonItem& item) { item.checked = item.checked ? 0 : 1; });
}

// Unlike the setters, this treats kAllItems as an ordinary id.
const CoordButtonItem* FindItem(const std::vector<CoordButtonItem>& items, int32_t id) {
    for (const CoordButtonItem& item : items)
        if (item.id == id) return &item;
    return nullptr;
}

}  // namespace tavelin::app
