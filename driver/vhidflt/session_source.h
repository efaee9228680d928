#pragma once
// Who the daemon serves: the user of the session that is active on the keyboard's seat (asked of
// logind), or, on a system without logind, the users an administrator names. The control server
// accepts a client only when its peer credentials name a served user, and the daemon ends every
// connection and releases every key whenever the answer changes.
#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "event_loop.h"

namespace vhidflt {

struct ServedUsers {
    std::string session;     // logind's session id; empty when there is none or no logind
    std::vector<uid_t> uids;  // empty: nobody is served right now

    bool Serves(uid_t uid) const;
    bool operator==(const ServedUsers&) const = default;
};

class SessionSource {
public:
    virtual ~SessionSource() = default;
    virtual ServedUsers Current() const = 0;
    // Called on the daemon's loop whenever Current() changes.
    virtual void SetOnChange(std::function<void()> onChange) = 0;
    // For the log: "seat0 (logind)", "users 1000, 1001".
    virtual std::string Describe() const = 0;
    // The session the process `pid` belongs to; empty when it belongs to none (a user's service
    // manager and what it starts) or sessions are not known here.
    virtual std::string SessionOf(pid_t) const { return {}; }
};

// A fixed list of users (systems without logind, and tests). Never changes.
class FixedUsers : public SessionSource {
public:
    explicit FixedUsers(std::vector<uid_t> uids) : users_{{}, std::move(uids)} {}
    ServedUsers Current() const override { return users_; }
    void SetOnChange(std::function<void()>) override {}
    std::string Describe() const override;

private:
    ServedUsers users_;
};

// True when logind runs here (it keeps its state under /run/systemd/seats).
bool LogindRuns();

// The active session of `seat` as logind keeps it. Only sessions of class "user" are served: the
// greeter's session and nothing at all are served alike, as nobody. Null with `error` set when
// logind's state cannot be watched.
std::unique_ptr<SessionSource> OpenLogindSessions(EventLoop& loop, const std::string& seat, std::string* error);

}  // namespace vhidflt
