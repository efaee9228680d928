#include "daemon.h"

#include <unistd.h>

#include <cstdio>

namespace vhidflt {

Daemon::Daemon(Options options, InputBackend& backend) : options_(std::move(options)), backend_(backend) {}

Daemon::~Daemon() {
    Stop();
    // A session source given by the caller may outlive the daemon.
    if (sessions_) sessions_->SetOnChange(nullptr);
}

void Daemon::Stop() {
    // Keyboards first: every key they passed on is released, every held-back key still down is
    // reported released, and the grabs end. Readers get a moment to see the releases before the
    // pass-through devices go away.
    bool released = false;
    for (auto& [node, keyboard] : keyboards_) released |= keyboard->ReleaseAndUngrab();
    if (released) ::usleep(50 * 1000);
    keyboards_.clear();
    if (hotplug_) backend_.StopHotplug();
    hotplug_ = false;
    virtual_.reset();
    server_.reset();
}

void Daemon::Log(const std::string& line) const {
    if (options_.log) return options_.log(line);
    if (options_.foreground)
        std::fprintf(stderr, "vhidflt: %s\n", line.c_str());
    else
        std::fprintf(stderr, "<6>%s\n", line.c_str());
    std::fflush(stderr);
}

bool Daemon::Start(std::string* error) {
    auto log = [this](const std::string& line) { Log(line); };
    if (options_.sessions) {
        sessions_ = options_.sessions;
    } else if (!options_.users.empty()) {
        sessions_ = std::make_unique<FixedUsers>(options_.users);
    } else if (LogindRuns()) {
        sessions_ = OpenLogindSessions(loop_, options_.seat, error);
        if (!sessions_) return false;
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
        hooks.onHeldKeys = [this](const std::vector<HeldKey>& keys) {
            held_.keys.clear();
            for (const HeldKey& key : keys) held_.keys.insert({key.usagePage, static_cast<uint8_t>(key.usage)});
            Log("held-back table: " + std::to_string(held_.keys.size()) + " keys");
        };
        hooks.onRescan = [this] { Scan(); };
        hooks.onClientCount = [this](size_t clients) {
            // The program is gone: nothing it injected may stay down.
            if (clients == 0 && virtual_) {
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
    if (virtual_->Create(error)) return true;
    virtual_.reset();
    return false;
}

void Daemon::Scan() {
    for (const std::string& node : backend_.ListNodes()) Consider(node);
}

void Daemon::Consider(const std::string& devNode) {
    if (!options_.capture || keyboards_.contains(devNode) || !IsCaptureCandidate(backend_, devNode)) return;
    auto keyboard = std::make_unique<CapturedKeyboard>(
        loop_, backend_, devNode, held_, [this](const KeyReport& report) { OnKey(report); },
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
    // The old session's program loses its connections; with the last one the held-back table and
    // the event queue are emptied and every injected key is released.
    if (server_) server_->EndAllClients("the served session changed");
    // The device exists exactly while somebody is served, and each session gets a new one, so
    // that a node the old session still holds open injects nothing.
    if (virtual_) {
        virtual_->Drain();
        virtual_->ReleaseAll();
        virtual_.reset();
    }
    if (options_.virtualDevice && !virtualRemoved_ && !served.uids.empty()) {
        std::string error;
        if (!CreateVirtualDevice(&error)) Log("cannot create the virtual HID device: " + error);
    }
}

void Daemon::OnKey(const KeyReport& report) {
    if (options_.debugKeys) {
        char line[80];
        std::snprintf(line, sizeof line, "key page 0x%02X usage 0x%04X %s", report.usage.page, report.usage.usage,
                      report.pressed ? "down" : "up");
        Log(line);
    }
    if (server_)
        server_->PostKeyEvent(KeyEvent{static_cast<uint8_t>(report.usage.page), report.usage.usage, report.pressed});
}

}  // namespace vhidflt
