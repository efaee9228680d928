#pragma once
// A view that behaves as the main window's controls do: selecting a list entry with notification
// raises the list's selection-changed event at once, and only when the selection changes; an
// index outside the list leaves no entry selected. Every call is written to a shared step log, so a
// test can check the order of what the logic did.
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "keyboard/lighting.h"
#include "keyboard/lighting_view.h"

namespace tavelin::test_support {

class FakeLightingView : public ILightingView {
public:
    struct List {
        int32_t count = 0;
        int32_t selected = -1;
    };

    explicit FakeLightingView(std::vector<std::string>& steps) : steps_(steps) {
        lists[std::string(lighting_control::kEffectList)] = {EffectProfile::kCount, -1};
        lists[std::string(lighting_control::kSideList)] = {SideLightProfile::kCount, -1};
    }

    LightingController* controller = nullptr;  // receives the controls' events

    void SelectListEntry(std::string_view list, int32_t index) override {
        steps_.push_back("select " + std::string(list) + " " + std::to_string(index));
        Select(list, index);
    }
    int32_t SelectedListEntry(std::string_view list) const override {
        auto it = lists.find(std::string(list));
        return it == lists.end() ? -1 : it->second.selected;
    }
    int32_t SliderPosition(std::string_view slider) const override {
        auto it = sliders.find(std::string(slider));
        return it == sliders.end() ? 0 : it->second;
    }
    void SetSliderPosition(std::string_view slider, int32_t position) override {
        steps_.push_back("slider " + std::string(slider) + " " + std::to_string(position));
        sliders[std::string(slider)] = position;
    }
    void SetTabPage(std::string_view tab, int32_t page) override {
        steps_.push_back("page " + std::to_string(page));
        tabs[std::string(tab)] = page;
    }
    void SetLabelText(std::string_view label, const std::string& text) override {
        labels[std::string(label)] = text;
    }
    std::string Translate(std::string_view text) const override {
        return text == "Firmware" || text == "not connected" ? std::string(text) + "*" : std::string(text);
    }
    MessageAnswer ShowMessage(bool owned, const std::string& caption, const std::string& text,
                              MessageButtons buttons, MessageIcon icon) override {
        const char* iconName = icon == MessageIcon::Information ? "(i) " : icon == MessageIcon::Question ? "(?) " : "(!) ";
        steps_.push_back(std::string("message ") + (owned ? "owned " : "") + iconName + caption + ": " + text +
                         (buttons == MessageButtons::OkCancel ? " [OK/Cancel]" : " [OK]"));
        if (answers.empty()) return MessageAnswer::Ok;
        MessageAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }

    // What the user does.
    void UserSelects(std::string_view list, int32_t index) { Select(list, index); }
    void UserMovesSlider(std::string_view slider, int32_t position) {
        sliders[std::string(slider)] = position;
        controller->OnControlEvent(slider, ControlEvent::PositionChanged);
    }

    std::map<std::string, List> lists;
    std::map<std::string, int32_t> sliders;
    std::map<std::string, int32_t> tabs;
    std::map<std::string, std::string> labels;
    std::deque<MessageAnswer> answers;

private:
    void Select(std::string_view list, int32_t index) {
        List& entry = lists[std::string(list)];
        if (index < 0 || index >= entry.count) index = -1;
        if (index == entry.selected) return;
        entry.selected = index;
        if (controller) controller->OnControlEvent(list, ControlEvent::SelectionChanged);
    }

    std::vector<std::string>& steps_;
};

}  // namespace tavelin::test_support
