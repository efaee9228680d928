/*
 * Tests reading hidraw nodes from a sysfs tree kept as test data, and the LinuxHidPort built on
 * that reading. ListHidrawNodes names the nodes. ReadHidrawNode fills a HidrawNodeInfo with ids,
 * interface number, release and the parsed descriptor. HidrawInterfaces turns one node into one
 * record per top-level collection, with a path of the form
 * "hid#vid_xxxx&pid_xxxx[&mi_nn][&colnn]#<device dir>/<node>". LinuxHidPort enumerates these
 * records, answers queries from sysfs, and opens only paths it has listed.
 */
#include "platform/linux/hidraw_sysfs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "platform/linux/linux_hid_port.h"

namespace tavelin {
namespace {

const std::filesystem::path kSysfs = std::filesystem::path(TAVELIN_TEST_DATA) / "sysfs";

TEST(HidrawSysfs, NodesAreListedInNumericOrder) {
    // The order is numeric: a string sort would put hidraw10 before hidraw2.
    EXPECT_EQ(ListHidrawNodes(kSysfs), (std::vector<std::string>{"hidraw2", "hidraw3", "hidraw4", "hidraw5", "hidraw10"}));
    // A sysfs root that does not exist gives an empty list, not a failure.
    EXPECT_TRUE(ListHidrawNodes(kSysfs / "missing").empty());
}

TEST(HidrawSysfs, CompositeUsbKeyboardGivesOnePathPerCollection) {
    HidrawNodeInfo node;
    std::string error;
    ASSERT_TRUE(ReadHidrawNode(kSysfs, "hidraw10", node, &error)) << error;
    EXPECT_EQ(node.vendorId, 0x1A2C);
    EXPECT_EQ(node.productId, 0x7E80);
    EXPECT_EQ(node.interfaceNumber, 1);
    EXPECT_EQ(node.releaseNumber, 0x0103);
    // "/dev" is only joined into each record's path; nothing there is opened.
    auto records = HidrawInterfaces(node, "/dev");
    ASSERT_EQ(records.size(), 7u);
    // Ids are written as four lowercase hex digits and collections as two-digit numbers starting
    // at 01.
    EXPECT_EQ(records[0].path, "hid#vid_1a2c&pid_7e80&mi_01&col01#/dev/hidraw10");
    const auto& command = records[6];
    EXPECT_EQ(command.path, "hid#vid_1a2c&pid_7e80&mi_01&col07#/dev/hidraw10");
    EXPECT_EQ(command.capabilities.usagePage, 0xFF00);
    EXPECT_EQ(command.capabilities.outputReportByteLength, 8);
    EXPECT_EQ(command.capabilities.featureReportByteLength, 8);
    // The record's versionNumber is the node's releaseNumber, 0x0103 here.
    EXPECT_EQ(command.attributes.versionNumber, 0x0103);

    // A single collection gets no collection field.
    ASSERT_TRUE(ReadHidrawNode(kSysfs, "hidraw2", node));
    records = HidrawInterfaces(node, "/dev");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].path, "hid#vid_1a2c&pid_7e80&mi_00#/dev/hidraw2");
}

TEST(HidrawSysfs, InterfaceFieldFollowsTheDeviceKind) {
    HidrawNodeInfo node;
    // uhid device: no USB parent, the interface number comes from HID_PHYS ".../input1".
    ASSERT_TRUE(ReadHidrawNode(kSysfs, "hidraw3", node));
    EXPECT_EQ(node.interfaceNumber, 1);
    // A uhid device has no USB release, so the release is 0.
    EXPECT_EQ(node.releaseNumber, 0);
    EXPECT_TRUE(node.userSpaceDevice);
    auto records = HidrawInterfaces(node, "/dev");
    ASSERT_EQ(records.size(), 5u);
    // The flag carries over into each record, and the write test below depends on it.
    EXPECT_TRUE(records[4].userSpaceDevice);
    EXPECT_EQ(records[4].path, "hid#vid_deed&pid_feed&mi_01&col05#/dev/hidraw3");
    EXPECT_EQ(records[4].capabilities.usagePage, 0xFF00);
    EXPECT_EQ(records[4].capabilities.outputReportByteLength, 64);

    // A USB device with one interface is not composite: no "&mi_".
    ASSERT_TRUE(ReadHidrawNode(kSysfs, "hidraw4", node));
    EXPECT_FALSE(node.userSpaceDevice);
    records = HidrawInterfaces(node, "/dev");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_FALSE(records[0].userSpaceDevice);
    EXPECT_EQ(records[0].path, "hid#vid_046d&pid_c077#/dev/hidraw4");
    EXPECT_EQ(records[0].attributes.versionNumber, 0x0210);
}

TEST(HidrawSysfs, BrokenDescriptorStillListsTheNodeWithoutCapabilities) {
    HidrawNodeInfo node;
    ASSERT_TRUE(ReadHidrawNode(kSysfs, "hidraw5", node));
    // A descriptor that fails to parse does not make ReadHidrawNode fail; the reason is kept in
    // descriptorError instead.
    EXPECT_FALSE(node.descriptorOk);
    EXPECT_NE(node.descriptorError.find("truncated"), std::string::npos);
    auto records = HidrawInterfaces(node, "/dev");
    // Such a node still gives one record, with all capabilities zero.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].capabilities.usagePage, 0);
    EXPECT_EQ(records[0].capabilities.outputReportByteLength, 0);
}

TEST(HidrawSysfs, MissingNodeFails) {
    HidrawNodeInfo node;
    std::string error;
    EXPECT_FALSE(ReadHidrawNode(kSysfs, "hidraw99", node, &error));
    // The error names the node that could not be read.
    EXPECT_NE(error.find("hidraw99"), std::string::npos);
}

TEST(LinuxHidPort, EnumeratesTheFixtureAndOpensOnlyListedHidrawPaths) {
    LinuxHidPort port(kSysfs, "/dev");
    auto entries = port.EnumerateInterfaces();
    // One term per fixture node in list order: hidraw2 1, hidraw3 5, hidraw4 1, hidraw5 1 and
    // hidraw10 7, which makes 15.
    ASSERT_EQ(entries.size(), 1u + 5u + 1u + 1u + 7u);
    EXPECT_EQ(entries.front().path, "hid#vid_1a2c&pid_7e80&mi_00#/dev/hidraw2");
    EXPECT_EQ(entries.back().path, "hid#vid_1a2c&pid_7e80&mi_01&col07#/dev/hidraw10");

    // With no access rights nothing is opened in /dev: attributes and capabilities come from sysfs.
    auto query = port.Open("hid#vid_1a2c&pid_7e80&mi_01&col07#/dev/hidraw10", 0x3);
    ASSERT_TRUE(query);
    HidAttributes attributes;
    HidCapabilities capabilities;
    ASSERT_TRUE(query->GetAttributes(attributes));
    ASSERT_TRUE(query->GetCapabilities(capabilities));
    EXPECT_EQ(attributes.productId, 0x7E80);
    EXPECT_EQ(capabilities.outputReportByteLength, 8);
    uint8_t report[8] = {7};
    // A handle opened this way answers queries but refuses to send reports.
    EXPECT_FALSE(query->SetFeature(report));
    // Write reports Failed at once instead of waiting on a device.
    EXPECT_EQ(query->Write(report, 10).status, HidWriteResult::Status::Failed);

    std::string error;
    // Refused in turn: a path outside the device folder, one that leaves it through "..", a
    // collection number the node lacks (col09 of 7), and text without the path form. Each refusal
    // must set a message.
    for (const char* path : {"hid#vid_1a2c&pid_7e80&mi_01&col07#/etc/passwd",
                             "hid#vid_1a2c&pid_7e80&mi_01&col07#/dev/../etc/hidraw10",
                             "hid#vid_1a2c&pid_7e80&mi_01&col09#/dev/hidraw10", "no path at all"}) {
        EXPECT_FALSE(port.Open(path, kHidReadWriteShared, &error)) << path;
        EXPECT_FALSE(error.empty());
    }
}

// A uhid device takes a write at once: it is written on the caller's thread. Other devices may
// block, so theirs go through the I/O thread that lets the caller give up.
TEST(LinuxHidPort, WritesToUhidDevicesCompleteOnTheCallersThread) {
    // A temporary folder serves as the device directory, so that opens and writes reach plain
    // files.
    const auto dev = std::filesystem::temp_directory_path() / ("tavelin-hidraw-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dev);
    // Each node file gets one byte so that it exists before Open.
    for (const char* name : {"hidraw3", "hidraw4"}) std::ofstream(dev / name).put('\0');
    LinuxHidPort port(kSysfs, dev);
    const uint8_t report[64] = {5, 1};
    struct Case {
        std::string path;
        bool atOnce;
    };
    for (const Case& c : {Case{"hid#vid_deed&pid_feed&mi_01&col05#" + (dev / "hidraw3").string(), true},
                          Case{"hid#vid_046d&pid_c077#" + (dev / "hidraw4").string(), false}}) {
        std::string error;
        auto handle = port.Open(c.path, kHidReadWriteShared, &error);
        ASSERT_TRUE(handle) << error;
        const HidWriteResult result = handle->Write(report, 1000);
        EXPECT_EQ(result.status, HidWriteResult::Status::Completed) << c.path;
        // The whole 64-byte report must count as written.
        EXPECT_EQ(result.written, sizeof report) << c.path;
        // Only the uhid node hidraw3 completes at once; hidraw4 goes through the I/O thread.
        EXPECT_EQ(result.completedAtOnce, c.atOnce) << c.path;
    }
    std::filesystem::remove_all(dev);
}

TEST(LinuxHidPort, RawInfoIdsAreReadUnsigned) {
    // hidraw_devinfo keeps vendor and product as signed 16-bit values, so ids above 0x7FFF are
    // stored as negative numbers there.
    hidraw_devinfo info{};
    info.bustype = 3;
    info.vendor = static_cast<__s16>(0xDEED);
    info.product = static_cast<__s16>(0xFEED);
    HidAttributes attributes = AttributesFromRawInfo(info, 0x0100);
    // AttributesFromRawInfo must read the ids as unsigned to get 0xDEED and not a sign-extended
    // value.
    EXPECT_EQ(attributes.vendorId, 0xDEED);
    EXPECT_EQ(attributes.productId, 0xFEED);
    EXPECT_EQ(attributes.versionNumber, 0x0100);
}

}  // namespace
}  // namespace tavelin
