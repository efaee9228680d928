#include "daemon.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace vhidflt {

Daemon::Daemon(Options options, InputBackend& backend) : options_(std::move(options)), backend_(backend) {}

Daemon::~Daemon() {
    Stop();
    // A session source given by the caller may outlive the daemon.
    if (sessions_) sessions_->SetOnChange(nullptr);
}

void Daemon::Stop() {
    stopped_ = true;
    // Keyboards first: every key they passed on is released, every held-back key still down is
    // reported released, and the grabs end. Readers get a moment to see the releases before the
    // pass-through devices go away.
    bool released = false;
    for (auto& [node, keyboard] : keyboards_) released |= keyboard->ReleaseAndUngrab();
    if (released) ::usleep(50 * 1000);
    keyboards_.clear();
    if (scanTimer_) loop_.CancelTimer(scanTimer_);
    scanTimer_ = 0;
    if (hotplug_) backend_.StopHotplug();
    hotplug_ = false;
    virtual_.reset();
    server_.reset();
}

void Daemon::Log(const std::string& line) const {
    if (options_.log) return options_.log(line);
    // At most a burst of lines and then a few a second, whatever clients make it say; a line
    // the journal cannot take at once is left out rather than waited for (main() makes standard
    // error non-blocking), so a stalled journal never holds up the grabbed keyboard.
    const auto now = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(now - logRefill_).count();
    logRefill_ = now;
    logTokens_ = std::min(kLogBurst, logTokens_ + seconds * kLogLinesPerSecond);
    if (logTokens_ < 1) {
        ++logLeftOut_;
        return;
    }
    logTokens_ -= 1;
    std::string text = options_.foreground ? "vhidflt: " : "<6>";
    if (logLeftOut_) text += "(" + std::to_string(logLeftOut_) + " lines left out) ";
    text += line;
    text += '\n';
    const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
    if (written == static_cast<ssize_t>(text.size())) logLeftOut_ = 0;
    else ++logLeftOut_;
}

bool Daemon::Start(std::string* error) {
    stopped_ = false;
    auto log = [this](const std::string& line) { Log(line); };
    if (options_.sessions) {
        sessions_ = options_.sessions;
    } else if (LogindRuns()) {
        // Where logind runs it says who is at the seat; --user is for systems without it.
        if (!options_.users.empty()) Log("logind runs here: --user is not used, the active session on " + options_.seat + " is served");
        sessions_ = OpenLogindSessions(loop_, options_.seat, error);
        if (!sessions_) return false;
    } else if (!options_.users.empty()) {
        sessions_ = std::make_unique<FixedUsers>(options_.users);
    } else {
        if (error)
            *error = "logind does not run here: name the users to serve with --user "
                     "(VHIDFLT_OPTIONS in /etc/default/vhidflt)";
        return false;
    }
    sessions_->SetOnChange([this] { OnSessionChange(); });
    Log("serving " + sessions_->Describe());
    // Start watching before looking around, so nothing that appears in between is missed.
    std::string hotplugError;
    hotplug_ = backend_.WatchHotplug(loop_, [this](const Hotplug& event) { OnHotplug(event); }, &hotplugError);
    if (!hotplug_) Log(hotplugError + "; devices that appear later are found only on IOCTL_FLT_RESTART_2");
    // The socket is served without capture too: the program's connection is how the daemon
    // knows it is gone (a crash included) and releases what it injected.
    {
        ControlHooks hooks;
        hooks.onKeyMap = [this](const std::vector<KeyMapEntry>& map) {
            // The table and its replacements change together: the next key meets the new map.
            held_.keys.clear();
            held_.direct.clear();
            for (const KeyMapEntry& entry : map) {
                held_.keys.insert({entry.usagePage, entry.usage});
                if (entry.replacement) held_.direct[{entry.usagePage, entry.usage}] = *entry.replacement;
            }
        };
        hooks.onRescan = [this] { RequestScan(); };
        hooks.onClientCount = [this](size_t clients) {
            // The program is gone: nothing it injected may stay down, and nothing injected
            // from now on stays down either.
            if (virtual_) virtual_->SetServing(clients > 0);
            if (clients == 0 && virtual_) {
                virtual_->Drain();
                virtual_->ReleaseAll();
            }
        };
        hooks.onHolderGone = [this] {
            if (virtual_) {
                virtual_->Drain();
                virtual_->ReleaseAll();
            }
        };
        hooks.onRequest = options_.onRequest;
        hooks.log = log;
        server_ = std::make_unique<ControlServer>(loop_, *sessions_, std::move(hooks));
        if (!options_.socketPath.empty()) {
            if (!server_->Listen(options_.socketPath, error)) return false;
            Log("listening on " + options_.socketPath);
        }
    }
    // Injection is for the served user only: without one there is no device to inject through.
    if (options_.virtualDevice && !sessions_->Current().uids.empty() && !CreateVirtualDevice(error)) return false;
    if (options_.capture) Scan();
    return true;
}

void Daemon::Adopt(int fd) {
    if (server_) server_->Adopt(fd);
    else ::close(fd);
}

void Daemon::RemoveVirtualDevice() {
    virtualRemoved_ = true;
    virtual_.reset();
}

bool Daemon::CreateVirtualDevice(std::string* error) {
    virtualRemoved_ = false;
    virtual_ = std::make_unique<VirtualHidDevice>(loop_, backend_, [this](const std::string& line) { Log(line); });
    virtual_->SetServing(server_ && server_->clientCount() > 0);
    virtual_->SetSeat(options_.seat);
    if (virtual_->Create(error)) return true;
    virtual_.reset();
    return false;
}

void Daemon::RequestScan() {
    // Each scan opens every input node: however often clients ask, at most one per interval.
    if (scanTimer_) return;
    const auto now = std::chrono::steady_clock::now();
    const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(now - lastScan_).count();
    if (since >= kRescanIntervalMs) {
        lastScan_ = now;
        Scan();
        return;
    }
    scanTimer_ = loop_.RunAfter(static_cast<uint32_t>(kRescanIntervalMs - since), [this] {
        scanTimer_ = 0;
        lastScan_ = std::chrono::steady_clock::now();
        Scan();
    });
}

void Daemon::Scan() {
    for (const std::string& node : backend_.ListNodes()) Consider(node);
}

void Daemon::Consider(const std::string& devNode, int tries) {
    if (stopped_ || !options_.capture || keyboards_.contains(devNode)) return;
    switch (IsCaptureCandidate(backend_, devNode, options_.seat)) {
        case Candidate::No:
            return;
        case Candidate::Later:
            // The kernel told of the node before udev gave it its seat: asked again shortly.
            if (tries < kSeatTries) loop_.RunAfter(kSeatRetryMs, [this, devNode, tries] { Consider(devNode, tries + 1); });
            else Log("left " + devNode + " alone: udev has not given it a seat");
            return;
        case Candidate::Yes:
            break;
    }
    const uint64_t keyboardId = ++keyboardIds_;
    auto keyboard = std::make_unique<CapturedKeyboard>(
        loop_, backend_, devNode, held_, [this, keyboardId](const KeyReport& report) { OnKey(keyboardId, report); },
        [this](const std::string& line) { Log(line); }, [this, devNode] { Forget(devNode); });
    std::string error;
    if (!keyboard->Start(&error)) {
        Log("cannot capture " + devNode + ": " + error);
        return;
    }
    keyboards_[devNode] = std::move(keyboard);
}

void Daemon::Forget(const std::string& devNode) {
    if (keyboards_.erase(devNode) > 0) Log("released " + devNode);
}

void Daemon::OnHotplug(const Hotplug& event) {
    switch (event.kind) {
        case Hotplug::Kind::InputAdded:
            Consider(event.node);
            break;
        case Hotplug::Kind::InputRemoved:
            // A keyboard that went away reports its held keys released before it is forgotten.
            if (auto it = keyboards_.find(event.node); it != keyboards_.end()) it->second->ReleaseAndUngrab();
            Forget(event.node);
            break;
        case Hotplug::Kind::VirtualHidrawAdded: {
            // Only the served user may write carriers (and so type into the session); while
            // nobody is served, nobody but root.
            const ServedUsers served = sessions_->Current();
            const uid_t owner = served.uids.empty() ? 0 : served.uids.front();
            if (!backend_.ClaimHidraw(event.node, owner)) Log("cannot hand " + event.node + " to uid " + std::to_string(owner));
            break;
        }
    }
}

void Daemon::OnSessionChange() {
    const ServedUsers served = sessions_->Current();
    Log(served.uids.empty() ? std::string("the served session ended: serving nobody")
                            : "now serving uid " + std::to_string(served.uids.front()) + " (session " +
                                  served.session + ")");
    // The old session's carriers still queued are dropped with its device, never written: they
    // would type into the next session. So the device goes first (its connections ending would
    // hand it what is queued), and before the next one is made; a new one for every session, so
    // that a node the old session still holds open injects nothing. It exists exactly while
    // somebody is served.
    virtual_.reset();
    // The old session's program loses its connections, and with them the held-back table and
    // the event queue.
    if (server_) server_->EndAllClients("the served session changed");
    if (options_.virtualDevice && !virtualRemoved_ && !served.uids.empty()) {
        std::string error;
        if (!CreateVirtualDevice(&error)) Log("cannot create the virtual HID device: " + error);
    }
}

void Daemon::OnKey(uint64_t keyboardId, const KeyReport& report) {
    if (options_.debugKeys) {
        char line[80];
        std::snprintf(line, sizeof line, "key page 0x%02X usage 0x%04X %s", report.usage.page, report.usage.usage,
                      report.pressed ? "down" : "up");
        Log(line);
    }
    // A key the daemon replaces itself reaches the system in this wake-up; the program still
    // hears of it (its rules look at presses), told that the replacement is done. While the
    // program records, it takes every key as it is typed: nothing is replaced then (a release
    // still lets go of what its press pressed).
    bool replaced = false;
    const bool recording = server_ && server_->holderRecording();
    if (report.direct && virtual_ && (!report.pressed || !recording))
        replaced = virtual_->SetDirectKey(keyboardId << 16 | report.code, *report.direct, report.pressed);
    if (server_)
        server_->PostKeyEvent(
            KeyEvent{static_cast<uint8_t>(report.usage.page), report.usage.usage, report.pressed, replaced},
            report.heldBack);
}

}  // namespace vhidflt
