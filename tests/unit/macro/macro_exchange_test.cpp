// Exporting a macro library and importing one: groups added under free names or replacing the
// library, and a file that is not a library refused without a change.
#include <gtest/gtest.h>

#include "macro/macro_exchange.h"
#include "support/scratch_dir.h"

namespace tavelin {
namespace {

using test_support::DataFile;
using test_support::ReadBytes;
using test_support::ScratchDir;
using test_support::WriteBytes;

std::vector<std::string> Names(const MacroStore& store) {
    std::vector<std::string> names;
    for (const MacroGroup& g : store.groups) names.push_back(g.name);
    return names;
}

TEST(MacroExchangeTest, ExportThenImportAddsUnderFreeNamesOrReplaces) {
    ScratchDir dir;
    MacroStore source;
    source.groups = {{"Copy", {{0x700e0, 1, 10, "Left Control"}, {0x700e0, 0, 0, "Left Control"}}}, {"Copy (2)", {}}};
    ASSERT_TRUE(ExportMacroLibrary(source, dir / "library.xml", nullptr));

    MacroStore target;
    target.Load(dir / "macro.xml");
    target.groups = {{"Copy", {}}};
    target.group = 0;
    int imported = 0;
    std::vector<MacroRename> renamed;
    std::string error;
    ASSERT_TRUE(ImportMacroLibrary(target, dir / "library.xml", MacroImport::Add, &error, nullptr, &imported, &renamed))
        << error;
    EXPECT_EQ(imported, 2);
    EXPECT_EQ(renamed, (std::vector<MacroRename>{{"Copy", "Copy (2)"}, {"Copy (2)", "Copy (2) (2)"}}));
    EXPECT_EQ(Names(target), (std::vector<std::string>{"Copy", "Copy (2)", "Copy (2) (2)"}));
    EXPECT_EQ(target.groups[1].items, source.groups[0].items);
    EXPECT_EQ(target.group, 0);
    MacroStore saved;
    ASSERT_TRUE(saved.Load(dir / "macro.xml"));
    EXPECT_EQ(saved.groups, target.groups);

    ASSERT_TRUE(ImportMacroLibrary(target, dir / "library.xml", MacroImport::Replace, &error)) << error;
    EXPECT_EQ(target.groups, source.groups);
}

TEST(MacroExchangeTest, AFileThatIsNoLibraryIsRefusedAndNothingChanges) {
    ScratchDir dir;
    WriteBytes(dir / "typo.xml", "<macro><group name=\"a\">");
    WriteBytes(dir / "record.xml", "<record code=\"4\"/>");
    struct Case {
        std::filesystem::path file;
        const char* says;
    } cases[] = {
        {dir / "missing.xml", "open"},
        {dir / "typo.xml", "parse"},
        {dir / "record.xml", "no macro library"},
        {dir.path(), "not a regular file"},
    };
    MacroStore store;
    store.Load(dir / "macro.xml");
    store.groups = {{"mine", {}}};
    for (const Case& c : cases) {
        std::string error;
        bool unreadable = false;
        EXPECT_FALSE(ImportMacroLibrary(store, c.file, MacroImport::Replace, &error, &unreadable));
        EXPECT_TRUE(unreadable);
        EXPECT_NE(error.find(c.file.string()), std::string::npos) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_EQ(Names(store), std::vector<std::string>{"mine"});
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "macro.xml"));
}

}  // namespace
}  // namespace tavelin
