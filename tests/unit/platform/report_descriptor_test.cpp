/*
 * Tests ParseReportDescriptor, which reads HID report descriptor bytes into one
 * HidTopLevelCollection per top-level collection, holding its usage page, usage, report ids and
 * byte length per report kind. Descriptors are written as hex text and converted by Hex. The cases
 * are real device descriptors, global state saved by Push and restored by Pop, long and four-byte
 * items, malformed input that must fail with a reason, unusual input the kernel accepts, every
 * truncated prefix of a real descriptor, and saturation on huge sizes.
 */
#include "platform/linux/report_descriptor.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tavelin {
namespace {

// Reads whitespace-separated tokens as base-16 bytes; a token that is not hex makes stoul throw.
std::vector<uint8_t> Hex(const std::string& text) {
    std::istringstream in(text);
    std::vector<uint8_t> bytes;
    for (std::string pair; in >> pair;) bytes.push_back(static_cast<uint8_t>(std::stoul(pair, nullptr, 16)));
    return bytes;
}

// The keyboard's second USB interface: mouse, consumer, system control, three vendor collections,
// and the command collection with feature and output report 7 (7 data bytes each).
const std::string kKeyboardCommandInterface =
    "05 01 09 02 A1 01 85 01 09 01 A1 00 05 09 19 01 29 05 15 00 25 01 95 05 75 01 81 02 95 01 75 03 81 01 "
    "05 01 09 30 09 31 09 38 15 81 25 7F 75 08 95 03 81 06 C0 C0 "
    "05 0C 09 01 A1 01 85 02 19 00 2A FF 03 15 00 26 FF 03 75 10 95 01 81 00 C0 "
    "05 01 09 80 A1 01 85 03 19 81 29 83 15 00 25 01 75 01 95 03 81 02 95 05 81 01 C0 "
    "06 01 FF 09 01 A1 01 85 04 09 01 15 00 26 FF 00 75 08 95 3F 81 02 C0 "
    "06 02 FF 09 01 A1 01 85 05 09 01 15 00 26 FF 00 75 08 95 3F B1 02 C0 "
    "06 00 FF 09 02 A1 01 85 06 09 01 15 00 26 FF 00 75 08 95 07 B1 02 C0 "
    "06 00 FF 09 01 A1 01 85 07 15 00 26 FF 00 75 08 95 07 09 01 B1 02 09 01 91 02 C0";

const std::string kBootKeyboard =
    "05 01 09 06 A1 01 05 07 19 E0 29 E7 15 00 25 01 75 01 95 08 81 02 95 01 75 08 81 01 95 05 75 01 "
    "05 08 19 01 29 05 91 02 95 01 75 03 91 01 95 06 75 08 15 00 25 65 05 07 19 00 29 65 81 00 C0";

const std::string kMouse =
    "05 01 09 02 A1 01 09 01 A1 00 05 09 19 01 29 03 15 00 25 01 95 03 75 01 81 02 95 01 75 05 81 01 "
    "05 01 09 30 09 31 15 81 25 7F 75 08 95 02 81 06 C0 C0";

TEST(ReportDescriptor, KeyboardInterfaceGivesOneRecordPerTopLevelCollection) {
    std::vector<HidTopLevelCollection> tlcs;
    std::string error;
    ASSERT_TRUE(ParseReportDescriptor(Hex(kKeyboardCommandInterface), tlcs, &error)) << error;
    ASSERT_EQ(tlcs.size(), 7u);
    EXPECT_EQ(tlcs[0].usagePage, 0x01);
    EXPECT_EQ(tlcs[0].usage, 0x02);
    EXPECT_EQ(tlcs[0].inputReportByteLength, 5);  // 8 button bits + 3 axes, plus the id byte
    EXPECT_EQ(tlcs[1].usagePage, 0x0C);
    EXPECT_EQ(tlcs[2].usage, 0x80);
    EXPECT_EQ(tlcs[3].inputReportByteLength, 64);
    EXPECT_EQ(tlcs[4].featureReportByteLength, 64);

    const auto& command = tlcs[6];
    EXPECT_EQ(command.usagePage, 0xFF00);
    EXPECT_EQ(command.usage, 0x01);
    // reportIds lists the ids declared in that collection, and each length counts the id byte on
    // top of the data, so 7 data bytes give 8.
    EXPECT_EQ(command.reportIds, std::vector<uint8_t>{7});
    EXPECT_EQ(command.featureReportByteLength, 8);
    EXPECT_EQ(command.outputReportByteLength, 8);
    // The command collection has no input report, so its input length stays 0.
    EXPECT_EQ(command.inputReportByteLength, 0);
}

TEST(ReportDescriptor, UnnumberedReportsStillCountTheIdByte) {
    std::vector<HidTopLevelCollection> tlcs;
    ASSERT_TRUE(ParseReportDescriptor(Hex(kBootKeyboard), tlcs));
    ASSERT_EQ(tlcs.size(), 1u);
    EXPECT_EQ(tlcs[0].usage, 0x06);
    // With no ids, one byte is still added, so the keyboard's 8 data bytes give 9.
    EXPECT_TRUE(tlcs[0].reportIds.empty());
    EXPECT_EQ(tlcs[0].inputReportByteLength, 9);   // modifiers, reserved, six keys
    EXPECT_EQ(tlcs[0].outputReportByteLength, 2);  // five LED bits padded to a byte

    // tlcs is reused and again holds one entry, so a parse replaces the list rather than appending
    // to it.
    ASSERT_TRUE(ParseReportDescriptor(Hex(kMouse), tlcs));
    ASSERT_EQ(tlcs.size(), 1u);
    EXPECT_EQ(tlcs[0].usage, 0x02);
    EXPECT_EQ(tlcs[0].inputReportByteLength, 4);
}

TEST(ReportDescriptor, PushPopLongItemsAndExtendedUsages) {
    // Push saves report size 8 / count 63; the collection changes them and Pop restores them for
    // the output report. A long item is skipped; a 4-byte usage carries its own page.
    const std::string descriptor =
        "06 00 FF 0B 01 00 34 12 A1 01 85 05 75 08 95 3F A4 75 01 95 01 FE 02 10 AA BB "
        "81 02 B4 91 02 C0";
    std::vector<HidTopLevelCollection> tlcs;
    std::string error;
    ASSERT_TRUE(ParseReportDescriptor(Hex(descriptor), tlcs, &error)) << error;
    ASSERT_EQ(tlcs.size(), 1u);
    // The usage's own page replaces the usage page set before it.
    EXPECT_EQ(tlcs[0].usagePage, 0x1234);
    EXPECT_EQ(tlcs[0].usage, 0x0001);
    EXPECT_EQ(tlcs[0].inputReportByteLength, 2);
    EXPECT_EQ(tlcs[0].outputReportByteLength, 64);
}

struct BrokenCase {
    const char* name;
    const char* descriptor;
    const char* error;
};

class BrokenDescriptor : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenDescriptor, FailsWithAReason) {
    std::vector<HidTopLevelCollection> tlcs;
    std::string error;
    EXPECT_FALSE(ParseReportDescriptor(Hex(GetParam().descriptor), tlcs, &error));
    // A failing parse must return false with a message that contains the case's text.
    EXPECT_NE(error.find(GetParam().error), std::string::npos) << error;
}

// The last argument names each case after its name field. Truncation errors also give a byte
// offset, such as "at byte 6".
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenDescriptor,
    ::testing::Values(BrokenCase{"EndWithoutCollection", "05 01 C0", "end collection without collection"},
                      BrokenCase{"UnclosedCollection", "05 01 09 06 A1 01 A1 00 C0", "collection not closed"},
                      BrokenCase{"PopWithoutPush", "05 01 B4", "pop without push"},
                      BrokenCase{"CutInsideItem", "05 01 09 06 A1 01 26 FF", "truncated item at byte 6"},
                      BrokenCase{"CutInsideFourByteItem", "05 01 0B 01 00", "truncated item"},
                      BrokenCase{"CutLongItem", "FE 05 10 01 02", "truncated long item"},
                      BrokenCase{"ReportIdZero", "05 01 09 06 A1 01 85 00 C0", "invalid report id"}),
    [](const auto& info) { return std::string(info.param.name); });

// What the kernel takes must be taken here too, with the vendor command collection found in it.
struct AcceptedCase {
    const char* name;
    const char* descriptor;
};

class AcceptedDescriptor : public ::testing::TestWithParam<AcceptedCase> {};

TEST_P(AcceptedDescriptor, TheCommandCollectionIsFound) {
    std::vector<HidTopLevelCollection> tlcs;
    std::string error;
    ASSERT_TRUE(ParseReportDescriptor(Hex(GetParam().descriptor), tlcs, &error)) << error;
    ASSERT_FALSE(tlcs.empty());
    // The command collection is expected to be the last one parsed.
    const HidTopLevelCollection& command = tlcs.back();
    EXPECT_EQ(command.usagePage, 0xFF00);
    EXPECT_EQ(command.usage, 0x01);
    EXPECT_EQ(command.featureReportByteLength, 8);
    EXPECT_EQ(command.outputReportByteLength, 8);
    EXPECT_EQ(command.reportIds, std::vector<uint8_t>{7});
}

// Reserved main tags and item types are skipped, not rejected.
INSTANTIATE_TEST_SUITE_P(
    Cases, AcceptedDescriptor,
    ::testing::Values(
        AcceptedCase{"ReservedMainTag", "06 00 FF 09 01 A1 01 85 07 75 08 95 07 09 01 B1 02 D1 00 09 01 91 02 C0"},
        AcceptedCase{"ReservedItemType", "06 00 FF 0D 55 09 01 A1 01 85 07 75 08 95 07 09 01 B1 02 0C 09 01 91 02 C0"},
        // The usage takes the page in effect at its main item, not the one of the collection before.
        AcceptedCase{"UsageBeforeUsagePage",
                     "05 01 09 06 A1 01 C0 09 01 06 00 FF A1 01 85 07 75 08 95 07 09 01 B1 02 09 01 91 02 C0"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReportDescriptor, EveryPrefixOfARealDescriptorParsesOrFailsCleanly) {
    // Run under AddressSanitizer, this shows no prefix makes the parser read past the end.
    const auto full = Hex(kKeyboardCommandInterface);
    // Takes lengths from 0 to one short of the whole; a prefix may parse or fail, but a failure
    // must come with a message.
    for (size_t length = 0; length < full.size(); ++length) {
        // The cast gives the iterator arithmetic a signed offset.
        std::vector<uint8_t> prefix(full.begin(), full.begin() + static_cast<long>(length));
        std::vector<HidTopLevelCollection> tlcs;
        std::string error;
        if (!ParseReportDescriptor(prefix, tlcs, &error)) {
            EXPECT_FALSE(error.empty()) << length;
        }
    }
}

TEST(ReportDescriptor, HugeCountsSaturateInsteadOfOverflowing) {
    const std::string descriptor = "06 00 FF 09 01 A1 01 77 FF FF FF FF 97 FF FF FF FF 91 02 91 02 91 02 C0";
    std::vector<HidTopLevelCollection> tlcs;
    ASSERT_TRUE(ParseReportDescriptor(Hex(descriptor), tlcs));
    // The length must stop at 0xFFFF instead of wrapping around to a small number.
    EXPECT_EQ(tlcs[0].outputReportByteLength, 0xFFFF);
}

}  // namespace
}  // namespace tavelin
