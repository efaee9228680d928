#include "keyboard/lighting.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <memory>

namespace tavelin {
namespace {

namespace lc = lighting_control;

uint8_t SelectionFlag(const EffectEntry& entry) { return entry.selection == 2 ? 1 : 0; }

bool IsEffectIndex(int32_t index) { return index >= 0 && index < EffectProfile::kCount; }
bool IsSideIndex(int32_t index) { return index >= 0 && index < SideLightProfile::kCount; }

uint8_t LowByte(int32_t position) { return static_cast<uint8_t>(position & 0xFF); }

// The effect's command on the link's path, without spacing or stamp; the HID call's success.
int32_t SendEffectBytes(KeyboardLink& link, int32_t index, const EffectEntry& entry, int32_t viaReceiver) {
    if (viaReceiver == 0) return link.SendCommandReport(BuildEffectReport(index, entry));
    return link.SendReceiverFrame(BuildEffectFrame(index, entry)) > 0 ? 1 : 0;
}

}  // namespace

uint8_t EffectCode(int32_t index) { return static_cast<uint8_t>(index == 0 ? 0 : index + 1); }

CommandReport BuildEffectReport(int32_t index, const EffectEntry& entry) {
    const std::array<uint8_t, 6> parameters{0xFF, EffectCode(index), entry.brightness, entry.speed,
                                            SelectionFlag(entry), 0x00};
    return BuildCommandReport(kCommandSetLighting, parameters);
}

ReceiverFrame BuildEffectFrame(int32_t index, const EffectEntry& entry) {
    const std::array<uint8_t, 5> body{kReceiverLightingCommand, EffectCode(index), entry.brightness, entry.speed,
                                      SelectionFlag(entry)};
    return BuildReceiverFrame(body);
}

CommandReport BuildSideReport(int32_t index, const SideModeEntry& entry) {
    const auto modeByte = static_cast<uint8_t>((entry.Brightness() << 4) | (index & 0x0F));
    const std::array<uint8_t, 6> parameters{0xFF, kSideLightCommand, 0x00, 0x00, modeByte, 0x00};
    return BuildCommandReport(kCommandSetLighting, parameters);
}

int32_t SendEffect(KeyboardLink& link, const EffectProfile& profile, int32_t index) {
    if (index == -1) index = profile.Current();
    const EffectEntry* entry = IsEffectIndex(index) ? profile.Entry(index) : nullptr;
    if (entry == nullptr) return -1;
    link.WaitCommandSpacing();
    const int32_t result = SendEffectBytes(link, index, *entry, link.viaReceiver);
    link.MarkCommandSent();
    return result;
}

int32_t SendSideMode(KeyboardLink& link, const SideLightProfile& profile, int32_t index) {
    if (index == -1) index = profile.Current();
    const SideModeEntry* entry = IsSideIndex(index) ? profile.Entry(index) : nullptr;
    if (entry == nullptr) return -1;
    link.WaitCommandSpacing();
    // The receiver has no side-light frame; the command slot is used all the same.
    const int32_t result = link.viaReceiver == 0 ? link.SendCommandReport(BuildSideReport(index, *entry)) : 1;
    link.MarkCommandSent();
    return result;
}

LightingController::LightingController(KeyboardLink& link, EffectProfile& effects, SideLightProfile& sides,
                                       ILightingView& view, ISaveReporter& saves)
    : link_(link), effects_(effects), sides_(sides), view_(view), saves_(saves) {}

void LightingController::SaveEffects() {
    bool saved;
    std::string error;
    {
        std::lock_guard lock(profileMutex_);
        saved = effects_.Save();
        if (!saved) error = effects_.LastError();
    }
    ReportSave(saved, saves_, effects_.path, error);
}

void LightingController::SaveSides() {
    bool saved;
    std::string error;
    {
        std::lock_guard lock(profileMutex_);
        saved = sides_.Save();
        if (!saved) error = sides_.LastError();
    }
    ReportSave(saved, saves_, sides_.path, error);
}

void LightingController::SendEffect(int32_t index) { tavelin::SendEffect(link_, effects_, index); }

void LightingController::SendSideMode(int32_t index) { tavelin::SendSideMode(link_, sides_, index); }

void LightingController::ShowEffectSettings(bool withList) {
    const int32_t n = effects_.Current();
    if (withList && IsEffectIndex(n) && n != 0) {
        // The slider shows the current effect's stored speed before the list takes it up again
        // (at start the slider stands where the layout put it, which is nobody's setting).
        uint8_t stored;
        {
            std::lock_guard lock(profileMutex_);
            stored = effects_.effects[static_cast<size_t>(n)].speed;
        }
        view_.SetSliderPosition(lc::kEffectSpeed1, stored);
    }
    // A change of selection runs OnEffectListChanged before this goes on; no effect current
    // leaves the list without an entry.
    if (withList) view_.SelectListEntry(lc::kEffectList, n);
    if (n == 0) {
        view_.SetTabPage(lc::kEffectTab, 2);
        view_.SetSliderPosition(lc::kEffectBrightness2, effects_.effects[0].brightness);
    } else if (IsEffectIndex(n)) {
        view_.SetTabPage(lc::kEffectTab, 1);
        // The speed slider keeps its position from one effect to the next; the shown effect takes
        // it (the caller saves it, before sending).
        const uint8_t speed = LowByte(view_.SliderPosition(lc::kEffectSpeed1));
        uint8_t brightness;
        {
            std::lock_guard lock(profileMutex_);
            EffectEntry& entry = effects_.effects[static_cast<size_t>(n)];
            entry.speed = speed;
            brightness = entry.brightness;
        }
        view_.SetSliderPosition(lc::kEffectBrightness1, brightness);
    }
    // No effect current (the first start, a factory restore): the keyboard shows its own
    // lighting; the list shows no entry and nothing is stored or sent.
}

void LightingController::TakeEffectSettings() {
    const int32_t n = view_.SelectedListEntry(lc::kEffectList);
    const int32_t brightness2 = view_.SliderPosition(lc::kEffectBrightness2);
    const int32_t speed1 = view_.SliderPosition(lc::kEffectSpeed1);
    const int32_t brightness1 = view_.SliderPosition(lc::kEffectBrightness1);
    // With no effect in the list a slider is nobody's setting: storing "none" as current (or -1,
    // which reads back as effect 0) would make the file say what the keyboard never received.
    if (!IsEffectIndex(n)) return;
    {
        std::lock_guard lock(profileMutex_);
        effects_.current = n;
        EffectEntry& entry = effects_.effects[static_cast<size_t>(n)];
        if (n == 0) {
            entry.brightness = LowByte(brightness2);
        } else {
            entry.speed = LowByte(speed1);
            entry.brightness = LowByte(brightness1);
        }
    }
    SaveEffects();
}

void LightingController::ShowSideSettings(bool withList) {
    const int32_t m = sides_.Current();
    view_.SetLabelText(lc::kSideLabel, m <= 2 ? "Speed" : "Brightness");
    if (withList) view_.SelectListEntry(lc::kSideList, m);
    if (IsSideIndex(m)) view_.SetSliderPosition(lc::kSideSlider, sides_.modes[static_cast<size_t>(m)].Brightness());
}

void LightingController::TakeSideSettings() {
    const int32_t m = view_.SelectedListEntry(lc::kSideList);
    const int32_t position = view_.SliderPosition(lc::kSideSlider);
    if (!IsSideIndex(m)) return;
    {
        std::lock_guard lock(profileMutex_);
        sides_.current = m;
        sides_.modes[static_cast<size_t>(m)].SetBrightness(static_cast<uint8_t>(position & 0x0F));
    }
    SaveSides();
}

void LightingController::OnEffectListChanged() {
    const int32_t n = view_.SelectedListEntry(lc::kEffectList);
    // The list emptied by the program (no effect current): nothing to store or send.
    if (!IsEffectIndex(n)) return;
    {
        std::lock_guard lock(profileMutex_);
        effects_.current = n;
    }
    ShowEffectSettings(false);
    // Stored before it is sent, with the speed it took from the slider.
    SaveEffects();
    SendEffect(n);
}

void LightingController::OnSideListChanged() {
    const int32_t m = view_.SelectedListEntry(lc::kSideList);
    if (!IsSideIndex(m)) return;
    {
        std::lock_guard lock(profileMutex_);
        sides_.current = m;
    }
    ShowSideSettings(false);
    SaveSides();
    SendSideMode(m);
}

void LightingController::OnBacklightControl() {
    const int32_t n = view_.SelectedListEntry(lc::kEffectList);
    if (!IsEffectIndex(n)) return;
    TakeEffectSettings();
    SendEffect(n);
}

void LightingController::OnSideSlider() {
    const int32_t m = view_.SelectedListEntry(lc::kSideList);
    if (!IsSideIndex(m)) return;
    TakeSideSettings();
    SendSideMode(m);
}

bool LightingController::OnControlEvent(std::string_view control, ControlEvent event) {
    const auto bound = std::find_if(std::begin(lc::kBindings), std::end(lc::kBindings),
                                    [&](const lc::ControlBinding& b) { return b.name == control && b.event == event; });
    if (bound == std::end(lc::kBindings)) return false;
    if (control == lc::kEffectList)
        OnEffectListChanged();
    else if (control == lc::kSideList)
        OnSideListChanged();
    else if (control == lc::kSideSlider)
        OnSideSlider();
    else
        OnBacklightControl();
    return true;
}

void LightingController::PostStartupTask(IRunableThread& thread) {
    auto task = std::make_unique<ThreadRunable<LightingController>>(this, &LightingController::RunStartupTask, &thread);
    task->period = kStartupLightingDelayMs;
    task->repeat = 1;
    // The effect is resolved when the task runs, so a choice made in the meantime is not undone.
    task->firstValue = -1;
    thread.Post(std::move(task), 0);
}

int32_t LightingController::RunStartupTask(int32_t firstValue, int32_t, uint8_t*, int32_t) {
    int32_t index;
    EffectEntry entry;
    int32_t viaReceiver;
    {
        std::lock_guard lock(profileMutex_);
        index = firstValue == -1 ? effects_.Current() : firstValue;
        if (!IsEffectIndex(index)) return 0;
        entry = effects_.effects[static_cast<size_t>(index)];
        viaReceiver = link_.viaReceiver;
    }
    return SendEffectBytes(link_, index, entry, viaReceiver);
}

}  // namespace tavelin
