/*
 * Checks the encoders and decoders for three byte formats: the held-key table, the single key
 * event record and the key map. The tests compare exact bytes, round trips, size limits, and the
 * inputs a decoder must refuse.
 */
#include <gtest/gtest.h>

#include "contract/filter_contract.h"

namespace tavelin {
namespace {

// Each table entry is four bytes: the usage's low byte, a zero byte, the page and a flag byte of
// 0x02. The table is 1024 bytes long, so after two entries every byte from 8 onward is zero.
TEST(FilterContractTest, KeyTableKeepsLowBitsFlagAndZeroFill) {
    HeldKey keys[] = {{0x07, 0x0004}, {0x0C, 0x01E2}};
    auto table = EncodeKeyTable(keys);
    ASSERT_EQ(table.size(), 1024u);
    EXPECT_EQ((std::vector<uint8_t>(table.begin(), table.begin() + 12)),
              (std::vector<uint8_t>{0x04, 0x00, 0x07, 0x02, 0xE2, 0x00, 0x0C, 0x02, 0, 0, 0, 0}));
    EXPECT_TRUE(std::all_of(table.begin() + 8, table.end(), [](uint8_t b) { return b == 0; }));
    auto back = DecodeKeyTable(table);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].usage, 0xE2);  // only the low 8 bits travel
}

// At four bytes per entry, 1024 bytes hold 256 entries, so 300 keys come back as 256. With a
// second argument of 256 only 64 come back, and an all-zero buffer decodes to no keys.
TEST(FilterContractTest, KeyTableHoldsAtMostItsEntries) {
    std::vector<HeldKey> many(300, HeldKey{0x07, 0x04});
    EXPECT_EQ(DecodeKeyTable(EncodeKeyTable(many)).size(), 256u);
    EXPECT_EQ(DecodeKeyTable(EncodeKeyTable(many, 256)).size(), 64u);
    EXPECT_TRUE(DecodeKeyTable(std::vector<uint8_t>(256, 0)).empty());
}

// The record is the usage as two little-endian bytes, then the page, then a flag byte in which the
// first flag sets bit 0 and the second bit 1. Decoding ignores the other six bits, and a record
// shorter than four bytes decodes to nothing.
TEST(FilterContractTest, EventRecordRoundTripsAndIgnoresHighFlagBits) {
    auto bytes = EncodeKeyEvent({0x07, 0x0104, true});
    EXPECT_EQ(bytes, (std::array<uint8_t, 4>{0x04, 0x01, 0x07, 0x01}));
    EXPECT_EQ(EncodeKeyEvent({0x07, 0x0004, false, true}), (std::array<uint8_t, 4>{0x04, 0x00, 0x07, 0x02}));
    uint8_t withNoise[] = {0x04, 0x00, 0x07, 0xFC};
    EXPECT_EQ(DecodeKeyEvent(withNoise), (KeyEvent{0x07, 0x0004, false}));
    uint8_t replaced[] = {0x04, 0x00, 0x07, 0x03};
    EXPECT_EQ(DecodeKeyEvent(replaced), (KeyEvent{0x07, 0x0004, true, true}));
    uint8_t shortRecord[] = {1, 2, 3};
    EXPECT_FALSE(DecodeKeyEvent(shortRecord).has_value());
}

TEST(FilterContractTest, KeyMapCarriesEachKeyWithItsOptionalReplacement) {
    // Map entries go out as usage, page, replacement and flags, where 0x02 marks a held key and
    // 0x01 a replacement. An entry without a replacement therefore has 0 and flags 0x02. 300
    // entries are cut to the largest map size.
    const KeyMapEntry entries[] = {{0x07, 0x04, 0x05}, {0x0C, 0xE2, std::nullopt}, {0x07, 0x39, 0xE0}};
    const auto map = EncodeKeyMap(entries);
    EXPECT_EQ(map, (std::vector<uint8_t>{0x04, 0x07, 0x05, 0x03, 0xE2, 0x0C, 0x00, 0x02, 0x39, 0x07, 0xE0, 0x03}));
    EXPECT_EQ(DecodeKeyMap(map), (std::vector<KeyMapEntry>(std::begin(entries), std::end(entries))));
    EXPECT_EQ(DecodeKeyMap({}), std::vector<KeyMapEntry>{});  // an empty map holds nothing back
    std::vector<KeyMapEntry> many(300, KeyMapEntry{0x07, 0x04, 0x05});
    EXPECT_EQ(EncodeKeyMap(many).size(), kKeyMapMaxBytes);
}

// One bad entry makes the whole map undecodable rather than being dropped on its own.
TEST(FilterContractTest, KeyMapThatIsNoMapIsRefusedWhole) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"partial entry", {0x04, 0x07, 0x05, 0x03, 0x05}},
        {"over 256 entries", std::vector<uint8_t>(kKeyMapMaxBytes + 4, 0x02)},
        {"unknown flag", {0x04, 0x07, 0x05, 0x07}},
        {"no held flag", {0x04, 0x07, 0x05, 0x01}},
        {"all-zero entry", {0x04, 0x07, 0x05, 0x03, 0, 0, 0, 0}},
        {"replacement of usage 0", {0x04, 0x07, 0x00, 0x03}},
        {"replacement without its flag", {0x04, 0x07, 0x05, 0x02}},
    };
    for (const Case& c : cases) EXPECT_FALSE(DecodeKeyMap(c.bytes).has_value()) << c.name;
}

}  // namespace
}  // namespace tavelin
