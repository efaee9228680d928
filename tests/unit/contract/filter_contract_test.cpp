#include <gtest/gtest.h>

#include "contract/filter_contract.h"

namespace tavelin {
namespace {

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

TEST(FilterContractTest, KeyTableHoldsAtMostItsEntries) {
    std::vector<HeldKey> many(300, HeldKey{0x07, 0x04});
    EXPECT_EQ(DecodeKeyTable(EncodeKeyTable(many)).size(), 256u);
    EXPECT_EQ(DecodeKeyTable(EncodeKeyTable(many, 256)).size(), 64u);
    EXPECT_TRUE(DecodeKeyTable(std::vector<uint8_t>(256, 0)).empty());
}

TEST(FilterContractTest, EventRecordRoundTripsAndIgnoresHighFlagBits) {
    auto bytes = EncodeKeyEvent({0x07, 0x0104, true});
    EXPECT_EQ(bytes, (std::array<uint8_t, 4>{0x04, 0x01, 0x07, 0x01}));
    uint8_t withNoise[] = {0x04, 0x00, 0x07, 0xFE};
    EXPECT_EQ(DecodeKeyEvent(withNoise), (KeyEvent{0x07, 0x0004, false}));
    uint8_t shortRecord[] = {1, 2, 3};
    EXPECT_FALSE(DecodeKeyEvent(shortRecord).has_value());
}

}  // namespace
}  // namespace tavelin
