#include "macro/macro_recorder.h"

#include <algorithm>

#include "settings/key_names.h"

namespace tavelin {

MacroRecorder::MacroRecorder(FilterMonitor& monitor, MacroStore& store, IMacroRecordWindow& window,
                             const ProcessClock& clock)
    : monitor_(monitor), store_(store), window_(window), clock_(clock) {
    monitor_.AddListener(this, &MacroRecorder::OnKeyEvent);
}

MacroRecorder::~MacroRecorder() {
    monitor_.RemoveListener(this, &MacroRecorder::OnKeyEvent);
    monitor_.SetRecording(false);
    monitor_.RestartCapture();
}

int32_t MacroRecorder::OnKeyEvent(uint8_t usagePage, uint16_t usage, bool pressed) {
    window_.PostCapturedEvent((uint32_t{usagePage} << 16) | usage, pressed ? 1 : 0, clock_.Now());
    return 1;
}

void MacroRecorder::ClearDriverWord() {
    monitor_.ClearDriverWord();
}

bool MacroRecorder::RestartAndClearWord() {
    const bool started = monitor_.RestartCapture();
    if (started) ClearDriverWord();
    return started;
}

void MacroRecorder::OnWindowOpened(int32_t type) {
    if (type != kSingleKeyTab) return;
    // The key to take may be any key, not only one the driver holds back.
    monitor_.SetRecording(true);
    RestartAndClearWord();
}

void MacroRecorder::OnRecordToggled(bool on) {
    EndRecording();
    if (on) {
        monitor_.SetRecording(true);
        capturing_ = RestartAndClearWord() ? 1 : 0;
    } else {
        monitor_.StopReader();
        monitor_.SetRecording(false);
        capturing_ = 0;
    }
}

void MacroRecorder::OnWindowClosing() { EndRecording(); }

void MacroRecorder::EndRecording() {
    // The releases go to the group they were pressed into while it is still the one shown.
    const std::vector<uint32_t> down = std::move(down_);
    down_.clear();
    if (!down.empty()) {
        const int32_t now = clock_.Now();
        for (uint32_t keyCode : down) Record(keyCode, false, KeyNameUtf8(FindKeyName(keyCode)), now);
        down_.clear();
    }
    // Whatever comes next is a new recording: the pause is nobody's delay.
    recorded_ = false;
}

void MacroRecorder::OnTabChanged(int32_t tab) {
    EndRecording();
    switch (tab) {
    case kSingleKeyTab:
        monitor_.SetRecording(true);
        monitor_.RestartCapture();
        ClearDriverWord();
        break;
    case kRecordedMacroTab:
        monitor_.StopReader();
        monitor_.SetRecording(capturing_ == 1);
        if (capturing_ == 1) capturing_ = RestartAndClearWord() ? 1 : 0;
        break;
    default:
        monitor_.StopReader();
        monitor_.SetRecording(false);
        break;
    }
}

void MacroRecorder::OnCapturedEvent(uint32_t keyCode, int32_t pressed, int32_t time) {
    const KeyNameRow& row = FindKeyName(keyCode);
    const std::string name = KeyNameUtf8(row);
    switch (window_.OpenTab()) {
    case kRecordedMacroTab:
        if (!window_.RecordChecked()) break;
        if (pressed != 0) {
            if (keyCode != 0 && std::find(down_.begin(), down_.end(), keyCode) == down_.end()) down_.push_back(keyCode);
        } else {
            // Only the release of a key pressed in this recording: not the one of the key that
            // ticked the record box, nor of one held since before.
            auto it = std::find(down_.begin(), down_.end(), keyCode);
            if (it == down_.end()) break;
            down_.erase(it);
        }
        Record(keyCode, pressed != 0, name, time);
        break;
    case kSingleKeyTab:
        if (pressed != 0) {
            store_.skcode = static_cast<int32_t>(keyCode);
            window_.ShowSingleKey(name, row.keyCode());
        }
        break;
    default:
        break;
    }
}

void MacroRecorder::Record(uint32_t keyCode, bool pressed, const std::string& name, int32_t time) {
    const int32_t position = window_.ShownGroup();
    MacroGroup* group = position >= 0 ? store_.Group(position) : nullptr;
    const int32_t count = group != nullptr ? group->ItemCount() : 0;
    // A release cannot open a recording: its press came before the recording began.
    if (!pressed && count == 0) return;

    const int32_t now = time;
    if (count >= 1) {
        MacroItem& last = group->items.back();
        if (store_.mode == kRealTimeDelay) {
            // Before the first event of this recording there is no gap to measure: the item that
            // was already last keeps its delay. Events are handled in capture order, so the gap is
            // never negative; a clock that went back counts as no gap.
            if (recorded_) last.delay = now > lastEventTime_ ? static_cast<uint32_t>(now - lastEventTime_) : 0;
        } else if (store_.mode == kFixedDelay) {
            last.delay = store_.delay > 0 ? static_cast<uint32_t>(store_.delay) : 0;
        } else {
            last.delay = 0;
        }
    }
    if (group != nullptr && (!pressed || keyCode != 0)) group->AppendItem(keyCode, pressed ? 1 : 0, 0, name);
    window_.RefreshItemList();
    lastEventTime_ = now;
    recorded_ = true;
}

}  // namespace tavelin
