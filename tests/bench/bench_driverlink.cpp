// Figures of the key-capture channel on the simulated driver with the real clock: how long
// StopReader takes while the reader waits on a pending request, and how long a key event takes
// from the driver's completion of the read to the first listener's call.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "driverlink/filter_monitor.h"
#include "platform/sim/sim_driver_package.h"

namespace tavelin {
namespace {

using Steady = std::chrono::steady_clock;

// Records when and how often OnKey ran, so a benchmark thread can block until the Nth call and
// read the time of the latest one.
struct TimedListener {
    std::mutex mutex;
    std::condition_variable called;
    Steady::time_point when;
    uint64_t calls = 0;

    int32_t OnKey(uint8_t, uint16_t, bool) {
        // The time is taken before locking, so waiting for the mutex is not counted in the
        // latency.
        const auto now = Steady::now();
        {
            std::lock_guard lock(mutex);
            when = now;
            ++calls;
        }
        // Notifies after the lock is released, so the woken waiter does not block at once on the
        // mutex.
        called.notify_all();
        return 0;
    }
    Steady::time_point AwaitCall(uint64_t count) {
        std::unique_lock lock(mutex);
        // Waits on a count rather than a flag, so a call that lands before the wait starts is not
        // missed.
        called.wait(lock, [&] { return calls >= count; });
        return when;
    }
};

double Percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    // Nearest-rank index clamped to the last element: with 2000 samples, 0.99 picks index 1980 and
    // 0.5 picks index 1000.
    const size_t index = std::min(values.size() - 1, static_cast<size_t>(fraction * static_cast<double>(values.size())));
    return values[index];
}

void ReportPercentiles(benchmark::State& state, const std::vector<double>& microseconds) {
    state.counters["median_us"] = Percentile(microseconds, 0.5);
    state.counters["p99_us"] = Percentile(microseconds, 0.99);
}

void BM_StopReaderWithRequestPending(benchmark::State& state) {
    SimDriverPackage package;
    FilterMonitor monitor(*package.filter);
    TimedListener listener;
    monitor.AddListener(&listener, &TimedListener::OnKey);
    monitor.channel().OpenChannel();
    std::vector<double> samples;
    for (auto _ : state) {
        monitor.RestartCapture();
        package.filter->AwaitPendingReads(1);
        const auto start = Steady::now();
        monitor.StopReader();
        const std::chrono::duration<double> took = Steady::now() - start;
        // With UseManualTime this span is the iteration's reported time, which leaves
        // RestartCapture and the wait out of it.
        state.SetIterationTime(took.count());
        samples.push_back(took.count() * 1e6);
    }
    ReportPercentiles(state, samples);
    monitor.Shutdown();
}
BENCHMARK(BM_StopReaderWithRequestPending)->UseManualTime()->Iterations(2000);

void BM_KeyEventToFirstListener(benchmark::State& state) {
    SimDriverPackage package;
    FilterMonitor monitor(*package.filter);
    TimedListener listener;
    monitor.AddListener(&listener, &TimedListener::OnKey);
    monitor.channel().OpenChannel();
    monitor.RestartCapture();
    std::vector<double> samples;
    uint64_t count = 0;
    bool pressed = true;
    for (auto _ : state) {
        package.filter->AwaitPendingReads(1);
        const auto start = Steady::now();
        package.filter->PushKey({0x07, 0x0004, pressed});
        // The end time is the one the listener stamped, not the moment this thread wakes, so the
        // waking cost is left out.
        const auto reached = listener.AwaitCall(++count);
        const std::chrono::duration<double> took = reached - start;
        state.SetIterationTime(took.count());
        samples.push_back(took.count() * 1e6);
        pressed = !pressed;
    }
    ReportPercentiles(state, samples);
    monitor.Shutdown();
}
BENCHMARK(BM_KeyEventToFirstListener)->UseManualTime()->Iterations(20000);

}  // namespace
}  // namespace tavelin
