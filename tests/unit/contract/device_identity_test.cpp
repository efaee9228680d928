// The files outside the C++ code that name the keyboard and the virtual device (the udev rule,
// the installer, the AppStream metadata, the shipped config.xml) name what device_identity.h does.
#include "contract/device_identity.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "settings/device_config.h"

namespace tavelin {
namespace {

const std::string kSourceRoot = TAVELIN_TEST_DATA "/../..";

std::string ReadSource(const std::string& relative) {
    std::ifstream file(kSourceRoot + "/" + relative, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string Hex(const char* format, unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string Ids(unsigned vendor, unsigned product) { return Hex("%04X", vendor) + ":" + Hex("%04X", product); }

struct NamedCase {
    const char* name;
    const char* file;
    std::string text;  // must stand in the file as it is
};

class SourceFileNamesTheIds : public ::testing::TestWithParam<NamedCase> {};

TEST_P(SourceFileNamesTheIds, AsTheHeaderDoes) {
    const auto& c = GetParam();
    const std::string text = ReadSource(c.file);
    ASSERT_FALSE(text.empty()) << c.file << " could not be read";
    EXPECT_NE(text.find(c.text), std::string::npos) << c.file << " lacks: " << c.text;
}

const std::string kVirtual = Ids(kVirtualVendor, kVirtualProduct);
const std::string kWired = Ids(kKeyboardVendor, kWiredProduct);
const std::string kReceiver = Ids(kKeyboardVendor, kReceiverProduct);

INSTANTIATE_TEST_SUITE_P(
    Files, SourceFileNamesTheIds,
    ::testing::Values(
        // The rule: the daemon's own input devices by vendor and name, the virtual device on the
        // virtual bus, the keyboard's two products and their command interfaces.
        NamedCase{"RuleOwnInputDevices", "driver/system/70-vhidflt.rules",
                  "ATTRS{id/vendor}==\"" + Hex("%04x", kVirtualVendor) + "\", ATTRS{name}==\"" + kOwnNamePrefix + "*\""},
        NamedCase{"RuleVirtualHidDevice", "driver/system/70-vhidflt.rules", "KERNEL==\"0006:" + kVirtual + ".*\""},
        NamedCase{"RuleVirtualHidraw", "driver/system/70-vhidflt.rules",
                  "KERNELS==\"0006:" + kVirtual + ".*\", TAG+=\"uaccess\""},
        NamedCase{"RuleWiredKeyboard", "driver/system/70-vhidflt.rules",
                  "KERNELS==\"*:" + kWired + ".*\", ENV{VHIDFLT_KEYBOARD}=\"wired\""},
        NamedCase{"RuleReceiver", "driver/system/70-vhidflt.rules",
                  "KERNELS==\"*:" + kReceiver + ".*\", ENV{VHIDFLT_KEYBOARD}=\"receiver\""},
        NamedCase{"RuleWiredInterface", "driver/system/70-vhidflt.rules",
                  "ENV{VHIDFLT_KEYBOARD}==\"wired\", SUBSYSTEMS==\"usb\", ATTRS{bInterfaceNumber}==\"" +
                      Hex("%02X", kWiredCommandInterface) + "\""},
        NamedCase{"RuleReceiverInterface", "driver/system/70-vhidflt.rules",
                  "ENV{VHIDFLT_KEYBOARD}==\"receiver\", SUBSYSTEMS==\"usb\", ATTRS{bInterfaceNumber}==\"" +
                      Hex("%02X", kReceiverCommandInterface) + "\""},
        // The installer finds the virtual device by its HID ids.
        NamedCase{"Installer", "driver/package/vhidsetup",
                  ":" + Hex("%08X", kVirtualVendor) + ":" + Hex("%08X", kVirtualProduct) + "$"},
        // The software centre offers the program for both products.
        NamedCase{"MetainfoWired", "packaging/org.tavelintools.TavelinTools.metainfo.xml",
                  "usb:v" + Hex("%04X", kKeyboardVendor) + "p" + Hex("%04X", kWiredProduct) + "d*"},
        NamedCase{"MetainfoReceiver", "packaging/org.tavelintools.TavelinTools.metainfo.xml",
                  "usb:v" + Hex("%04X", kKeyboardVendor) + "p" + Hex("%04X", kReceiverProduct) + "d*"}),
    [](const auto& info) { return std::string(info.param.name); });

// No other vendor:product pair stands in the rule: a number changed in the header and left in
// the rule (or the other way round) is found.
TEST(DeviceIdentityTest, TheUdevRuleNamesNoOtherIds) {
    const std::string rule = ReadSource("driver/system/70-vhidflt.rules");
    ASSERT_FALSE(rule.empty());
    const std::regex pair(R"(([0-9A-Fa-f]{4}):([0-9A-Fa-f]{4})\.)");
    std::set<std::string> found;
    for (auto it = std::sregex_iterator(rule.begin(), rule.end(), pair); it != std::sregex_iterator(); ++it)
        found.insert((*it)[1].str() + ":" + (*it)[2].str());
    EXPECT_EQ(found, (std::set<std::string>{kVirtual, kWired, kReceiver}));
}

TEST(DeviceIdentityTest, TheShippedConfigurationNamesTheWiredKeyboard) {
    DeviceConfig config;
    ASSERT_TRUE(config.Load(kSourceRoot + "/data/config.xml")) << config.LastError();
    EXPECT_EQ(config.vendorId, kKeyboardVendor);
    EXPECT_EQ(config.productId, kWiredProduct);
    EXPECT_EQ(config.interfaceNumber, kWiredCommandInterface);
}

}  // namespace
}  // namespace tavelin
