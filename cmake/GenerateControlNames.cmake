# Writes the control names in the order in which they first occur in the UI layouts (the main
# window's, then the macro window's), followed by those no layout holds (the message box's), as
# "control_name::<name>," lines for src/settings/control_names.cpp. Identifiers are handed out in
# this order, so a package whose layouts order their controls differently numbers them differently.
#   cmake -DLAYOUTS="a.ui;b.ui" -DOUTPUT=control_name_order.inc -P GenerateControlNames.cmake
set(known_names title btn_more btn_min img_keyboard cbx_color_effect tab_color_effect bar_general_speed_0 bar_const_brightness_0 radio_direction_left_0 radio_direction_right_0 bar_general_speed_1 bar_const_brightness_1 bar_const_brightness_2 bar_general_speed_3 bar_const_brightness_3 radio_loader_left_3 radio_loader_center_3 radio_loader_right_3 btn_restore_factory cbx_in_lv version cbx_side_color_effect text_side_brightness bar_side_brightness btnMin btnRestore btnCancel text_recording_keys tab_macro_mode_selection item_up item_down item_delete item_clear groupDel groupAdd groupImport groupExport macro_group group_name key_info col1 key_code col2 key_name col3 key_state col4 key_delay edit_macro_repeat_times edit_macro_delay_time chk_macro_realy_delay chk_macro_fixed_delay chk_macro_no_delay chk_macro_record macro_play_mode chk_single_record edit_single_key cmb_media_keys cmb_function_keys btnOK btnDelete msgtitle msgicon msgtext btnSwitch button1st button2nd button3rd )
string(STRIP "${known_names}" known_names)
string(REPLACE " " ";" known_names "${known_names}")

set(ordered "")
foreach(layout ${LAYOUTS})
  file(READ "${layout}" text)
  string(REGEX MATCHALL "<widget [^>]*name=\"[A-Za-z0-9_]+\"" widgets "${text}")
  foreach(widget ${widgets})
    string(REGEX REPLACE ".*name=\"([A-Za-z0-9_]+)\"" "\\1" name "${widget}")
    list(FIND known_names "${name}" known)
    list(FIND ordered "${name}" seen)
    if(known GREATER -1 AND seen EQUAL -1)
      list(APPEND ordered "${name}")
    endif()
  endforeach()
endforeach()
foreach(name ${known_names})
  list(FIND ordered "${name}" seen)
  if(seen EQUAL -1)
    list(APPEND ordered "${name}")
  endif()
endforeach()

set(content "// Generated from the UI layouts by cmake/GenerateControlNames.cmake; do not edit.\n")
foreach(name ${ordered})
  string(APPEND content "control_name::${name},\n")
endforeach()
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT "${old}" STREQUAL "${content}")
  file(WRITE "${OUTPUT}" "${content}")
endif()
