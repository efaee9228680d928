#include "keyboard/key_assignment.h"

#include <algorithm>
#include <map>

#include "contract/filter_contract.h"
#include "settings/key_names.h"

namespace tavelin {

namespace {

MacroItem Item(uint32_t code, uint32_t state, uint32_t delay) { return MacroItem{code, state, delay, {}}; }

KeyAssignment NewAssignment(const ClickedKey& key, int32_t type, int32_t play, int32_t repeat, std::string group) {
    KeyAssignment assignment;
    assignment.code = key.KeyCode();
    assignment.name = key.name;
    assignment.type = type;
    assignment.play = play;
    assignment.repeat = repeat;
    assignment.group = std::move(group);
    return assignment;
}

template <class List>
auto* At(List& list, int32_t position) {
    return position >= 0 && static_cast<size_t>(position) < list.size() ? &list[static_cast<size_t>(position)]
                                                                        : nullptr;
}

// How many passes a playback of `play` makes; -1 stands for no end.
int64_t PassCount(int32_t play, int32_t repeat) {
    switch (play) {
    case kPlayRepeat:
        // -1 never runs out; other negative counts would run through four billion passes first,
        // which is no end either.
        return repeat < 0 ? -1 : repeat;
    case kPlayUntilRelease:
    case kPlayUntilPressedAgain:
    case kPlayUntilOtherKey:
    case kPlayUntilAnyKey:
        return -1;
    case kPlayOnce:
        return 1;
    default:
        return 0;
    }
}

bool StartsPlayback(int32_t play) {
    return play == kPlayRepeat || play == kPlayUntilRelease || play == kPlayUntilPressedAgain ||
           play == kPlayUntilOtherKey || play == kPlayUntilAnyKey || play == kPlayOnce;
}

}  // namespace

std::optional<KeyAssignment> MakeAssignment(const ClickedKey& key, const MacroStore& macros,
                                            const DeviceConfig& config) {
    switch (macros.type) {
    case kAssignMacro: {
        const MacroGroup* group = macros.group >= 0 ? macros.Group(macros.group) : nullptr;
        if (group == nullptr) return std::nullopt;
        KeyAssignment assignment = NewAssignment(key, kAssignMacro, macros.playValue, macros.repeat, group->name);
        assignment.items = group->items;
        return assignment;
    }
    case kAssignSingleKey: {
        const uint32_t code = static_cast<uint32_t>(macros.skcode);
        KeyAssignment assignment =
            NewAssignment(key, kAssignSingleKey, kPlayPassOn, 1, KeyNameUtf8(FindKeyName(code)));
        assignment.items.push_back(Item(code, 0, 0));
        return assignment;
    }
    case kAssignFunctionKey: {
        const FunctionKeyEntry* entry = At(config.functionKeys, macros.media);
        if (entry == nullptr) return std::nullopt;
        KeyAssignment assignment = NewAssignment(key, kAssignFunctionKey, kPlayPassOn, 1, entry->name);
        assignment.items.push_back(Item(entry->code, 0, 0));
        return assignment;
    }
    case kAssignCombination: {
        const CombinationKeyEntry* entry = At(config.combinationKeys, macros.function);
        if (entry == nullptr || entry->codes.empty()) return std::nullopt;
        KeyAssignment assignment = NewAssignment(key, kAssignCombination, kPlayRepeat, 1, entry->name);
        // Unsigned arithmetic: a value at the top of the range wraps instead of overflowing.
        for (const KeyCodePair& pair : entry->codes)
            assignment.items.push_back(Item(static_cast<uint32_t>(pair.key), 1, static_cast<uint32_t>(pair.value) + 1u));
        for (const KeyCodePair& pair : entry->codes)
            assignment.items.push_back(Item(static_cast<uint32_t>(pair.key), 0, static_cast<uint32_t>(pair.value)));
        return assignment;
    }
    default:
        return std::nullopt;
    }
}

void PrepareWindowChoice(MacroStore& macros, const KeyAssignment* current, const DeviceConfig& config) {
    macros.type = kAssignMacro;
    macros.group = -1;
    macros.play = 0;
    macros.playValue = 0;
    macros.repeat = 1;
    macros.skcode = 0;
    macros.media = -1;
    macros.function = -1;
    if (current == nullptr) return;
    switch (current->type) {
    case kAssignMacro:
        for (int32_t i = 0; i < macros.GroupCount(); ++i)
            if (macros.groups[static_cast<size_t>(i)].name == current->group) {
                macros.group = i;
                break;
            }
        // The window selects the play-mode entry of this kind.
        macros.play = -1;
        macros.playValue = current->play;
        macros.repeat = current->repeat;
        break;
    case kAssignSingleKey:
        macros.type = kAssignSingleKey;
        if (!current->items.empty()) macros.skcode = static_cast<int32_t>(current->items.front().code);
        break;
    case kAssignFunctionKey:
        macros.type = kAssignFunctionKey;
        for (size_t i = 0; i < config.functionKeys.size(); ++i)
            if (config.functionKeys[i].name == current->group) {
                macros.media = static_cast<int32_t>(i);
                break;
            }
        break;
    case kAssignCombination:
        macros.type = kAssignCombination;
        for (size_t i = 0; i < config.combinationKeys.size(); ++i)
            if (config.combinationKeys[i].name == current->group) {
                macros.function = static_cast<int32_t>(i);
                break;
            }
        break;
    default:
        break;
    }
}

std::string AssignmentTip(const KeyAssignment& assignment, const IAssignmentView& view) {
    std::string tip = assignment.name;
    if (!assignment.group.empty()) tip += " : " + view.Translate(assignment.group);
    return tip;
}

std::vector<uint8_t> BuildAssignedKeyTable(const AssignmentStore::List& assignments) {
    std::vector<HeldKey> keys;
    keys.reserve(std::min(assignments.size(), kKeyTableEntries));
    for (const KeyAssignment& assignment : assignments) {
        if (keys.size() == kKeyTableEntries) break;
        const auto code = static_cast<uint32_t>(assignment.code);
        keys.push_back(HeldKey{static_cast<uint8_t>(code >> 16), static_cast<uint16_t>(code & 0xFF), kKeyTableFlag});
    }
    return EncodeKeyTable(keys, kKeyTableBytes);
}

std::vector<uint8_t> BuildAssignedKeyMap(const AssignmentStore::List& assignments) {
    // The driver tells keys apart by the low 8 bits of page and usage: a key that shares its entry
    // with another assignment is left to the engine, which sees the whole code.
    const size_t count = std::min(assignments.size(), kKeyTableEntries);
    auto entryOf = [](const KeyAssignment& assignment) {
        const auto code = static_cast<uint32_t>(assignment.code);
        return std::make_pair(static_cast<uint8_t>(code >> 16), static_cast<uint8_t>(code & 0xFF));
    };
    std::map<std::pair<uint8_t, uint8_t>, int> uses;
    for (size_t i = 0; i < count; ++i) ++uses[entryOf(assignments[i])];
    // A macro that plays until another key (or any key) is pressed is stopped by the press of a
    // held key, and that press does nothing else: while there is one, the engine decides every
    // press itself.
    const bool pressesStopMacros = std::any_of(assignments.begin(), assignments.end(), [](const KeyAssignment& a) {
        return a.play == kPlayUntilOtherKey || a.play == kPlayUntilAnyKey;
    });
    std::vector<KeyMapEntry> entries;
    entries.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const KeyAssignment& assignment = assignments[i];
        const auto [page, usage] = entryOf(assignment);
        KeyMapEntry entry{page, usage, std::nullopt};
        if (!pressesStopMacros && assignment.type == kAssignSingleKey && assignment.play == kPlayPassOn &&
            !assignment.items.empty() && uses[{page, usage}] == 1) {
            const uint32_t target = assignment.items.front().code;
            const uint32_t targetUsage = target & 0xFFFF;
            // What the engine would send through the keyboard report: a keyboard-page key.
            if ((target >> 16) == 0x07 && targetUsage != 0 && targetUsage <= 0xFF)
                entry.replacement = static_cast<uint8_t>(targetUsage);
        }
        entries.push_back(entry);
    }
    return EncodeKeyMap(entries);
}

KeyAssignmentEngine::KeyAssignmentEngine(FilterMonitor& monitor, VHidev& vhidev, IAssignmentView& view,
                                         AssignmentStore& assignments, MacroStore& macros,
                                         const DeviceConfig& config, Clock& clock)
    : monitor_(monitor),
      vhidev_(vhidev),
      view_(view),
      assignments_(assignments),
      macros_(macros),
      config_(config),
      clock_(clock) {
    playbackThread_ = std::thread([this] { PlaybackMain(); });
    // Ready when the engine is: the first hand-off finds the thread waiting for it.
    std::unique_lock lock(playMutex_);
    playIdle_.wait(lock, [&] { return idle_; });
}

KeyAssignmentEngine::~KeyAssignmentEngine() {
    monitor_.RemoveListener(this, &KeyAssignmentEngine::OnKeyEvent);
    std::lock_guard control(playbackControl_);
    {
        std::lock_guard lock(playMutex_);
        quit_ = true;
        generation_.fetch_add(1);
    }
    playWake_.notify_all();
    playbackThread_.join();
}

void KeyAssignmentEngine::BuildAssignment(const ClickedKey& key) {
    if (key.id != 0) {
        if (std::optional<KeyAssignment> assignment = MakeAssignment(key, macros_, config_)) {
            view_.SetKeyTip(key.id, AssignmentTip(*assignment, view_));
            assignments_.Put(*assignment);
            ReportSave(assignments_.Save(), *saves_, assignments_.Path(), assignments_.LastError());
        }
    }
    ReportSave(macros_.Save(), *saves_, macros_.path, macros_.LastError());
    SendAssignedKeys();
}

void KeyAssignmentEngine::RemoveAssignment(const ClickedKey& key) {
    assignments_.Remove(key.KeyCode());
    view_.SetKeyTip(key.id, std::string());
    view_.SetKeyChecked(key.id, false);
    ReportSave(assignments_.Save(), *saves_, assignments_.Path(), assignments_.LastError());
    SendAssignedKeys();
}

std::vector<KeyAssignment> KeyAssignmentEngine::RemoveGroupAssignments(const std::vector<std::string>& groups) {
    std::vector<KeyAssignment> removed;
    for (const KeyAssignment& assignment : *assignments_.Entries())
        if (assignment.type == kAssignMacro && std::find(groups.begin(), groups.end(), assignment.group) != groups.end())
            removed.push_back(assignment);
    if (removed.empty()) return removed;
    for (const KeyAssignment& assignment : removed) {
        assignments_.Remove(assignment.code);
        const int32_t id = assignment.code & 0xFFFF;
        view_.SetKeyTip(id, std::string());
        view_.SetKeyChecked(id, false);
    }
    ReportSave(assignments_.Save(), *saves_, assignments_.Path(), assignments_.LastError());
    SendAssignedKeys();
    return removed;
}

void KeyAssignmentEngine::SendAssignedKeys() {
    FilterChannel& channel = monitor_.channel();
    if (!channel.IsOpen()) return;
    const auto entries = assignments_.Entries();
    if (monitor_.SendKeyMap(BuildAssignedKeyMap(*entries))) return;
    monitor_.SendHeldKeyTable(BuildAssignedKeyTable(*entries));
}

void KeyAssignmentEngine::ReleaseInjectedKeys() {
    std::lock_guard control(playbackControl_);
    for (const auto& [event, code] : injectedDown_)
        vhidev_.InjectKey(static_cast<uint16_t>(code >> 16), static_cast<uint16_t>(code & 0xFFFF), false);
    injectedDown_.clear();
}

void KeyAssignmentEngine::StopPlayback() {
    std::lock_guard control(playbackControl_);
    // With the play kind cleared, no stop rule waits for a playback that no longer exists (the
    // next press would be taken for stopping it).
    StopThread(0);
}

void KeyAssignmentEngine::ClearCheckedKeys() { view_.SetKeyChecked(IAssignmentView::kAllKeys, false); }

KeyAssignment KeyAssignmentEngine::PlayingAssignment() {
    std::lock_guard lock(playMutex_);
    return playingAssignment_;
}

void KeyAssignmentEngine::StopThread(std::optional<int32_t> play) {
    std::unique_lock lock(playMutex_);
    generation_.fetch_add(1);
    handedOver_ = false;  // a playback not yet picked up never begins
    playWake_.notify_all();
    playIdle_.wait(lock, [&] { return idle_; });
    // The thread is idle, so nothing plays. A playback stopped before its first pass never
    // cleared its code itself.
    playingAssignment_.code = 0;
    playingAssignment_.type = 0;
    if (play) playingAssignment_.play = *play;
}

void KeyAssignmentEngine::StartPlayback(const KeyAssignment& assignment) {
    {
        std::lock_guard lock(playMutex_);
        playingAssignment_ = assignment;
        generation_.fetch_add(1);
        handedOver_ = true;
    }
    playWake_.notify_all();
}

int32_t KeyAssignmentEngine::OnKeyEvent(uint8_t usagePage, uint16_t usage, bool pressed) {
    const int32_t event = static_cast<int32_t>((uint32_t{usagePage} << 16) | usage);
    // The driver pressed (or released) the key's replacement itself: the stop rules still hear
    // the key, nothing else is done for it.
    const bool replaced = FilterMonitor::DriverReplacedKey();
    std::lock_guard control(playbackControl_);

    // The stop rules read the playing assignment under the lock: the playback thread holds it
    // only while it copies, clears or waits, never while it sends.
    int32_t playingCode = 0;
    int32_t playingKind = 0;
    {
        std::lock_guard lock(playMutex_);
        playingCode = playingAssignment_.code;
        playingKind = playingAssignment_.play;
    }

    switch (playingKind) {
    case kPlayUntilRelease:
        if (!pressed && playingCode == event) {
            StopThread();
            return 0;
        }
        break;
    case kPlayUntilPressedAgain:
        if (pressed && playingCode == event) {
            StopThread();
            return 0;
        }
        break;
    case kPlayUntilOtherKey:
        if (pressed) {
            if (playingCode != event) StopThread(0);
            return 0;
        }
        break;
    case kPlayUntilAnyKey:
        if (pressed) {
            StopThread(0);
            return 0;
        }
        break;
    default:
        break;
    }

    if (!pressed) {
        // The release goes where the press went, even when the assignment changed in between.
        auto injected = injectedDown_.find(event);
        if (injected != injectedDown_.end()) {
            const uint32_t code = injected->second;
            injectedDown_.erase(injected);
            vhidev_.InjectKey(static_cast<uint16_t>(code >> 16), static_cast<uint16_t>(code & 0xFFFF), false);
            return 0;
        }
    }
    if (replaced) return 0;
    assignments_.ForEachWithCode(event, [&](const KeyAssignment& assignment) {
        if (assignment.play == kPlayPassOn) {
            if (assignment.items.empty()) return;
            const uint32_t code = assignment.items.front().code;
            if (pressed) injectedDown_[event] = code;
            vhidev_.InjectKey(static_cast<uint16_t>(code >> 16), static_cast<uint16_t>(code & 0xFFFF), pressed);
        } else if (StartsPlayback(assignment.play) && pressed) {
            StopThread();
            StartPlayback(assignment);
        }
    });
    return 0;
}

void KeyAssignmentEngine::SendItem(uint32_t code, bool pressed) {
    const auto page = static_cast<uint16_t>(code >> 16);
    const auto usage = static_cast<uint16_t>(code & 0xFFFF);
    // Codes without a page are keyboard keys, as they always were played.
    if (page == 0 || page == 0x07)
        vhidev_.SetKeyboardUsage(static_cast<uint16_t>(usage & 0xFF), pressed);
    else
        vhidev_.InjectKey(page, usage, pressed);
}

void KeyAssignmentEngine::PlaybackMain() {
    // Gaps of a millisecond are kept to a few microseconds rather than the default slack.
    UseFineTimerSlack();
    std::unique_lock lock(playMutex_);
    for (;;) {
        idle_ = true;
        playIdle_.notify_all();
        clock_.WaitUntil(lock, playWake_, kNoDeadline, [&] { return handedOver_ || quit_; });
        if (quit_) return;
        handedOver_ = false;
        idle_ = false;
        const uint64_t generation = generation_.load();
        const KeyAssignment playing = playingAssignment_;
        lock.unlock();
        Play(playing, generation);
        lock.lock();
        if (!Ended(generation)) {
            playingAssignment_.code = 0;
            playingAssignment_.type = 0;
        }
        lock.unlock();
        // Whether finished or stopped, no key the macro pressed stays down.
        for (const MacroItem& item : playing.items) {
            if (item.state != 0) SendItem(item.code, false);
        }
        lock.lock();
    }
}

void KeyAssignmentEngine::Play(const KeyAssignment& playing, uint64_t generation) {
    const int64_t passes = PassCount(playing.play, playing.repeat);
    if (playing.code == 0 || passes == 0) return;
    std::unique_lock lock(playMutex_);
    auto waitUntil = [&](uint64_t deadline) {
        clock_.WaitUntilOnTime(lock, playWake_, deadline, [&] { return Ended(generation); }, kGapSpinNs);
    };
    if (playing.items.empty()) {
        // Passes without items send nothing; endless ones wait for the stop instead of spinning.
        if (passes < 0) waitUntil(kNoDeadline);
        return;
    }
    for (int64_t done = 0; (passes < 0 || done < passes) && !Ended(generation); ++done) {
        for (const MacroItem& item : playing.items) {
            if (Ended(generation)) break;
            lock.unlock();
            SendItem(item.code, item.state != 0);
            // The report has been handed over once the write returns: the gap counts from here,
            // so the next report can never reach the device sooner than `delay` after this one,
            // however long the write took. The deadline is absolute, so nothing that delays the
            // start of the wait adds to it.
            const uint64_t handedOver = clock_.Nanos();
            lock.lock();
            const uint64_t delay = std::clamp<uint32_t>(item.delay, 1, kMaxItemDelayMs);
            waitUntil(handedOver + delay * kNanosPerMs);
        }
    }
}

}  // namespace tavelin
