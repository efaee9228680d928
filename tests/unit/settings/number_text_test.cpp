/*
 * Tests the readers that turn text into 32-bit numbers. ReadInt32 and ReadUInt32 each apply an
 * Overflow mode, while ParseNumberText exposes the sign, the low 32 bits of the magnitude and
 * whether the magnitude went beyond 32 bits. The table checks every text under both types and both
 * Saturate and Wrap; ClampMagnitude and HexText get their own tests.
 */
#include <gtest/gtest.h>

#include "settings/number_text.h"

namespace tavelin {
namespace {

// Expected results for one text under all four combinations of signedness and overflow mode.
struct NumberCase {
    const char* text;
    NumberBase base;
    int32_t signedSaturate;
    int32_t signedWrap;
    uint32_t unsignedSaturate;
    uint32_t unsignedWrap;
};

class NumberTextTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberTextTest, ReadsAsEachModeSays) {
    const NumberCase& c = GetParam();
    EXPECT_EQ(ReadInt32(c.text, c.base, Overflow::Saturate), c.signedSaturate);
    EXPECT_EQ(ReadInt32(c.text, c.base, Overflow::Wrap), c.signedWrap);
    EXPECT_EQ(ReadUInt32(c.text, c.base, Overflow::Saturate), c.unsignedSaturate);
    EXPECT_EQ(ReadUInt32(c.text, c.base, Overflow::Wrap), c.unsignedWrap);
}

constexpr auto D = NumberBase::Decimal;
constexpr auto H = NumberBase::Hexadecimal;

// Leading blanks and a plus sign are skipped, and reading stops at the first character that is not
// a digit. In decimal "0x10" stops at the x and gives 0. Saturate holds to the type's range, with
// negatives giving 0 when unsigned. Wrap keeps the low 32 bits: 2^32 wraps to 0, -2147483649 to
// 2147483647, and the 23-digit text to 4135583743, which read signed is 4135583743 − 2^32 =
// −159383553. In hex an optional 0x or 0X is accepted, but "0xg" gives 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, NumberTextTest,
    ::testing::Values(
        NumberCase{"42", D, 42, 42, 42, 42},
        NumberCase{"  \t+17xyz", D, 17, 17, 17, 17},
        NumberCase{"-1", D, -1, -1, 0, 0xFFFFFFFFu},
        NumberCase{"", D, 0, 0, 0, 0},
        NumberCase{"abc", D, 0, 0, 0, 0},
        NumberCase{"0x10", D, 0, 0, 0, 0},
        NumberCase{"2147483648", D, 2147483647, INT32_MIN, 2147483648u, 2147483648u},
        NumberCase{"-2147483649", D, INT32_MIN, 2147483647, 0, 2147483647u},
        NumberCase{"4294967296", D, 2147483647, 0, 0xFFFFFFFFu, 0},
        NumberCase{"99999999999999999999999", D, 2147483647, -159383553, 0xFFFFFFFFu, 4135583743u},
        NumberCase{"0x70004", H, 0x70004, 0x70004, 0x70004, 0x70004},
        NumberCase{"70004", H, 0x70004, 0x70004, 0x70004, 0x70004},
        NumberCase{"12g4", H, 0x12, 0x12, 0x12, 0x12},
        NumberCase{"0X1F", H, 0x1F, 0x1F, 0x1F, 0x1F},
        NumberCase{"0xg", H, 0, 0, 0, 0},
        NumberCase{"FFFFFFFF", H, 2147483647, -1, 0xFFFFFFFFu, 0xFFFFFFFFu},
        NumberCase{"-0x10", H, -16, -16, 0, 0xFFFFFFF0u}),
    [](const ::testing::TestParamInfo<NumberCase>& info) { return "case" + std::to_string(info.index); });

TEST(NumberTextTest, ClampMagnitudeHoldsLargeMagnitudesAndWrapsNegatives) {
    // Negatives that fit in 32 bits wrap, so -1 gives all ones and -2147483648 gives 0x80000000,
    // while a magnitude beyond 32 bits holds at 0xFFFFFFFF whatever its sign.
    EXPECT_EQ(ReadUInt32("-1", D, Overflow::ClampMagnitude), 0xFFFFFFFFu);
    EXPECT_EQ(ReadUInt32("-2147483648", D, Overflow::ClampMagnitude), 0x80000000u);
    EXPECT_EQ(ReadUInt32("4294967295", D, Overflow::ClampMagnitude), 0xFFFFFFFFu);
    EXPECT_EQ(ReadUInt32("4294967296", D, Overflow::ClampMagnitude), 0xFFFFFFFFu);
    EXPECT_EQ(ReadUInt32("-99999999999999999999", D, Overflow::ClampMagnitude), 0xFFFFFFFFu);
    EXPECT_EQ(ReadUInt32(" 12ms", D, Overflow::ClampMagnitude), 12u);
    // Signed, the huge negative holds at INT32_MIN instead of wrapping.
    EXPECT_EQ(ReadInt32("-99999999999", D, Overflow::ClampMagnitude), INT32_MIN);
    // Negative is set and low32 holds the magnitude 0x10000000 itself, not its two's complement.
    NumberParts parts = ParseNumberText("-10000000", H);
    EXPECT_TRUE(parts.negative);
    EXPECT_FALSE(parts.beyond32Bits);
    EXPECT_EQ(parts.low32, 0x10000000u);
    // Nine hex digits need 33 bits, so the flag is set.
    EXPECT_TRUE(ParseNumberText("1ffffffff", H).beyond32Bits);
}

TEST(HexTextTest, LowerCaseWithoutPrefix) {
    // Lower case with no prefix, and zero is "0" rather than an empty string.
    EXPECT_EQ(HexText(0x70004), "70004");
    EXPECT_EQ(HexText(0xC00E2), "c00e2");
    EXPECT_EQ(HexText(0), "0");
}

}  // namespace
}  // namespace tavelin
