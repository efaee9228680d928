#pragma once
// The daemon's side of the capture contract over its Unix socket: accepts only the user it serves
// (checked with SO_PEERCRED on every connection), leaves every request pending and ends it later,
// completes one pending event read per key event, queues events between reads up to a bound and
// counts what a full queue drops.
#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "driverlink/filter_contract.h"
#include "event_loop.h"
#include "platform/linux/vhidflt_protocol.h"

namespace vhidflt {

using tavelin::HeldKey;
using tavelin::KeyEvent;

struct ControlHooks {
    // The held-back key table changed (also to empty when the last client leaves).
    std::function<void(const std::vector<HeldKey>&)> onHeldKeys;
    // IOCTL_FLT_RESTART_2: look for the keyboard's input devices again.
    std::function<void()> onRescan;
    // A client connected or the last one left (the virtual device releases its keys then).
    std::function<void(size_t clients)> onClientCount;
    // One line for the log (never key codes).
    std::function<void(const std::string&)> log;
};

class ControlServer {
public:
    static constexpr size_t kDefaultQueueBound = 256;

    // Serves connections whose peer runs as `allowedUid`.
    ControlServer(EventLoop& loop, uid_t allowedUid, ControlHooks hooks, size_t queueBound = kDefaultQueueBound);
    ~ControlServer();

    // Creates the listening socket at `path` (a stale socket file there is replaced), owned by
    // the served user, mode 0600. False with `error` set on failure.
    bool Listen(const std::string& path, std::string* error);
    // Serves an already connected socket (after the same credential check).
    void Adopt(int fd);

    // A key press or release of the keyboard.
    void PostKeyEvent(const KeyEvent& event);

    size_t clientCount() const { return clients_.size(); }
    uint64_t dropped() const { return dropped_; }
    size_t queued() const { return queue_.size(); }
    uint32_t word() const { return word_; }

private:
    struct Client {
        int fd = -1;
        pid_t pid = 0;
        tavelin::vhidflt::RequestDecoder decoder;
        std::vector<uint8_t> outbox;  // replies the socket did not take yet
    };
    struct PendingRead {
        int fd;
        uint32_t id;
    };

    void Accept();
    bool PeerAllowed(int fd, pid_t* pid);
    void OnReadable(int fd);
    void Handle(Client& client, const tavelin::vhidflt::Request& request);
    void Send(Client& client, const tavelin::vhidflt::Reply& reply);
    void Flush(Client& client);
    void Drop(int fd, const std::string& why);
    void SetTable(std::vector<HeldKey> keys);
    void Deliver();
    void Log(const std::string& line) const;

    EventLoop& loop_;
    const uid_t allowedUid_;
    ControlHooks hooks_;
    const size_t queueBound_;
    int listenFd_ = -1;
    std::string path_;
    std::map<int, std::unique_ptr<Client>> clients_;
    std::deque<PendingRead> reads_;  // event reads in the order they were issued
    std::deque<KeyEvent> queue_;
    uint64_t dropped_ = 0;
    uint64_t droppedLogged_ = 0;
    uint32_t word_ = 0;
};

}  // namespace vhidflt
