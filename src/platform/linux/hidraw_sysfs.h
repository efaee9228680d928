#pragma once
// What sysfs tells about hidraw nodes, and the interface records built from it: one record per
// top-level collection, with the canonical path "hid#vid_xxxx&pid_xxxx[&mi_NN][&colNN]#/dev/hidrawN"
// ("&mi_" on composite USB devices and devices without a USB parent whose HID_PHYS names an input
// number; "&col" only when the node has more than one top-level collection). The sysfs and /dev
// roots are parameters so tests read a fixture tree.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/hid_port.h"
#include "platform/linux/report_descriptor.h"

namespace tavelin {

struct HidrawNodeInfo {
    std::string name;                // "hidraw3"
    uint32_t bus = 0;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint16_t releaseNumber = 0;      // bcdDevice of the USB device; 0 without one
    int interfaceNumber = -1;        // bInterfaceNumber, or the N of HID_PHYS ".../inputN"; -1 when neither
    bool showInterface = false;      // the path carries "&mi_"
    bool descriptorOk = false;
    std::string descriptorError;
    std::vector<HidTopLevelCollection> collections;
    // A device of uhid (created by a user-space program): the kernel queues a write for that
    // program and returns at once, so a write never waits on the device.
    bool userSpaceDevice = false;
};

struct HidrawInterface {
    std::string path;
    std::string node;                // "hidraw3"
    HidAttributes attributes;
    HidCapabilities capabilities;    // zero when the descriptor could not be read
    bool userSpaceDevice = false;    // as HidrawNodeInfo::userSpaceDevice
};

// The hidraw node names under <sysfsRoot>/class/hidraw, in numeric order.
std::vector<std::string> ListHidrawNodes(const std::filesystem::path& sysfsRoot);

// Reads one node's identity, interface number, release number and descriptor. False when the
// node or its uevent cannot be read.
bool ReadHidrawNode(const std::filesystem::path& sysfsRoot, const std::string& name, HidrawNodeInfo& node,
                    std::string* error = nullptr);

// The interface records of a node, one per top-level collection (one with zero capabilities when
// the descriptor has none or could not be parsed).
std::vector<HidrawInterface> HidrawInterfaces(const HidrawNodeInfo& node, const std::filesystem::path& devRoot);

// The canonical path; `collectionNumber` 0 leaves out "&col", `interfaceNumber` < 0 leaves out "&mi_".
std::string CanonicalHidPath(uint16_t vendorId, uint16_t productId, int interfaceNumber, int collectionNumber,
                             const std::string& devicePath);

}  // namespace tavelin
