/*
 * Main-window actions that read or reset the keyboard: showing the firmware version, opening the
 * keyboard at start, the menu's firmware check and the factory restore. A firmwareVersion of -1
 * means unknown throughout, and ShowFirmwareVersion uses it with IsOpen to choose the label.
 * FactoryRestore confirms with the user, sets restorePending_, resets the stores through
 * ResetStoredSettings, lets the hooks stop playback and resend the keys, refreshes the lighting
 * lists and then sends the restore command. restorePending_ stays true until EndRestore is called.
 */
#include "keyboard/device_state.h"

#include <algorithm>
#include <array>

#include "keyboard/firmware_version.h"
#include "platform/file_replace.h"
#include "settings/save_reporter.h"

namespace tavelin {

// Only the word "Firmware" is translated; the version text is appended as FirmwareVersionText
// gives it.
std::string FirmwareVersionLabel(const ILightingView& view, int32_t version) {
    return view.Translate("Firmware") + ": " + FirmwareVersionText(version);
}

// viaReceiver 0 selects the wired output report; its write counts as success when it returns more
// than 0.
int32_t SendFactoryRestoreCommand(KeyboardLink& link) {
    if (link.viaReceiver == 0) {
        const std::array<uint8_t, 1> parameters{0xAA};
        return link.SendCommandOutputReport(BuildCommandReport(kCommandFactoryRestore, parameters)) > 0 ? 1 : 0;
    }
    const std::array<uint8_t, 6> body{0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
    // Both receiver frames and the gap between them are sent even when the first write fails; 1
    // requires both writes.
    const bool first = link.SendReceiverFrame(BuildReceiverFrame(body)) > 0;
    link.clock().Sleep(kReceiverRestoreGapMs);
    const bool second = link.SendReceiverFrame(BuildReceiverFrame({})) > 0;
    return first && second ? 1 : 0;
}

std::vector<std::string> ResetStoredSettings(MacroStore& macros, AssignmentStore& assignments, EffectProfile& effects,
                                             SideLightProfile& sides, std::mutex* profileLock) {
    std::vector<std::string> failed;
    // The reset library is saved immediately, so an emptied library is what the next start loads.
    macros.Reset();
    if (!macros.Save()) failed.push_back(macros.LastError());
    if (!assignments.Clear()) failed.push_back(assignments.LastError());
    // The lock starts unbound and is bound only when a mutex is given. It is held from here to the
    // return, covering both profile resets but not the macro or assignment steps.
    std::unique_lock<std::mutex> lock;
    if (profileLock) lock = std::unique_lock(*profileLock);
    if (!effects.Reset()) failed.push_back(effects.LastError());
    if (!sides.Reset()) failed.push_back(sides.LastError());
    // Holds up to four entries, in the order macros, assignments, effects, sides.
    return failed;
}

DeviceState::DeviceState(KeyboardLink& link, ILightingView& view, LightingController& lighting, MacroStore& macros,
                         AssignmentStore& assignments, IFactoryRestoreHooks& hooks)
    : link_(link), view_(view), lighting_(lighting), macros_(macros), assignments_(assignments), hooks_(hooks) {}

void DeviceState::ReadAndShowFirmwareVersion() {
    ReadFirmwareVersion(link_);
    ShowFirmwareVersion();
}

void DeviceState::ShowFirmwareVersion() {
    // A version that is unknown while the device is still open (a failed read) leaves the label as
    // it was.
    if (link_.firmwareVersion != -1) {
        view_.SetLabelText(lighting_control::kVersionText, FirmwareVersionLabel(view_, link_.firmwareVersion));
    } else if (!link_.device.IsOpen()) {
        // Unknown because the keyboard is gone: the line must not go on naming the old version.
        view_.SetLabelText(lighting_control::kVersionText,
                           view_.Translate("Firmware") + ": " + view_.Translate(kFirmwareNotConnectedText));
    }
}

int32_t DeviceState::OpenKeyboardAtStart() {
    // Both the open result and IsOpen must agree before the keyboard counts as present.
    if (!link_.OpenKeyboard() || !link_.device.IsOpen()) {
        link_.firmwareVersion = -1;
        ShowFirmwareVersion();
        // A keyboard that is there but may not be opened is no keyboard to insert: say why.
        const std::string text = link_.DeniedOpen().empty() ? kInsertDeviceAtStartText : link_.NoKeyboardText();
        view_.ShowMessage(false, kWarningCaption, text, MessageButtons::Ok, MessageIcon::Warning);
        return 0;
    }
    ReadAndShowFirmwareVersion();
    return 1;
}

void DeviceState::CheckFirmware() {
    if (!link_.device.IsOpen()) {
        view_.ShowMessage(false, kWarningCaption, kInsertDeviceText, MessageButtons::Ok, MessageIcon::Warning);
        return;
    }
    // Only an exact match answers without reopening; a version above the latest falls through to a
    // reopen and reread.
    if (link_.firmwareVersion == kLatestFirmwareVersion) {
        view_.ShowMessage(false, kFirmwareCaption, kFirmwareLatestText, MessageButtons::Ok, MessageIcon::Information);
        return;
    }
    // The version is reread from a fresh handle. When the reopen fails, the version becomes
    // unknown and the label shows "not connected".
    link_.device.Close();
    if (!link_.OpenKeyboard()) {
        link_.firmwareVersion = -1;
        ShowFirmwareVersion();
        view_.ShowMessage(false, kWarningCaption, kInsertDeviceText, MessageButtons::Ok, MessageIcon::Warning);
        return;
    }
    ReadAndShowFirmwareVersion();
    // The check always answers: the version read, and whether it is the latest.
    if (link_.firmwareVersion == -1) return;
    const std::string version = FirmwareVersionLabel(view_, link_.firmwareVersion);
    // The test is >=, so 0x0101 is reported as latest, and 0x00FF as older.
    const std::string verdict = link_.firmwareVersion >= kLatestFirmwareVersion
                                    ? view_.Translate(kFirmwareLatestText)
                                    : view_.Translate(kFirmwareOlderText);
    view_.ShowMessage(false, kFirmwareCaption, version + "\n" + verdict, MessageButtons::Ok, MessageIcon::Information);
}

void DeviceState::RefreshAfterReconnect() {
    ReadAndShowFirmwareVersion();
    link_.MarkCommandSent();
    lighting_.ShowEffectSettings(true);
    lighting_.ShowSideSettings(true);
}

int32_t DeviceState::FactoryRestore() {
    if (view_.ShowMessage(true, kWarningCaption, kRestoreQuestionText, MessageButtons::OkCancel,
                          MessageIcon::Question) != MessageAnswer::Ok)
        return 0;
    // Set before anything is reset, so a keyboard restart caused by the command below finds the
    // restore pending.
    restorePending_ = true;
    // Save failures are only collected here; the restore goes on regardless and reports them at
    // the end.
    const std::vector<std::string> failed =
        ResetStoredSettings(macros_, assignments_, lighting_.Effects(), lighting_.Sides(), &lighting_.ProfileLock());
    // Order: playback stops, and the driver gets the empty key list before the kRestoreSettleMs
    // (100 ms) pause on the link's clock.
    hooks_.StopPlayback();
    hooks_.SendAssignedKeys();  // the list is empty now, so the driver holds back no key
    link_.clock().Sleep(kRestoreSettleMs);
    // The side list moves to mode 0 and sends it; no effect is current, so the effect list stays.
    lighting_.ShowSideSettings(true);
    lighting_.ShowEffectSettings(true);
    hooks_.ClearCheckedKeys();
    assignments_.Clear();
    SendFactoryRestoreCommand(link_);
    if (failed.empty()) {
        view_.ShowMessage(true, kRestoreCaption, kRestoreDoneText, MessageButtons::Ok, MessageIcon::Information);
    } else {
        std::string text = view_.Translate(kRestoreNotSavedText);
        // Each line is "<file>: <reason>"; the reason is shown in the interface's language.
        for (const std::string& line : failed) {
            const std::string reason = SaveFailureReason(line);
            text += "\n" + line.substr(0, line.size() - reason.size()) + view_.Translate(reason);
        }
        view_.ShowMessage(true, kRestoreCaption, text, MessageButtons::Ok, MessageIcon::Warning);
    }
    return 1;
}

}  // namespace tavelin
