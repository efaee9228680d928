/*
 * Checks kControlNameTable and its two lookups. The table is kept sorted by UTF-16 code units so
 * that FindControlId can bisect it by name. The identifiers follow a separate order, and
 * FindControlName maps them back to names. The _name_start row holds 65535 and sorts first; the
 * other 68 rows hold 65536 through 65536 + 67.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "settings/control_names.h"

namespace tavelin {
namespace {

TEST(ControlNameTableTest, IsStrictlySortedByCodeUnitsWithNameStartFirst) {
    ASSERT_EQ(kControlNameTable.size(), 69u);
    EXPECT_EQ(kControlNameTable[0].nameView(), u"_name_start");
    EXPECT_EQ(kControlNameTable[0].id, 65535);
    EXPECT_EQ(kControlNameTable.back().nameView(), u"version");
    // Each neighbouring pair must rise strictly, which also rules out duplicate names.
    for (std::size_t i = 1; i < kControlNameTable.size(); ++i) {
        const std::u16string_view before = kControlNameTable[i - 1].nameView();
        const std::u16string_view after = kControlNameTable[i].nameView();
        // Compared unit by unit as unsigned 16-bit numbers, independent of string_view's ordering.
        const std::size_t common = std::min(before.size(), after.size());
        std::size_t k = 0;
        while (k < common && before[k] == after[k]) ++k;
        // When one name is a prefix of the other, the shorter must come first; otherwise the first
        // differing unit decides.
        const bool ascending = k == common ? before.size() < after.size()
                                           : static_cast<uint16_t>(before[k]) < static_cast<uint16_t>(after[k]);
        EXPECT_TRUE(ascending) << "row " << i;
    }
}

TEST(ControlNameTableTest, IdentifiersAreDistinctAndFollowLayoutOrder) {
    std::set<int32_t> ids;
    for (const ControlNameRow& row : kControlNameTable) {
        ids.insert(row.id);
        if (row.nameView() != u"_name_start") {
            EXPECT_GE(row.id, 65536);
            EXPECT_LT(row.id, 65536 + 68);
        }
    }
    // Equal sizes mean that no two rows share an identifier.
    EXPECT_EQ(ids.size(), kControlNameTable.size());
}

TEST(ControlNameTableTest, BisectionFindsEveryRowAndNameConstantsMatchRows) {
    for (const ControlNameRow& row : kControlNameTable) {
        // The stored name must end in a zero unit right after its view, so it also works as a
        // terminated string.
        EXPECT_EQ(row.name[row.nameView().size()], u'\0');
        EXPECT_EQ(FindControlId(row.nameView()), std::optional<int32_t>(row.id));
        EXPECT_EQ(FindControlName(row.id), row.nameView());
    }
    EXPECT_EQ(FindControlId(control_name::btnCancel), FindControlId(u"btnCancel"));
}

struct ControlLookupCase {
    const char* label;
    std::u16string_view name;
    std::optional<int32_t> id;
};

class FindControlIdTest : public ::testing::TestWithParam<ControlLookupCase> {};

TEST_P(FindControlIdTest, MapsNameToIdentifier) {
    EXPECT_EQ(FindControlId(GetParam().name), GetParam().id);
}

// The version row sorts last in the table yet holds 65536 + 19, so sort position and identifier
// are independent. The misses cover case, a prefix, a trailing space, both ends of the sort order
// and the empty name.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindControlIdTest,
    ::testing::Values(
        ControlLookupCase{"NameStart", control_name::_name_start, 65535},
        ControlLookupCase{"FirstInLayouts", control_name::title, 65536},
        ControlLookupCase{"LastOfMainWindow", control_name::bar_side_brightness, 65536 + 23},
        ControlLookupCase{"FirstOfMacroEditor", control_name::btnMin, 65536 + 24},
        ControlLookupCase{"LastInLayouts", control_name::button3rd, 65536 + 67},
        ControlLookupCase{"LastRow", control_name::version, 65536 + 19},
        ControlLookupCase{"CaseMatters", u"BTN_MIN", std::nullopt},
        ControlLookupCase{"PrefixOfAName", u"btn", std::nullopt},
        ControlLookupCase{"NameWithExtraSpace", u"title ", std::nullopt},
        ControlLookupCase{"BeforeFirstRow", u"A", std::nullopt},
        ControlLookupCase{"AfterLastRow", u"zzz", std::nullopt},
        ControlLookupCase{"Empty", u"", std::nullopt}),
    [](const ::testing::TestParamInfo<ControlLookupCase>& info) { return std::string(info.param.label); });

// In code units, capitals (0x41 to 0x5A) and the underscore (0x5F) come before small letters (0x61
// to 0x7A), so btnSwitch precedes btn_min. position returns the table size when a name is absent,
// so the last check confirms that button3rd is present.
TEST(ControlNameTableTest, CapitalsAndUnderscoreSortBeforeSmallLetters) {
    const auto position = [](std::u16string_view name) {
        for (std::size_t i = 0; i < kControlNameTable.size(); ++i)
            if (kControlNameTable[i].nameView() == name) return i;
        return kControlNameTable.size();
    };
    EXPECT_LT(position(u"btnCancel"), position(u"btnSwitch"));
    EXPECT_LT(position(u"btnSwitch"), position(u"btn_min"));
    EXPECT_LT(position(u"btn_min"), position(u"button1st"));
    EXPECT_LT(position(u"groupExport"), position(u"group_name"));
    EXPECT_LT(position(u"button3rd"), kControlNameTable.size());
}

// 0 lies below every row, and 65536 + 68 is one past the last identifier; both give an empty view.
TEST(ControlNameTableTest, UnknownIdentifierHasNoName) {
    EXPECT_EQ(FindControlName(0), u"");
    EXPECT_EQ(FindControlName(65536 + 68), u"");
}

}  // namespace
}  // namespace tavelin
