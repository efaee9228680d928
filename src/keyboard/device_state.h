#pragma once
// What the main window learns from the keyboard and the one command that changes everything at
// once: showing the firmware version, the warning when no keyboard is present, the firmware check
// of the menu, and the factory restore, which resets every stored setting and then tells the
// keyboard to reset itself. Runs on the user-interface thread.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "keyboard/keyboard_link.h"
#include "keyboard/lighting.h"
#include "keyboard/lighting_view.h"
#include "macro/assignment_store.h"
#include "macro/macro_store.h"
#include "settings/lighting_profiles.h"

namespace tavelin {

inline constexpr const char* kWarningCaption = "Warning";
inline constexpr const char* kInsertDeviceAtStartText = "Please insert USB device!";
inline constexpr const char* kInsertDeviceText = "Please insert USB device";
inline constexpr const char* kFirmwareLatestText =
    "The firmware is already the latest version and no upgrade is required.";
inline constexpr const char* kFirmwareCaption = "Firmware";
inline constexpr const char* kFirmwareOlderText =
    "A newer firmware exists for this keyboard; this program does not install firmware.";
inline constexpr const char* kRestoreCaption = "Restore factory settings";
inline constexpr const char* kRestoreDoneText = "The factory settings are restored.";
inline constexpr const char* kRestoreNotSavedText =
    "The keyboard was told to restore its factory settings, but these settings files could not be written:";
inline constexpr const char* kRestoreQuestionText =
    "All settings will be restored (the lighting, every key assignment, and the macro library, which is emptied), "
    "are you sure you want to continue?";
// The firmware line's value while no keyboard is open.
inline constexpr const char* kFirmwareNotConnectedText = "not connected";
inline constexpr int32_t kLatestFirmwareVersion = 0x0100;
inline constexpr uint32_t kRestoreSettleMs = 100;
inline constexpr uint32_t kReceiverRestoreGapMs = 1500;

// The steps of the factory restore that belong to other parts of the main window.
class IFactoryRestoreHooks {
public:
    virtual ~IFactoryRestoreHooks() = default;
    // Stops macro playback and waits, without a time limit, until the playback thread has ended.
    virtual void StopPlayback() = 0;
    // Sends the (now empty) list of assigned keys to the filter driver.
    virtual void SendAssignedKeys() = 0;
    // Clears the checked flag of every key of the keyboard picture and redraws it (tips stay).
    virtual void ClearCheckedKeys() = 0;
};

// "<Firmware translated>: " and FirmwareVersionText (firmware_version.h) of a known version.
std::string FirmwareVersionLabel(const ILightingView& view, int32_t version);

// Every stored setting back to its default, as a factory restore leaves the files, in the window
// and in tavelinctl alike: the macro library emptied (or it would be back after the next start),
// the key assignments cleared and both lighting profiles reset (no effect current), each file
// saved at once. `profileLock`, when given, is held while the lighting profiles change (the
// window's start-up task reads them). Returns the saves that failed, "<file>: <reason>" each;
// a file that could not be read was set aside first (the stores' TakeSetAsideNotice says where).
std::vector<std::string> ResetStoredSettings(MacroStore& macros, AssignmentStore& assignments, EffectProfile& effects,
                                             SideLightProfile& sides, std::mutex* profileLock = nullptr);

// The restore command: the wired output report 07 F0 AA, or on the receiver path the frame with
// six AA bytes, 1500 ms on the link's clock, then the all-zero frame. The write results are
// returned (1 when every write went out) but the restore does not act on them.
int32_t SendFactoryRestoreCommand(KeyboardLink& link);

class DeviceState {
public:
    // Every argument must outlive the object.
    DeviceState(KeyboardLink& link, ILightingView& view, LightingController& lighting, MacroStore& macros,
                AssignmentStore& assignments, IFactoryRestoreHooks& hooks);
    DeviceState(const DeviceState&) = delete;
    DeviceState& operator=(const DeviceState&) = delete;

    // True from a confirmed factory restore until the keyboard has been opened again after it
    // (EndRestore); while it is, losing the keyboard is its restart, not a disconnection
    // (DeviceChangeHandler asks through the window).
    bool RestorePending() const { return restorePending_; }
    void EndRestore() { restorePending_ = false; }

    // Reads the version (the link must be open for anything to happen) and shows it.
    void ReadAndShowFirmwareVersion();
    // Sets the "version" text when the version is known, to "not connected" when it is unknown
    // because no keyboard is open; leaves it otherwise.
    void ShowFirmwareVersion();
    // At start: opens the keyboard; when none opens, shows "Please insert USB device!" and returns
    // 0, after which the main window must destroy itself and skip the rest of its set-up.
    // Otherwise reads and shows the firmware version and returns 1.
    int32_t OpenKeyboardAtStart();
    // Menu command 1: warns when no keyboard is open or the firmware is 1.0; otherwise re-opens
    // the keyboard, re-reads the version and says which it is and whether it is the latest.
    void CheckFirmware();
    // After a device notice that ends with the keyboard open: reads and shows the version, stamps
    // the link, shows both lighting lists (they send only when their selection changes) and ends
    // a pending restore. The window marks the assigned keys again itself.
    void RefreshAfterReconnect();
    // The button "btn_restore_factory": asks, then resets every stored setting and sends the
    // restore command. Returns 1 when it ran, 0 when the user cancelled.
    int32_t FactoryRestore();

private:
    bool restorePending_ = false;
    KeyboardLink& link_;
    ILightingView& view_;
    LightingController& lighting_;
    MacroStore& macros_;
    AssignmentStore& assignments_;
    IFactoryRestoreHooks& hooks_;
};

}  // namespace tavelin
