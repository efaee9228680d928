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
// A plain single-key assignment to a keyboard key is carried out by the capture daemon itself when
// it takes the key map (BuildAssignedKeyMap): the key reaches the system in the daemon's wake-up,
// and the engine, told that the daemon replaced it, only applies its stop rules to it.
//
// Each item is sent on its own usage page: keyboard-page items (and items without a page) through
// the keyboard report, others (consumer, system control, mouse buttons) through InjectKey. Each
// item's delay runs to a deadline measured from the moment its report was handed over (its write
// returned), so a gap is never shorter than its delay and a late start of a wait does not add to
// it.
// A delay is at most kMaxItemDelayMs: no value a file or the user supplies makes a wait endless.
//
// Threads: BuildAssignment, RemoveAssignment, SendAssignedKeys and StopPlayback run on the
// user-interface thread, OnKeyEvent where the capture driver's read ends (the transport's thread,
// as every listener of the FilterMonitor), the playback on the engine's playback thread. That
// thread lives as long as the engine: a new playback is handed over to it, and a stop wakes it and
// waits until it has released the macro's keys and is idle again. The playback thread never takes
// the channel's listener lock, so OnKeyEvent may stop it and wait.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "driverlink/filter_monitor.h"
#include "driverlink/vhidev.h"
#include "keyboard/assignment_view.h"
#include "keyboard/device_state.h"
#include "macro/assignment_store.h"
#include "macro/macro_store.h"
#include "platform/clock.h"
#include "settings/device_config.h"
#include "settings/save_reporter.h"

namespace tavelin {

// Play kinds.
inline constexpr int32_t kPlayPassOn = 1;
inline constexpr int32_t kPlayRepeat = 2;
inline constexpr int32_t kPlayUntilRelease = 3;
inline constexpr int32_t kPlayUntilPressedAgain = 4;
inline constexpr int32_t kPlayUntilOtherKey = 5;
inline constexpr int32_t kPlayUntilAnyKey = 6;
inline constexpr int32_t kPlayOnce = 8;

// The longest wait after a macro item: one below the value that means "no limit" to a wait.
inline constexpr uint32_t kMaxItemDelayMs = kInfinite - 1;
// The last part of each gap the playback thread spends on the CPU instead of asleep, so that a
// busy system's late wake-ups do not stretch the gaps: at most 4 % of a core while a macro of
// 1 ms gaps plays, 0.4 % with 10 ms gaps, nothing between playbacks.
inline constexpr uint64_t kGapSpinNs = 40'000;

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

// Puts the macro window's choice in `macros` where `current` (the key's assignment; null when it
// has none) stands, so that the window opens on what the key does now: its tab, and on that tab
// its group, play kind and repeat count, its key, function key or combination; every other choice
// empty (no group, no key, no catalogue entry; play kind 0 and one pass). The delay mode and fixed
// delay are the user's way of recording and stay. A macro's play kind is left in `playValue` with
// `play` -1: the window selects the play-mode entry of that kind.
void PrepareWindowChoice(MacroStore& macros, const KeyAssignment* current, const DeviceConfig& config);

// The picture's tip for an assignment: its name, then " : " and the translated group when the
// group is not empty.
std::string AssignmentTip(const KeyAssignment& assignment, const IAssignmentView& view);

// The held-back key table of the driver: 1024 bytes, one entry per assignment in list order
// (the first 256): the usage's low 8 bits, 0, the page's low 8 bits, flag 0x02.
std::vector<uint8_t> BuildAssignedKeyTable(const AssignmentStore::List& assignments);
// The same keys as a key map (EncodeKeyMap), where a plain single-key assignment to a keyboard key
// carries that key as its direct replacement: the driver presses it itself, one wake-up from the
// keyboard to the system. Every other assignment (function keys, combinations, macros, targets on
// other pages) and a key whose table entry is shared by another assignment stay the engine's; so
// do all keys while a macro that stops on another key's press (play 5 or 6) is assigned, since
// the press that stops it must do nothing else.
std::vector<uint8_t> BuildAssignedKeyMap(const AssignmentStore::List& assignments);

class KeyAssignmentEngine final : public IFactoryRestoreHooks {
public:
    // Every argument must outlive the engine. The playback thread starts here and waits on
    // `clock`; the owner then registers the engine as listener:
    //     monitor.AddListener(&engine, &KeyAssignmentEngine::OnKeyEvent);
    KeyAssignmentEngine(FilterMonitor& monitor, VHidev& vhidev, IAssignmentView& view, AssignmentStore& assignments,
                        MacroStore& macros, const DeviceConfig& config, Clock& clock = SystemClock());
    // Leaves the channel's listeners and stops the playback (releasing what it pressed).
    ~KeyAssignmentEngine() override;
    KeyAssignmentEngine(const KeyAssignmentEngine&) = delete;
    KeyAssignmentEngine& operator=(const KeyAssignmentEngine&) = delete;

    // Where a failed save of the assignments or the macro library is reported (ignored until set).
    void SetSaveReporter(ISaveReporter& saves) { saves_ = &saves; }
    // The assignments that play one of the macro groups named in `groups` are removed, their keys
    // unmarked, saved and the driver's table sent again (the groups were deleted from the library).
    // Returns the removed assignments.
    std::vector<KeyAssignment> RemoveGroupAssignments(const std::vector<std::string>& groups);

    // After the macro window closed with OK: builds the assignment the store's choice makes for
    // `key` (nothing when its id is 0 or the choice names nothing), sets the key's tip, puts and
    // saves it; in every case saves the macro store and sends the assigned keys. The key's
    // checked flag is the caller's.
    void BuildAssignment(const ClickedKey& key);
    // After the macro window closed with its delete result: removes the key's assignment, clears
    // its tip and checked flag, saves and sends the list (also when the key had none).
    void RemoveAssignment(const ClickedKey& key);
    // Hands the held-back keys with their direct replacements to the capture driver when its
    // channel is open; a driver that refuses the map (an older daemon, the Windows driver) gets
    // the plain table, and the engine replaces every key itself.
    void SendAssignedKeys() override;
    // Releases every key a single-key assignment injected and still holds down (the capture
    // channel was lost, so their releases may never come).
    void ReleaseInjectedKeys();
    // Stops a running playback and waits until the playback thread has released its keys and is
    // idle; nothing plays afterwards.
    void StopPlayback() override;
    // Clears the checked flag of every key of the picture.
    void ClearCheckedKeys() override;

    // The capture channel's listener; returns 0, so listeners behind it still hear the event.
    int32_t OnKeyEvent(uint8_t usagePage, uint16_t usage, bool pressed);

    // A copy of the assignment being played or last played (its code is 0 when nothing plays).
    KeyAssignment PlayingAssignment();

private:
    // Ends a running or handed-over playback and waits until the thread is idle; then clears the
    // playing assignment's code and type and sets its play kind when `play` is given. Called with
    // playbackControl_ held.
    void StopThread(std::optional<int32_t> play = std::nullopt);
    // Hands `assignment` to the playback thread. Called with playbackControl_ held, after
    // StopThread.
    void StartPlayback(const KeyAssignment& assignment);
    void PlaybackMain();
    // Plays `playing`'s passes until they are used up or playback `generation` has been ended.
    void Play(const KeyAssignment& playing, uint64_t generation);
    // Sends one item's change on its own page.
    void SendItem(uint32_t code, bool pressed);
    bool Ended(uint64_t generation) const { return generation_.load() != generation; }

    FilterMonitor& monitor_;
    VHidev& vhidev_;
    IAssignmentView& view_;
    AssignmentStore& assignments_;
    MacroStore& macros_;
    const DeviceConfig& config_;
    Clock& clock_;
    // Makes each stop (and the start that may follow it) one step between the listener's thread and
    // the user-interface thread. The playback thread never takes it.
    std::mutex playbackControl_;
    // Single-key assignments whose key is down: the held key's event code -> the code injected
    // for it. Its release releases what was injected, whatever the assignment says by then
    // (removed, replaced, or all cleared by a factory restore). Guarded by playbackControl_.
    std::map<int32_t, uint32_t> injectedDown_;
    // Guards playingAssignment_ and the hand-off state below; the playback thread holds it only
    // while it copies, clears or waits, never while it sends.
    std::mutex playMutex_;
    std::condition_variable playWake_;  // a hand-off, a stop or the engine's end
    std::condition_variable playIdle_;  // the thread is idle again
    KeyAssignment playingAssignment_;
    std::atomic<uint64_t> generation_{0};  // moves on with every hand-off and stop
    bool handedOver_ = false;              // a playback waits for the thread to pick it up
    bool idle_ = false;                    // the thread waits for a hand-off
    bool quit_ = false;
    std::thread playbackThread_;
    ISaveReporter* saves_ = &IgnoredSaves();
};

}  // namespace tavelin
