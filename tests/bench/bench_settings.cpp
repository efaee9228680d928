// Load and save times of the macro library and the assignment file, at the size a heavy user
// reaches and at ten times that, so that the scaling shows.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>

#include "macro/assignment_store.h"
#include "macro/macro_store.h"

namespace tavelin {
namespace {

// Each run gets its own directory, named by process id, so runs at the same time do not share
// files; every benchmark removes the whole directory through the file's parent_path when it ends.
std::filesystem::path BenchFile(const char* name) {
    auto dir = std::filesystem::temp_directory_path() / ("tavelin-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir / name;
}

// Items cycle through 40 key codes, alternate 1 and 0 in the second field and take 10 to 16 in the
// third; for example i = 45 gives code 0x70009, second field 1, third 10 + 3 = 13 and name "Key
// 5".
MacroItem Item(uint32_t i) { return MacroItem{0x70004 + i % 40, i % 2, 10 + i % 7, "Key " + std::to_string(i % 40)}; }

void FillLibrary(MacroStore& store, int groups, int items) {
    // Clearing first means the store holds exactly groups × items afterwards, whatever it held
    // before.
    store.groups.clear();
    for (int g = 0; g < groups; ++g) {
        MacroGroup& group = store.groups.emplace_back();
        group.name = "Group " + std::to_string(g);
        for (int i = 0; i < items; ++i) group.items.push_back(Item(static_cast<uint32_t>(i)));
    }
}

// Builds the list whole and reads it in, so that filling does not save once per key.
void FillAssignments(AssignmentStore& store, const std::filesystem::path& path, int keys, int items) {
    AssignmentStore::List list;
    for (int k = 0; k < keys; ++k) {
        KeyAssignment a;
        a.code = 0x70000 + k;
        a.type = 0;
        a.play = 2;
        a.repeat = 1;
        a.name = "Key " + std::to_string(k);
        a.group = "Macro " + std::to_string(k);
        for (int i = 0; i < items; ++i) a.items.push_back(Item(static_cast<uint32_t>(i)));
        list.push_back(std::move(a));
    }
    // Load comes first to tie the store to path, because the Save below takes no path and
    // SetCounters later reads the size of that file.
    store.Load(path);
    store.LoadFromBytes(AssignmentStore::Serialize(list));
    store.Save();
}

// file_size throws if the file is missing, so this must run after at least one save has written
// path; items are counted per iteration, so 1,000 groups give 100,000 items per pass.
void SetCounters(benchmark::State& state, int64_t items, const std::filesystem::path& path) {
    state.SetItemsProcessed(state.iterations() * items);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(path)));
}

void BM_MacroLibrarySave(benchmark::State& state) {
    const int groups = static_cast<int>(state.range(0));
    MacroStore store;
    store.path = BenchFile("macro.xml");
    FillLibrary(store, groups, 100);
    // Each pass rewrites the same file with the same library, so every save does the same work.
    for (auto _ : state)
        if (!store.Save()) state.SkipWithError(store.LastError().c_str());
    SetCounters(state, int64_t{groups} * 100, store.path);
    std::filesystem::remove_all(store.path.parent_path());
}

void BM_MacroLibraryLoad(benchmark::State& state) {
    const int groups = static_cast<int>(state.range(0));
    MacroStore writer;
    writer.path = BenchFile("macro.xml");
    FillLibrary(writer, groups, 100);
    // The file is written once before timing, and the writer's groups are dropped so that its copy
    // is not held in memory during the loads.
    writer.Save();
    writer.groups.clear();
    for (auto _ : state) {
        // A new store on each pass means every load starts from an empty store.
        MacroStore store;
        if (!store.Load(writer.path)) state.SkipWithError(store.LastError().c_str());
        benchmark::DoNotOptimize(store.groups.data());
    }
    SetCounters(state, int64_t{groups} * 100, writer.path);
    std::filesystem::remove_all(writer.path.parent_path());
}

void BM_AssignmentFileSave(benchmark::State& state) {
    const int keys = static_cast<int>(state.range(0));
    const auto path = BenchFile("record.xml");
    AssignmentStore store;
    FillAssignments(store, path, keys, 100);
    for (auto _ : state)
        if (!store.Save()) state.SkipWithError(store.LastError().c_str());
    SetCounters(state, int64_t{keys} * 100, path);
    std::filesystem::remove_all(path.parent_path());
}

void BM_AssignmentFileLoad(benchmark::State& state) {
    const int keys = static_cast<int>(state.range(0));
    const auto path = BenchFile("record.xml");
    {
        AssignmentStore writer;
        FillAssignments(writer, path, keys, 100);
    }
    for (auto _ : state) {
        AssignmentStore store;
        if (!store.Load(path)) state.SkipWithError(store.LastError().c_str());
        benchmark::DoNotOptimize(store.Count());
    }
    SetCounters(state, int64_t{keys} * 100, path);
    std::filesystem::remove_all(path.parent_path());
}

// 1,000 groups of 100 items, then ten times as many; 256 keys of 100 items, then ten times.
BENCHMARK(BM_MacroLibrarySave)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MacroLibraryLoad)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AssignmentFileSave)->Arg(256)->Arg(2560)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AssignmentFileLoad)->Arg(256)->Arg(2560)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tavelin
