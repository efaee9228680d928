#include "session_source.h"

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
    for (size_t i = 0; i < users_.uids.size(); ++i) text += (i ? ", " : " ") + std::to_string(users_.uids[i]);
    return text;
}

bool LogindRuns() { return ::access("/run/systemd/seats/", F_OK) == 0; }

namespace {

class LogindSessions : public SessionSource {
public:
    LogindSessions(EventLoop& loop, std::string seat) : loop_(loop), seat_(std::move(seat)) {}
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
        current_ = Read();
        loop_.Watch(sd_login_monitor_get_fd(monitor_), [this] { OnChange(); });
        return true;
    }

    ServedUsers Current() const override { return current_; }
    void SetOnChange(std::function<void()> onChange) override { onChange_ = std::move(onChange); }
    std::string Describe() const override { return "the active user session on " + seat_ + " (logind)"; }

private:
    ServedUsers Read() const {
        ServedUsers served;
        char* session = nullptr;
        uid_t uid = 0;
        if (sd_seat_get_active(seat_.c_str(), &session, &uid) < 0 || !session) return served;
        char* type = nullptr;
        if (sd_session_get_class(session, &type) >= 0 && type && std::strcmp(type, "user") == 0) {
            served.session = session;
            served.uids.push_back(uid);
        }
        std::free(type);
        std::free(session);
        return served;
    }

    void OnChange() {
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
    if (!source->Open(error)) return nullptr;
    return source;
}

}  // namespace vhidflt
