// vhidflt: captures the keyboard's keys for the user it serves and runs the virtual HID device.
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "daemon.h"
#include "linux_input_backend.h"

namespace {

void Usage(FILE* out) {
    std::fprintf(out,
                 "usage: vhidflt [--user NAME|UID]... [--seat SEAT] [--socket PATH] [--foreground]\n"
                 "               [--debug-keys] [--no-capture] [--no-virtual-device] [--uhid PATH]\n"
                 "               [--input-dir DIR]\n"
                 "  --user          for a system without logind: a user whose programs may connect\n"
                 "                  (repeatable), served everywhere and always; where logind runs it\n"
                 "                  is not used: the user of the active session on the seat is served\n"
                 "  --seat          the seat whose keyboards are captured and whose session is served\n"
                 "                  (default seat0); one daemon per seat, each with its own socket\n"
                 "                  (/run/vhidflt/SEAT.sock for a seat other than seat0)\n"
                 "  --socket        where to listen (default %s)\n"
                 "  --foreground    plain log lines for a terminal\n"
                 "  --debug-keys    log every key event (for an administrator, while debugging)\n"
                 "  --no-capture    leave the keyboard alone (the socket is still served, so a program\n"
                 "                  that goes away leaves nothing injected down)\n"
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
    std::string uhidPath = "/dev/uhid";
    std::string inputDir = "/dev/input";
    bool seatGiven = false;
    bool socketGiven = false;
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
        } else if (arg == "--seat") {
            options.seat = value("--seat");
            // logind's seat names: "seat" and then letters, digits, '_' and '-'.
            const bool valid = options.seat.rfind("seat", 0) == 0 &&
                               options.seat.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-") ==
                                   std::string::npos;
            if (!valid) {
                std::fprintf(stderr, "vhidflt: '%s' is not a seat name (seat0, seat1, ...)\n", options.seat.c_str());
                return 2;
            }
            seatGiven = true;
        }
        else if (arg == "--socket") {
            options.socketPath = value("--socket");
            socketGiven = true;
        }
        else if (arg == "--uhid") uhidPath = value("--uhid");
        else if (arg == "--input-dir") inputDir = value("--input-dir");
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
    // One daemon per seat: a seat other than seat0 has its own socket unless one is named.
    if (seatGiven && !socketGiven && options.seat != "seat0")
        options.socketPath = "/run/vhidflt/" + options.seat + ".sock";
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGHUP);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    // The journal's stream (not a terminal someone shares): a line it cannot take at once is
    // left out rather than waited for.
    if (!::isatty(STDERR_FILENO)) ::fcntl(STDERR_FILENO, F_SETFL, ::fcntl(STDERR_FILENO, F_GETFL) | O_NONBLOCK);
    const int signalFd = ::signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);

    vhidflt::LinuxInputBackend backend(inputDir, uhidPath);
    vhidflt::Daemon daemon(options, backend);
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
