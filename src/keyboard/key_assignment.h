#pragma once
// Reassigned keys carried out on the PC. The capture driver holds back the keys of the
// assignment list and reports their presses and releases; the engine turns them into another
// key, a function key, a key combination or a macro played on the virtual HID device, by the
// assignment's play kind:
//
//   play 1     the press or release becomes a press or release of the first item's key
//   play 2     a press plays the items `repeat` times (a negative repeat never runs out)
//   play 3     a press plays until the same key is released
//   play 4     a press plays until the same key is pressed again
//   play 5     a press plays until another reported key is pressed (its own key is ignored)
//   play 6     a press plays until any key is pressed
//   play 8     a press plays the items once
//
// Any playback is also stopped by the start of another one. The press or release that stops a
// playback does nothing else.
//
// Threads: BuildAssignment, RemoveAssignment, SendAssignedKeys and StopPlayback run on the
// user-interface thread, OnKeyEvent on the capture channel's reader thread, PlayAssignment on the
// engine's playback thread. The playback thread never takes the channel's listener lock, so the
// reader may stop it and wait.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "device/easy_thread.h"
#include "driverlink/filter_monitor.h"
#include "driverlink/vhidev.h"
#include "keyboard/assignment_view.h"
#include "keyboard/device_state.h"
#include "macro/assignment_store.h"
#include "macro/macro_store.h"
#include "settings/device_config.h"

namespace tavelin {

// Play kinds.
inline constexpr int32_t kPlayPassOn = 1;
inline constexpr int32_t kPlayRepeat = 2;
inline constexpr int32_t kPlayUntilRelease = 3;
inline constexpr int32_t kPlayUntilPressedAgain = 4;
inline constexpr int32_t kPlayUntilOtherKey = 5;
inline constexpr int32_t kPlayUntilAnyKey = 6;
inline constexpr int32_t kPlayOnce = 8;

// Assignment types, as the macro window's tabs.
inline constexpr int32_t kAssignMacro = 0;
inline constexpr int32_t kAssignSingleKey = 1;
inline constexpr int32_t kAssignFunctionKey = 2;
inline constexpr int32_t kAssignCombination = 3;

// The assignment the macro window's choice in `macros` makes for `key`, or nothing when the
// choice names a group, function key or combination that does not exist (or an empty
// combination, or an unknown type).
std::optional<KeyAssignment> MakeAssignment(const ClickedKey& key, const MacroStore& macros,
                                            const DeviceConfig& config);

// The picture's tip for an assignment: its name, then " : " and the translated group when the
// group is not empty.
std::string AssignmentTip(const KeyAssignment& assignment, const IAssignmentView& view);

// The held-back key table of the driver: 1024 bytes, one entry per assignment in list order
// (the first 256): the usage's low 8 bits, 0, the page's low 8 bits, flag 0x02.
std::vector<uint8_t> BuildAssignedKeyTable(const AssignmentStore::List& assignments);

class KeyAssignmentEngine final : public IFactoryRestoreHooks {
public:
    // Every argument must outlive the engine. The playback thread waits on `clock`. The engine
    // installs its playback routine and its playback state on the thread at once; the owner then
    // registers it as listener:
    //     monitor.AddListener(&engine, &KeyAssignmentEngine::OnKeyEvent);
    KeyAssignmentEngine(FilterMonitor& monitor, VHidev& vhidev, IAssignmentView& view,
                        AssignmentStore& assignments = AssignmentStore::Instance(),
                        MacroStore& macros = MacroStore::Instance(),
                        const DeviceConfig& config = DeviceConfig::Instance(), Clock& clock = SystemClock());
    // Leaves the channel's listeners and stops the playback (releasing what it pressed).
    ~KeyAssignmentEngine() override;
    KeyAssignmentEngine(const KeyAssignmentEngine&) = delete;
    KeyAssignmentEngine& operator=(const KeyAssignmentEngine&) = delete;

    // After the macro window closed with OK: builds the assignment the store's choice makes for
    // `key` (nothing when its id is 0 or the choice names nothing), sets the key's tip, puts and
    // saves it; in every case saves the macro store and sends the assigned keys. The key's
    // checked flag is the caller's.
    void BuildAssignment(const ClickedKey& key);
    // After the macro window closed with its delete result: removes the key's assignment, clears
    // its tip and checked flag, saves and sends the list (also when the key had none).
    void RemoveAssignment(const ClickedKey& key);
    // Hands the held-back key table to the capture driver when its channel is open.
    void SendAssignedKeys() override;
    // Releases every key a single-key assignment injected and still holds down (the capture
    // channel was lost, so their releases may never come).
    void ReleaseInjectedKeys();
    // Stops a running playback and waits until the playback thread has ended; nothing plays
    // afterwards.
    void StopPlayback() override;
    // Clears the checked flag of every key of the picture.
    void ClearCheckedKeys() override;

    // The capture channel's listener; returns 0, so listeners behind it still hear the event.
    int32_t OnKeyEvent(uint8_t usagePage, uint16_t usage, bool pressed);
    // The playback thread's loop callback.
    int32_t PlayAssignment(IEasyThread* thread, void* argument);

    EasyThread& playbackThread() { return playbackThread_; }
    // A copy of the assignment being played or last played (its code is 0 when nothing plays).
    KeyAssignment PlayingAssignment();

private:
    // Stops the playback thread; then, under the lock, clears the playing assignment's code and
    // type and sets its play kind when `play` is given. Called with playbackControl_ held.
    void StopThread(std::optional<int32_t> play = std::nullopt);

    FilterMonitor& monitor_;
    VHidev& vhidev_;
    IAssignmentView& view_;
    AssignmentStore& assignments_;
    MacroStore& macros_;
    const DeviceConfig& config_;
    KeyAssignment playingAssignment_;  // guarded by the playback thread's Lock
    // Makes each stop (and the start that may follow it) one step between the reader thread and
    // the user-interface thread. The playback thread never takes it.
    std::mutex playbackControl_;
    // Single-key assignments whose key is down: the held key's event code -> the code injected
    // for it. Its release releases what was injected, whatever the assignment says by then
    // (removed, replaced, or all cleared by a factory restore). Guarded by playbackControl_.
    std::map<int32_t, uint32_t> injectedDown_;
    EasyThread playbackThread_;
};

}  // namespace tavelin
