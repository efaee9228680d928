// vhidflt: captures the keyboard's keys for the user it serves and runs the virtual HID device.
#include <pwd.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "daemon.h"

namespace {

void Usage(FILE* out) {
    std::fprintf(out,
                 "usage: vhidflt [--user NAME|UID]... [--seat SEAT] [--socket PATH] [--foreground]\n"
                 "               [--debug-keys] [--no-capture] [--no-virtual-device] [--uhid PATH]\n"
                 "               [--input-dir DIR]\n"
                 "  --user          on a system without logind: a user whose programs may connect\n"
                 "                  (repeatable); with logind, leave it out: the user of the active\n"
                 "                  session on the seat is served, whoever that is\n"
                 "  --seat          the keyboard's seat (default seat0)\n"
                 "  --socket        where to listen (default %s)\n"
                 "  --foreground    plain log lines for a terminal\n"
                 "  --debug-keys    log every key event (for an administrator, while debugging)\n"
                 "  --no-capture    leave the keyboard alone; only the virtual HID device\n"
                 "  --no-virtual-device  no virtual HID device; only the key capture\n",
                 tavelin::vhidflt::kDefaultSocketPath);
}

bool ParseUser(const char* text, uid_t* uid) {
    char* end = nullptr;
    const unsigned long number = std::strtoul(text, &end, 10);
    if (*text && end && *end == '\0') {
        *uid = static_cast<uid_t>(number);
        return true;
    }
    if (const passwd* entry = ::getpwnam(text)) {
        *uid = entry->pw_uid;
        return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    vhidflt::Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "vhidflt: %s needs a value\n", name);
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--user") {
            const char* user = value("--user");
            uid_t uid = 0;
            if (!ParseUser(user, &uid)) {
                std::fprintf(stderr, "vhidflt: unknown user '%s'\n", user);
                return 2;
            }
            options.users.push_back(uid);
        } else if (arg == "--seat") options.seat = value("--seat");
        else if (arg == "--socket") options.socketPath = value("--socket");
        else if (arg == "--uhid") options.uhidPath = value("--uhid");
        else if (arg == "--input-dir") options.inputDir = value("--input-dir");
        else if (arg == "--foreground") options.foreground = true;
        else if (arg == "--debug-keys") options.debugKeys = true;
        else if (arg == "--no-capture") options.capture = false;
        else if (arg == "--no-virtual-device") options.virtualDevice = false;
        else if (arg == "--help" || arg == "-h") {
            Usage(stdout);
            return 0;
        } else {
            std::fprintf(stderr, "vhidflt: unknown option '%s'\n", arg.c_str());
            Usage(stderr);
            return 2;
        }
    }
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGHUP);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    const int signalFd = ::signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);

    vhidflt::Daemon daemon(options);
    std::string error;
    if (!daemon.Start(&error)) {
        daemon.Log("cannot start: " + error);
        return 1;
    }
    if (options.debugKeys) daemon.Log("debug mode: key events are logged");
    daemon.loop().Watch(signalFd, [&] {
        signalfd_siginfo info{};
        while (::read(signalFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        }
        daemon.loop().Quit();
    });
    daemon.Log("ready");
    daemon.loop().Run();
    daemon.loop().Unwatch(signalFd);
    ::close(signalFd);
    daemon.Log("stopping");
    return 0;
}
