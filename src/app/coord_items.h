#pragma once
// The keys of the keyboard picture: reading the coordinates file, the hit test and the flag
// operations, free of any widget so that they can be checked without a display.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavelin::app {

struct CoordRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    // Right and bottom edges are outside the rectangle.
    bool Contains(int32_t x, int32_t y) const { return x >= left && x < right && y >= top && y < bottom; }
    bool operator==(const CoordRect&) const = default;
};

// 0xAARRGGBB.
using Argb = uint32_t;
inline constexpr Argb kDefaultKeyColor = 0xFFFFFFFF;

struct CoordButtonItem {
    int32_t id = -1;
    int32_t va = -1;
    std::string name;  // UTF-8
    CoordRect rect;
    Argb color = kDefaultKeyColor;
    std::string tip;  // UTF-8
    int32_t checked = 0;
    int32_t hover = 0;
    int32_t pressed = 0;
};

// Addresses every item in SetItemTip, SetItemChecked and ToggleItem.
inline constexpr int32_t kAllItems = 0x7FFFFFFF;

// "FF 00 00", "#ff0000", "0x00FF00": hexadecimal after every space and '#' is removed; up to six
// digits are RRGGBB (opaque), seven or eight are RRGGBBAA. nullopt when no hexadecimal digit starts
// the text.
std::optional<Argb> ParseKeyColor(std::string_view text);
// "x,y,w,h" (spaces ignored) to left, top, right = x + w, bottom = y + h; unreadable numbers are 0.
CoordRect ParseKeyRect(std::string_view text);
// The application directory joined with the file name, with a separator unless the name starts
// with one; backslashes become slashes.
std::string JoinCoordinatesPath(std::string_view applicationDirectory, std::string_view fileName);

// The children of the top-level "positions" element, in document order; empty when the file is
// missing or not well-formed. `error` receives the reason.
std::vector<CoordButtonItem> LoadCoordinatesFile(const std::string& path, std::string* error = nullptr);
std::vector<CoordButtonItem> ParseCoordinates(std::string_view xmlText, std::string* error = nullptr);

// Index of the first item whose rectangle holds the point, or -1.
int HitTest(const std::vector<CoordButtonItem>& items, int32_t x, int32_t y);

// Sets `hover` of every item under the point and clears it elsewhere; returns the index of the
// last hovered item in list order, or -1.
int UpdateHover(std::vector<CoordButtonItem>& items, int32_t x, int32_t y);

// The tooltip a hovered item shows: its tip, or its name when the tip is empty.
const std::string& ItemToolTip(const CoordButtonItem& item);

// The checked-state change a button-down on item `hit` makes: mode 1 keeps one key checked, mode 2
// toggles the key, any other mode changes nothing. Returns whether anything may have changed.
bool ApplySelection(std::vector<CoordButtonItem>& items, int hit, int32_t selectionMode);

// First item with that id (every item for kAllItems); false when none matched.
bool SetItemTip(std::vector<CoordButtonItem>& items, std::string_view tip, int32_t id);
bool SetItemChecked(std::vector<CoordButtonItem>& items, int32_t id, int32_t value);
bool ToggleItem(std::vector<CoordButtonItem>& items, int32_t id);
const CoordButtonItem* FindItem(const std::vector<CoordButtonItem>& items, int32_t id);

}  // namespace tavelin::app
