#include "daemon.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

namespace vhidflt {

Daemon::Daemon(Options options) : options_(std::move(options)) {}

Daemon::~Daemon() {
    // Keyboards first: every key they passed on is released and the grabs end. Readers get a
    // moment to see the releases before the pass-through devices go away.
    bool released = false;
    for (auto& [node, keyboard] : keyboards_) released |= keyboard->ReleaseAndUngrab();
    if (released) ::usleep(50 * 1000);
    keyboards_.clear();
    monitor_.reset();
    virtual_.reset();
    server_.reset();
}

void Daemon::Log(const std::string& line) const {
    if (options_.foreground)
        std::fprintf(stderr, "vhidflt: %s\n", line.c_str());
    else
        std::fprintf(stderr, "<6>%s\n", line.c_str());
    std::fflush(stderr);
}

bool Daemon::Start(std::string* error) {
    auto log = [this](const std::string& line) { Log(line); };
    if (!options_.users.empty()) {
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
    monitor_ = std::make_unique<UeventMonitor>(loop_, [this](const Uevent& event) { OnUevent(event); });
    std::string monitorError;
    if (!monitor_->Open(&monitorError)) {
        Log(monitorError + "; devices that appear later are found only on IOCTL_FLT_RESTART_2");
        monitor_.reset();
    }
    if (options_.capture) {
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
        hooks.log = log;
        server_ = std::make_unique<ControlServer>(loop_, *sessions_, std::move(hooks));
        if (!server_->Listen(options_.socketPath, error)) return false;
        Log("listening on " + options_.socketPath);
    }
    if (options_.virtualDevice) {
        virtual_ = std::make_unique<VirtualHidDevice>(loop_, log);
        // Injection is for the served user only: without one there is no device to inject through.
        if (!sessions_->Current().uids.empty() && !virtual_->Create(options_.uhidPath, error)) return false;
    }
    if (options_.capture) Scan();
    return true;
}

void Daemon::Scan() {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(options_.inputDir, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("event", 0) == 0) Consider(entry.path().string());
    }
}

void Daemon::Consider(const std::string& devNode) {
    if (!options_.capture || keyboards_.contains(devNode) || !IsCaptureCandidate(devNode)) return;
    auto keyboard = std::make_unique<CapturedKeyboard>(
        loop_, devNode, held_, [this](const KeyReport& report) { OnKey(report); },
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

void Daemon::OnUevent(const Uevent& event) {
    auto subsystem = event.values.find("SUBSYSTEM");
    auto devName = event.values.find("DEVNAME");
    if (subsystem == event.values.end() || devName == event.values.end()) return;
    if (subsystem->second == "input" && devName->second.rfind("input/event", 0) == 0) {
        const std::string node = "/dev/" + devName->second;
        if (event.action == "add") Consider(node);
        else if (event.action == "remove") Forget(node);
    } else if (subsystem->second == "hidraw" && event.action == "add" &&
               event.devpath.find(":DEED:FEED.") != std::string::npos) {
        ClaimVirtualHidraw("/dev/" + devName->second);
    }
}

void Daemon::ClaimVirtualHidraw(const std::string& devNode) {
    // Only the served user may write carriers (and so type into the session); while nobody is
    // served, nobody but root.
    const ServedUsers served = sessions_->Current();
    const uid_t owner = served.uids.empty() ? 0 : served.uids.front();
    // The mode first: once the node is another user's, changing its mode would need CAP_FOWNER,
    // which the service does not keep.
    if (::chmod(devNode.c_str(), 0600) != 0 || ::chown(devNode.c_str(), owner, static_cast<gid_t>(-1)) != 0)
        Log("cannot hand " + devNode + " to uid " + std::to_string(owner));
}

void Daemon::OnSessionChange() {
    const ServedUsers served = sessions_->Current();
    Log(served.uids.empty() ? std::string("the served session ended: serving nobody")
                            : "now serving uid " + std::to_string(served.uids.front()) + " (session " +
                                  served.session + ")");
    // The old session's program loses its connections; with the last one the held-back table and
    // the event queue are emptied and every injected key is released.
    if (server_) server_->EndAllClients("the served session changed");
    if (virtual_) {
        virtual_->Drain();
        virtual_->ReleaseAll();
        // A new device, so that a node the old session still holds open injects nothing; it
        // exists only while somebody is served.
        virtual_->Destroy();
        if (!served.uids.empty()) {
            std::string error;
            if (!virtual_->Create(options_.uhidPath, &error)) Log("cannot create the virtual HID device: " + error);
        }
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
