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
#include <set>
#include <string>
#include <vector>

#include "driverlink/filter_contract.h"
#include "event_loop.h"
#include "platform/linux/vhidflt_protocol.h"

namespace vhidflt {

using tavelin::HeldKey;
using tavelin::KeyEvent;

// A request as a client issued it, with the number of clients connected then.
struct RequestNotice {
    uint32_t code = 0;
    std::vector<uint8_t> input;
    size_t clients = 0;
};

struct ControlHooks {
    // The held-back key table changed (also to empty when the last client leaves).
    std::function<void(const std::vector<HeldKey>&)> onHeldKeys;
    // IOCTL_FLT_RESTART_2: look for the keyboard's input devices again.
    std::function<void()> onRescan;
    // A client connected or the last one left (the virtual device releases its keys then).
    std::function<void(size_t clients)> onClientCount;
    // Every issued request, before it is answered.
    std::function<void(const RequestNotice&)> onRequest;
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
    // Events a restart discarded before any reader had them.
    uint64_t discarded() const { return discarded_; }
    size_t queued() const { return queue_.size(); }
    uint32_t word() const { return word_; }
    size_t pendingReads() const { return reads_.size(); }
    // Called after every request answered and every client that came or went (tests wait on it).
    void SetObserver(std::function<void()> observer) { observer_ = std::move(observer); }
    // The held-back key table as the last IOCTL_FLT_SET_KEYS gave it (empty once the last client left).
    const std::vector<HeldKey>& table() const { return table_; }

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
    uint64_t discarded_ = 0;
    // Keys whose press was queued (accepted) or handed to a reader (delivered) and not released
    // since: their releases are never dropped, so the program never keeps a key down.
    std::set<std::pair<uint8_t, uint16_t>> acceptedDown_;
    std::set<std::pair<uint8_t, uint16_t>> deliveredDown_;
    uint64_t droppedLogged_ = 0;
    uint32_t word_ = 0;
    std::vector<HeldKey> table_;
    std::function<void()> observer_;
};

}  // namespace vhidflt
