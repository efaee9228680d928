/*
 * Tests the discovery functions. ParseInterfacePath reads vendor, product, interface and
 * collection numbers out of a device path. FindHidInterfaces enumerates a simulated port's
 * interfaces, keeps those matching a vendor, an optional product list, an interface and a
 * collection, and probes each match for release and usage. The Discovery fixture plugs seven
 * interfaces whose paths exercise each filter. Results come back as a singly linked list of
 * records read through next, and diagnostics are captured through a temporary sink.
 */
#include "device/hid_discovery.h"

#include <gtest/gtest.h>

#include "platform/diagnostics.h"
#include "platform/sim/sim_world.h"
#include "support/test_hid_device.h"

namespace tavelin {
namespace {

using testing::TestHidDevice;
using testing::VendorInterface;

// A path and either the four numbers it should yield or no result; -1 in ids marks a field the
// path lacks.
struct PathCase {
    const char* name;
    const char* path;
    bool parses;
    InterfacePathIds ids;
};

class ParsePath : public ::testing::TestWithParam<PathCase> {};

// The numbers are compared only when the path parses.
TEST_P(ParsePath, ReadsTheFourNumbers) {
    const auto& c = GetParam();
    const auto ids = ParseInterfacePath(std::string_view(c.path));
    ASSERT_EQ(ids.has_value(), c.parses);
    if (c.parses) {
        EXPECT_EQ(ids->vendorId, c.ids.vendorId);
        EXPECT_EQ(ids->productId, c.ids.productId);
        EXPECT_EQ(ids->interfaceNumber, c.ids.interfaceNumber);
        EXPECT_EQ(ids->collectionNumber, c.ids.collectionNumber);
    }
}

// The rows set the parser's rules: fields are lower case and read only in the order vid, pid,
// optional rev, mi, col; vid and pid need four characters and mi two, yet conversion stops at the
// first non-hex one (vid_12g4 gives 0x12, pid_zz00 gives 0); the leftmost complete match wins and
// a broken one is passed over.
INSTANTIATE_TEST_SUITE_P(
    Table, ParsePath,
    ::testing::Values(
        PathCase{"Wired", R"(\\?\hid#vid_1a2c&pid_7e80&mi_01&col07#8&2f6a9d1&0&0006#{4d1e55b2-f16f-11cf-88cb-001111000030})",
                 true, {0x1A2C, 0x7E80, 1, 7}},
        PathCase{"ReceiverWithoutCollection", "hid#vid_1a2c&pid_7fff&mi_02#/dev/hidraw4", true, {0x1A2C, 0x7FFF, 2, -1}},
        PathCase{"NoInterfaceField", "hid#vid_046d&pid_c077#/dev/hidraw1", true, {0x046D, 0xC077, -1, -1}},
        PathCase{"HexInterfaceAndCollection", "hid#vid_1a2c&pid_7e80&mi_0a&col10#x", true, {0x1A2C, 0x7E80, 10, 16}},
        PathCase{"RevisionIsSkipped", "hid#vid_1a2c&pid_7e80&rev_0103&mi_01&col07", true, {0x1A2C, 0x7E80, 1, 7}},
        PathCase{"ConversionStopsAtNonHex", "hid#vid_12g4&pid_zz00&mi_0x&col7q", true, {0x12, 0, 0, 7}},
        PathCase{"CollectionWithoutInterface", "hid#vid_1a2c&pid_7e80&col03#x", true, {0x1A2C, 0x7E80, -1, 3}},
        PathCase{"FieldsOutOfOrderAreNotRead", "hid#vid_1a2c&pid_7e80&col03&mi_01", true, {0x1A2C, 0x7E80, -1, 3}},
        PathCase{"ShortInterfaceFieldIsAbsent", "hid#vid_1a2c&pid_7e80&mi_1", true, {0x1A2C, 0x7E80, -1, -1}},
        PathCase{"LeftmostMatchWins", "x hid#vid_1a2c&pid_7e80&mi_01 hid#vid_dead&pid_beef&mi_02", true,
                 {0x1A2C, 0x7E80, 1, -1}},
        PathCase{"BrokenFirstCandidateIsPassedOver", "hid#vid_1a2&pid_7e80 hid#vid_dead&pid_beef", true,
                 {0xDEAD, 0xBEEF, -1, -1}},
        PathCase{"UpperCaseDoesNotParse", "HID#VID_1A2C&PID_7E80&MI_01&COL07#X", false, {}},
        PathCase{"ShortVendorField", "hid#vid_1a2&pid_7e80", false, {}},
        PathCase{"Empty", "", false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Guid, TextHasTheDiagnosticShape) {
    // The expected text is the one the discovery log prints inside braces, as the probe test's
    // first line shows.
    EXPECT_EQ(GuidText(kHidInterfaceClass), "4d1e55b2-f16f-11cf-88cb001111000030");
}

class Discovery : public ::testing::Test {
protected:
    void SetUp() override {
        // Enumeration order: t/0 and t/1 are product 0x7FFF on interface 2, with and without a
        // collection; t/2 is upper case; t/3 and t/6 are interface 1 collection 7; t/4 has no
        // interface field; t/5 has another vendor.
        std::vector<SimHidInterface> interfaces{
            VendorInterface("hid#vid_1a2c&pid_7fff&mi_02&col01#t/0", 65, 0, 0x1A2C, 0x7FFF, 0x0100),
            VendorInterface("hid#vid_1a2c&pid_7fff&mi_02#t/1", 65, 0, 0x1A2C, 0x7FFF, 0x0100),
            VendorInterface("HID#VID_1A2C&PID_7E80&MI_01&COL07#T/2"),
            VendorInterface("hid#vid_1a2c&pid_7e80&mi_01&col07#t/3"),
            VendorInterface("hid#vid_1a2c&pid_7e80#t/4"),
            VendorInterface("hid#vid_046d&pid_7e80&mi_01&col07#t/5", 8, 8, 0x046D),
            VendorInterface("hid#vid_1a2c&pid_7e80&mi_01&col07#t/6"),
        };
        interfaces[6].exclusive = true;  // held by the system: the probe cannot open it
        device = std::make_shared<TestHidDevice>(interfaces);
        world->AddDevice(device);
    }

    // Products go in as a count and a pointer; an empty vector passes count 0, which leaves the
    // product unfiltered.
    std::vector<std::string> Paths(int32_t vendor, std::vector<int32_t> products, int32_t interface, int32_t collection) {
        auto list = FindHidInterfaces(*port, vendor, static_cast<int32_t>(products.size()), products.data(), interface,
                                      collection);
        std::vector<std::string> paths;
        // list owns the records; the loop only reads their paths while list is alive.
        for (auto* record = list.get(); record; record = record->next) paths.push_back(record->devicePath);
        return paths;
    }

    std::shared_ptr<SimWorld> world = std::make_shared<SimWorld>();
    std::shared_ptr<HidPort> port = world->hidPort();
    std::shared_ptr<TestHidDevice> device;
};

TEST_F(Discovery, FiltersKeepEnumerationOrder) {
    // Only t/3 and t/6 match: t/2 never parses, t/4 has no interface, t/5 has another vendor.
    EXPECT_EQ(Paths(0x1A2C, {0x7E80}, 1, 7),
              (std::vector<std::string>{"hid#vid_1a2c&pid_7e80&mi_01&col07#t/3", "hid#vid_1a2c&pid_7e80&mi_01&col07#t/6"}));
    // -1 accepts any collection, including none.
    EXPECT_EQ(Paths(0x1A2C, {0x7FFF}, 2, -1),
              (std::vector<std::string>{"hid#vid_1a2c&pid_7fff&mi_02&col01#t/0", "hid#vid_1a2c&pid_7fff&mi_02#t/1"}));
    // t/0 has collection 1 and t/1 none, so collection 7 matches neither.
    EXPECT_TRUE(Paths(0x1A2C, {0x7FFF}, 2, 7).empty());
    // An interface number rejects a path without "&mi_".
    EXPECT_EQ(Paths(0x1A2C, {0x7E80}, 1, -1).size(), 2u);
    // With -1 for the interface, t/4 joins t/3 and t/6 for 3; any product below adds t/0 and t/1
    // for 5.
    EXPECT_EQ(Paths(0x1A2C, {0x7E80}, -1, -1).size(), 3u);
    // Any product of the vendor; the upper-case path never parses.
    EXPECT_EQ(Paths(0x1A2C, {}, -1, -1).size(), 5u);
    // Any vendor, listed products.
    EXPECT_EQ(Paths(0, {0x7E80}, 1, 7).size(), 3u);
    // Any vendor brings in t/5: t/3, t/5 and t/6 for one product, and all but t/2 for both.
    EXPECT_EQ(Paths(0, {0x7E80, 0x7FFF}, -1, -1).size(), 6u);
}

// Vendor 0 without products, or a negative vendor, returns nothing and logs nothing, not even the
// class line a search begins with.
TEST_F(Discovery, NoVendorAndNoProductSearchesNothing) {
    std::vector<std::string> lines;
    SetDiagnosticSink([&](const std::string& line) { lines.push_back(line); });
    EXPECT_TRUE(Paths(0, {}, -1, -1).empty());
    EXPECT_TRUE(Paths(-5, {}, 1, 7).empty());
    // A negative count or a null list means no product list.
    EXPECT_FALSE(FindHidInterfaces(*port, 0, -3, nullptr, -1, -1));
    SetDiagnosticSink({});
    EXPECT_TRUE(lines.empty());
}

// Vendor 0x1A2C, any product, interface 1, collection 7 yields t/3 and then t/6; the first, opened
// normally, carries release, usage page, usage and the active flag.
TEST_F(Discovery, ProbeFillsReleaseAndUsageOrLeavesZeros) {
    std::vector<std::string> lines;
    SetDiagnosticSink([&](const std::string& line) { lines.push_back(line); });
    auto list = FindHidInterfaces(*port, 0x1A2C, 0, nullptr, 1, 7);
    SetDiagnosticSink({});
    ASSERT_TRUE(list);
    const HidInterfaceRecord& open = *list;
    EXPECT_EQ(open.vendorId, 0x1A2C);
    EXPECT_EQ(open.productId, 0x7E80);
    EXPECT_EQ(open.releaseNumber, 0x0105);
    EXPECT_EQ(open.usagePage, 0xFF00);
    EXPECT_EQ(open.usage, 0x01);
    EXPECT_EQ(open.interfaceFlags, kHidInterfaceActive);
    ASSERT_TRUE(open.next);
    // One this process may not open for reading and writing is still identified, through a
    // query-only open, so that opening it can say why it fails.
    const HidInterfaceRecord& held = *open.next;
    EXPECT_EQ(held.releaseNumber, 0x0105);
    EXPECT_EQ(held.usagePage, 0xFF00);
    EXPECT_FALSE(held.next);

    // One class line, one line per enumerated interface (seven), and two more, the last being the
    // held interface's note.
    ASSERT_EQ(lines.size(), 1u + 7u + 2u);
    EXPECT_EQ(lines[0], "hid discovery: interfaces of class {4d1e55b2-f16f-11cf-88cb001111000030}\n");
    // rfind from position 0 checks that the line starts with this prefix.
    EXPECT_EQ(lines[1].rfind("hid discovery: interface 0: ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[9], "hid discovery: " + held.devicePath +
                            ": not open for reading and writing; identified through a query-only open\n");
}

}  // namespace
}  // namespace tavelin
