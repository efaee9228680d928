/*
 * Reads Linux sysfs to describe hidraw nodes and turns each node into HID interface records with
 * canonical paths. ListHidrawNodes gives the node names. ReadHidrawNode reads one node's uevent
 * for its ids and physical path, walks up the real device tree for USB interface and release data,
 * and parses its report descriptor. HidrawInterfaces then turns that node into one record per
 * top-level collection, naming each with CanonicalHidPath. The sysfs and /dev roots are
 * parameters, so the same code can read any tree laid out the same way.
 */
#include "platform/linux/hidraw_sysfs.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace tavelin {
namespace fs = std::filesystem;
namespace {

// Largest descriptor the kernel hands out (HID_MAX_DESCRIPTOR_SIZE).
constexpr size_t kMaxDescriptor = 4096;

// False only when the file cannot be opened; an empty file gives an empty text.
bool ReadText(const fs::path& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    text.assign(std::istreambuf_iterator<char>(in), {});
    return true;
}

// strtoul stops at the trailing newline that sysfs files end with; false only when no digit was
// parsed at all.
bool ReadHexFile(const fs::path& path, uint32_t& value) {
    std::string text;
    if (!ReadText(path, text)) return false;
    char* end = nullptr;
    unsigned long parsed = std::strtoul(text.c_str(), &end, 16);
    if (end == text.c_str()) return false;
    value = static_cast<uint32_t>(parsed);
    return true;
}

bool ReadDecimalFile(const fs::path& path, uint32_t& value) {
    std::string text;
    if (!ReadText(path, text)) return false;
    char* end = nullptr;
    unsigned long parsed = std::strtoul(text.c_str(), &end, 10);
    if (end == text.c_str()) return false;
    value = static_cast<uint32_t>(parsed);
    return true;
}

// The number after the last "/input" of a HID_PHYS value ("usb-0000:00:14.0-1/input1" gives 1).
int InputNumberFromPhys(const std::string& phys) {
    // Six characters past the last "/input" is where the digits start. The loop stops once the
    // number reaches 1000, so "input12345" gives 1234.
    size_t at = phys.rfind("/input");
    if (at == std::string::npos) return -1;
    size_t pos = at + 6;
    if (pos >= phys.size() || !std::isdigit(static_cast<unsigned char>(phys[pos]))) return -1;
    int number = 0;
    while (pos < phys.size() && std::isdigit(static_cast<unsigned char>(phys[pos])) && number < 1000)
        number = number * 10 + (phys[pos++] - '0');
    return number;
}

// True only when `path` lies strictly below `root` component by component; `root` itself gives
// false, which ends the upward walk before leaving the tree.
bool IsUnder(const fs::path& path, const fs::path& root) {
    auto r = root.begin(), p = path.begin();
    for (; r != root.end(); ++r, ++p)
        if (p == path.end() || *p != *r) return false;
    return p != path.end();
}

}  // namespace

std::vector<std::string> ListHidrawNodes(const fs::path& sysfsRoot) {
    std::vector<std::pair<unsigned long, std::string>> found;
    std::error_code ec;
    // An error, such as a missing class directory, ends the listing quietly with whatever was
    // found.
    for (fs::directory_iterator it(sysfsRoot / "class" / "hidraw", ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.rfind("hidraw", 0) != 0 || name.size() == 6) continue;
        if (!std::all_of(name.begin() + 6, name.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
            continue;
        // Sorting on the parsed number puts hidraw2 before hidraw10, unlike a sort by name.
        found.emplace_back(std::strtoul(name.c_str() + 6, nullptr, 10), name);
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> names;
    for (auto& entry : found) names.push_back(std::move(entry.second));
    return names;
}

bool ReadHidrawNode(const fs::path& sysfsRoot, const std::string& name, HidrawNodeInfo& node, std::string* error) {
    node = HidrawNodeInfo{};
    node.name = name;
    std::error_code ec;
    // Canonical paths resolve the class entry's link to the real device directory, so its parents
    // reach the USB ancestors; the root is resolved as well so IsUnder compares like with like.
    const fs::path root = fs::canonical(sysfsRoot, ec);
    const fs::path device = ec ? fs::path() : fs::canonical(sysfsRoot / "class" / "hidraw" / name / "device", ec);
    std::string uevent;
    if (ec || !ReadText(device / "uevent", uevent)) {
        if (error) *error = "read " + (sysfsRoot / "class" / "hidraw" / name / "device" / "uevent").string() + ": no such node";
        return false;
    }
    std::string phys;
    bool haveId = false;
    std::istringstream lines(uevent);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("HID_ID=", 0) == 0) {
            unsigned bus = 0, vendor = 0, product = 0;
            // For example "0003:00001234:00005678" gives bus 3, vendor 0x1234 and product 0x5678;
            // the vendor and product are cut to 16 bits.
            if (std::sscanf(line.c_str() + 7, "%x:%x:%x", &bus, &vendor, &product) == 3) {
                node.bus = bus;
                node.vendorId = static_cast<uint16_t>(vendor);
                node.productId = static_cast<uint16_t>(product);
                haveId = true;
            }
        } else if (line.rfind("HID_PHYS=", 0) == 0) {
            phys = line.substr(9);
        }
    }
    if (!haveId) {
        if (error) *error = "read " + (device / "uevent").string() + ": no HID_ID";
        return false;
    }

    // uhid's devices hang under its misc device: .../virtual/misc/uhid/<bus:vendor:product.n>.
    node.userSpaceDevice = device.parent_path().filename() == "uhid" &&
                           device.parent_path().parent_path().filename() == "misc";

    // The USB interface and device above the HID device, when there are any.
    bool usbInterface = false;
    uint32_t interfaces = 0;
    // The first ancestor holding bInterfaceNumber is the USB interface. The `continue` skips a
    // bcdDevice check there, so bcdDevice is only taken from an ancestor further up. Without a USB
    // interface, releaseNumber stays 0.
    for (fs::path dir = device.parent_path(); IsUnder(dir, root); dir = dir.parent_path()) {
        uint32_t value = 0;
        if (!usbInterface && ReadHexFile(dir / "bInterfaceNumber", value)) {
            node.interfaceNumber = static_cast<int>(value & 0xFF);
            usbInterface = true;
            continue;
        }
        if (usbInterface && ReadHexFile(dir / "bcdDevice", value)) {
            node.releaseNumber = static_cast<uint16_t>(value);
            // A failed read leaves `interfaces` at 0, which hides the interface number.
            ReadDecimalFile(dir / "bNumInterfaces", interfaces);
            break;
        }
    }
    if (usbInterface) {
        node.showInterface = interfaces > 1;
    } else {
        // Outside USB the "/inputN" part of HID_PHYS gives the number; without it the value is -1
        // and no "&mi_" part is written.
        node.interfaceNumber = InputNumberFromPhys(phys);
        node.showInterface = node.interfaceNumber >= 0;
    }

    std::string descriptor;
    // A bad descriptor does not fail the node: it is recorded in descriptorError, the collections
    // stay empty, and HidrawInterfaces then makes a single record with zero capabilities.
    if (!ReadText(device / "report_descriptor", descriptor)) {
        node.descriptorError = "read " + (device / "report_descriptor").string() + " failed";
    } else if (descriptor.size() > kMaxDescriptor) {
        node.descriptorError = "report descriptor longer than " + std::to_string(kMaxDescriptor) + " bytes";
    } else {
        std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(descriptor.data()), descriptor.size());
        node.descriptorOk = ParseReportDescriptor(bytes, node.collections, &node.descriptorError);
        // Clearing drops collections from a partial parse.
        if (!node.descriptorOk) node.collections.clear();
    }
    return true;
}

std::string CanonicalHidPath(uint16_t vendorId, uint16_t productId, int interfaceNumber, int collectionNumber,
                             const std::string& devicePath) {
    char text[64];
    // The longest prefix, with both optional parts, is 33 characters, so 64 bytes suffice. Vendor
    // 0x1234, product 0x5678, interface 1 and collection 2 give
    // "hid#vid_1234&pid_5678&mi_01&col02".
    int n = std::snprintf(text, sizeof text, "hid#vid_%04x&pid_%04x", vendorId, productId);
    if (interfaceNumber >= 0) n += std::snprintf(text + n, sizeof text - n, "&mi_%02x", interfaceNumber & 0xFF);
    if (collectionNumber > 0) std::snprintf(text + n, sizeof text - n, "&col%02x", collectionNumber & 0xFF);
    return std::string(text) + "#" + devicePath;
}

std::vector<HidrawInterface> HidrawInterfaces(const HidrawNodeInfo& node, const fs::path& devRoot) {
    const std::string devicePath = (devRoot / node.name).string();
    const int interfaceNumber = node.showInterface ? node.interfaceNumber : -1;
    HidAttributes attributes{node.vendorId, node.productId, node.releaseNumber};
    std::vector<HidrawInterface> records;
    if (node.collections.empty()) {
        records.push_back({CanonicalHidPath(node.vendorId, node.productId, interfaceNumber, 0, devicePath), node.name,
                           attributes, {}, node.userSpaceDevice});
        return records;
    }
    // The "&colNN" part appears only when the node has more than one collection; collections are
    // numbered from 1.
    const bool numbered = node.collections.size() > 1;
    for (size_t i = 0; i < node.collections.size(); ++i) {
        const auto& tlc = node.collections[i];
        HidrawInterface record;
        record.path = CanonicalHidPath(node.vendorId, node.productId, interfaceNumber,
                                       numbered ? static_cast<int>(i + 1) : 0, devicePath);
        record.node = node.name;
        record.attributes = attributes;
        record.userSpaceDevice = node.userSpaceDevice;
        record.capabilities.usagePage = tlc.usagePage;
        record.capabilities.usage = tlc.usage;
        record.capabilities.inputReportByteLength = tlc.inputReportByteLength;
        record.capabilities.outputReportByteLength = tlc.outputReportByteLength;
        record.capabilities.featureReportByteLength = tlc.featureReportByteLength;
        records.push_back(std::move(record));
    }
    return records;
}

}  // namespace tavelin
