// Settings files that are there but cannot be read: every store keeps the user's bytes under a
// name that says so before its first save, says where they went, and never writes over them when
// they cannot be moved.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <functional>
#include <memory>
#include <vector>

#include "macro/assignment_store.h"
#include "macro/macro_store.h"
#include "settings/lighting_profiles.h"
#include "support/scratch_dir.h"

namespace tavelin {
namespace {

using test_support::AsciiToUtf16LittleEndian;
using test_support::ReadBytes;
using test_support::ScratchDir;
using test_support::WriteBytes;

// One store as the program uses it: load at start-up, a save later, and the notice.
struct StoreUnderTest {
    std::function<bool(const std::filesystem::path&)> load;
    std::function<bool()> save;
    std::function<std::string()> notice;
};

// The store is chosen by file name, and any name besides the three listed gets a SideLightProfile,
// as "sidemodel.xml" does. All three functions capture one shared_ptr, so they act on the same
// store and keep it alive. Each save is a change that makes the store write its file: AddGroup,
// Put of an assignment with a fixed code, or SetCurrent(2).
StoreUnderTest Make(const std::string& file) {
    if (file == "macro.xml") {
        auto s = std::make_shared<MacroStore>();
        return {[s](const auto& p) { return s->Load(p); }, [s] { return s->AddGroup(); },
                [s] { return s->TakeSetAsideNotice(); }};
    }
    if (file == "record.xml") {
        auto s = std::make_shared<AssignmentStore>();
        KeyAssignment a;
        a.code = 0x70004;
        return {[s](const auto& p) { return s->Load(p); }, [s, a] { return s->Put(a); },
                [s] { return s->TakeSetAsideNotice(); }};
    }
    if (file == "ledeffect.xml") {
        auto s = std::make_shared<EffectProfile>();
        return {[s](const auto& p) { return s->Load(p); }, [s] { return s->SetCurrent(2); },
                [s] { return s->TakeSetAsideNotice(); }};
    }
    auto s = std::make_shared<SideLightProfile>();
    return {[s](const auto& p) { return s->Load(p); }, [s] { return s->SetCurrent(2); },
            [s] { return s->TakeSetAsideNotice(); }};
}

// rfind at position 0 matches only names that begin with the prefix, so "macro.xml.unreadable-…"
// counts and the store's own file does not. Only the top level of the scratch directory is listed.
std::vector<std::filesystem::path> AsideFiles(const ScratchDir& dir, const std::string& file) {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        if (entry.path().filename().string().rfind(file + ".unreadable-", 0) == 0) found.push_back(entry.path());
    return found;
}

// Whether this test can take read permission away from a file (POSIX modes, as anyone but root).
bool CanTakeAwayPermissions() {
#ifdef _WIN32
    return false;
#else
    // Root reads a file of any mode, so a 0200 file would still load and the case would test
    // nothing.
    return ::geteuid() != 0;
#endif
}

void SetMode([[maybe_unused]] const std::filesystem::path& path, [[maybe_unused]] int mode) {
#ifndef _WIN32
    ::chmod(path.c_str(), static_cast<mode_t>(mode));
#endif
}

// Keeps the files of `paths` where they are while it lives: a directory without write permission
// on POSIX (as anyone but root), files held open without leave to move them on Windows. False
// when that cannot be done here.
class Pinned {
public:
    // On Windows each file is opened without FILE_SHARE_DELETE, so it cannot be renamed or deleted
    // while the handle is open. The first failure returns false, and handles already taken stay
    // held until Release. On POSIX, mode 0500 leaves the directory readable and searchable but
    // allows no rename inside it.
    bool Pin([[maybe_unused]] const std::filesystem::path& dir,
             [[maybe_unused]] const std::vector<std::filesystem::path>& paths) {
#ifdef _WIN32
        for (const auto& path : paths) {
            HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
            if (file == INVALID_HANDLE_VALUE) return false;
            held_.push_back(file);
        }
        return true;
#else
        if (::geteuid() == 0) return false;
        // dir_ is recorded before the chmod so that Release restores 0700 whether or not the chmod
        // worked.
        dir_ = dir;
        return ::chmod(dir.c_str(), 0500) == 0;
#endif
    }
    // Releasing on destruction leaves the scratch directory writable again however the test ends,
    // including after a skip or a failed assertion.
    ~Pinned() { Release(); }
    // Clearing the handles and dir_ makes a second call, such as the one from the destructor, do
    // nothing.
    void Release() {
#ifdef _WIN32
        for (HANDLE file : held_) CloseHandle(file);
        held_.clear();
#else
        if (!dir_.empty()) ::chmod(dir_.c_str(), 0700);
        dir_.clear();
#endif
    }

private:
#ifdef _WIN32
    std::vector<HANDLE> held_;
#else
    std::filesystem::path dir_;
#endif
};

struct UnreadCase {
    std::string name;
    std::string file;
    std::string bytes;
    bool unreadable = false;  // no read permission
};

class SetAsideTest : public ::testing::TestWithParam<UnreadCase> {};

TEST_P(SetAsideTest, TheBytesAreKeptAsideBeforeTheFirstSaveAndTheUserIsToldWhere) {
    const UnreadCase& c = GetParam();
    if (c.unreadable && !CanTakeAwayPermissions())
        GTEST_SKIP() << "read permission cannot be taken away here (root reads any file; no POSIX modes)";
    ScratchDir dir;
    const auto path = dir / c.file;
    WriteBytes(path, c.bytes);
    // The bytes are written first, because mode 0200 leaves only write permission and takes away
    // read.
    if (c.unreadable) SetMode(path, 0200);

    StoreUnderTest store = Make(c.file);
    // The failed load is expected to leave the file untouched. Only the save that follows moves it
    // aside before writing.
    EXPECT_FALSE(store.load(path));
    ASSERT_TRUE(store.save());

    auto aside = AsideFiles(dir, c.file);
    ASSERT_EQ(aside.size(), 1u);
    // A rename keeps the file's mode, so an unreadable case's copy still has 0200 and needs read
    // permission back before ReadBytes.
    SetMode(aside[0], 0600);
    EXPECT_EQ(ReadBytes(aside[0]), c.bytes);
    const std::string notice = store.notice();
    EXPECT_NE(notice.find(aside[0].string()), std::string::npos) << notice;
    EXPECT_NE(notice.find(c.file + " could not be read"), std::string::npos) << notice;
    // The notice is handed out once, and every call after the first returns an empty string.
    EXPECT_EQ(store.notice(), "") << "told once";

    // The new file is the store's, and a second save keeps the one copy aside.
    StoreUnderTest again = Make(c.file);
    // A fresh store loads the file just written, which shows it is well formed and belongs to the
    // store.
    EXPECT_TRUE(again.load(path));
    // The original store saves again, over its own file, so nothing new is set aside and the count
    // stays at one.
    ASSERT_TRUE(store.save());
    EXPECT_EQ(AsideFiles(dir, c.file).size(), 1u);
}

// The empty record.xml counts as unreadable here, while a record.xml holding only a declaration
// loads as no assignments in the last test.
INSTANTIATE_TEST_SUITE_P(
    Files, SetAsideTest,
    ::testing::Values(
        UnreadCase{"MacroTypo", "macro.xml", "<config/><macro><group name=\"a\"><item code=\"4\"></group></macro>"},
        UnreadCase{"MacroUtf16", "macro.xml", AsciiToUtf16LittleEndian("<config/><macro><group name=\"a\"/></macro>")},
        UnreadCase{"MacroNoReadPermission", "macro.xml", "<config/><macro><group name=\"a\"/></macro>", true},
        UnreadCase{"RecordText", "record.xml", "hello"},
        UnreadCase{"RecordEmpty", "record.xml", ""},
        UnreadCase{"RecordNulBytes", "record.xml", std::string(16, '\0')},
        UnreadCase{"EffectTypo", "ledeffect.xml", "<effect sel=\"3\"><item speed=\"1\"></effect>"},
        UnreadCase{"SideNoReadPermission", "sidemodel.xml", "<effect sel=\"1\"/>", true}),
    [](const ::testing::TestParamInfo<UnreadCase>& info) { return info.param.name; });

// With the files pinned, a save cannot first move the unreadable file aside, so it must fail
// rather than write. Both files keep their bytes once the pin is released.
TEST(SetAsideTest, WhenTheFileCannotBeMovedNothingIsWrittenOverIt) {
    ScratchDir dir;
    const std::string typo = "<config/><macro><group name=\"a\">";
    WriteBytes(dir / "macro.xml", typo);
    WriteBytes(dir / "ledeffect.xml", typo);
    Pinned pinned;
    if (!pinned.Pin(dir.path(), {dir / "macro.xml", dir / "ledeffect.xml"}))
        GTEST_SKIP() << "the files cannot be kept from moving here (root ignores directory permissions)";
    MacroStore macros;
    EXPECT_FALSE(macros.Load(dir / "macro.xml"));
    EXPECT_FALSE(macros.AddGroup());
    EXPECT_NE(macros.LastError().find("could not be moved aside"), std::string::npos) << macros.LastError();
    EffectProfile effects;
    EXPECT_FALSE(effects.Load(dir / "ledeffect.xml"));
    EXPECT_EQ(effects.Current(), EffectProfile::kCount) << "the defaults in memory";
    // Like AddGroup, this change would write over a file that cannot be moved, so it is expected
    // to fail.
    EXPECT_FALSE(effects.SetCurrent(1));
    pinned.Release();
    EXPECT_EQ(ReadBytes(dir / "macro.xml"), typo);
    EXPECT_EQ(ReadBytes(dir / "ledeffect.xml"), typo);
}

// Bytes with no content beyond the declaration, optionally after a UTF-8 byte order mark,
// whitespace and a comment, load as zero assignments. A missing macro.xml fails to load, yet the
// save that follows sets nothing aside and gives no notice.
TEST(SetAsideTest, AMissingFileOrTheFileOfNoAssignmentsIsNothingToKeep) {
    ScratchDir dir;
    for (const char* bytes : {"<?xml version=\"1.0\"?>\n", "\xEF\xBB\xBF <?xml version=\"1.0\"?><!-- none -->\n"}) {
        WriteBytes(dir / "record.xml", bytes);
        AssignmentStore store;
        EXPECT_TRUE(store.Load(dir / "record.xml")) << store.LastError();
        EXPECT_EQ(store.Count(), 0u);
    }
    MacroStore macros;
    EXPECT_FALSE(macros.Load(dir / "macro.xml"));
    ASSERT_TRUE(macros.Save());
    EXPECT_TRUE(macros.TakeSetAsideNotice().empty());
    EXPECT_TRUE(AsideFiles(dir, "macro.xml").empty());
}

}  // namespace
}  // namespace tavelin
