#pragma once
// The lighting commands and the logic behind the main window's lighting controls: the backlight
// effect (20 effects) and the side light (12 modes). Every change is stored in the lighting
// profiles at once and sent at once, lighting commands at least 100 ms apart.
//
// Command bytes:
//   backlight, wired:     07 FF FF code brightness speed sel 00          (feature report 7)
//   backlight, receiver:  BB AA 99 88 AA code brightness speed sel 00... (64-byte frame)
//   side light, wired:    07 FF FF 20 00 00 (brightness << 4 | mode) 00 (not sent via receiver)
// where code is 0 for effect 0 and index + 1 otherwise, and sel is 1 when the entry's selection
// is 2, else 0.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>
#include <string_view>

#include "device/runable_thread.h"
#include "keyboard/keyboard_link.h"
#include "keyboard/lighting_view.h"
#include "settings/lighting_profiles.h"
#include "settings/save_reporter.h"

namespace tavelin {

inline constexpr uint8_t kSideLightCommand = 0x20;
inline constexpr uint8_t kReceiverLightingCommand = 0xAA;
inline constexpr uint32_t kStartupLightingDelayMs = 2000;

// The effect code sent for effect `index` (0..19): 0 for effect 0, otherwise index + 1.
uint8_t EffectCode(int32_t index);
CommandReport BuildEffectReport(int32_t index, const EffectEntry& entry);
ReceiverFrame BuildEffectFrame(int32_t index, const EffectEntry& entry);
CommandReport BuildSideReport(int32_t index, const SideModeEntry& entry);

// Sends effect `index` (-1: the profile's current effect) on the link's path, spaced from the
// previous lighting command and stamped. An index outside 0..19 does nothing at all (no wait, no
// send, no stamp) and returns -1; otherwise the HID call's success (1 or 0).
int32_t SendEffect(KeyboardLink& link, const EffectProfile& profile, int32_t index);
// Sends side mode `index` (-1: current) on the wired path; on the receiver path nothing is sent
// but the command is still spaced and stamped. -1 when the index is outside 0..11 (nothing done);
// otherwise 1 (or 0 when the wired call failed).
int32_t SendSideMode(KeyboardLink& link, const SideLightProfile& profile, int32_t index);

// The main window's lighting controls bound to the two profiles. All operations but the start-up
// task run on the user-interface thread. The controller writes the profiles under its own lock,
// so the start-up task may read them from the task thread.
//
// What the lists show is what is stored, and what is sent is what is stored: a choice or slider
// move is stored (one save, reported to `saves` when it fails) before it is sent. The speed slider
// keeps its place from one effect to the next; the effect that takes its value is saved with it.
// With no effect current (first start, after a factory restore) the list shows no entry, and the
// sliders change nothing until an effect is chosen.
class LightingController {
public:
    // Every argument must outlive the controller.
    LightingController(KeyboardLink& link, EffectProfile& effects, SideLightProfile& sides, ILightingView& view,
                       ISaveReporter& saves = IgnoredSaves());
    LightingController(const LightingController&) = delete;
    LightingController& operator=(const LightingController&) = delete;

    void SendEffect(int32_t index);
    void SendSideMode(int32_t index);

    // Brings the backlight controls in line with the profile; with `withList` it also places the
    // speed slider at the current effect's stored speed and selects the current effect in the list
    // (no entry when none is current), which raises the list's event (and so stores and sends)
    // only when the selection changes.
    void ShowEffectSettings(bool withList);
    // Stores the selected effect as current and the sliders into its entry; saves. Nothing when
    // the list shows no effect.
    void TakeEffectSettings();
    void ShowSideSettings(bool withList);
    void TakeSideSettings();

    // The event table: the window forwards every event of the controls in
    // lighting_control::kBindings here. Returns true when the control and event are bound;
    // anything else does nothing.
    bool OnControlEvent(std::string_view control, ControlEvent event);

    // The two profiles and the lock held while the user-interface thread changes them (the
    // factory restore resets them through ResetStoredSettings).
    EffectProfile& Effects() { return effects_; }
    SideLightProfile& Sides() { return sides_; }
    std::mutex& ProfileLock() { return profileMutex_; }

    // Posts the one-shot start-up task: 2000 ms after it is posted, it sends the current effect
    // exactly as SendEffect would (same path, same bytes) but without spacing and without stamping
    // the link; nothing when no effect is current then. The thread must be stopped before the
    // controller is destroyed.
    void PostStartupTask(IRunableThread& thread);
    // The task's body (runs on the task thread).
    int32_t RunStartupTask(int32_t firstValue, int32_t secondValue, uint8_t* data, int32_t dataLength);

private:
    void OnEffectListChanged();  // selection changed in the effect list
    void OnSideListChanged();    // selection changed in the side-light list
    void OnBacklightControl();   // a backlight slider moved or a backlight radio button clicked
    void OnSideSlider();         // the side-light slider moved
    // Saves a profile once and reports a failure; called without the lock held.
    void SaveEffects();
    void SaveSides();

    KeyboardLink& link_;
    EffectProfile& effects_;
    SideLightProfile& sides_;
    ILightingView& view_;
    ISaveReporter& saves_;
    // Held while the user-interface thread changes a profile and while the start-up task reads
    // one; never while the view is called (a list selection calls back into the controller).
    std::mutex profileMutex_;
};

}  // namespace tavelin
