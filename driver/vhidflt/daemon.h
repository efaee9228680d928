#pragma once
// The vhidflt daemon: captures the keyboard's evdev nodes, serves the capture contract on its
// socket and runs the virtual HID device, all on one event loop.
#include <sys/types.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "captured_keyboard.h"
#include "control_server.h"
#include "event_loop.h"
#include "session_source.h"
#include "uevent_monitor.h"
#include "virtual_hid.h"

namespace vhidflt {

struct Options {
    std::string socketPath = tavelin::vhidflt::kDefaultSocketPath;
    // The users served on a system without logind (--user); empty: the user of the session that
    // logind says is active on `seat`.
    std::vector<uid_t> users;
    std::string seat = "seat0";
    std::string uhidPath = "/dev/uhid";
    std::string inputDir = "/dev/input";
    bool capture = true;        // grab the keyboard and serve key events
    bool virtualDevice = true;  // create the virtual HID device
    bool debugKeys = false;     // log every key event (set only by the administrator)
    bool foreground = false;    // plain log lines for a terminal instead of journal priorities
};

class Daemon {
public:
    explicit Daemon(Options options);
    ~Daemon();

    // Sets everything up; false with `error` when the daemon cannot serve.
    bool Start(std::string* error);
    EventLoop& loop() { return loop_; }
    void Log(const std::string& line) const;

private:
    void Scan();
    void Consider(const std::string& devNode);
    void Forget(const std::string& devNode);
    void OnUevent(const Uevent& event);
    void OnKey(const KeyReport& report);
    void ClaimVirtualHidraw(const std::string& devName);
    void OnSessionChange();

    Options options_;
    EventLoop loop_;
    std::unique_ptr<SessionSource> sessions_;
    HeldKeyMatch held_;
    std::unique_ptr<ControlServer> server_;
    std::unique_ptr<VirtualHidDevice> virtual_;
    std::unique_ptr<UeventMonitor> monitor_;
    std::map<std::string, std::unique_ptr<CapturedKeyboard>> keyboards_;
};

}  // namespace vhidflt
