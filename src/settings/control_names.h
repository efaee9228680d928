#pragma once
// Every named control of the program's windows with the numeric identifier the UI uses for it.
// Identifiers from 65536 follow the order in which the names first occur in the layouts, so they
// change when the layouts do: code addresses controls by name and asks this table for the number.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tavelin {

inline constexpr std::size_t kControlNameCapacity = 52;  // characters, with the terminating zero

struct ControlNameRow {
    char16_t name[kControlNameCapacity];  // zero-terminated
    int32_t id;

    constexpr std::u16string_view nameView() const { return std::u16string_view(name); }
};

inline constexpr std::size_t kControlNameCount = 69;
inline constexpr int32_t kNameStartId = 65535;
inline constexpr int32_t kFirstControlId = 65536;

// Sorted by name in ascending order of UTF-16 code units (capitals and '_' before small letters),
// so it can be searched by bisection without sorting it first. The first row is "_name_start".
extern const std::array<ControlNameRow, kControlNameCount> kControlNameTable;

// The identifier for a control name (exact, case-sensitive), found by bisection.
std::optional<int32_t> FindControlId(std::u16string_view name);
// The name for an identifier; empty when no row has it.
std::u16string_view FindControlName(int32_t id);

// One constant per row, in table order, for comparing the name of the control that raised an event.
namespace control_name {
inline constexpr std::u16string_view _name_start = u"_name_start";
inline constexpr std::u16string_view bar_const_brightness_0 = u"bar_const_brightness_0";
inline constexpr std::u16string_view bar_const_brightness_1 = u"bar_const_brightness_1";
inline constexpr std::u16string_view bar_const_brightness_2 = u"bar_const_brightness_2";
inline constexpr std::u16string_view bar_const_brightness_3 = u"bar_const_brightness_3";
inline constexpr std::u16string_view bar_general_speed_0 = u"bar_general_speed_0";
inline constexpr std::u16string_view bar_general_speed_1 = u"bar_general_speed_1";
inline constexpr std::u16string_view bar_general_speed_3 = u"bar_general_speed_3";
inline constexpr std::u16string_view bar_side_brightness = u"bar_side_brightness";
inline constexpr std::u16string_view btnCancel = u"btnCancel";
inline constexpr std::u16string_view btnDelete = u"btnDelete";
inline constexpr std::u16string_view btnMin = u"btnMin";
inline constexpr std::u16string_view btnOK = u"btnOK";
inline constexpr std::u16string_view btnRestore = u"btnRestore";
inline constexpr std::u16string_view btnSwitch = u"btnSwitch";
inline constexpr std::u16string_view btn_min = u"btn_min";
inline constexpr std::u16string_view btn_more = u"btn_more";
inline constexpr std::u16string_view btn_restore_factory = u"btn_restore_factory";
inline constexpr std::u16string_view button1st = u"button1st";
inline constexpr std::u16string_view button2nd = u"button2nd";
inline constexpr std::u16string_view button3rd = u"button3rd";
inline constexpr std::u16string_view cbx_color_effect = u"cbx_color_effect";
inline constexpr std::u16string_view cbx_in_lv = u"cbx_in_lv";
inline constexpr std::u16string_view cbx_side_color_effect = u"cbx_side_color_effect";
inline constexpr std::u16string_view chk_macro_fixed_delay = u"chk_macro_fixed_delay";
inline constexpr std::u16string_view chk_macro_no_delay = u"chk_macro_no_delay";
inline constexpr std::u16string_view chk_macro_realy_delay = u"chk_macro_realy_delay";
inline constexpr std::u16string_view chk_macro_record = u"chk_macro_record";
inline constexpr std::u16string_view chk_single_record = u"chk_single_record";
inline constexpr std::u16string_view cmb_function_keys = u"cmb_function_keys";
inline constexpr std::u16string_view cmb_media_keys = u"cmb_media_keys";
inline constexpr std::u16string_view col1 = u"col1";
inline constexpr std::u16string_view col2 = u"col2";
inline constexpr std::u16string_view col3 = u"col3";
inline constexpr std::u16string_view col4 = u"col4";
inline constexpr std::u16string_view edit_macro_delay_time = u"edit_macro_delay_time";
inline constexpr std::u16string_view edit_macro_repeat_times = u"edit_macro_repeat_times";
inline constexpr std::u16string_view edit_single_key = u"edit_single_key";
inline constexpr std::u16string_view groupAdd = u"groupAdd";
inline constexpr std::u16string_view groupDel = u"groupDel";
inline constexpr std::u16string_view groupExport = u"groupExport";
inline constexpr std::u16string_view groupImport = u"groupImport";
inline constexpr std::u16string_view group_name = u"group_name";
inline constexpr std::u16string_view img_keyboard = u"img_keyboard";
inline constexpr std::u16string_view item_clear = u"item_clear";
inline constexpr std::u16string_view item_delete = u"item_delete";
inline constexpr std::u16string_view item_down = u"item_down";
inline constexpr std::u16string_view item_up = u"item_up";
inline constexpr std::u16string_view key_code = u"key_code";
inline constexpr std::u16string_view key_delay = u"key_delay";
inline constexpr std::u16string_view key_info = u"key_info";
inline constexpr std::u16string_view key_name = u"key_name";
inline constexpr std::u16string_view key_state = u"key_state";
inline constexpr std::u16string_view macro_group = u"macro_group";
inline constexpr std::u16string_view macro_play_mode = u"macro_play_mode";
inline constexpr std::u16string_view msgicon = u"msgicon";
inline constexpr std::u16string_view msgtext = u"msgtext";
inline constexpr std::u16string_view msgtitle = u"msgtitle";
inline constexpr std::u16string_view radio_direction_left_0 = u"radio_direction_left_0";
inline constexpr std::u16string_view radio_direction_right_0 = u"radio_direction_right_0";
inline constexpr std::u16string_view radio_loader_center_3 = u"radio_loader_center_3";
inline constexpr std::u16string_view radio_loader_left_3 = u"radio_loader_left_3";
inline constexpr std::u16string_view radio_loader_right_3 = u"radio_loader_right_3";
inline constexpr std::u16string_view tab_color_effect = u"tab_color_effect";
inline constexpr std::u16string_view tab_macro_mode_selection = u"tab_macro_mode_selection";
inline constexpr std::u16string_view text_recording_keys = u"text_recording_keys";
inline constexpr std::u16string_view text_side_brightness = u"text_side_brightness";
inline constexpr std::u16string_view title = u"title";
inline constexpr std::u16string_view version = u"version";
}  // namespace control_name

}  // namespace tavelin
