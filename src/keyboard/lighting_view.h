#pragma once
// What the lighting and device-state logic needs of the main window's controls, so that the logic
// does not depend on a UI toolkit. The GUI binds real widgets to this interface; tests use a fake.
// Controls are addressed by their layout names (the constants below). Every call is made on the
// user-interface thread.
#include <cstdint>
#include <string>
#include <string_view>

namespace tavelin {

// Control events the GUI forwards to the logic.
enum class ControlEvent {
    SelectionChanged,  // a list's selected entry changed
    PositionChanged,   // a slider moved
    Clicked,           // a button or radio button was clicked
};

// What a lighting list shows while the program has sent no setting of its kind.
inline constexpr const char* kKeyboardOwnSettingText = "Keyboard's own setting";

namespace lighting_control {
inline constexpr std::string_view kEffectList = "cbx_color_effect";
inline constexpr std::string_view kEffectTab = "tab_color_effect";
inline constexpr std::string_view kEffectSpeed1 = "bar_general_speed_1";
inline constexpr std::string_view kEffectBrightness1 = "bar_const_brightness_1";
inline constexpr std::string_view kEffectBrightness2 = "bar_const_brightness_2";
inline constexpr std::string_view kSideList = "cbx_side_color_effect";
inline constexpr std::string_view kSideSlider = "bar_side_brightness";
inline constexpr std::string_view kSideLabel = "text_side_brightness";
inline constexpr std::string_view kVersionText = "version";
inline constexpr std::string_view kRestoreButton = "btn_restore_factory";

// Every control whose events reach the lighting logic, with the event it raises: the window binds
// these and nothing else, and forwards each event to LightingController::OnControlEvent.
struct ControlBinding {
    std::string_view name;
    ControlEvent event;
};
inline constexpr ControlBinding kBindings[] = {
    {kEffectList, ControlEvent::SelectionChanged},
    {kSideList, ControlEvent::SelectionChanged},
    {kSideSlider, ControlEvent::PositionChanged},
    // The backlight sliders and radio buttons: each stores the controls and sends the effect.
    {"bar_general_speed_0", ControlEvent::PositionChanged},
    {"bar_const_brightness_0", ControlEvent::PositionChanged},
    {kEffectSpeed1, ControlEvent::PositionChanged},
    {kEffectBrightness1, ControlEvent::PositionChanged},
    {kEffectBrightness2, ControlEvent::PositionChanged},
    {"bar_general_speed_3", ControlEvent::PositionChanged},
    {"bar_const_brightness_3", ControlEvent::PositionChanged},
    {"radio_direction_left_0", ControlEvent::Clicked},
    {"radio_direction_right_0", ControlEvent::Clicked},
    {"radio_loader_left_3", ControlEvent::Clicked},
    {"radio_loader_center_3", ControlEvent::Clicked},
    {"radio_loader_right_3", ControlEvent::Clicked},
};
}  // namespace lighting_control

enum class MessageButtons { Ok, OkCancel };
// The box's icon: a report of what went well, a question, or a warning of what did not.
enum class MessageIcon { Information, Question, Warning };
enum class MessageAnswer { Ok, Cancel };

class ILightingView {
public:
    virtual ~ILightingView() = default;

    // Selects entry `index` of the list `list` with notification. When this changes the list's
    // selection, the list's selection-changed event is raised at once (the GUI calls the logic's
    // handler before this returns). An index outside the list's entries leaves no entry selected
    // (the list then says that the keyboard keeps its own setting); the entry already selected
    // raises nothing.
    virtual void SelectListEntry(std::string_view list, int32_t index) = 0;
    // The selected entry of `list`; -1 when none is selected.
    virtual int32_t SelectedListEntry(std::string_view list) const = 0;

    virtual int32_t SliderPosition(std::string_view slider) const = 0;
    virtual void SetSliderPosition(std::string_view slider, int32_t position) = 0;

    virtual void SetTabPage(std::string_view tab, int32_t page) = 0;
    // `text` is UTF-8.
    virtual void SetLabelText(std::string_view label, const std::string& text) = 0;
    // The user-interface translation of `text` (empty context); the text itself when none.
    virtual std::string Translate(std::string_view text) const = 0;

    // A modal message box with the given caption and text (UTF-8); `owned` false: no owner
    // window. Returns the button pressed; closing the box otherwise counts as Cancel.
    virtual MessageAnswer ShowMessage(bool owned, const std::string& caption, const std::string& text,
                                      MessageButtons buttons, MessageIcon icon) = 0;
};

}  // namespace tavelin
