#pragma once
// Waiting until another thread or process sleeps in a given system call (a futex under a mutex or
// a condition, a flock): the proof a test needs that the other side has reached the wait it checks,
// where a fixed pause would pass on a loaded machine before that side had run at all. Linux only:
// the kernel tells through /proc/<pid>/syscall, which names the call of a task that sleeps and
// says "running" of one that does not.
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace tavelin::test_support {

inline pid_t ThisThreadId() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

// True when the task under `proc` ("/proc/<pid>" or "/proc/self/task/<tid>") sleeps in system
// call `number` (SYS_futex, SYS_flock, ...).
inline bool AsleepIn(const std::string& proc, long number) {
    std::ifstream file(proc + "/syscall");
    long current = -1;
    return static_cast<bool>(file >> current) && current == number;
}

// Looks every millisecond until `finished()` holds or the task under `proc()` (empty while not
// known yet) sleeps in `number`; the look at `finished` comes first, so a side that has already
// done what it should not have is seen as done. False only after 10 s of neither (a guard against
// a hang, not a timing rule).
inline bool AwaitAsleepOrFinished(const std::function<std::string()>& proc, long number,
                                  const std::function<bool()>& finished) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < limit) {
        if (finished()) return true;
        const std::string where = proc();
        if (!where.empty() && AsleepIn(where, number)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// The /proc folder of a thread of this process whose id is published in `id` (0 until it is).
inline std::function<std::string()> ThreadProc(const std::atomic<pid_t>& id) {
    return [&id] {
        const pid_t tid = id.load();
        return tid == 0 ? std::string() : "/proc/self/task/" + std::to_string(tid);
    };
}

}  // namespace tavelin::test_support
