// The daemon's pure parts: carrier to input report, key-code usages, uevent parsing and the
// socket frames.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include "key_usage.h"
#include "contract/vhidflt_protocol.h"
#include "uevent_monitor.h"
#include "virtual_hid.h"

namespace vhidflt {
namespace {

// Builds a carrier of kCarrierBytes: kCarrierReportId first, the carried report's id second, then
// the given state bytes from offset 2; every byte after them stays zero.
std::vector<uint8_t> Carrier(uint8_t id, std::vector<uint8_t> state) {
    std::vector<uint8_t> carrier(kCarrierBytes, 0);
    carrier[0] = kCarrierReportId;
    carrier[1] = id;
    std::copy(state.begin(), state.end(), carrier.begin() + 2);
    return carrier;
}

TEST(VirtualHidTest, CarrierBecomesTheInputReportItCarries) {
    // Carrier byte 2 becomes report byte 1, so the 0x10 in carrier byte 3 lands in report byte 2,
    // bit 4 of the first bitmap byte.
    auto keyboard = InputReportFromCarrier(Carrier(1, {0x00, 0x10}));
    ASSERT_TRUE(keyboard);
    ASSERT_EQ(keyboard->size(), 34u);  // id, constant byte, 32 bitmap bytes
    EXPECT_EQ((*keyboard)[0], 1);
    EXPECT_EQ((*keyboard)[2], 0x10);  // usage 0x04 (A)
    // Reports 2, 3 and 4 come out as their id followed by 4, 2 and 2 state bytes, taken from the
    // front of the carrier's state.
    EXPECT_EQ(*InputReportFromCarrier(Carrier(2, {0x01, 0x05, 0xFB, 0x01})),
              (std::vector<uint8_t>{2, 0x01, 0x05, 0xFB, 0x01}));
    EXPECT_EQ(*InputReportFromCarrier(Carrier(3, {0x81, 0x00})), (std::vector<uint8_t>{3, 0x81, 0x00}));
    EXPECT_EQ(*InputReportFromCarrier(Carrier(4, {0x92, 0x01})), (std::vector<uint8_t>{4, 0x92, 0x01}));

    // Only the ids 1 to 4 are carried: 0 and 5 give no report.
    EXPECT_FALSE(InputReportFromCarrier(Carrier(0, {})));
    EXPECT_FALSE(InputReportFromCarrier(Carrier(5, {})));
    // A carrier one byte short of kCarrierBytes is refused, even though its id is valid.
    auto shortCarrier = Carrier(1, {});
    shortCarrier.pop_back();
    EXPECT_FALSE(InputReportFromCarrier(shortCarrier));
    // A first byte other than kCarrierReportId marks a different output report, so nothing is
    // produced.
    auto otherReport = Carrier(1, {});
    otherReport[0] = 1;
    EXPECT_FALSE(InputReportFromCarrier(otherReport));
}

TEST(VirtualHidTest, ReleaseReportsZeroAllFourInOrder) {
    // These are the reports that let go of everything: ids 1 to 4 in order, each zero after its
    // id, sized like the reports that carriers produce.
    auto reports = ReleaseReports();
    ASSERT_EQ(reports.size(), 4u);
    for (uint8_t i = 0; i < 4; ++i) {
        EXPECT_EQ(reports[i][0], i + 1);
        EXPECT_TRUE(std::all_of(reports[i].begin() + 1, reports[i].end(), [](uint8_t b) { return b == 0; }));
    }
    EXPECT_EQ(reports[0].size(), 34u);
    EXPECT_EQ(reports[1].size(), 5u);
}

TEST(KeyUsageTest, FallbackTableFollowsTheUsageTables) {
    EXPECT_EQ(UsageForKeyCode(KEY_A), (Usage{0x07, 0x04}));
    EXPECT_EQ(UsageForKeyCode(KEY_ENTER), (Usage{0x07, 0x28}));
    EXPECT_EQ(UsageForKeyCode(KEY_BACKSLASH), (Usage{0x07, 0x31}));  // not the non-US 0x32
    EXPECT_EQ(UsageForKeyCode(KEY_RIGHTMETA), (Usage{0x07, 0xE7}));
    EXPECT_EQ(UsageForKeyCode(KEY_MUTE), (Usage{0x0C, 0xE2}));
    EXPECT_EQ(UsageForKeyCode(KEY_CALC), (Usage{0x0C, 0x192}));
    EXPECT_EQ(UsageForKeyCode(KEY_POWER), (Usage{0x01, 0x81}));
    EXPECT_EQ(UsageForKeyCode(KEY_WAKEUP), (Usage{0x01, 0x83}));
    EXPECT_FALSE(UsageForKeyCode(BTN_LEFT));
    // A scan code's high 16 bits are the usage page and its low 16 bits the usage: 0x000C00E9
    // gives page 0x0C, usage 0xE9.
    EXPECT_EQ(UsageFromScan(0x000C00E9), (Usage{0x0C, 0xE9}));
}

TEST(UeventTest, ParsesKernelMessagesOnly) {
    // A kernel message is "action@devpath" followed by NUL-separated KEY=VALUE pairs; the span
    // leaves out the literal's closing NUL.
    const char message[] = "add@/devices/virtual/input/input7/event3\0ACTION=add\0SUBSYSTEM=input\0DEVNAME=input/event3";
    auto event = ParseUevent(std::span<const char>(message, sizeof message - 1));
    ASSERT_TRUE(event);
    EXPECT_EQ(event->action, "add");
    EXPECT_EQ(event->devpath, "/devices/virtual/input/input7/event3");
    EXPECT_EQ(event->values["SUBSYSTEM"], "input");
    EXPECT_EQ(event->values["DEVNAME"], "input/event3");
    // Messages that begin with "libudev" come from udev, not the kernel, and are refused.
    const char udevMessage[] = "libudev\0\xfe\xed\xca\xfe";
    EXPECT_FALSE(ParseUevent(std::span<const char>(udevMessage, sizeof udevMessage - 1)));
}

TEST(ProtocolTest, FramesSurviveArbitrarySplitsAndBadFramesFailTheStream) {
    using namespace tavelin::vhidflt;
    auto bytes = EncodeRequest(Request{RequestKind::Issue, 7, 0x22A000, 4, {1, 2, 3}});
    auto more = EncodeRequest(Request{RequestKind::Cancel, 7, 0, 0, {}});
    bytes.insert(bytes.end(), more.begin(), more.end());
    RequestDecoder decoder;
    std::vector<Request> got;
    // One byte at a time, so the decoder has to keep partial frames and hand out each one only
    // once it is complete; the inner loop takes every ready request.
    for (uint8_t byte : bytes) {
        decoder.Feed(std::span(&byte, 1));
        while (auto request = decoder.Next()) got.push_back(*request);
    }
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].code, 0x22A000u);
    EXPECT_EQ(got[0].outputLength, 4u);
    EXPECT_EQ(got[0].input, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(got[1].kind, RequestKind::Cancel);

    auto huge = EncodeRequest(Request{RequestKind::Issue, 1, 0, 0, {}});
    // Bytes 12 and 13 hold the input length: 0xFFFF makes the decoder refuse the frame and stay
    // failed.
    huge[12] = 0xFF;  // input length far beyond the limit
    huge[13] = 0xFF;
    RequestDecoder refusing;
    refusing.Feed(huge);
    EXPECT_FALSE(refusing.Next());
    EXPECT_TRUE(refusing.failed());

    ReplyDecoder replies;
    replies.Feed(EncodeReply(Reply{ReplyKind::Completed, 9, 0, {4, 0, 7, 1}}));
    auto reply = replies.Next();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->output, (std::vector<uint8_t>{4, 0, 7, 1}));
    auto badKind = EncodeReply(Reply{ReplyKind::Completed, 9, 0, {}});
    // Byte 0 holds the reply kind, and 9 is no known kind, so the stream fails.
    badKind[0] = 9;
    ReplyDecoder failing;
    failing.Feed(badKind);
    EXPECT_FALSE(failing.Next());
    EXPECT_TRUE(failing.failed());
}

}  // namespace
}  // namespace vhidflt
