#pragma once
// Recording in the macro window, without the window's toolkit. While the window exists its
// listener stands first on the capture channel and takes every key event; the event is posted to
// the window and handled on the user-interface thread: on the recorded-macro tab, with the record
// box on, every press and release becomes an item of the shown group, the previous item getting
// the delay up to it (measured, fixed or none, by the store's mode); on the single-key tab a press
// chooses the single key. The recorder also starts and stops the channel's reader as the window
// opens, closes, changes tab and turns recording on and off.
//
// Each event's time is taken where the capture driver's read ends and travels with it, so a
// user-interface thread that falls behind does not squeeze the gaps. A recording runs from the box
// turned on to the box turned off (or the tab left): the gap across a pause is charged to no item,
// only releases of keys pressed in this recording are kept, and keys still down when it stops get
// their release.
#include <cstdint>
#include <string>
#include <vector>

#include "driverlink/filter_monitor.h"
#include "macro/macro_store.h"
#include "macro/process_clock.h"

namespace tavelin {

// Tabs of the macro window.
inline constexpr int32_t kRecordedMacroTab = 0;
inline constexpr int32_t kSingleKeyTab = 1;

// Delay modes of the store's `mode`.
inline constexpr int32_t kRealTimeDelay = 0;
inline constexpr int32_t kFixedDelay = 1;

// What the recorder needs of the macro window.
class IMacroRecordWindow {
public:
    virtual ~IMacroRecordWindow() = default;

    // Called for every key event where the capture driver's read ends (the transport's thread, as
    // every listener of the FilterMonitor): queue the captured-event message (key code, pressed,
    // process time of the capture) for the window, to be handed to MacroRecorder::OnCapturedEvent
    // on the user-interface thread in order. Must return at once and must not call back into the
    // channel.
    virtual void PostCapturedEvent(uint32_t keyCode, int32_t pressed, int32_t time) = 0;

    // The rest is called on the user-interface thread.
    // The open tab (0 recorded macro, 1 single key, 2 function key, 3 key combination).
    virtual int32_t OpenTab() const = 0;
    // Whether the record check box is on.
    virtual bool RecordChecked() const = 0;
    // The position of the group shown in the item list, -1 when none is shown.
    virtual int32_t ShownGroup() const = 0;
    // The shown group's items changed: show them again.
    virtual void RefreshItemList() = 0;
    // Shows `name` (UTF-8) in "edit_single_key" and keeps `keyCode` as that control's user data.
    virtual void ShowSingleKey(const std::string& name, uint32_t keyCode) = 0;
};

class MacroRecorder {
public:
    // Made when the window object is made: puts the recorder's listener in front of the channel's
    // listeners. Everything must outlive the recorder.
    MacroRecorder(FilterMonitor& monitor, MacroStore& store, IMacroRecordWindow& window, const ProcessClock& clock);
    // The window object goes away: the listener leaves and the channel restarts its capture.
    ~MacroRecorder();
    MacroRecorder(const MacroRecorder&) = delete;
    MacroRecorder& operator=(const MacroRecorder&) = delete;

    // The channel's listener: posts the event with the time now to the window and takes it
    // (returns 1).
    int32_t OnKeyEvent(uint8_t usagePage, uint16_t usage, bool pressed);

    // After the window has selected tab `type` at opening (its tab-changed handling already done).
    void OnWindowOpened(int32_t type);
    // The record check box was turned on or off.
    void OnRecordToggled(bool on);
    // The tab control's selection changed to `tab`.
    void OnTabChanged(int32_t tab);
    // The captured-event message, on the user-interface thread; `time` is when it was captured.
    void OnCapturedEvent(uint32_t keyCode, int32_t pressed, int32_t time);
    // The window is about to close: a recording in progress ends (keys still down released).
    void OnWindowClosing();

    // 1 while the reader runs for recording (the record box turned it on).
    int32_t Capturing() const { return capturing_; }
    // Process time of the last event recorded in this window; -1 before the first.
    int32_t LastEventTime() const { return lastEventTime_; }

private:
    // Restarts the capture; on success clears the driver's word. True when the reader runs.
    bool RestartAndClearWord();
    void ClearDriverWord();
    void Record(uint32_t keyCode, bool pressed, const std::string& name, int32_t time);
    // Ends the recording in progress: every key still down gets its release, at the time now.
    void EndRecording();

    FilterMonitor& monitor_;
    MacroStore& store_;
    IMacroRecordWindow& window_;
    const ProcessClock& clock_;
    int32_t capturing_ = 0;
    int32_t lastEventTime_ = -1;
    bool recorded_ = false;  // an event was recorded in this recording: there is a gap to measure
    std::vector<uint32_t> down_;  // keys pressed in this recording and not yet released
};

}  // namespace tavelin
