/*
 * Tells the daemon which users it serves: a fixed list, or the user of the active session on a
 * logind seat. The seat variant watches an sd-login monitor whose descriptor sits on the daemon's
 * event loop, rereads the seat on each wakeup and calls the change callback only when the served
 * users differ. SessionOf maps a process to its session through sd-login, falling back to logind's
 * bus call.
 */
#include "session_source.h"

#include <systemd/sd-bus.h>
#include <systemd/sd-login.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vhidflt {

bool ServedUsers::Serves(uid_t uid) const { return std::find(uids.begin(), uids.end(), uid) != uids.end(); }

std::string FixedUsers::Describe() const {
    std::string text = "users";
    // For uids 1000 and 1001 this gives "users 1000, 1001".
    for (size_t i = 0; i < users_.uids.size(); ++i) text += (i ? ", " : " ") + std::to_string(users_.uids[i]);
    return text;
}

bool LogindRuns() { return ::access("/run/systemd/seats/", F_OK) == 0; }

namespace {

class LogindSessions : public SessionSource {
public:
    LogindSessions(EventLoop& loop, std::string seat) : loop_(loop), seat_(std::move(seat)) {}
    // The descriptor is unwatched before the monitor is freed, so the loop never polls a closed
    // descriptor.
    ~LogindSessions() override {
        if (monitor_) {
            loop_.Unwatch(sd_login_monitor_get_fd(monitor_));
            sd_login_monitor_unref(monitor_);
        }
    }

    bool Open(std::string* error) {
        // A seat's record names its active session; logind replaces it whenever that changes.
        const int r = sd_login_monitor_new("seat", &monitor_);
        if (r < 0) {
            if (error) *error = std::string("cannot watch logind's sessions: ") + std::strerror(-r);
            return false;
        }
        // The initial state is read before watching, so Current answers at once.
        current_ = Read();
        loop_.Watch(sd_login_monitor_get_fd(monitor_), [this] { OnChange(); });
        return true;
    }

    ServedUsers Current() const override { return current_; }
    void SetOnChange(std::function<void()> onChange) override { onChange_ = std::move(onChange); }
    std::string Describe() const override { return "the active user session on " + seat_ + " (logind)"; }

    std::string SessionOf(pid_t pid) const override {
        char* session = nullptr;
        const int r = sd_pid_get_session(pid, &session);
        // sd-login returns a malloc'd string, freed here after copying.
        if (r >= 0 && session) {
            std::string id = session;
            std::free(session);
            return id;
        }
        // An empty result means no session at all, unlike kUnknown.
        if (r == -ENODATA) return {};  // in no session: the user's service manager and its programs
        // The service cannot see other users' processes (ProtectProc=invisible): logind can.
        return SessionOfByBus(pid);
    }

private:
    // An answer that never names the active session: the peer is refused when its session is
    // not known.
    static constexpr const char* kUnknown = "(unknown)";

    static std::string SessionOfByBus(pid_t pid) {
        sd_bus* bus = nullptr;
        if (sd_bus_open_system(&bus) < 0) return kUnknown;
        // A stalled logind must not hold the daemon's loop for long.
        sd_bus_set_method_call_timeout(bus, 500 * 1000);
        sd_bus_error error{};  // SD_BUS_ERROR_NULL, without its C compound literal
        sd_bus_message* reply = nullptr;
        std::string id = kUnknown;
        const int r = sd_bus_call_method(bus, "org.freedesktop.login1", "/org/freedesktop/login1",
                                         "org.freedesktop.login1.Manager", "GetSessionByPID", &error, &reply, "u",
                                         static_cast<uint32_t>(pid));
        if (r >= 0) {
            const char* path = nullptr;
            char* decoded = nullptr;
            // The reply is an object path whose last element decodes to the session id; any
            // failure leaves kUnknown.
            if (sd_bus_message_read(reply, "o", &path) >= 0 && path &&
                sd_bus_path_decode(path, "/org/freedesktop/login1/session", &decoded) > 0 && decoded) {
                id = decoded;
            }
            std::free(decoded);
        } else if (sd_bus_error_has_name(&error, "org.freedesktop.login1.NoSessionForPID")) {
            id.clear();
        }
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
        sd_bus_flush_close_unref(bus);
        return id;
    }

    ServedUsers Read() const {
        ServedUsers served;
        char* session = nullptr;
        uid_t uid = 0;
        // No active session leaves the served set empty.
        if (sd_seat_get_active(seat_.c_str(), &session, &uid) < 0 || !session) return served;
        char* type = nullptr;
        // Only sessions of class "user" are served; a greeter or other class leaves it empty.
        if (sd_session_get_class(session, &type) >= 0 && type && std::strcmp(type, "user") == 0) {
            served.session = session;
            served.uids.push_back(uid);
        }
        std::free(type);
        std::free(session);
        return served;
    }

    void OnChange() {
        // Flushing first stops the descriptor polling readable for this change.
        sd_login_monitor_flush(monitor_);
        ServedUsers now = Read();
        if (now == current_) return;
        current_ = std::move(now);
        if (onChange_) onChange_();
    }

    EventLoop& loop_;
    const std::string seat_;
    sd_login_monitor* monitor_ = nullptr;
    ServedUsers current_;
    std::function<void()> onChange_;
};

}  // namespace

std::unique_ptr<SessionSource> OpenLogindSessions(EventLoop& loop, const std::string& seat, std::string* error) {
    auto source = std::make_unique<LogindSessions>(loop, seat);
    // On failure the error is filled in and no source is returned.
    if (!source->Open(error)) return nullptr;
    return source;
}

}  // namespace vhidflt
