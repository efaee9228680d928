#include "driverlink/filter_monitor.h"

#include <array>
#include <system_error>

#include "platform/diagnostics.h"

namespace tavelin {

namespace {
constexpr uint32_t kIdleSleepMs = 10;
// The monitor whose listeners this thread is running, if any.
thread_local const FilterMonitor* tDispatching = nullptr;
// Whether the driver replaced the key of the event being dispatched on this thread.
thread_local bool tReplaced = false;
// A try is one connect() on a Unix socket: two a second cost nothing, and the program is back
// within half a second of the daemon (the user's session at the keyboard again).
constexpr uint32_t kReconnectPauseLimitMs = 500;
// While the daemon is not there at all the watch says when it comes; this only bounds the wait
// in case a change was missed.
constexpr uint32_t kAbsentPauseMs = 60000;
}

FilterMonitor::FilterMonitor(DriverTransport& transport, Clock& clock)
    : channel_(transport), clock_(clock) {}

FilterMonitor::~FilterMonitor() {
    if (!shutDown_) Shutdown();
}

size_t FilterMonitor::ListenerCount() const {
    std::lock_guard lock(listMutex_);
    return listeners_.size();
}

void FilterMonitor::StopReader() {
    // Asked first: a listener must not look at the reader's thread object, which its owner may
    // be replacing.
    if (CalledFromListener()) {
        Diagnostic("filter channel: StopReader called from a listener; ignored\n");
        return;
    }
    if (!readerThread_.joinable()) return;
    {
        std::lock_guard lock(idleMutex_);
        readerThreadId_.store(0);
    }
    idleWake_.notify_all();
    channel_.CancelPending();
    readerThread_.join();
}

bool FilterMonitor::RestartCapture() {
    if (CalledFromListener()) {
        Diagnostic("filter channel: RestartCapture called from a listener; ignored\n");
        return false;
    }
    StopReader();
    SendRestart();
    if (++lastThreadId_ == 0) ++lastThreadId_;
    const uint32_t id = lastThreadId_;
    readerThreadId_.store(id);
    try {
        readerThread_ = std::thread(&FilterMonitor::ReaderLoop, this, id);
    } catch (const std::system_error& error) {
        readerThreadId_.store(0);
        Diagnostic("filter channel: cannot start the reader: %s\n", error.what());
        return false;
    }
    return true;
}

void FilterMonitor::Shutdown() {
    shutDown_ = true;
    StopReader();
    static constexpr std::array<uint8_t, kKeyTableEntries> kEmptyTable{};
    SendHeldKeyTable(kEmptyTable);
    {
        std::lock_guard lock(listMutex_);
        listeners_.clear();
    }
    channel_.CloseChannel();
}

void FilterMonitor::Dispatch(const KeyEvent& event) {
    std::lock_guard lock(listMutex_);
    const FilterMonitor* outer = tDispatching;
    const bool outerReplaced = tReplaced;
    tDispatching = this;
    tReplaced = event.replaced;
    for (auto& listener : listeners_) {
        if (listener->OnKeyEvent(event.usagePage, event.usage, event.pressed) != 0) break;
    }
    tDispatching = outer;
    tReplaced = outerReplaced;
}

bool FilterMonitor::CalledFromListener() const {
    return tDispatching == this || readerThread_.get_id() == std::this_thread::get_id();
}

void FilterMonitor::IdleWait(uint32_t id, uint32_t ms) {
    std::unique_lock lock(idleMutex_);
    clock_.WaitFor(lock, idleWake_, ms, [&] { return readerThreadId_.load() != id; });
}

void FilterMonitor::SetReopenHandler(std::function<void()> handler) {
    std::lock_guard lock(reopenMutex_);
    reopenHandler_ = std::move(handler);
}

bool FilterMonitor::EnsureChannel() {
    std::lock_guard lock(reopenMutex_);
    if (channel_.IsHealthy()) return true;
    if (!channel_.OpenChannel()) return false;
    if (reopenHandler_) reopenHandler_();
    if (recording_.load()) SendRecording(true);
    return true;
}

void FilterMonitor::SendRecording(bool recording) {
    // A driver that does not know the request refuses it, and reports every key anyway.
    const std::array<uint8_t, 4> word{static_cast<uint8_t>(recording ? 1 : 0), 0, 0, 0};
    channel_.Control(IOCTL_FLT_SET_RECORD, word);
}

void FilterMonitor::SendRestart() {
    channel_.Control(IOCTL_FLT_RESTART_1);
    channel_.Control(IOCTL_FLT_RESTART_2);
}

bool FilterMonitor::SendHeldKeyTable(std::span<const uint8_t> table) {
    return channel_.Control(IOCTL_FLT_SET_KEYS, table);
}

bool FilterMonitor::SendKeyMap(std::span<const uint8_t> map) {
    return channel_.Control(IOCTL_FLT_SET_KEYMAP, map);
}

bool FilterMonitor::DriverReplacedKey() { return tReplaced; }

bool FilterMonitor::ClearDriverWord() {
    static constexpr std::array<uint8_t, 4> kNormal{};
    return channel_.Control(IOCTL_FLT_SET_WORD, kNormal);
}

void FilterMonitor::SetRecording(bool recording) {
    if (CalledFromListener()) {
        Diagnostic("filter channel: SetRecording called from a listener; ignored\n");
        return;
    }
    std::lock_guard lock(reopenMutex_);
    if (recording_.exchange(recording) == recording) return;
    if (channel_.IsOpen()) SendRecording(recording);
}

void FilterMonitor::Reconnect(uint32_t id, uint32_t& pause) {
    // The watch comes first, then the look: a daemon that appears in between is seen either way.
    {
        std::lock_guard lock(idleMutex_);
        driverChanged_ = false;
    }
    std::unique_ptr<DriverArrivalWatch> watch = channel_.transport().WatchArrival([this] {
        {
            std::lock_guard lock(idleMutex_);
            driverChanged_ = true;
        }
        idleWake_.notify_all();
    });
    // A daemon that is not there is awaited until it appears (started, restarted, upgraded),
    // without waking. One that is there but cannot be opened or ends each connection at once (it
    // serves another user's session now) is asked again after a pause growing up to its limit.
    while (readerThreadId_.load() == id) {
        const bool present = !watch || watch->Present();
        {
            std::unique_lock lock(idleMutex_);
            clock_.WaitFor(lock, idleWake_, present ? pause : kAbsentPauseMs,
                           [&] { return readerThreadId_.load() != id || driverChanged_; });
            driverChanged_ = false;
        }
        if (readerThreadId_.load() != id) return;
        if (present) pause = std::min<uint32_t>(pause * 2, kReconnectPauseLimitMs);
        if (EnsureChannel()) return;
    }
}

void FilterMonitor::ReaderLoop(uint32_t id) {
    // The pause before the next reconnect; back to the shortest once the driver serves a read.
    uint32_t reconnectPause = kIdleSleepMs;
    while (readerThreadId_.load() == id) {
        bool haveListeners;
        {
            std::lock_guard lock(listMutex_);
            haveListeners = !listeners_.empty();
        }
        std::shared_ptr<DriverDevice> device = haveListeners ? channel_.ControlDevice() : nullptr;
        if (device) {
            std::shared_ptr<DriverRequest> request;
            // The key goes to the listeners where the read ends, on the transport's thread: this
            // thread only waits for the end to ask for the next key. A read the driver completed
            // just before a cancel carries a key that is not reported again, so it is handed on
            // there too.
            auto dispatch = [this](DriverRequest& ended) {
                if (!ended.Succeeded()) return;
                if (auto event = DecodeKeyEvent(ended.Output())) Dispatch(*event);
            };
            if (device->Issue(IOCTL_FLT_READ_EVENT, {}, kKeyEventBytes, request, dispatch) == IssueStatus::Pending &&
                request) {
                reconnectPause = kIdleSleepMs;
                channel_.controlCancel().Reset();
                // A stop asked for between the loop's check and the reset set the cancel event
                // before the reset: look again, or the wait below would never end.
                if (readerThreadId_.load() != id) {
                    request->Cancel();
                    break;
                }
                if (channel_.AwaitRequest(*request) && DecodeKeyEvent(request->Output())) continue;
            }
            if (!device->Alive() && readerThreadId_.load() == id) {
                // The driver went away under the channel (the daemon stopped or restarted).
                device.reset();
                Reconnect(id, reconnectPause);
                continue;
            }
        } else if (haveListeners && readerThreadId_.load() == id) {
            // No channel: the driver was not there when it was opened (the program started
            // before the daemon).
            Reconnect(id, reconnectPause);
            continue;
        }
        device.reset();
        IdleWait(id, kIdleSleepMs);
    }
}

}  // namespace tavelin
