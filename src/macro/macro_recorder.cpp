#include "macro/macro_recorder.h"

#include <array>

#include "driverlink/filter_contract.h"
#include "settings/key_names.h"

namespace tavelin {

MacroRecorder::MacroRecorder(FilterMonitor& monitor, MacroStore& store, IMacroRecordWindow& window,
                             const ProcessClock& clock)
    : monitor_(monitor), store_(store), window_(window), clock_(clock) {
    monitor_.AddListener(this, &MacroRecorder::OnKeyEvent);
}

MacroRecorder::~MacroRecorder() {
    monitor_.RemoveListener(this, &MacroRecorder::OnKeyEvent);
    monitor_.RestartCapture();
}

int32_t MacroRecorder::OnKeyEvent(uint8_t usagePage, uint16_t usage, bool pressed) {
    window_.PostCapturedEvent((uint32_t{usagePage} << 16) | usage, pressed ? 1 : 0);
    return 1;
}

void MacroRecorder::ClearDriverWord() {
    static constexpr std::array<uint8_t, 4> kZero{};
    monitor_.channel().Control(IOCTL_FLT_SET_WORD, kZero);
}

bool MacroRecorder::RestartAndClearWord() {
    const bool started = monitor_.RestartCapture();
    if (started) ClearDriverWord();
    return started;
}

void MacroRecorder::OnWindowOpened(int32_t type) {
    if (type == kSingleKeyTab) RestartAndClearWord();
}

void MacroRecorder::OnRecordToggled(bool on) {
    if (on) {
        capturing_ = RestartAndClearWord() ? 1 : 0;
    } else {
        monitor_.StopReader();
        capturing_ = 0;
    }
}

void MacroRecorder::OnTabChanged(int32_t tab) {
    switch (tab) {
    case kSingleKeyTab:
        monitor_.RestartCapture();
        ClearDriverWord();
        break;
    case kRecordedMacroTab:
        monitor_.StopReader();
        if (capturing_ == 1) capturing_ = RestartAndClearWord() ? 1 : 0;
        break;
    default:
        monitor_.StopReader();
        break;
    }
}

void MacroRecorder::OnCapturedEvent(uint32_t keyCode, int32_t pressed) {
    const KeyNameRow& row = FindKeyName(keyCode);
    const std::string name = KeyNameUtf8(row);
    switch (window_.OpenTab()) {
    case kRecordedMacroTab:
        if (window_.RecordChecked()) Record(keyCode, pressed != 0, name);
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

void MacroRecorder::Record(uint32_t keyCode, bool pressed, const std::string& name) {
    const int32_t position = window_.ShownGroup();
    MacroGroup* group = position >= 0 ? store_.Group(position) : nullptr;
    const int32_t count = group != nullptr ? group->ItemCount() : 0;
    // A release cannot open a recording: its press came before the recording began.
    if (!pressed && count == 0) return;

    const int32_t now = clock_.Now();
    if (count >= 1) {
        MacroItem& last = group->items.back();
        if (store_.mode == kRealTimeDelay) {
            // Before the first event of this window there is no gap to measure: the item that
            // was already last keeps its delay.
            if (recorded_) last.delay = static_cast<uint32_t>(now) - static_cast<uint32_t>(lastEventTime_);
        } else if (store_.mode == kFixedDelay) {
            last.delay = static_cast<uint32_t>(store_.delay);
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
