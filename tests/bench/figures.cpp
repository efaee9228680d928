// Figures that compare: each measurement of the program beside a baseline taken in the same run
// (a bare clock_nanosleep, a bare condition-variable hand-off, a bare socket pair, pugixml alone on
// the same bytes), printed as one line per figure:
//   BENCH <name> project=<value><unit> baseline=<value><unit> ratio=<r> goal="<goal>" met=<yes|no>
// The store figures are taken in fresh processes (this program runs itself once per sample), so
// the first save or load of a session is what is measured, with nothing warm in the allocator.
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "device/runable_thread.h"
#include "bench/absent_daemon.h"
#include "bench/playback_rig.h"
#include "keyboard/key_assignment.h"
#include "keyboard/keyboard_link.h"
#include "macro/macro_store.h"
#include "platform/diagnostics.h"
#include "platform/named_lock.h"
#include "platform/sim/sim_driver_package.h"
#include "platform/sim/sim_world.h"
#include "settings/xml_util.h"

namespace {

using namespace tavelin;

uint64_t Now() { return SystemClock().Nanos(); }

// Nearest rank: the index is ceil(fraction × n) − 1, so with 1,000 values 0.99 gives index 989 and
// with 30 values 0.5 gives index 14; std::min keeps the index inside the vector, and an empty
// vector gives 0.
double Percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<size_t>(std::ceil(fraction * static_cast<double>(values.size())) - 1);
    return values[std::min(index, values.size() - 1)];
}
double Median(std::vector<double> values) { return Percentile(std::move(values), 0.5); }
// Needs at least one value, because it dereferences what min_element returns.
double Least(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }
// The test is strictly below, so a value equal to the limit is not counted.
double CountBelow(const std::vector<double>& values, double limit) {
    return static_cast<double>(std::count_if(values.begin(), values.end(), [&](double v) { return v < limit; }));
}

// With a zero baseline the ratio is "1.00" when the project figure is also zero, and "inf"
// otherwise; the flush writes each line out before the next section starts measuring, even when
// stdout is a pipe or a file.
void Line(const char* name, double project, double baseline, const char* unit, const char* goal, bool met) {
    char ratio[32];
    if (baseline != 0)
        std::snprintf(ratio, sizeof ratio, "%.2f", project / baseline);
    else
        std::snprintf(ratio, sizeof ratio, project == 0 ? "1.00" : "inf");
    std::printf("BENCH %s project=%.3f%s baseline=%.3f%s ratio=%s goal=\"%s\" met=%s\n", name, project, unit, baseline,
                unit, ratio, goal, met ? "yes" : "no");
    std::fflush(stdout);
}

// A relative clock_nanosleep, as a plain program sleeps; returns the time it took in ns.
double BareSleep(uint64_t ns) {
    const uint64_t start = Now();
    // The request is split into whole seconds and the remainder, so 1'500'000'000 ns becomes {1,
    // 500'000'000}.
    timespec request{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
    // clock_nanosleep returns an error number, not −1, and writes the time still left into its
    // last argument, so an interrupted sleep resumes for the remainder and the total stays near
    // ns.
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &request, &request) != 0) {
    }
    return static_cast<double>(Now() - start);
}

// The seed is fixed, so the random pauses come out the same on every run.
std::mt19937_64 random_{12345};
uint64_t RandomNs(uint64_t limit) { return std::uniform_int_distribution<uint64_t>(0, limit)(random_); }

// ---- lighting spacing and timed tasks ----

void LightingSpacing() {
    // The pause before each wait is drawn from 0 to 110 ms, so it sometimes falls short of 100 ms
    // and sometimes passes it, and the waits start at many different points after the last send.
    constexpr int kSamples = 30;
    ProcessNamedLocks locks;
    auto world = MakeSimWorld("sim-wired");
    auto port = world->hidPort();
    KeyboardLink link(*port, locks, SystemClock());
    std::vector<double> spacing, bare;
    link.MarkCommandSent();
    for (int i = 0; i < kSamples; ++i) {
        BareSleep(RandomNs(110'000'000));  // the next command comes at an arbitrary moment
        link.WaitCommandSpacing();
        // Spacing is read against link.lastSendNanos after the wait has returned, and it is turned
        // into milliseconds.
        spacing.push_back(static_cast<double>(Now() - link.lastSendNanos) / 1e6);
        link.MarkCommandSent();
        bare.push_back(BareSleep(100'000'000) / 1e6);
    }
    Line("lighting-spacing-min", Least(spacing), Least(bare), "ms", ">= 100.0 ms always", Least(spacing) >= 100.0);
}

// A stamp of 0 means the task has not run yet; Run writes the time under the mutex and then wakes
// the waiter.
struct StampTask {
    std::mutex mutex;
    std::condition_variable ran;
    uint64_t stamp = 0;
    int32_t Run(int32_t, int32_t, uint8_t*, int32_t) {
        {
            std::lock_guard lock(mutex);
            stamp = Now();
        }
        ran.notify_all();
        return 0;
    }
};

void TimedTasks() {
    constexpr int kSamples = 1000;
    constexpr uint32_t kPeriodMs = 1;
    RunableThread<0> thread;
    thread.Start(nullptr);
    StampTask target;
    std::vector<double> early(kSamples), bare(kSamples);
    // Each sample waits a random 0 to 1 ms first, so tasks are posted at different points in time.
    for (int i = 0; i < kSamples; ++i) {
        BareSleep(RandomNs(1'000'000));
        auto task = std::make_unique<ThreadRunable<StampTask>>(&target, &StampTask::Run);
        task->period = kPeriodMs;
        // The stamp is reset, and the post time taken, under the lock; the lock is released before
        // Post so that the task's Run can take it.
        std::unique_lock lock(target.mutex);
        target.stamp = 0;
        const uint64_t posted = Now();
        lock.unlock();
        thread.Post(std::move(task), 0);
        lock.lock();
        // The predicate catches a run that finished before this wait began, so that notify is not
        // missed.
        target.ran.wait(lock, [&] { return target.stamp != 0; });
        // This holds the time from posting to running in ms; with a period of 1 ms, any value
        // below 1.0 counts as early in the figure below.
        early[static_cast<size_t>(i)] = static_cast<double>(target.stamp - posted) / 1e6;
        bare[static_cast<size_t>(i)] = BareSleep(kPeriodMs * 1'000'000) / 1e6;
    }
    thread.Stop();
    const double count = CountBelow(early, kPeriodMs), bareCount = CountBelow(bare, kPeriodMs);
    Line("task-early-count", count, bareCount, "", "0 of 1000", count == 0);
}

// ---- playback ----

// Nanoseconds on the clock Now() reads (both are the steady clock).
uint64_t Ns(bench::Steady::time_point when) {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count());
}

using bench::Assignment;
using bench::kA;
using bench::kB;
using bench::kX;
using bench::kY;
using bench::Rig;

void MacroGaps() {
    constexpr size_t kGaps = 1000;
    std::vector<MacroItem> items;
    // That is 1,001 items of one delay each, A going down and up in turn, which gives 1,000 gaps
    // between consecutive reports.
    for (size_t i = 0; i <= kGaps; ++i) items.push_back({kA, i % 2 == 0 ? 1u : 0u, 1, {}});
    Rig rig({Assignment(kX, kPlayOnce, 1, items)});
    const size_t before = rig.device->Count();
    // The press goes straight to the engine's key handler rather than through the filter, as it
    // does in KeyToInject.
    rig.engine->OnKeyEvent(0x07, kX, true);
    const auto stamps = rig.device->AwaitCount(before + kGaps + 1);
    std::vector<double> lateness, bare;
    for (size_t i = before + 1; i <= before + kGaps; ++i)
        lateness.push_back(static_cast<double>(Ns(stamps[i]) - Ns(stamps[i - 1])) / 1e3 - 1000.0);
    for (size_t i = 0; i < kGaps; ++i) bare.push_back(BareSleep(1'000'000) / 1e3 - 1000.0);
    // Drift covers the 200 gaps from the first report, so lateness that piles up shows; with a
    // bare median of 60 µs, the goal is at most 1.2 × 200 × 60 = 14,400 µs.
    const double drift = static_cast<double>(Ns(stamps[before + 200]) - Ns(stamps[before])) / 1e3 - 200'000.0;
    const double bareMedian = Median(bare);
    Line("macro-gap-1ms-median-lateness", Median(lateness), bareMedian, "us", "<= 1.2x bare clock_nanosleep",
         Median(lateness) <= 1.2 * bareMedian);
    Line("macro-gap-1ms-p99", Percentile(lateness, 0.99), Percentile(bare, 0.99), "us",
         "lateness p99 beside bare clock_nanosleep; never early", CountBelow(lateness, 0) == 0);
    Line("macro-gap-early-count", CountBelow(lateness, 0), CountBelow(bare, 0), "", "0 of 1000",
         CountBelow(lateness, 0) == 0);
    Line("macro-drift-200x1ms", drift, 200 * bareMedian, "us", "<= 1.2x (200 x bare median lateness)",
         drift <= 1.2 * 200 * bareMedian);
}

// A bare hand-off: a thread waits on a condition variable; the time from the notify to its wake.
// And a bare stop: the time from asking that thread to stop to its answer.
struct BareHandOff {
    std::mutex mutex;
    std::condition_variable wake, answered;
    uint64_t woke = 0;
    bool go = false, done = false, quit = false;
    // The worker is declared after every member it uses, so the mutex, the condition variables and
    // the flags are built before the thread starts.
    std::thread worker{[this] {
        std::unique_lock lock(mutex);
        for (;;) {
            // The predicate keeps a notify sent before the wait from being lost, and it lets quit
            // end the loop.
            wake.wait(lock, [&] { return go || quit; });
            if (quit) return;
            // Clearing go makes the loop wait for the next Once.
            go = false;
            woke = Now();
            done = true;
            answered.notify_all();
        }
    }};
    // quit is set under the lock before the notify, so the worker either sees it on waking or has
    // not yet gone back to the wait.
    ~BareHandOff() {
        {
            std::lock_guard lock(mutex);
            quit = true;
        }
        wake.notify_all();
        worker.join();
    }
    // Returns (hand-off to wake, request to answer) in ns.
    std::pair<double, double> Once() {
        // The lock is held through the notify, so the worker can only wake once answered.wait
        // releases the lock; the hand-off figure therefore includes that lock hand-over. woke is
        // read after the wait, under the lock.
        std::unique_lock lock(mutex);
        done = false;
        go = true;
        const uint64_t start = Now();
        wake.notify_all();
        answered.wait(lock, [&] { return done; });
        const uint64_t end = Now();
        return {static_cast<double>(woke - start), static_cast<double>(end - start)};
    }
};

void PlaybackStartStop() {
    constexpr int kSamples = 1000;
    // The single item waits 10 s after A goes down, so after the first report the playback sits in
    // that wait until StopPlayback ends it.
    Rig rig({Assignment(kX, kPlayUntilRelease, 1, {{kA, 1, 10'000, {}}})});
    BareHandOff bare;
    std::vector<double> starts, stops, bareStarts, bareStops;
    for (int i = 0; i < kSamples; ++i) {
        BareSleep(RandomNs(200'000));
        const size_t before = rig.device->Count();
        const uint64_t pressed = Now();
        rig.engine->OnKeyEvent(0x07, kX, true);
        const auto stamps = rig.device->AwaitCount(before + 1);
        // Start runs from the press to the stamp of the first report, in µs.
        starts.push_back(static_cast<double>(Ns(stamps[before]) - pressed) / 1e3);
        BareSleep(RandomNs(200'000));
        const uint64_t stopping = Now();
        // Stop is the duration of the StopPlayback call itself, not the time until some report
        // arrives.
        rig.engine->StopPlayback();
        stops.push_back(static_cast<double>(Now() - stopping) / 1e3);
        const auto [handOff, stop] = bare.Once();
        bareStarts.push_back(handOff / 1e3);
        bareStops.push_back(stop / 1e3);
    }
    Line("playback-start-p99", Percentile(starts, 0.99), Percentile(bareStarts, 0.99), "us",
         "< 500 us", Percentile(starts, 0.99) < 500);
    Line("playback-stop-p99", Percentile(stops, 0.99), Percentile(bareStops, 0.99), "us", "< 200 us",
         Percentile(stops, 0.99) < 200);
}

// A key event of the keyboard's node through the daemon, the program's connection to it (where the
// read ends and the listeners run) and the key-assignment engine to the injected report reaching
// the virtual device: the path a remapped key takes. Beside it, a bare round trip between two threads over a socket pair (a 4-byte event
// one way, a 64-byte carrier back): the least a key costs that goes to another process and back.
// The two are interleaved, so a change of load hits both alike.
void KeyToInject() {
    constexpr int kEvents = 2000;
    Rig rig({Assignment(kY, kPlayPassOn, 1, {{kB, 0, 0, {}}})});
    int sockets[2];
    // If the pair cannot be made, no figure lines are printed; SOCK_CLOEXEC keeps both descriptors
    // out of the processes that Stores launches later.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) return;
    std::thread echo([fd = sockets[1]] {
        uint8_t event[4];
        uint8_t carrier[64] = {5, 1};
        // The echo thread answers each full 4-byte event with 64 bytes, and it ends when a read
        // returns 0, as it does after the shutdown below.
        while (read(fd, event, sizeof event) == static_cast<ssize_t>(sizeof event))
            if (write(fd, carrier, sizeof carrier) != static_cast<ssize_t>(sizeof carrier)) break;
    });
    auto roundTrip = [fd = sockets[0]]() -> double {
        uint8_t event[4] = {4, 0, 7, 1};
        uint8_t carrier[64];
        const uint64_t start = Now();
        if (write(fd, event, sizeof event) != static_cast<ssize_t>(sizeof event)) return 0;
        // A stream socket may return fewer bytes than asked, so the read loops until all 64 have
        // arrived; a failure or end of stream gives 0.
        for (size_t got = 0; got < sizeof carrier;) {
            const ssize_t n = read(fd, carrier + got, sizeof carrier - got);
            if (n <= 0) return 0;
            got += static_cast<size_t>(n);
        }
        return static_cast<double>(Now() - start) / 1e3;
    };
    std::vector<double> latencies, bare;
    for (int i = 0; i < kEvents; ++i) {
        const size_t before = rig.device->Count();
        // Waiting for a pending read first keeps the time spent waiting for the driver's read out
        // of the measurement.
        rig.package.filter->AwaitPendingReads(1);
        const uint64_t pushed = Now();
        // Even events press the key and odd events release it, so presses and releases are sampled
        // equally.
        rig.package.filter->PushKey({0x07, kY, i % 2 == 0});
        const auto stamps = rig.device->AwaitCount(before + 1);
        latencies.push_back(static_cast<double>(Ns(stamps[before]) - pushed) / 1e3);
        bare.push_back(roundTrip());
    }
    // Shutting down this end makes the echo thread's read return 0, so the join below returns.
    shutdown(sockets[0], SHUT_RDWR);
    echo.join();
    close(sockets[0]);
    close(sockets[1]);
    // The median has no goal, so this line always reports met=yes.
    Line("key-to-inject-median", Median(latencies), Median(bare), "us", "reported beside the bare round trip", true);
    Line("key-to-inject-p99", Percentile(latencies, 0.99), Percentile(bare, 0.99), "us", "< 100 us",
         Percentile(latencies, 0.99) < 100);
}

// ---- stores, in fresh processes ----

struct StringWriter final : pugi::xml_writer {
    // Gathers pugixml's output in memory, so the baseline save is timed without any file writes.
    std::string bytes;
    void write(const void* data, size_t size) override { bytes.append(static_cast<const char*>(data), size); }
};

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// One sample in this fresh process: the time of one save (the bytes) or load, in ns.
int Child(const std::string& what, const std::filesystem::path& file) {
    // The file is read before any clock starts, so disk time is not part of either figure.
    const std::string bytes = ReadFile(file);
    uint64_t took = 0;
    if (what == "project-save") {
        MacroStore store;
        store.LoadFromBytes(bytes);
        const uint64_t start = Now();
        const std::string out = store.Serialize();
        took = Now() - start;
        // A timed save has to reproduce the input byte for byte; if it does not, nothing is
        // printed, and the parent records 0.
        if (out != bytes) return 2;
    } else if (what == "baseline-save") {
        pugi::xml_document doc;
        doc.load_buffer(bytes.data(), bytes.size());
        const uint64_t start = Now();
        StringWriter writer;
        // Tab indent and UTF-8 are chosen so that pugixml's output can match the store's bytes,
        // which the comparison below requires.
        doc.save(writer, "\t", pugi::format_indent, pugi::encoding_utf8);
        took = Now() - start;
        if (writer.bytes != bytes) return 2;
    } else if (what == "project-load") {
        MacroStore store;
        const uint64_t start = Now();
        store.LoadFromBytes(bytes);
        took = Now() - start;
    } else if (what == "baseline-load") {
        pugi::xml_document doc;
        const uint64_t start = Now();
        doc.load_buffer(bytes.data(), bytes.size());
        took = Now() - start;
    } else {
        // An unknown kind exits with 1 and prints nothing.
        return 1;
    }
    std::printf("%llu\n", static_cast<unsigned long long>(took));
    return 0;
}

double FreshSample(const std::string& self, const std::string& what, const std::filesystem::path& file) {
    // The program runs itself through the shell with the path in single quotes, and the child
    // prints one number of nanoseconds.
    const std::string command = "'" + self + "' --child " + what + " '" + file.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return 0;
    unsigned long long ns = 0;
    // A child that prints no number (exit 1 or 2, or a crash) leaves ns at 0, so a sample of 0 ms
    // means failure; 12,345,678 ns becomes 12.35 ms.
    if (std::fscanf(pipe, "%llu", &ns) != 1) ns = 0;
    pclose(pipe);
    return static_cast<double>(ns) / 1e6;
}

void Stores(const std::string& self) {
    constexpr int kSamples = 7;
    MacroStore store;
    // These are the same 1,000 groups of 100 items as Item() in bench_settings.cpp builds.
    for (int g = 0; g < 1000; ++g) {
        MacroGroup& group = store.groups.emplace_back();
        group.name = "Group " + std::to_string(g);
        for (uint32_t i = 0; i < 100; ++i)
            group.items.push_back(MacroItem{0x70004 + i % 40, i % 2, 10 + i % 7, "Key " + std::to_string(i % 40)});
    }
    const auto dir = std::filesystem::temp_directory_path() / ("tavelin-figures-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto file = dir / "macro.xml";
    {
        std::ofstream out(file, std::ios::binary);
        // The file is written with the store's own Serialize, so the project round trip can match
        // it byte for byte.
        out << store.Serialize();
    }
    for (const char* kind : {"save", "load"}) {
        std::vector<double> project, baseline;
        for (int i = 0; i < kSamples; ++i) {  // interleaved, so load changes hit both alike
            project.push_back(FreshSample(self, std::string("project-") + kind, file));
            baseline.push_back(FreshSample(self, std::string("baseline-") + kind, file));
        }
        const double p = Median(project), b = Median(baseline);
        // kind[0] picks the name; p > 0 keeps a run whose samples all failed (median 0) from
        // counting as met.
        Line(kind[0] == 's' ? "macro-store-save-1000" : "macro-store-load-1000", p, b, "ms",
             "<= 1.5x pugixml alone, fresh process", p > 0 && p <= 1.5 * b);
    }
    std::filesystem::remove_all(dir);
}

}  // namespace

// ---- the capture reader while the daemon is away ----

void AbsentDaemon() {
    const auto scratch = std::filesystem::temp_directory_path() / ("tavelin-absent-" + std::to_string(getpid()));
    std::filesystem::create_directories(scratch);
    // The reader is measured for 5 s in a scratch directory that is removed afterwards.
    const bench::AbsentDaemonFigures figures = bench::MeasureAbsentDaemon(scratch, std::chrono::seconds(5));
    std::filesystem::remove_all(scratch);
    Line("absent-daemon-wakeups", figures.reader.wakeupsPerSecond, figures.bare.wakeupsPerSecond, "/s",
         "< 1 wake-up a second while the daemon is away", figures.reader.wakeupsPerSecond < 1);
    Line("absent-daemon-cpu", figures.reader.cpuPercent, figures.bare.cpuPercent, "%", "< 0.2 % of a core",
         figures.reader.cpuPercent < 0.2);
    std::printf("the reader connected %.1f ms after the daemon's socket appeared\n", figures.connectMs);
}

int main(int argc, char** argv) {
    // A child handles its one sample before anything else is printed, so its stdout holds only the
    // number that FreshSample reads.
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0) return Child(argv[2], argv[3]);
    // The sink discards every diagnostic message, so none are mixed in with the figure lines.
    SetDiagnosticSink([](const std::string&) {});
    // Only the first line of /proc/loadavg is printed, to show how busy the machine was during the
    // run.
    std::printf("figures (load average: %s)\n", [] {
        std::string text = ReadFile("/proc/loadavg");
        return text.substr(0, text.find('\n'));
    }().c_str());
    // figures [section...]: only the sections named (lighting tasks gaps playback keys absent stores).
    auto wanted = [&](const char* section) {
        // With no arguments every section runs; an argument that names no section selects nothing.
        if (argc < 2) return true;
        for (int i = 1; i < argc; ++i)
            if (std::strcmp(argv[i], section) == 0) return true;
        return false;
    };
    if (wanted("lighting")) LightingSpacing();
    if (wanted("tasks")) TimedTasks();
    if (wanted("gaps")) MacroGaps();
    if (wanted("playback")) PlaybackStartStop();
    if (wanted("keys")) KeyToInject();
    if (wanted("absent")) AbsentDaemon();
    // /proc/self/exe gives this program's own path whatever argv[0] held, so the children run the
    // same binary.
    if (wanted("stores")) Stores(std::filesystem::read_symlink("/proc/self/exe").string());
    return 0;
}
