// Timing of key assignments on the real clock, through the sim's capture driver and virtual HID
// device: how far the gaps between a macro's key reports are from the delays it asks for, how
// long a key event takes to come out as a report for a single-key assignment, and how long a
// press that starts a new playback waits while the old one sits in a long delay.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bench/playback_rig.h"

namespace {

using namespace tavelin;
using namespace tavelin::bench;

double Micros(Steady::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

double Percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const size_t index = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[index];
}

// A macro of `gaps` + 1 items, A going down and up, each followed by `delay` ms. Reported, in
// microseconds: how far each gap between consecutive key reports is from the delay (median, 99th
// percentile, worst, least), and how many gaps were shorter than the delay.
void BM_MacroGapVersusDelay(benchmark::State& state) {
    const auto delay = static_cast<uint32_t>(state.range(0));
    const size_t gaps = delay >= 20 ? 100 : 200;
    std::vector<MacroItem> items;
    for (size_t i = 0; i <= gaps; ++i) items.push_back({kA, i % 2 == 0 ? 1u : 0u, delay, {}});
    std::vector<double> deviations;
    for (auto _ : state) {
        Rig rig({Assignment(kX, kPlayRepeat, 1, items)});
        const size_t before = rig.device->Count();
        rig.Press(kX, true);
        const auto stamps = rig.device->AwaitCount(before + gaps + 1);
        for (size_t i = before + 1; i <= before + gaps; ++i)
            deviations.push_back(Micros(stamps[i] - stamps[i - 1]) - 1000.0 * delay);
    }
    state.counters["gaps"] = static_cast<double>(deviations.size());
    state.counters["dev_median_us"] = Percentile(deviations, 0.5);
    state.counters["dev_p99_us"] = Percentile(deviations, 0.99);
    state.counters["dev_worst_us"] = *std::max_element(deviations.begin(), deviations.end());
    state.counters["dev_least_us"] = *std::min_element(deviations.begin(), deviations.end());
    state.counters["early_gaps"] =
        static_cast<double>(std::count_if(deviations.begin(), deviations.end(), [](double d) { return d < 0; }));
}
BENCHMARK(BM_MacroGapVersusDelay)->Arg(1)->Arg(5)->Arg(20)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A single-key assignment: from the driver completing the event read to the injected report
// reaching the virtual device, for presses and releases.
void BM_SingleKeyEventToReport(benchmark::State& state) {
    constexpr int kEvents = 2000;
    std::vector<double> latencies;
    for (auto _ : state) {
        Rig rig({Assignment(kY, kPlayPassOn, 1, {{kB, 0, 0, {}}})});
        for (int i = 0; i < kEvents; ++i) {
            const size_t before = rig.device->Count();
            rig.package.filter->AwaitPendingReads(1);
            const auto pushed = Steady::now();
            rig.package.filter->PushKey({0x07, kY, i % 2 == 0});
            const auto stamps = rig.device->AwaitCount(before + 1);
            latencies.push_back(Micros(stamps[before] - pushed));
        }
    }
    state.counters["events"] = static_cast<double>(latencies.size());
    state.counters["median_us"] = Percentile(latencies, 0.5);
    state.counters["p99_us"] = Percentile(latencies, 0.99);
    state.counters["worst_us"] = *std::max_element(latencies.begin(), latencies.end());
}
BENCHMARK(BM_SingleKeyEventToReport)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Two macros whose first item waits 10 s. Each press of the other key stops the playback that sits
// in that wait and starts its own: the time from the press to the old playback's release report
// (the stop) and to the new playback's first report (the press's whole wait).
void BM_NewPlaybackStopsOneInALongDelay(benchmark::State& state) {
    constexpr int kSwitches = 50;
    std::vector<double> stops, starts;
    for (auto _ : state) {
        Rig rig({Assignment(kX, kPlayRepeat, 1, {{kA, 1, 10000, {}}}),
                 Assignment(kY, kPlayRepeat, 1, {{kB, 1, 10000, {}}})});
        size_t expected = rig.device->Count() + 1;
        rig.Press(kX, true);
        rig.device->AwaitCount(expected);
        rig.Press(kX, false);
        for (int i = 0; i < kSwitches; ++i) {
            const uint16_t key = i % 2 == 0 ? kY : kX;
            const size_t before = rig.device->Count();
            rig.package.filter->AwaitPendingReads(1);
            const auto pushed = Steady::now();
            rig.package.filter->PushKey({0x07, key, true});
            const auto stamps = rig.device->AwaitCount(before + 2);
            stops.push_back(Micros(stamps[before] - pushed));
            starts.push_back(Micros(stamps[before + 1] - pushed));
            // Let go before the key is pressed again: a key already down is not reported again.
            rig.Press(key, false);
        }
    }
    state.counters["switches"] = static_cast<double>(starts.size());
    state.counters["stop_median_us"] = Percentile(stops, 0.5);
    state.counters["stop_worst_us"] = *std::max_element(stops.begin(), stops.end());
    state.counters["start_median_us"] = Percentile(starts, 0.5);
    state.counters["start_p99_us"] = Percentile(starts, 0.99);
    state.counters["start_worst_us"] = *std::max_element(starts.begin(), starts.end());
}
BENCHMARK(BM_NewPlaybackStopsOneInALongDelay)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
