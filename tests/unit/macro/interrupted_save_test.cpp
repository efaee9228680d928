// A save cut off at any point (a failing write, a file-size limit standing in for a full disk, the
// process killed while it saves) leaves the old file or the new one, never a broken one.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <random>

#include "macro/assignment_store.h"
#include "macro/macro_store.h"
#include "settings/lighting_profiles.h"
#include "support/scratch_dir.h"

namespace tavelin {
namespace {

using test_support::ReadBytes;
using test_support::ScratchDir;

// Lowers the soft limit on the size of files this process writes; writes past it fail with
// EFBIG instead of raising SIGXFSZ. Restored when it goes out of scope.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previousHandler_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit saved_{};
    sighandler_t previousHandler_{};
};

size_t FileCount(const std::filesystem::path& dir) {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

struct SavingStore {
    std::string name;
    std::string file;
    // Saves the old content to `path`, then changes the store to the new content without saving.
    std::function<void(const std::filesystem::path& path)> prepare;
    std::function<bool()> saveNew;
    std::function<std::string()> newBytes;
};

// One instance of each store, kept by the test cases below.
MacroStore gMacros;
AssignmentStore gAssignments;
EffectProfile gEffects;
SideLightProfile gSideLight;

KeyAssignment SomeAssignment(int32_t code) {
    KeyAssignment a;
    a.code = code;
    a.play = 2;
    a.repeat = 3;
    a.group = "macro &";
    for (uint32_t i = 0; i < 20; ++i) a.items.push_back({0x70004 + i, i % 2, 10, "key"});
    return a;
}

class InterruptedSaveTest : public ::testing::TestWithParam<SavingStore> {};

TEST_P(InterruptedSaveTest, AWriteCutOffAtAnyPointKeepsTheOldFile) {
    const SavingStore& store = GetParam();
    ScratchDir dir;
    const auto path = dir / store.file;
    store.prepare(path);
    const std::string oldBytes = ReadBytes(path);
    const std::string newBytes = store.newBytes();
    ASSERT_FALSE(oldBytes.empty());
    ASSERT_NE(oldBytes, newBytes);

    const size_t step = std::max<size_t>(1, newBytes.size() / 512);
    for (size_t limit = 0; limit < newBytes.size(); limit += step) {
        {
            FileSizeLimit fileSizeLimit(limit);
            ASSERT_FALSE(store.saveNew()) << "limit " << limit;
        }
        ASSERT_EQ(ReadBytes(path), oldBytes) << "limit " << limit;
        ASSERT_EQ(FileCount(dir.path()), 1u) << "a temporary file was left behind at limit " << limit;
    }
    ASSERT_TRUE(store.saveNew());
    EXPECT_EQ(ReadBytes(path), newBytes);
}

INSTANTIATE_TEST_SUITE_P(
    Stores, InterruptedSaveTest,
    ::testing::Values(
        SavingStore{"MacroStore", "macro.xml",
                    [](const std::filesystem::path& path) {
                        gMacros.Reset();
                        gMacros.Load(path);
                        for (int g = 0; g < 3; ++g) gMacros.AddGroup();
                        gMacros.Group(1)->AppendItem(0x70004, 1, 5, "A");
                        gMacros.Save();
                        gMacros.RenameGroup(0, "renamed");  // saves: the old file
                        for (int i = 0; i < 50; ++i) gMacros.Group(2)->AppendItem(0x70005, i % 2, 10, "B <&>");
                    },
                    [] { return gMacros.Save(); }, [] { return gMacros.Serialize(); }},
        SavingStore{"AssignmentStore", "record.xml",
                    [](const std::filesystem::path& path) {
                        gAssignments.Clear();
                        gAssignments.Load(path);
                        gAssignments.Put(SomeAssignment(0x70004));
                        gAssignments.Put(SomeAssignment(0x70005));
                        KeyAssignment changed = SomeAssignment(0x70004);
                        changed.items.resize(40, MacroItem{0xC00E2, 1, 0, "Mute"});
                        gAssignments.Put(changed);  // replaces without saving
                    },
                    [] { return gAssignments.Save(); }, [] { return gAssignments.Serialize(); }},
        SavingStore{"EffectProfile", "ledeffect.xml",
                    [](const std::filesystem::path& path) {
                        gEffects.Load(path);
                        gEffects.Reset();
                        gEffects.Entry(3)->speed = 4;
                        gEffects.current = 3;
                    },
                    [] { return gEffects.Save(); }, [] { return gEffects.Serialize(); }},
        SavingStore{"SideLightProfile", "sidemodel.xml",
                    [](const std::filesystem::path& path) {
                        gSideLight.Load(path);
                        gSideLight.Reset();
                        gSideLight.Entry(0)->SetBrightness(1);
                        gSideLight.current = 11;
                    },
                    [] { return gSideLight.Save(); }, [] { return gSideLight.Serialize(); }}),
    [](const ::testing::TestParamInfo<SavingStore>& info) { return info.param.name; });

TEST(InterruptedSaveTest, AProcessKilledWhileSavingLeavesTheOldOrTheNewFile) {
    if (test_support::kThreadSanitizer) GTEST_SKIP() << "processes, not threads";
    ScratchDir dir;
    const auto path = dir / "macro.xml";
    // Two libraries large enough that a save takes a while; the child writes them in turn.
    MacroStore first;
    MacroStore second;
    first.path = second.path = path;
    for (int g = 0; g < 60; ++g) {
        first.groups.push_back({"first " + std::to_string(g), {}});
        second.groups.push_back({"second " + std::to_string(g), {}});
        for (uint32_t i = 0; i < 100; ++i) {
            first.groups.back().items.push_back({0x70004 + i, i % 2, 10, "A"});
            second.groups.back().items.push_back({0x70005 + i, i % 2, 20, "B"});
        }
    }
    const std::string firstBytes = first.Serialize();
    const std::string secondBytes = second.Serialize();
    ASSERT_TRUE(first.Save());

    std::mt19937 random(2026);
    int sawFirst = 0;
    int sawSecond = 0;
    for (int round = 0; round < 24; ++round) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            for (;;) {
                // Tell the parent a save is about to start, then save.
                if (::write(ready[1], "s", 1) != 1) ::_exit(1);
                second.Save();
                if (::write(ready[1], "f", 1) != 1) ::_exit(1);
                first.Save();
            }
        }
        ::close(ready[1]);
        char byte;
        for (int saves = 1 + round % 3; saves > 0; --saves) ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        // Let the save run for a varying while before the kill lands.
        volatile unsigned spin = 0;
        for (unsigned n = random() % 8000000; n > 0; --n) spin = spin + 1;
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ::close(ready[0]);

        std::string bytes = ReadBytes(path);
        ASSERT_TRUE(bytes == firstBytes || bytes == secondBytes) << "round " << round << ": " << bytes.size() << " bytes";
        (bytes == firstBytes ? sawFirst : sawSecond)++;
        MacroStore reread;
        ASSERT_TRUE(reread.Load(path)) << reread.LastError();
        // A killed save may leave its temporary file; the next saves do not depend on it.
        for (auto& entry : std::filesystem::directory_iterator(dir.path()))
            if (entry.path() != path) std::filesystem::remove(entry.path());
    }
    RecordProperty("old_file_seen", sawFirst);
    RecordProperty("new_file_seen", sawSecond);
}

}  // namespace
}  // namespace tavelin
