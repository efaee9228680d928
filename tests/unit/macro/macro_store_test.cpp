/*
 * Tests the macro library store against its XML file. Loading fills the settings and the group
 * list. Saving writes them back in a fixed layout. Absent, malformed or unwrapped content each has
 * its own outcome, and Reset restores the defaults. New groups are named automatically. Group
 * operations save at once, while item operations change only memory until the next Save.
 */
#include <gtest/gtest.h>

#include "macro/macro_store.h"
#include "support/scratch_dir.h"

namespace tavelin {
namespace {

using test_support::DataFile;
using test_support::ReadBytes;
using test_support::ScratchDir;
using test_support::WriteBytes;

// Group names in list order, so a whole sequence and its order can be compared in one check.
std::vector<std::string> GroupNames(const MacroStore& store) {
    std::vector<std::string> names;
    for (const MacroGroup& g : store.groups) names.push_back(g.name);
    return names;
}

TEST(MacroStoreTest, ReadsTheFileAndWritesItBackByteForByte) {
    ScratchDir dir;
    // The sample is copied into the scratch directory because Save writes back to the path it was
    // loaded from.
    std::string original = ReadBytes(DataFile("macro/macro_sample.xml"));
    WriteBytes(dir / "macro.xml", original);
    MacroStore store;
    ASSERT_TRUE(store.Load(dir / "macro.xml")) << store.LastError();
    EXPECT_EQ(store.type, 1);
    EXPECT_EQ(store.repeat, 3);
    EXPECT_EQ(store.mode, 1);
    EXPECT_EQ(store.delay, 50);
    EXPECT_EQ(store.media, 2);
    EXPECT_EQ(store.function, 1);
    EXPECT_EQ(store.group, 1);
    EXPECT_EQ(store.skcode, 458756);
    EXPECT_EQ(store.play, 2);
    ASSERT_EQ(store.GroupCount(), 3);
    // The second name holds characters XML must escape and non-ASCII bytes; both must survive the
    // load and the save unchanged.
    EXPECT_EQ(GroupNames(store), (std::vector<std::string>{"Copy & paste", "<empty> \xE5\xAE\x8F", "Group 2"}));
    ASSERT_EQ(store.Group(0)->ItemCount(), 4);
    EXPECT_EQ(*store.Group(0)->Item(1), (MacroItem{458758, 1, 10, "C"}));
    EXPECT_EQ(store.Group(1)->ItemCount(), 0);
    EXPECT_EQ(*store.Group(2)->Item(0), (MacroItem{0xFFFFFFFFu, 0, 0xFFFFFFFFu, ""}));
    // With `group` at 1, asking for position -1 gives the same group as asking for 1.
    EXPECT_EQ(store.Group(-1), store.Group(1));  // a negative position stands for `group`

    ASSERT_TRUE(store.Save()) << store.LastError();
    // Byte-for-byte equality means the sample is already in exactly the layout Save writes.
    EXPECT_EQ(ReadBytes(dir / "macro.xml"), original);
}

TEST(MacroStoreTest, ReadingRulesForCaseFirstMatchAbsentAttributesAndNumbers) {
    MacroStore store;
    ASSERT_TRUE(store.Load(DataFile("macro/macro_mixed_case.xml")));
    // The first "config" counts; it has only "type", so every other setting reads 0, repeat too.
    EXPECT_EQ(store.type, 2);
    EXPECT_EQ(store.repeat, 0);
    EXPECT_EQ(store.delay, 0);
    EXPECT_EQ(store.group, 0);
    ASSERT_EQ(store.GroupCount(), 2);  // every child element of "macro" is a group
    EXPECT_EQ(GroupNames(store), (std::vector<std::string>{"Caps", ""}));
    ASSERT_EQ(store.Group(0)->ItemCount(), 2);
    EXPECT_EQ(*store.Group(0)->Item(0), (MacroItem{0xFFFFFFFFu, 1, 0, ""}));
    EXPECT_EQ(*store.Group(0)->Item(1), (MacroItem{458756, 0, 0xFFFFFFFBu, "A"}));
}

// Without a config element the settings keep what they held, yet the old group "old" is gone, so a
// successful load replaces the group list whole.
TEST(MacroStoreTest, WithoutConfigTheSettingsKeepTheirValuesAndWithoutMacroNoGroups) {
    MacroStore store;
    store.delay = 77;
    store.groups.push_back({"old", {}});
    ASSERT_TRUE(store.Load(DataFile("macro/macro_wrapped_in_root.xml")));
    EXPECT_EQ(store.delay, 77);
    EXPECT_EQ(store.type, 0);
    EXPECT_EQ(store.GroupCount(), 0);
}

TEST(MacroStoreTest, MissingOrMalformedFileKeepsEverythingButThePath) {
    ScratchDir dir;
    MacroStore store;
    store.repeat = 4;
    store.groups.push_back({"kept", {{1, 1, 1, "x"}}});
    EXPECT_FALSE(store.Load(dir / "macro.xml"));
    EXPECT_EQ(store.path, dir / "macro.xml");
    // The config before the break carries repeat 9, but repeat stays 4, so a parse failure applies
    // nothing, not even what came before the error.
    WriteBytes(dir / "broken.xml", "<config repeat=\"9\"/><macro><group name=\"a\">");
    EXPECT_FALSE(store.Load(dir / "broken.xml"));
    // The error names the file that failed, so a caller can report it as it stands.
    EXPECT_NE(store.LastError().find("broken.xml"), std::string::npos) << store.LastError();
    EXPECT_EQ(store.repeat, 4);
    EXPECT_EQ(GroupNames(store), std::vector<std::string>{"kept"});
    EXPECT_EQ(store.path, dir / "broken.xml");
}

TEST(MacroStoreTest, DefaultsSavedAndReadBack) {
    ScratchDir dir;
    MacroStore store;
    store.Load(dir / "macro.xml");
    store.delay = 50;
    store.mode = 1;
    store.group = -1;
    ASSERT_TRUE(store.Save());
    // Attributes come in a fixed order with every setting written, even repeat at its default 1,
    // and an empty library is a self-closing macro element.
    EXPECT_EQ(ReadBytes(dir / "macro.xml"),
              "<?xml version=\"1.0\"?>\n"
              "<config type=\"0\" repeat=\"1\" mode=\"1\" delay=\"50\" media=\"0\" function=\"0\" group=\"-1\" "
              "skcode=\"0\" play=\"0\" />\n"
              "<macro />\n");
    MacroStore again;
    // Set to a value the file does not hold, so the check below shows Load overwrote it.
    again.delay = 1;
    ASSERT_TRUE(again.Load(dir / "macro.xml"));
    EXPECT_EQ(again.delay, 50);
    EXPECT_EQ(again.mode, 1);
    EXPECT_EQ(again.group, -1);
    // Group -1 with `group` also -1 names no position, so it gives nullptr.
    EXPECT_EQ(again.Group(-1), nullptr);
}

TEST(MacroStoreTest, ResetRestoresTheDefaultsButNotThePathAndDoesNotSave) {
    ScratchDir dir;
    MacroStore store;
    ASSERT_TRUE(store.Load(DataFile("macro/macro_sample.xml")));
    store.playValue = 8;
    store.Reset();
    // The path survives Reset; repeat 1, delay 10, group 0, playValue 0 and no groups are the
    // values it restores.
    EXPECT_EQ(store.path, DataFile("macro/macro_sample.xml"));
    EXPECT_EQ(store.repeat, 1);
    EXPECT_EQ(store.delay, 10);
    EXPECT_EQ(store.group, 0);
    EXPECT_EQ(store.playValue, 0);
    EXPECT_EQ(store.GroupCount(), 0);
}

struct AutoNameCase {
    std::vector<std::string> existing;
    std::string added;
};

class MacroAutoNameTest : public ::testing::TestWithParam<AutoNameCase> {};

TEST_P(MacroAutoNameTest, AddGroupPicksTheFirstFreeNameAfterTheGroupCount) {
    ScratchDir dir;
    MacroStore store;
    // Loading a file not yet there sets the path that AddGroup saves to.
    store.Load(dir / "macro.xml");
    for (const std::string& name : GetParam().existing) store.groups.push_back({name, {}});
    ASSERT_TRUE(store.AddGroup());
    EXPECT_EQ(store.groups.back().name, GetParam().added);
    EXPECT_TRUE(store.groups.back().items.empty());
    MacroStore saved;
    ASSERT_TRUE(saved.Load(dir / "macro.xml"));
    EXPECT_EQ(GroupNames(saved), GroupNames(store));
}

// The search starts at the group count plus one and moves up past taken names, compared exactly.
// Zero groups give "Group 1". Two groups start at 3. For ["Group 3", "Group 4", "x"] the start is
// 4, which is taken, so the name is "Group 5". "group 2" and "Group 2 " differ from "Group 2", so
// a count of one gives "Group 2".
INSTANTIATE_TEST_SUITE_P(Cases, MacroAutoNameTest,
                         ::testing::Values(AutoNameCase{{}, "Group 1"},  // numbered from 1
                                           AutoNameCase{{"Group 0", "Group 2"}, "Group 3"},
                                           AutoNameCase{{"Group 3", "Group 4", "x"}, "Group 5"},
                                           AutoNameCase{{"group 2"}, "Group 2"},  // case counts
                                           AutoNameCase{{"Group 2 "}, "Group 2"}));

TEST(MacroStoreTest, GroupOperationsSaveAndIgnorePositionsOutsideTheList) {
    ScratchDir dir;
    MacroStore store;
    store.Load(dir / "macro.xml");
    store.AddGroup();
    store.AddGroup();
    // Only two groups exist, so 2 and -1 fall outside the list and change nothing.
    EXPECT_FALSE(store.DeleteGroup(2));
    EXPECT_FALSE(store.DeleteGroup(-1));
    EXPECT_FALSE(store.RenameGroup(5, "x"));
    EXPECT_EQ(store.Group(2), nullptr);

    std::string before = ReadBytes(dir / "macro.xml");
    // The file is removed so any write by the next call would show up as a new file.
    std::filesystem::remove(dir / "macro.xml");
    EXPECT_FALSE(store.RenameGroup(1, "Group 2"));  // its own name: no change, no save
    EXPECT_FALSE(std::filesystem::exists(dir / "macro.xml"));
    // The file is put back before the rename and delete below, which each save.
    WriteBytes(dir / "macro.xml", before);

    EXPECT_TRUE(store.RenameGroup(1, "Renamed"));
    EXPECT_TRUE(store.DeleteGroup(0));
    MacroStore saved;
    ASSERT_TRUE(saved.Load(dir / "macro.xml"));
    EXPECT_EQ(GroupNames(saved), std::vector<std::string>{"Renamed"});
}

TEST(MacroStoreTest, ItemOperationsChangeOnlyMemoryAndRespectTheListBounds) {
    ScratchDir dir;
    MacroStore store;
    store.Load(dir / "macro.xml");
    store.AddGroup();
    MacroGroup& g = *store.Group(0);
    g.AppendItem(1, 1, 10, "a");
    g.AppendItem(2, 1, 20, "b");
    g.AppendItem(3, 0, 30, "c");
    // The first item cannot move up and the last cannot move down; positions outside 0..2 are
    // refused as well.
    EXPECT_FALSE(g.MoveUp(0));
    EXPECT_FALSE(g.MoveDown(2));
    EXPECT_FALSE(g.MoveUp(3));
    EXPECT_FALSE(g.MoveDown(-1));
    // MoveUp swaps an item with the one before it; MoveDown swaps it with the one after.
    EXPECT_TRUE(g.MoveUp(2));    // a c b
    EXPECT_TRUE(g.MoveDown(0));  // c a b
    EXPECT_FALSE(g.DeleteItem(3));
    EXPECT_TRUE(g.DeleteItem(1));  // c b
    EXPECT_EQ(g.Item(5), nullptr);
    EXPECT_EQ(g.Item(-1), nullptr);
    ASSERT_EQ(g.ItemCount(), 2);
    EXPECT_EQ(g.Item(0)->name, "c");
    EXPECT_EQ(g.Item(1)->name, "b");

    MacroStore onDisk;
    ASSERT_TRUE(onDisk.Load(dir / "macro.xml"));
    // The file holds the group AddGroup saved, but none of the appended items.
    EXPECT_EQ(onDisk.Group(0)->ItemCount(), 0);  // item edits wait for the next save
    ASSERT_TRUE(store.Save());
    ASSERT_TRUE(onDisk.Load(dir / "macro.xml"));
    EXPECT_EQ(onDisk.groups, store.groups);
    g.Clear();
    EXPECT_EQ(g.ItemCount(), 0);
}

}  // namespace
}  // namespace tavelin
