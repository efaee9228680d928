#pragma once
// The vhidflt daemon's logic: captures the keyboard's evdev nodes, serves the capture contract on
// its socket and runs the virtual HID device, all on one event loop, over an input backend (the
// kernel's, or an in-memory one for tests and the simulated world).
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "captured_keyboard.h"
#include "control_server.h"
#include "event_loop.h"
#include "input_backend.h"
#include "session_source.h"
#include "virtual_hid.h"

namespace vhidflt {

struct Options {
    std::string socketPath = tavelin::vhidflt::kDefaultSocketPath;  // empty: no listening socket
    // The users served on a system without logind (--user); empty: the user of the session that
    // logind says is active on `seat`.
    std::vector<uid_t> users;
    std::string seat = "seat0";
    // Who is served, given by the caller (the simulated world and tests, whose sessions come and
    // go on their own); when set, `users` and logind are not asked.
    std::shared_ptr<SessionSource> sessions;
    bool capture = true;        // grab the keyboard and serve key events
    bool virtualDevice = true;  // create the virtual HID device
    bool debugKeys = false;     // log every key event (set only by the administrator)
    bool foreground = false;    // plain log lines for a terminal instead of journal priorities
    // Where log lines go; unset: standard error.
    std::function<void(const std::string&)> log;
    // Told of every request a client issues, before it is answered (the simulated world lists them).
    std::function<void(const RequestNotice&)> onRequest;
};

class Daemon {
public:
    Daemon(Options options, InputBackend& backend);
    ~Daemon();
    Daemon(const Daemon&) = delete;
    Daemon& operator=(const Daemon&) = delete;

    // Sets everything up; false with `error` when the daemon cannot serve.
    bool Start(std::string* error);
    EventLoop& loop() { return loop_; }
    void Log(const std::string& line) const;

    // Serves an already connected socket, as if it had connected to the listening one.
    void Adopt(int fd);
    // Ends everything as a stop does (keys released, grabs ended, clients closed), keeping the loop.
    void Stop();

    // For the simulated world and tests, on the loop's thread.
    ControlServer* server() { return server_.get(); }
    VirtualHidDevice* virtualDevice() { return virtual_.get(); }
    // Destroys or recreates the virtual HID device (the driver package removed or installed).
    void RemoveVirtualDevice();
    bool CreateVirtualDevice(std::string* error);

private:
    // IOCTL_FLT_RESTART_2: a scan now, or once the interval since the last one has passed.
    void RequestScan();
    void Scan();
    void Consider(const std::string& devNode, int tries = 0);
    void Forget(const std::string& devNode);
    void OnHotplug(const Hotplug& event);
    // A key of the keyboard numbered `keyboardId` (each capture its own number, so that a key's
    // direct replacement is told apart from another node's same key).
    void OnKey(uint64_t keyboardId, const KeyReport& report);
    void OnSessionChange();

    Options options_;
    InputBackend& backend_;
    EventLoop loop_;
    std::shared_ptr<SessionSource> sessions_;
    HeldKeyMatch held_;
    std::unique_ptr<ControlServer> server_;
    std::unique_ptr<VirtualHidDevice> virtual_;
    bool hotplug_ = false;
    bool virtualRemoved_ = false;
    bool stopped_ = false;
    static constexpr int64_t kRescanIntervalMs = 100;
    static constexpr int kSeatTries = 20;
    static constexpr uint32_t kSeatRetryMs = 100;
    uint64_t scanTimer_ = 0;
    std::chrono::steady_clock::time_point lastScan_{};  // the driver package's device was removed: not made again
    std::map<std::string, std::unique_ptr<CapturedKeyboard>> keyboards_;
    uint64_t keyboardIds_ = 0;
    // Log lines: a burst, then a steady rate; what is left out is counted on the next line.
    static constexpr double kLogBurst = 50;
    static constexpr double kLogLinesPerSecond = 5;
    mutable double logTokens_ = kLogBurst;
    mutable std::chrono::steady_clock::time_point logRefill_ = std::chrono::steady_clock::now();
    mutable uint64_t logLeftOut_ = 0;
};

}  // namespace vhidflt
