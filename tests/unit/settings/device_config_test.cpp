/*
 * Tests how DeviceConfig loads config.xml, from files and from bytes. Only top-level elements
 * count as sections, matched without regard to case, and the first occurrence wins. Numbers are
 * read as hexadecimal and held at the limits of their field type. ParseCombinationCodes turns each
 * combination's code text into key pairs. A failed load clears every field instead of keeping what
 * an earlier load read.
 */
#include <gtest/gtest.h>

#include "settings/device_config.h"
#include "support/scratch_dir.h"

namespace tavelin {
namespace {

using test_support::DataFile;

TEST(DeviceConfigTest, ReadsTopLevelSectionsWithoutRegardToCaseFirstOccurrenceWinning) {
    DeviceConfig config;
    ASSERT_TRUE(config.Load(DataFile("config/config_sample.xml"))) << config.LastError();
    EXPECT_EQ(config.chinese, 1);
    EXPECT_EQ(config.vendorId, 0x1a2c);  // "0x1a2c" and the second "usb" is ignored
    EXPECT_EQ(config.productId, 0x7e80);
    EXPECT_EQ(config.interfaceNumber, 1);
    EXPECT_EQ(config.subDevice, 0);  // no hexadecimal digit

    // Children without a non-empty name are skipped and later ones move up.
    ASSERT_EQ(config.functionKeys.size(), 3u);
    EXPECT_EQ(config.functionKeys[0].name, "Mute");
    // Codes are hexadecimal text, so c00e2 becomes 0xC00E2.
    EXPECT_EQ(config.functionKeys[0].code, 0xC00E2u);
    EXPECT_EQ(config.functionKeys[0].path, "C:\\x.exe");
    EXPECT_EQ(config.functionKeys[0].argm, "-a");
    EXPECT_EQ(config.functionKeys[1].name, "Volume up");
    EXPECT_EQ(config.functionKeys[1].code, 0xC00E9u);
    EXPECT_EQ(config.functionKeys[1].path, "");
    EXPECT_EQ(config.functionKeys[2].code, 0u);  // "-1" held at the unsigned limit 0

    // A combination without a name still takes its position.
    ASSERT_EQ(config.combinationKeys.size(), 4u);
    EXPECT_EQ(config.combinationKeys[0].name, "Copy");
    // Each pair is a key and a second number taken from one code attribute, such as 29:0,6:0.
    EXPECT_EQ(config.combinationKeys[0].codes, (std::vector<KeyCodePair>{{29, 0}, {6, 0}}));
    EXPECT_EQ(config.combinationKeys[1].name, "");
    EXPECT_EQ(config.combinationKeys[1].codes, (std::vector<KeyCodePair>{{4, 0}, {5, 0}}));
    EXPECT_TRUE(config.combinationKeys[2].codes.empty());
    EXPECT_EQ(config.combinationKeys[3].codes, (std::vector<KeyCodePair>{{4, 1}}));
    // The parsed document stays in the record after loading.
    EXPECT_TRUE(config.document.first_child());
}

TEST(DeviceConfigTest, SectionsInsideARootElementAreNotFound) {
    DeviceConfig config;
    // Load succeeds because the XML parses; the sections simply sit one level too deep to be
    // found.
    EXPECT_TRUE(config.Load(DataFile("config/config_wrapped_in_root.xml")));
    EXPECT_EQ(config.chinese, 0);
    EXPECT_EQ(config.vendorId, 0);
    EXPECT_TRUE(config.functionKeys.empty());
    EXPECT_TRUE(config.combinationKeys.empty());
}

TEST(DeviceConfigTest, MissingOrMalformedFileLeavesTheRecordEmpty) {
    DeviceConfig config;
    ASSERT_TRUE(config.Load(DataFile("config/config_sample.xml")));
    // The failed load resets the values the sample had set, so chinese goes back to 0 and the
    // function keys empty.
    EXPECT_FALSE(config.Load(DataFile("config/no-such-file.xml")));
    EXPECT_FALSE(config.LastError().empty());
    EXPECT_EQ(config.chinese, 0);
    EXPECT_TRUE(config.functionKeys.empty());
    // The local element is never closed, so the bytes do not parse and nothing from them is kept.
    EXPECT_FALSE(config.LoadFromBytes("<local language='cn'><usb vid='1'/>"));
    EXPECT_EQ(config.chinese, 0);
    EXPECT_EQ(config.vendorId, 0);
}

struct LanguageCase {
    const char* file;
    int32_t chinese;
};

class DeviceConfigLanguageTest : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(DeviceConfigLanguageTest, OnlyExactlyCnSelectsChinese) {
    DeviceConfig config;
    ASSERT_TRUE(config.LoadFromBytes(GetParam().file));
    EXPECT_EQ(config.chinese, GetParam().chinese);
}

// The value must be exactly cn, so capitals or a leading space select nothing. The attribute name
// matches without regard to case, and the first one, LANGUAGE='cn', wins over the later 'en'.
INSTANTIATE_TEST_SUITE_P(Cases, DeviceConfigLanguageTest,
                         ::testing::Values(LanguageCase{"<local language='cn'/>", 1},
                                           LanguageCase{"<local language='CN'/>", 0},
                                           LanguageCase{"<local language=' cn'/>", 0},
                                           LanguageCase{"<local LANGUAGE='cn' language='en'/>", 1},
                                           LanguageCase{"<local/>", 0},
                                           LanguageCase{"<usb vid='1'/>", 0}));

struct CombinationCase {
    const char* text;
    std::vector<KeyCodePair> pairs;
};

class CombinationCodeTest : public ::testing::TestWithParam<CombinationCase> {};

TEST_P(CombinationCodeTest, SplitsAtRunsOfCommasAndColons) {
    EXPECT_EQ(ParseCombinationCodes(GetParam().text), GetParam().pairs) << GetParam().text;
}

// Spaces are dropped first, then the text splits at runs of commas. In each piece the first two
// colon-separated numbers form a pair. A missing second number counts as 0, and so does text
// without digits. Values past 32 bits stop at INT32_MAX or INT32_MIN.
INSTANTIATE_TEST_SUITE_P(
    Cases, CombinationCodeTest,
    ::testing::Values(CombinationCase{"29 : 0 , 6:0", {{29, 0}, {6, 0}}},
                      CombinationCase{"4:,5", {{4, 0}, {5, 0}}},
                      CombinationCase{",,4:1,,,", {{4, 1}}},
                      CombinationCase{"", {}},
                      CombinationCase{"::", {}},              // only colons: no key, no pair
                      CombinationCase{"1:2,::,3:4", {{1, 2}, {3, 4}}},
                      CombinationCase{"::7::8:9", {{7, 8}}},   // leading colons skipped, third piece ignored
                      CombinationCase{"-5:+3", {{-5, 3}}},
                      CombinationCase{"x:y", {{0, 0}}},
                      CombinationCase{"9 9:1", {{99, 1}}},     // spaces are removed before splitting
                      CombinationCase{"99999999999:-99999999999", {{INT32_MAX, INT32_MIN}}}));

TEST(DeviceConfigTest, DetectsUtf16FilesByTheirByteOrderMark) {
    DeviceConfig config;
    // The UTF-16 bytes yield the same values that the UTF-8 text would.
    ASSERT_TRUE(config.LoadFromBytes(test_support::AsciiToUtf16LittleEndian(
        "<local language=\"cn\"/><funkey><k name=\"Mute\" code=\"c00e2\"/></funkey>")))
        << config.LastError();
    EXPECT_EQ(config.chinese, 1);
    ASSERT_EQ(config.functionKeys.size(), 1u);
    EXPECT_EQ(config.functionKeys[0].code, 0xC00E2u);
}

}  // namespace
}  // namespace tavelin
