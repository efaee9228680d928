/*
 * Checks UdevDeviceMonitor against a sysfs tree kept in the test data. It covers the static
 * helpers that list present hidraw nodes and that turn a devpath into a device path string, the
 * argument checks in Start, and repeated Start and Stop on a live kernel uevent source. The last
 * test compares the open descriptors and threads in /proc before and after 200 cycles, to catch
 * anything left behind.
 */
#include "platform/linux/udev_device_monitor.h"

#include <gtest/gtest.h>

#include <dirent.h>

namespace tavelin {
namespace {

const std::filesystem::path kSysfs = std::filesystem::path(TAVELIN_TEST_DATA) / "sysfs";

// Counts the entries whose names do not begin with a dot; a directory that cannot be opened gives
// 0. The descriptor that opendir itself holds is counted on every call, so the before and after
// counts stay comparable.
size_t CountEntries(const char* directory) {
    size_t count = 0;
    if (DIR* dir = opendir(directory)) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.') ++count;
        closedir(dir);
    }
    return count;
}

TEST(UdevDeviceMonitor, PresentNodesAreKnownByDevpathWithEveryCollection) {
    auto nodes = UdevDeviceMonitor::PresentNodes(kSysfs, "/dev");
    // Results are keyed by devpath, and each holds one path per collection; the keyboard has
    // seven, and the last is marked col07.
    ASSERT_EQ(nodes.size(), 5u);
    const auto& keyboard = nodes.at("/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.1/0003:1A2C:7E80.0002/hidraw/hidraw10");
    ASSERT_EQ(keyboard.size(), 7u);
    EXPECT_EQ(keyboard.back(), "hid#vid_1a2c&pid_7e80&mi_01&col07#/dev/hidraw10");
    // A sysfs root that does not exist yields an empty map, not an error.
    EXPECT_TRUE(UdevDeviceMonitor::PresentNodes(kSysfs / "missing", "/dev").empty());
}

TEST(UdevDeviceMonitor, DevpathAloneNamesVendorProductAndInterface) {
    struct Case {
        const char* devpath;
        const char* path;
    };
    // The interface number goes into mi_ as two lowercase hex digits, so 1.10 becomes mi_0a. A
    // virtual uhid device has no interface and gets no mi_ part. A devpath without a hidraw node,
    // or without a bus:vendor:product folder, gives an empty string.
    const Case cases[] = {
        {"/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.2/0003:1A2C:7FFF.0007/hidraw/hidraw6",
         "hid#vid_1a2c&pid_7fff&mi_02#/dev/hidraw6"},
        {"/devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1.4/1-1.4:1.10/0003:1A2C:7E80.0002/hidraw/hidraw1",
         "hid#vid_1a2c&pid_7e80&mi_0a#/dev/hidraw1"},
        {"/devices/virtual/misc/uhid/0003:DEED:FEED.0004/hidraw/hidraw3", "hid#vid_deed&pid_feed#/dev/hidraw3"},
        {"/devices/virtual/misc/uhid/0003:DEED:FEED.0004/input/input5", ""},
        {"/devices/virtual/misc/uhid/hidraw/hidraw3", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(UdevDeviceMonitor::PathFromDevpath(c.devpath, "/dev"), c.path) << c.devpath;
}

TEST(UdevDeviceMonitor, RejectsAnUnknownSourceAndAMissingCallback) {
    UdevDeviceMonitor monitor("netlink");
    std::string error;
    EXPECT_FALSE(monitor.Start([](const DeviceChangeNotice&) {}, &error));
    EXPECT_NE(error.find("netlink"), std::string::npos);
    UdevDeviceMonitor kernel("kernel", kSysfs);
    // A null callback is refused even when the source is valid, and the monitor is left not
    // running.
    EXPECT_FALSE(kernel.Start(nullptr, &error));
    EXPECT_FALSE(kernel.IsRunning());
}

TEST(UdevDeviceMonitor, StartAndStopLeaveNoDescriptorOrThread) {
    UdevDeviceMonitor monitor("kernel", kSysfs);
    std::string error;
    // One full cycle runs before the baseline is taken, so anything made once on the first start
    // is not counted as left over.
    if (!monitor.Start([](const DeviceChangeNotice&) {}, &error)) GTEST_SKIP() << "no uevent socket here: " << error;
    monitor.Stop();
    const size_t fds = CountEntries("/proc/self/fd");
    const size_t threads = CountEntries("/proc/self/task");
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(monitor.Start([](const DeviceChangeNotice&) {}, &error)) << error;
        EXPECT_TRUE(monitor.IsRunning());
        monitor.Stop();
    }
    monitor.Stop();  // twice is harmless
    EXPECT_FALSE(monitor.IsRunning());
    EXPECT_EQ(CountEntries("/proc/self/fd"), fds);
    EXPECT_EQ(CountEntries("/proc/self/task"), threads);
}

}  // namespace
}  // namespace tavelin
