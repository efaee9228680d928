#include "settings/control_names.h"

#include <algorithm>

namespace tavelin {
namespace {

// The names in the order in which they first occur in the UI layouts (main window, macro
// editor), then the message box's; generated at build time from the layouts, so the identifiers
// given from kFirstControlId follow the package the program is built with.
constexpr std::array<std::u16string_view, kControlNameCount - 1> kLayoutOrder = {
#include "control_name_order.inc"
};

constexpr ControlNameRow MakeRow(std::u16string_view name, int32_t id) {
    ControlNameRow row{};
    std::copy(name.begin(), name.end(), row.name);
    row.id = id;
    return row;
}

constexpr std::array<ControlNameRow, kControlNameCount> BuildTable() {
    std::array<ControlNameRow, kControlNameCount> rows{};
    rows[0] = MakeRow(control_name::_name_start, kNameStartId);
    for (std::size_t i = 0; i < kLayoutOrder.size(); ++i)
        rows[i + 1] = MakeRow(kLayoutOrder[i], kFirstControlId + static_cast<int32_t>(i));
    // char16_t is unsigned, so string_view ordering is ordering by UTF-16 code units.
    std::sort(rows.begin(), rows.end(),
              [](const ControlNameRow& a, const ControlNameRow& b) { return a.nameView() < b.nameView(); });
    return rows;
}

static_assert(std::all_of(kLayoutOrder.begin(), kLayoutOrder.end(),
                          [](std::u16string_view n) { return !n.empty() && n.size() < kControlNameCapacity; }),
              "a control name must fit its row");

constexpr std::array<ControlNameRow, kControlNameCount> kSortedTable = BuildTable();

static_assert(kSortedTable[0].nameView() == control_name::_name_start, "\"_name_start\" must sort first");
static_assert(std::adjacent_find(kSortedTable.begin(), kSortedTable.end(),
                                 [](const ControlNameRow& a, const ControlNameRow& b) {
                                     return !(a.nameView() < b.nameView());
                                 }) == kSortedTable.end(),
              "control names must be distinct");

}  // namespace

const std::array<ControlNameRow, kControlNameCount> kControlNameTable = kSortedTable;

std::optional<int32_t> FindControlId(std::u16string_view name) {
    const auto row = std::lower_bound(
        kControlNameTable.begin(), kControlNameTable.end(), name,
        [](const ControlNameRow& r, std::u16string_view n) { return r.nameView() < n; });
    if (row == kControlNameTable.end() || row->nameView() != name) return std::nullopt;
    return row->id;
}

std::u16string_view FindControlName(int32_t id) {
    for (const ControlNameRow& row : kControlNameTable)
        if (row.id == id) return row.nameView();
    return {};
}

}  // namespace tavelin
