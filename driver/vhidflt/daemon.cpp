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
        server_ = std::make_unique<ControlServer>(loop_, options_.allowedUid, std::move(hooks));
        if (!server_->Listen(options_.socketPath, error)) return false;
        Log("listening on " + options_.socketPath + " for uid " + std::to_string(options_.allowedUid));
    }
    if (options_.virtualDevice) {
        virtual_ = std::make_unique<VirtualHidDevice>(loop_, log);
        if (!virtual_->Create(options_.uhidPath, error)) return false;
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
    // Only the served user may write carriers (and so type into the session).
    if (::chown(devNode.c_str(), options_.allowedUid, static_cast<gid_t>(-1)) != 0 ||
        ::chmod(devNode.c_str(), 0600) != 0)
        Log("cannot hand " + devNode + " to uid " + std::to_string(options_.allowedUid));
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
