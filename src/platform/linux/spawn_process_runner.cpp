/*
 * Starts programs with posix_spawn and waits for them. RunAndWait builds argv from the application
 * path and the split command line. It closes every descriptor from 3 up in the child, clears the
 * signal mask and resets all dispositions, passes the current environment and blocks in waitpid.
 * ProgramDirectory and DriverArchitecture read /proc/self/exe and uname.
 */
#include "platform/linux/spawn_process_runner.h"

#include <spawn.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>

// Passed to posix_spawn so the child gets this program's environment.
extern char** environ;

namespace tavelin {

namespace {

std::string Reason(int code) { return std::strerror(code); }

// Owns the spawn attributes and file actions for one start.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    // Destroyed in reverse order of initialization; copying is deleted so each is destroyed once.
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

bool SpawnProcessRunner::RunAndWait(const std::string& application, const std::string& commandLine,
                                    int* exitCode, std::string* error) {
    if (application.empty()) {
        if (error) *error = "no application to run";
        return false;
    }
    // argv[0] is the application path itself; argv points into `arguments`, which must stay alive
    // until posix_spawn returns.
    std::vector<std::string> arguments = SplitCommandLine(commandLine);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(application.c_str()));
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    SpawnSetup setup;
    // The child must not keep the program's devices and sockets open.
    int rc = posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    // The mask and the default dispositions take effect only with the matching flags set below;
    // the first preparation step that fails stops the start.
    if (rc == 0) rc = posix_spawnattr_setsigmask(&setup.attributes, &none);
    if (rc == 0) rc = posix_spawnattr_setsigdefault(&setup.attributes, &all);
    if (rc == 0) rc = posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    if (rc != 0) {
        if (error) *error = "prepare start of " + application + ": " + Reason(rc);
        return false;
    }
    pid_t pid = 0;
    rc = posix_spawn(&pid, application.c_str(), &setup.actions, &setup.attributes, argv.data(), environ);
    if (rc != 0) {
        if (error) *error = "start " + application + ": " + Reason(rc);
        return false;
    }
    int status = 0;
    // An interrupted wait is retried; any other failure leaves `exitCode` untouched.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            if (error) *error = "wait for " + application + ": " + Reason(errno);
            return true;  // it was started; its end could not be observed
        }
    }
    // A child killed by signal 9 reports 128 + 9 = 137.
    if (exitCode) *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
}

// "/opt/x/bin/tool" gives "/opt/x/bin/"; when the link cannot be read it falls back to "./".
std::string SpawnProcessRunner::ProgramDirectory() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "./";
    std::string dir = exe.parent_path().string();
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

// Any other name, such as "aarch64", passes through unchanged.
std::string DriverArchitectureFor(const std::string& machine) {
    if (machine == "x86_64" || machine == "amd64") return "x64";
    if (machine == "i386" || machine == "i486" || machine == "i586" || machine == "i686") return "x86";
    return machine;
}

std::string SpawnProcessRunner::DriverArchitecture() {
    utsname name{};
    // When uname fails, "x64" is assumed.
    if (uname(&name) != 0) return "x64";
    return DriverArchitectureFor(name.machine);
}

}  // namespace tavelin
