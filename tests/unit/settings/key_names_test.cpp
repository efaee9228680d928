/*
 * Checks the key-name table and its lookup. FindKeyName maps a 32-bit key code to a table row, and
 * a miss gives the shared NoKeyRow, which has an empty name and code 0. KeyNameUtf8 turns a row's
 * UTF-16 name into UTF-8. A parameterised suite walks lookups across section edges, gaps, codes
 * that share a name and codes outside every section. Plain tests pin the table's size, its section
 * boundaries and how unusual characters convert.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "settings/key_names.h"

namespace tavelin {
namespace {

// One lookup: the gtest label, the code passed to FindKeyName, and the expected name, where an
// empty name means no row may match.
struct KeyLookupCase {
    const char* label;
    uint32_t keyCode;
    std::u16string_view name;
};

class FindKeyNameTest : public ::testing::TestWithParam<KeyLookupCase> {};

TEST_P(FindKeyNameTest, GivesTheRowForTheKeyCode) {
    const KeyLookupCase& c = GetParam();
    // Bound by reference so the identity check below can compare addresses with NoKeyRow.
    const KeyNameRow& row = FindKeyName(c.keyCode);
    EXPECT_EQ(row.name, c.name);
    // A miss must return the very NoKeyRow object, not some other empty row, and that object must
    // report code 0.
    if (c.name.empty()) {
        EXPECT_EQ(&row, &NoKeyRow);
        EXPECT_EQ(row.keyCode(), 0u);
    } else {
        // A hit reports back the code it was looked up by, so names shared by two codes, such as
        // "Return" at 0x00070028 and 0x0007009E, still come from distinct rows.
        EXPECT_EQ(row.keyCode(), c.keyCode);
    }
}

// The cases cover the first and last row of each section and codes just beside them: 0x000700A5
// and 0x000700DF fall in the gap and 0x000700E8 lies past the end. Names are kept exactly as
// stored, trailing space included. Codes 0, 0x80070004 and all ones miss, which shows all 32 bits
// take part in the match.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindKeyNameTest,
    ::testing::Values(
        KeyLookupCase{"SystemPowerFirstRow", 0x00010081, u"System Power"},
        KeyLookupCase{"SystemWake", 0x00010083, u"System Wake"},
        KeyLookupCase{"KeyboardNoEvent", 0x00070000, u"No Event"},
        KeyLookupCase{"KeyA", 0x00070004, u"A"},
        KeyLookupCase{"Backslash", 0x00070031, u"\\"},
        KeyLookupCase{"GraveAccent", 0x00070035, u"`"},
        KeyLookupCase{"KeypadCommaKeepsTrailingSpace", 0x00070085, u"Keypad , "},
        KeyLookupCase{"MisspelledIntl2", 0x00070088, u"Intl'2"},
        KeyLookupCase{"ReturnAt28", 0x00070028, u"Return"},
        KeyLookupCase{"ReturnAt9E", 0x0007009E, u"Return"},
        KeyLookupCase{"LastBeforeGap", 0x000700A4, u"ExSel"},
        KeyLookupCase{"GapAfterA4", 0x000700A5, u""},
        KeyLookupCase{"GapBeforeE0", 0x000700DF, u""},
        KeyLookupCase{"LeftControl", 0x000700E0, u"Left Control"},
        KeyLookupCase{"RightGui", 0x000700E7, u"Right GUI"},
        KeyLookupCase{"PastRightGui", 0x000700E8, u""},
        KeyLookupCase{"KeyboardStop", 0x00070078, u"Stop"},
        KeyLookupCase{"ConsumerStop", 0x000C00B7, u"Stop"},
        KeyLookupCase{"ConsumerMute", 0x000C00E2, u"Mute"},
        KeyLookupCase{"ConsumerWideUsage", 0x000C0192, u"Calculator"},
        KeyLookupCase{"ConsumerLastRow", 0x000C022A, u"WWW Favorites"},
        KeyLookupCase{"MouseLeft", 0x00010001, u"Mouse Left"},
        KeyLookupCase{"MouseRightSideLastRow", 0x00010005, u"Mouse Right Side"},
        KeyLookupCase{"MouseOnButtonPageUnknown", 0x00090001, u""},
        KeyLookupCase{"UsageOnWrongPage", 0x000C0004, u""},
        KeyLookupCase{"ZeroCode", 0x00000000, u""},
        KeyLookupCase{"HighPageBitsCount", 0x80070004, u""},
        KeyLookupCase{"AllOnes", 0xFFFFFFFF, u""}),
    [](const ::testing::TestParamInfo<KeyLookupCase>& info) { return std::string(info.param.label); });

TEST(KeyNameTableTest, HasTheSectionsInOrderWithDistinctCodes) {
    // Every row needs a name, and the set drops repeats, so a set as large as the table proves
    // that no code appears twice.
    ASSERT_EQ(kKeyNameTable.size(), 205u);
    std::set<uint32_t> codes;
    for (const KeyNameRow& row : kKeyNameTable) {
        EXPECT_FALSE(row.name.empty());
        codes.insert(row.keyCode());
    }
    EXPECT_EQ(codes.size(), kKeyNameTable.size());
    // Section boundaries: system control, keyboard/keypad, consumer, mouse buttons.
    EXPECT_EQ(kKeyNameTable[2].keyCode(), 0x00010083u);
    // Indexes 0–2, 3–175, 176–199 and 200–204 give the four sections 3, 173, 24 and 5 rows, which
    // add to the 205 asserted above.
    EXPECT_EQ(kKeyNameTable[3].keyCode(), 0x00070000u);
    EXPECT_EQ(kKeyNameTable[175].keyCode(), 0x000700E7u);
    EXPECT_EQ(kKeyNameTable[176].keyCode(), 0x000C00B5u);
    EXPECT_EQ(kKeyNameTable[199].keyCode(), 0x000C022Au);
    EXPECT_EQ(kKeyNameTable[200].keyCode(), 0x00010001u);
    EXPECT_EQ(kKeyNameTable[204].keyCode(), 0x00010005u);
}

TEST(KeyNameTableTest, NameAsUtf8KeepsEveryCharacter) {
    // The trailing space survives the conversion, and the empty NoKeyRow name converts to an empty
    // string.
    EXPECT_EQ(KeyNameUtf8(FindKeyName(0x00070085)), "Keypad , ");
    EXPECT_EQ(KeyNameUtf8(NoKeyRow), "");
    // A two-byte, a three-byte and a surrogate-pair character become 2, 3 and 4 UTF-8 bytes; the
    // pair is joined into one code point rather than encoded half by half.
    EXPECT_EQ(KeyNameUtf8(KeyNameRow{0, 0, u"\u00e9\u4e2d\U0001F600"}), "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80");
    // The explicit length 2 makes the view hold 'a' and one unpaired surrogate, which converts to
    // U+FFFD (EF BF BD) instead of being dropped.
    EXPECT_EQ(KeyNameUtf8(KeyNameRow{0, 0, std::u16string_view(u"a\xD800", 2)}), "a\xEF\xBF\xBD");
}

}  // namespace
}  // namespace tavelin
