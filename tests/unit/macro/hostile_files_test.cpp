// Hostile macro.xml and record.xml files: each store either reads what it can or keeps its
// previous content, never crashes, and what it saves afterwards reads back to the same bytes.
#include <gtest/gtest.h>

#include <functional>

#include "macro/assignment_store.h"
#include "macro/macro_store.h"
#include "support/scratch_dir.h"

namespace tavelin {
namespace {

using test_support::AsciiToUtf16LittleEndian;
using test_support::BinaryGarbage;
using test_support::DataFile;
using test_support::DeepNesting;
using test_support::ReadBytes;
using test_support::ScratchDir;
using test_support::WriteBytes;

// 20u << 20 is 20 × 1 048 576 = 20 971 520 bytes.
constexpr size_t kTwentyMegabytes = 20u << 20;

// ---- macro.xml ----

std::string ManyGroups(int groups) {
    // Each group holds two items with the same code, and only the first of them has a state. An
    // empty <config/> comes before <macro>.
    std::string text = "<config/><macro>";
    for (int g = 0; g < groups; ++g)
        text += "<group name=\"g" + std::to_string(g) + "\"><item code=\"4\" state=\"1\"/><item code=\"4\"/></group>";
    return text + "</macro>";
}

// A 20 MB name with a character reference every kilobyte, beside an ordinary group.
std::string HugeName() {
    // Each chunk is 1 005 bytes in the file, and the loop stops after 20 868 chunks. When read,
    // each "&amp;" becomes one '&', so the name shrinks to 20 868 × 1 001 = 20 888 868 characters,
    // still above the 20 000 000 that the check asks for.
    std::string name;
    while (name.size() < kTwentyMegabytes) name += std::string(1000, 'n') + "&amp;";
    return name;
}

// The small group after the huge one checks that reading goes on past the 20 MB attribute.
std::string HugeMacroFile() {
    return "<?xml version=\"1.0\"?>\n<config/>\n<macro>\n<group name=\"" + HugeName() +
           "\"><item code=\"4\"/></group><group name=\"small\"/>\n</macro>\n";
}

// `loads` is what Load must return. `check` runs only for files that load, and an empty one skips
// the content checks.
struct MacroCase {
    std::string name;
    std::function<std::string()> file;
    bool loads;
    std::function<void(const MacroStore&)> check;  // when it loads
};

// Gives the store values that differ from the defaults, plus one group. A failed load can then be
// told apart from a load that reset the store.
void PrepareMacroStore(MacroStore& store) {
    store.repeat = 4;
    store.mode = 2;
    store.groups.push_back({"previous", {{7, 1, 2, "x"}}});
}

class MacroHostileTest : public ::testing::TestWithParam<MacroCase> {};

TEST_P(MacroHostileTest, ReadsWhatItCanOrKeepsThePreviousContent) {
    const MacroCase& c = GetParam();
    if (test_support::kThreadSanitizer && c.name == "TwentyMegabytes") GTEST_SKIP() << "size, not threads";
    ScratchDir dir;
    WriteBytes(dir / "macro.xml", c.file());
    MacroStore store;
    PrepareMacroStore(store);
    // The serialized form taken before the load is what a failed load must leave exactly as it
    // was.
    std::string before = store.Serialize();

    EXPECT_EQ(store.Load(dir / "macro.xml"), c.loads) << store.LastError();
    if (c.loads && c.check) c.check(store);
    if (!c.loads) {
        EXPECT_EQ(store.Serialize(), before);
    }

    // Whether or not the load succeeded, the store must save to the scratch file. That file must
    // read back to the same groups and serialize to the very bytes that were saved.
    ASSERT_TRUE(store.Save()) << store.LastError();
    std::string saved = ReadBytes(dir / "macro.xml");
    MacroStore again;
    ASSERT_TRUE(again.Load(dir / "macro.xml")) << again.LastError();
    EXPECT_EQ(again.groups, store.groups);
    EXPECT_EQ(again.Serialize(), saved);
}

// The lambda at the end turns each case's `name` into the test's name, so every name has to be
// unique and a valid identifier.
INSTANTIATE_TEST_SUITE_P(
    Files, MacroHostileTest,
    ::testing::Values(
        MacroCase{"Empty", [] { return std::string(); }, false, {}},
        MacroCase{"DeclarationOnly", [] { return std::string("<?xml version=\"1.0\"?>\n"); }, false, {}},
        MacroCase{"BinaryGarbage", [] { return BinaryGarbage(65536); }, false, {}},
        MacroCase{"Utf16", [] { return AsciiToUtf16LittleEndian(ReadBytes(DataFile("macro/macro_wrapped_in_root.xml"))); },
                  false, {}},
        MacroCase{"UnclosedDeepNesting", [] { return "<macro>" + DeepNesting(100000, false); }, false, {}},
        MacroCase{"DeepNesting",
                  [] { return "<macro><group name=\"deep\">" + DeepNesting(100000) + "</group></macro>"; }, true,
                  [](const MacroStore& s) {
                      // However deep the nesting inside the group is, the test expects it to count
                      // as one item.
                      ASSERT_EQ(s.GroupCount(), 1);
                      EXPECT_EQ(s.groups[0].ItemCount(), 1);
                  }},
        MacroCase{"TwentyMegabytes", HugeMacroFile, true,
                  [](const MacroStore& s) {
                      // The group with the 20 MB name and the small one after it are both read.
                      ASSERT_EQ(s.GroupCount(), 2);
                      EXPECT_GT(s.groups[0].name.size(), 20000000u);
                      EXPECT_EQ(s.groups[0].ItemCount(), 1);
                      EXPECT_EQ(s.groups[1].name, "small");
                  }},
        MacroCase{"NumbersBeyond32Bits",
                  [] {
                      // Every number here overflows 32 bits. Item code, state and delay each come
                      // out as 0xFFFFFFFF, repeat as -1, delay as 0, and group as INT32_MIN.
                      return std::string(
                          "<config repeat=\"4294967296\" delay=\"99999999999999999999\" group=\"2147483648\"/>"
                          "<macro><group><item code=\"4294967296\" state=\"-4294967297\" "
                          "delay=\"18446744073709551616\"/></group></macro>");
                  },
                  true,
                  [](const MacroStore& s) {
                      EXPECT_EQ(s.repeat, -1);
                      EXPECT_EQ(s.delay, 0) << "a negative delay reads as none";
                      EXPECT_EQ(s.group, INT32_MIN);
                      EXPECT_EQ(s.groups[0].items[0], (MacroItem{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, ""}));
                  }},
        MacroCase{"NegativeNumbers",
                  [] {
                      // Item codes in macro.xml are decimal. -458756 is -0x70004, which is stored
                      // as the unsigned 0xFFF8FFFC, and delay -10 is stored as 0xFFFFFFF6.
                      return std::string(
                          "<config type=\"-2\" group=\"-1\" skcode=\"-458756\"/>"
                          "<macro><group><item code=\"-458756\" state=\"-1\" delay=\"-10\"/></group></macro>");
                  },
                  true,
                  [](const MacroStore& s) {
                      EXPECT_EQ(s.type, -2);
                      EXPECT_EQ(s.group, -1);
                      EXPECT_EQ(s.skcode, -458756);
                      EXPECT_EQ(s.groups[0].items[0], (MacroItem{0xFFF8FFFCu, 0xFFFFFFFFu, 0xFFFFFFF6u, ""}));
                  }},
        MacroCase{"ThousandsOfGroups", [] { return ManyGroups(5000); }, true,
                  [](const MacroStore& s) {
                      // The last of 5000 groups keeps its name and both of its items, so nothing
                      // is dropped at this size.
                      ASSERT_EQ(s.GroupCount(), 5000);
                      EXPECT_EQ(s.groups[4999].name, "g4999");
                      EXPECT_EQ(s.groups[4999].ItemCount(), 2);
                  }},
        MacroCase{"MarkupAndNonAsciiInNames",
                  [] {
                      // Character references are resolved only once, so "&amp;amp;" becomes
                      // "&amp;". The numeric references for tab, newline and carriage return
                      // become those characters, and raw bytes in the attributes pass through
                      // unchanged.
                      return std::string(
                          "<macro><group name=\"&lt;script&gt; &amp;amp; &#20013;&#x6587; \xC3\xA9 &#9;&#10;&#13;\">"
                          "<item name=\"&quot;'&apos;\xFF\xFE\"/></group></macro>");
                  },
                  true,
                  [](const MacroStore& s) {
                      EXPECT_EQ(s.groups[0].name, "<script> &amp; \xE4\xB8\xAD\xE6\x96\x87 \xC3\xA9 \t\n\r");
                      EXPECT_EQ(s.groups[0].items[0].name, "\"''\xFF\xFE");
                  }},
        MacroCase{"DuplicateElementsAndAttributes",
                  [] {
                      // Only the first <config> and the first <macro> are read. The upper-case
                      // REPEAT does not change repeat, so repeat is 2. The two groups named "same"
                      // are both kept, and the second <macro>'s group is not added.
                      return std::string(
                          "<config repeat=\"2\" REPEAT=\"3\"/><config repeat=\"9\"/>"
                          "<macro><group name=\"same\"/><group name=\"same\"/></macro><macro><group/></macro>");
                  },
                  true,
                  [](const MacroStore& s) {
                      EXPECT_EQ(s.repeat, 2);
                      EXPECT_EQ(s.GroupCount(), 2);
                  }}),
    [](const ::testing::TestParamInfo<MacroCase>& info) { return info.param.name; });

// Feeds every prefix of the sample file, from 0 bytes up to one byte short, straight to
// LoadFromBytes. No file is touched for this load.
TEST(MacroHostileTest, EveryTruncationOfAFileIsReadWholeOrNotAtAll) {
    ScratchDir dir;
    std::string full = ReadBytes(DataFile("macro/macro_sample.xml"));
    // The cuts between macroStart and macroEnd are the ones that must fail to load.
    const size_t macroStart = full.find("<macro>");
    // rfind finds the last closing tag, and adding its length points just past it.
    const size_t macroEnd = full.rfind("</macro>") + std::string("</macro>").size();
    for (size_t cut = 0; cut < full.size(); ++cut) {
        MacroStore store;
        // LoadFromBytes takes no path, so the path is set here so that the later Save writes into
        // the scratch folder.
        store.path = dir / "macro.xml";
        PrepareMacroStore(store);
        std::string before = store.Serialize();
        bool loaded = store.LoadFromBytes(std::string_view(full).substr(0, cut));
        // A cut inside the "macro" element always leaves an unclosed element.
        if (cut > macroStart && cut < macroEnd) {
            ASSERT_FALSE(loaded) << "cut at " << cut;
        }
        // A cut that fails must leave the prepared content untouched.
        if (!loaded) {
            ASSERT_EQ(store.Serialize(), before) << "cut at " << cut;
            continue;
        }
        // A cut that loads, for example one that stops before <macro> or just after </macro>, must
        // save and then read back to the same bytes.
        ASSERT_TRUE(store.Save());
        MacroStore again;
        ASSERT_TRUE(again.Load(dir / "macro.xml")) << "cut at " << cut;
        ASSERT_EQ(again.Serialize(), ReadBytes(dir / "macro.xml"));
    }
}

// ---- record.xml ----

std::string ManyRecords(int records) {
    // Record codes are read as hexadecimal, so the decimal text "4999" gives code 0x4999.
    std::string text;
    for (int r = 0; r < records; ++r)
        text += "<record code=\"" + std::to_string(r) + "\" play=\"1\"><item code=\"70004\" state=\"1\"/></record>";
    return text;
}

// The huge value sits in the group attribute of the first record. The second record, with code 5,
// shows that reading goes on past it.
std::string HugeRecordFile() {
    return "<?xml version=\"1.0\"?>\n<record code=\"4\" group=\"" + HugeName() +
           "\"><item code=\"4\"/></record><record code=\"5\"/>\n";
}

struct RecordCase {
    std::string name;
    std::function<std::string()> file;
    bool loads;
    std::function<void(const AssignmentStore::List&)> check;
};

class RecordHostileTest : public ::testing::TestWithParam<RecordCase> {};

// The store is first filled with the 3 sample entries, so a failed load can be seen to keep them.
TEST_P(RecordHostileTest, ReadsWhatItCanOrKeepsThePreviousContent) {
    const RecordCase& c = GetParam();
    if (test_support::kThreadSanitizer && c.name == "TwentyMegabytes") GTEST_SKIP() << "size, not threads";
    ScratchDir dir;
    WriteBytes(dir / "record.xml", c.file());
    AssignmentStore store;
    ASSERT_TRUE(store.Load(DataFile("record/record_sample.xml")));
    std::string before = store.Serialize();

    // Even a failed load moves Path to the scratch file, and Save below writes there.
    EXPECT_EQ(store.Load(dir / "record.xml"), c.loads) << store.LastError();
    if (c.loads && c.check) c.check(*store.Entries());
    if (!c.loads) {
        EXPECT_EQ(store.Serialize(), before);
    }

    // The save and re-read show that, after any outcome, the saved bytes load back to equal
    // entries and serialize identically.
    ASSERT_TRUE(store.Save()) << store.LastError();
    std::string saved = ReadBytes(dir / "record.xml");
    AssignmentStore again;
    ASSERT_TRUE(again.Load(dir / "record.xml")) << again.LastError();
    EXPECT_EQ(*again.Entries(), *store.Entries());
    EXPECT_EQ(again.Serialize(), saved);
}

INSTANTIATE_TEST_SUITE_P(
    Files, RecordHostileTest,
    ::testing::Values(
        RecordCase{"Empty", [] { return std::string(); }, false, {}},
        RecordCase{"Text", [] { return std::string("hello"); }, false, {}},
        RecordCase{"NulBytes", [] { return std::string(64, '\0'); }, false, {}},
        RecordCase{"CommentOnly", [] { return std::string("<?xml version=\"1.0\"?>\n<!-- <record code=\"4\"/> -->"); },
                   true, [](const AssignmentStore::List& l) { EXPECT_TRUE(l.empty()); }},
        RecordCase{"BinaryGarbage", [] { return BinaryGarbage(65536, 99); }, false, {}},
        RecordCase{"Utf16", [] { return AsciiToUtf16LittleEndian("<record code=\"70004\" play=\"1\"/>"); }, false, {}},
        RecordCase{"Truncated", [] { return std::string("<record code=\"70004\"><item code=\"7"); }, false, {}},
        RecordCase{"DeepNesting", [] { return "<record code=\"4\">" + DeepNesting(100000) + "</record>"; }, true,
                   [](const AssignmentStore::List& l) {
                       // The test expects the deep nesting inside the record to count as a single
                       // item.
                       ASSERT_EQ(l.size(), 1u);
                       EXPECT_EQ(l[0].items.size(), 1u);
                   }},
        RecordCase{"TwentyMegabytes", HugeRecordFile, true,
                   [](const AssignmentStore::List& l) {
                       ASSERT_EQ(l.size(), 2u);
                       EXPECT_GT(l[0].group.size(), 20000000u);
                       EXPECT_EQ(l[0].items.size(), 1u);
                       EXPECT_EQ(l[1].code, 5);
                   }},
        RecordCase{"NumbersBeyond32Bits",
                   [] {
                       return std::string(
                           "<record code=\"100000000\" play=\"99999999999\" type=\"4294967296\" repeat=\"4294967295\">"
                           "<item code=\"ffffffff\" state=\"99999999999\" delay=\"4294967296\"/></record>");
                   },
                   true,
                   [](const AssignmentStore::List& l) {
                       // Code "100000000" is read as hexadecimal 0x100000000, which is beyond 32
                       // bits, so it is held at INT32_MAX, as play is. Type and repeat both come
                       // out as -1.
                       EXPECT_EQ(l[0].code, INT32_MAX);
                       EXPECT_EQ(l[0].play, INT32_MAX);
                       EXPECT_EQ(l[0].type, -1);
                       EXPECT_EQ(l[0].repeat, -1);
                       EXPECT_EQ(l[0].items[0], (MacroItem{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, ""}));
                   }},
        RecordCase{"NegativeNumbers",
                   [] {
                       return std::string(
                           "<record code=\"-70004\" play=\"-1\" type=\"-3\" repeat=\"-1\">"
                           "<item code=\"-0x1\" state=\"-1\" delay=\"-10\"/></record>"
                           "<record code=\"-ffffffff\"/>");
                   },
                   true,
                   [](const AssignmentStore::List& l) {
                       // "-70004" keeps its sign as -0x70004. The item code "-0x1" is stored as
                       // 0xFFFFFFFF, and delay -10 as 0xFFFFFFF6.
                       EXPECT_EQ(l[0].code, -0x70004);
                       EXPECT_EQ(l[0].play, -1);
                       EXPECT_EQ(l[0].type, -3);
                       EXPECT_EQ(l[0].repeat, -1);
                       EXPECT_EQ(l[0].items[0], (MacroItem{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFF6u, ""}));
                       // -0xFFFFFFFF lies below the int32 range, so it is held at INT32_MIN.
                       EXPECT_EQ(l[1].code, INT32_MIN);
                   }},
        RecordCase{"ThousandsOfRecords", [] { return ManyRecords(5000); }, true,
                   [](const AssignmentStore::List& l) {
                       ASSERT_EQ(l.size(), 5000u);
                       // 5000 records are all read. Their codes come from decimal text read as
                       // hex, so record 4999 has code 0x4999.
                       EXPECT_EQ(l[4999].code, 0x4999);
                   }},
        RecordCase{"MarkupAndNonAsciiInNames",
                   [] {
                       return std::string(
                           "<record code=\"4\" name=\"&lt;&amp;&gt;\" group=\"&#x5B8F; \xC3\xA9\xFF &#10;\">"
                           "<item name=\"a&quot;b\"/></record>");
                   },
                   true,
                   [](const AssignmentStore::List& l) {
                       // Entity and numeric references are resolved, and the raw bytes in the
                       // group pass through unchanged.
                       EXPECT_EQ(l[0].name, "<&>");
                       EXPECT_EQ(l[0].group, "\xE5\xAE\x8F \xC3\xA9\xFF \n");
                       EXPECT_EQ(l[0].items[0].name, "a\"b");
                   }},
        RecordCase{"DuplicateCodes",
                   [] {
                       // "70004" and "0x70004" give the same code. The upper-case CODE attribute
                       // does not change the third record's code, so all three hold 0x70004.
                       return std::string(
                           "<record code=\"70004\" group=\"one\"/><record code=\"0x70004\" group=\"two\"/>"
                           "<record code=\"70004\" CODE=\"5\" group=\"three\"/>");
                   },
                   true,
                   [](const AssignmentStore::List& l) {
                       // Duplicate codes are kept as separate entries, in file order.
                       ASSERT_EQ(l.size(), 3u);
                       for (const KeyAssignment& a : l) EXPECT_EQ(a.code, 0x70004);
                   }}),
    [](const ::testing::TestParamInfo<RecordCase>& info) { return info.param.name; });

// When a code appears twice, Put replaces only the first entry in place and Remove drops only the
// first. The second entry, with group "two", stays at its position.
TEST(RecordHostileTest, PutAndRemoveActOnTheFirstOfDuplicateCodes) {
    ScratchDir dir;
    WriteBytes(dir / "record.xml", "<record code=\"4\" group=\"one\"/><record code=\"4\" group=\"two\"/>");
    AssignmentStore store;
    ASSERT_TRUE(store.Load(dir / "record.xml"));
    KeyAssignment replacement;
    replacement.code = 4;
    replacement.group = "new";
    store.Put(replacement);
    auto list = store.Entries();
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0].group, "new");
    EXPECT_EQ((*list)[1].group, "two");
    ASSERT_TRUE(store.Remove(4));
    // Only one entry is removed, so the list goes from 2 entries to 1.
    ASSERT_EQ(store.Count(), 1u);
    EXPECT_EQ((*store.Entries())[0].group, "two");
}

}  // namespace
}  // namespace tavelin
