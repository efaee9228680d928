#include "settings/control_names.h"

#include <algorithm>

namespace tavelin {
namespace {

// The names in the order in which they first occur in the layouts (main window, macro editor,
// message box); their identifiers are given from kFirstControlId in this order.
constexpr std::array<std::u16string_view, kControlNameCount - 1> kLayoutOrder = {
    control_name::title,
    control_name::btn_more,
    control_name::btn_min,
    control_name::img_keyboard,
    control_name::cbx_color_effect,
    control_name::tab_color_effect,
    control_name::bar_general_speed_0,
    control_name::bar_const_brightness_0,
    control_name::radio_direction_left_0,
    control_name::radio_direction_right_0,
    control_name::bar_general_speed_1,
    control_name::bar_const_brightness_1,
    control_name::bar_const_brightness_2,
    control_name::bar_general_speed_3,
    control_name::bar_const_brightness_3,
    control_name::radio_loader_left_3,
    control_name::radio_loader_center_3,
    control_name::radio_loader_right_3,
    control_name::btn_restore_factory,
    control_name::cbx_in_lv,
    control_name::version,
    control_name::cbx_side_color_effect,
    control_name::text_side_brightness,
    control_name::bar_side_brightness,
    control_name::btnMin,
    control_name::btnRestore,
    control_name::btnCancel,
    control_name::text_recording_keys,
    control_name::tab_macro_mode_selection,
    control_name::item_up,
    control_name::item_down,
    control_name::item_delete,
    control_name::item_clear,
    control_name::groupDel,
    control_name::groupAdd,
    control_name::groupImport,
    control_name::groupExport,
    control_name::macro_group,
    control_name::group_name,
    control_name::key_info,
    control_name::col1,
    control_name::key_code,
    control_name::col2,
    control_name::key_name,
    control_name::col3,
    control_name::key_state,
    control_name::col4,
    control_name::key_delay,
    control_name::edit_macro_repeat_times,
    control_name::edit_macro_delay_time,
    control_name::chk_macro_realy_delay,
    control_name::chk_macro_fixed_delay,
    control_name::chk_macro_no_delay,
    control_name::chk_macro_record,
    control_name::macro_play_mode,
    control_name::chk_single_record,
    control_name::edit_single_key,
    control_name::cmb_media_keys,
    control_name::cmb_function_keys,
    control_name::btnOK,
    control_name::btnDelete,
    control_name::msgtitle,
    control_name::msgicon,
    control_name::msgtext,
    control_name::btnSwitch,
    control_name::button1st,
    control_name::button2nd,
    control_name::button3rd,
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
