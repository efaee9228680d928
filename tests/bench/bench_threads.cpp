// Timing of the worker threads on the real clock: how late a timed task runs and what the idle
// threads cost in CPU time.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "device/runable_thread.h"

namespace {

using namespace tavelin;
using Steady = std::chrono::steady_clock;

double Micros(Steady::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

double Percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    size_t index = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[index];
}

void Report(benchmark::State& state, const char* name, const std::vector<double>& values) {
    std::string prefix(name);
    state.counters[prefix + "_median_us"] = Percentile(values, 0.5);
    state.counters[prefix + "_p95_us"] = Percentile(values, 0.95);
    state.counters[prefix + "_worst_us"] = *std::max_element(values.begin(), values.end());
    state.counters[prefix + "_best_us"] = *std::min_element(values.begin(), values.end());
}

// Records when each task ran.
class RunTimes {
public:
    explicit RunTimes(size_t count) : ran_(count) {}
    int32_t OnRun(int32_t index, int32_t, uint8_t*, int32_t) {
        auto now = Steady::now();
        {
            std::lock_guard lock(mutex_);
            ran_[static_cast<size_t>(index)] = now;
            ++done_;
        }
        changed_.notify_all();
        return 0;
    }
    void AwaitAll() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return done_ == ran_.size(); });
    }
    Steady::time_point At(size_t index) {
        std::lock_guard lock(mutex_);
        return ran_[index];
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Steady::time_point> ran_;
    size_t done_ = 0;
};

// Tasks with period 100 posted 5 ms apart: each falls due in a millisecond of its own, so the
// samples overlap in time without queueing behind each other.
void BM_RunableThreadLateness(benchmark::State& state) {
    constexpr size_t kSamples = 200;
    constexpr uint32_t kPeriod = 100;
    for (auto _ : state) {
        RunTimes times(kSamples);
        std::vector<Steady::time_point> posted(kSamples);
        RunableThread<0> thread;
        thread.Start(nullptr);
        for (size_t i = 0; i < kSamples; ++i) {
            ThreadRunable<RunTimes> task(&times, &RunTimes::OnRun);
            task.firstValue = static_cast<int32_t>(i);
            task.period = kPeriod;
            posted[i] = Steady::now();
            thread.Post(task.Clone(), 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        times.AwaitAll();
        thread.Stop();
        std::vector<double> late;
        for (size_t i = 0; i < kSamples; ++i)
            late.push_back(Micros(times.At(i) - posted[i]) - kPeriod * 1000.0);
        Report(state, "late", late);
    }
}
BENCHMARK(BM_RunableThreadLateness)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

double ProcessCpuMicros() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

// Process CPU time per second of real time while the benchmark thread sleeps for a second.
double CpuPerSecondWhileSleeping() {
    double before = ProcessCpuMicros();
    auto begin = Steady::now();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    double seconds = std::chrono::duration<double>(Steady::now() - begin).count();
    return (ProcessCpuMicros() - before) / seconds;
}

// A RunableThread holding one far-off task, over one idle
// second; the baseline is the same second with no worker threads.
void BM_IdleThreadsCpu(benchmark::State& state) {
    for (auto _ : state) {
        state.counters["baseline_cpu_us_per_s"] = CpuPerSecondWhileSleeping();
        RunTimes times(1);
        RunableThread<0> runable;
        ThreadRunable<RunTimes> task(&times, &RunTimes::OnRun);
        task.period = 3600 * 1000;
        runable.Post(task.Clone(), 0);
        runable.Start(nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // past thread start-up
        state.counters["idle_cpu_us_per_s"] = CpuPerSecondWhileSleeping();
        runable.Stop();
    }
}
BENCHMARK(BM_IdleThreadsCpu)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
