#pragma once
// The daemon's side of the capture contract over its Unix socket: accepts only the users the session
// source serves (checked with SO_PEERCRED on every connection), leaves every request pending and
// ends it later, completes one pending event read per key event, queues events between reads up to
// a bound and counts what a full queue drops. Every quantity a client controls is bounded, and a
// client that breaks a bound is disconnected; the keyboard and the other clients go on.
#include <sys/types.h>

#include <cstdint>
#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "contract/filter_contract.h"
#include "event_loop.h"
#include "contract/vhidflt_protocol.h"
#include "session_source.h"

namespace vhidflt {

using tavelin::HeldKey;
using tavelin::KeyEvent;
using tavelin::KeyMapEntry;

// A request as a client issued it, with the number of clients connected then.
struct RequestNotice {
    uint32_t code = 0;
    std::vector<uint8_t> input;
    size_t clients = 0;
};

struct ControlHooks {
    // The held-back key table changed (also to empty when the last client leaves).
    std::function<void(const std::vector<HeldKey>&)> onHeldKeys;
    // The same change with each key's direct replacement (none for a table IOCTL_FLT_SET_KEYS
    // gave): called right after onHeldKeys, before any other event is handled.
    std::function<void(const std::vector<KeyMapEntry>&)> onKeyMap;
    // IOCTL_FLT_RESTART_2: look for the keyboard's input devices again.
    std::function<void()> onRescan;
    // A client connected or the last one left (the virtual device releases its keys then).
    std::function<void(size_t clients)> onClientCount;
    // The connection that held the table ended: what the program injected is released.
    std::function<void()> onHolderGone;
    // Every issued request, before it is answered.
    std::function<void(const RequestNotice&)> onRequest;
    // One line for the log (never key codes).
    std::function<void(const std::string&)> log;
};

// The bounds on what one client can make the daemon hold or do.
// The program keeps one connection for key capture and opens another for a moment to see whether
// the service runs; tavelinctl adds one. Connections beyond this are closed as they arrive.
inline constexpr size_t kMaxClients = 16;
// The program keeps one event read outstanding; more than a handful is no use to anyone.
inline constexpr size_t kMaxPendingReadsPerClient = 16;
// One wake-up of a client reads at most this many bytes, so that one client writing without end
// cannot keep the loop from the keyboard and the other clients (the loop comes back to it at once).
inline constexpr size_t kReadBytesPerWake = 1024;
// Replies a client has not taken yet; a client that lets more pile up does not read them and is
// disconnected. Far above what the pending reads and the replies to one wake's requests make.
inline constexpr size_t kMaxOutboxBytes = 64 * 1024;
// Accepting fails when the process is out of descriptors; it is retried after this pause instead
// of spinning on a listening socket that stays readable.
inline constexpr uint32_t kAcceptPauseMs = 100;
// Connections accepted in one wake-up, so that a connection storm also takes turns.
inline constexpr size_t kAcceptsPerWake = 64;

// Keys that are down, as (page, usage): a handful at a time, in one vector that keeps its
// capacity, so that a key's press and release cost no allocation.
class KeysDown {
public:
    using Key = std::pair<uint8_t, uint16_t>;
    bool contains(Key key) const { return std::find(keys_.begin(), keys_.end(), key) != keys_.end(); }
    void insert(Key key) {
        if (!contains(key)) keys_.push_back(key);
    }
    void erase(Key key) {
        auto it = std::find(keys_.begin(), keys_.end(), key);
        if (it == keys_.end()) return;
        *it = keys_.back();
        keys_.pop_back();
    }
    void clear() { keys_.clear(); }

private:
    std::vector<Key> keys_;
};

class ControlServer {
public:
    static constexpr size_t kDefaultQueueBound = 256;

    // Serves connections whose peer runs as a user `sessions` serves.
    ControlServer(EventLoop& loop, const SessionSource& sessions, ControlHooks hooks,
                  size_t queueBound = kDefaultQueueBound);
    ~ControlServer();

    // Creates the listening socket at `path` (a stale socket file there is replaced), mode 0666:
    // who may use it is decided by the peer's credentials. False with `error` set on failure.
    bool Listen(const std::string& path, std::string* error);
    // Serves an already connected socket (after the same credential check).
    void Adopt(int fd);
    // The served users changed: every connection ends (its user is told by the hang-up and
    // reconnects when it is served again), the held-back table and the event queue are emptied.
    void EndAllClients(const std::string& why);

    // A key press or release of the keyboard; `heldBack` when the key was held back from the
    // system (its press was, for a release).
    void PostKeyEvent(const KeyEvent& event, bool heldBack);
    bool holderConnected() const { return holder_ >= 0; }

    size_t clientCount() const { return clients_.size(); }
    uint64_t dropped() const { return dropped_; }
    // Events a restart discarded before any reader had them.
    uint64_t discarded() const { return discarded_; }
    size_t queued() const { return queue_.size(); }
    uint32_t word() const { return word_; }
    size_t pendingReads() const { return reads_.size(); }
    // Called after every request answered and every client that came or went (tests wait on it).
    void SetObserver(std::function<void()> observer) { observer_ = std::move(observer); }
    // The held-back key table as the last IOCTL_FLT_SET_KEYS or IOCTL_FLT_SET_KEYMAP gave it
    // (empty once the last client left), and that table with its direct replacements.
    const std::vector<HeldKey>& table() const { return table_; }
    const std::vector<KeyMapEntry>& keyMap() const { return keyMap_; }
    // The connection (its descriptor here) that holds the table, -1 for none; whether it records.
    int holderFd() const { return holder_; }
    bool holderRecording() const;
    // What each connection makes the daemon hold now, for the checks of its bounds.
    struct ClientState {
        int fd = -1;
        size_t outboxBytes = 0;
        size_t decoderBytes = 0;  // bytes of a frame not complete yet
        size_t pendingReads = 0;
        bool recording = false;
        bool broken = false;  // broke a bound and is dropped at its next wake-up
    };
    std::vector<ClientState> clientStates() const;

private:
    struct Client {
        int fd = -1;
        pid_t pid = 0;
        tavelin::vhidflt::RequestDecoder decoder;
        std::vector<uint8_t> outbox;  // replies the socket did not take yet
        size_t pendingReads = 0;
        bool waitingToWrite = false;
        bool broken = false;  // broke a bound: dropped once its current request is handled
        std::string brokenWhy;
        bool recording = false;  // every key is reported to it, not only the held-back ones
    };
    struct PendingRead {
        int fd;
        uint32_t id;
    };

    void Accept();
    void ResumeAccepting();
    bool PeerAllowed(int fd, pid_t* pid);
    void OnReadable(int fd);
    void Handle(Client& client, const tavelin::vhidflt::Request& request);
    void Send(Client& client, tavelin::vhidflt::ReplyKind kind, uint32_t id, uint32_t status = 0,
              std::span<const uint8_t> output = {});
    void Flush(Client& client);
    void Break(Client& client, const std::string& why);
    void Drop(int fd, const std::string& why);
    void SetTable(std::vector<KeyMapEntry> map);
    void Deliver();
    void Log(const std::string& line) const;

    EventLoop& loop_;
    const SessionSource& sessions_;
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
    KeysDown acceptedDown_;
    KeysDown deliveredDown_;
    uint64_t droppedLogged_ = 0;
    uint32_t word_ = 0;
    std::vector<HeldKey> table_;
    std::vector<KeyMapEntry> keyMap_;
    std::function<void()> observer_;
    uint64_t acceptPause_ = 0;  // timer id while accepting is paused
    uint64_t refusedOverLimit_ = 0;
    uid_t refusedUid_ = static_cast<uid_t>(-1);  // the user last refused, and how often in a row
    uint64_t refusedTries_ = 0;
    uint64_t refusedSessionTries_ = 0;
    uint64_t refusedReads_ = 0;
    int holder_ = -1;  // the connection that sent the key table, and alone reads key events
};

}  // namespace vhidflt
