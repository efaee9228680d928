// tavelinctl list: the HID interfaces of the keyboard's vendor.
#include <cstdio>
#include <ostream>

#include "cli/cli_command.h"
#include "device/hid_discovery.h"
#include "keyboard/keyboard_link.h"

namespace tavelin::cli {
namespace {

// The name a user knows the interface by: on Windows its device path, elsewhere the node the
// path ends in ("/dev/hidraw3" after the last '#').
std::string ShownPath(const std::string& devicePath) {
#ifdef _WIN32
    return devicePath;
#else
    // A path with no '#' is shown whole.
    const size_t hash = devicePath.rfind('#');
    return hash == std::string::npos ? devicePath : devicePath.substr(hash + 1);
#endif
}

int Run(CliContext& context) {
    if (!context.args.empty()) return UsageError(context, "takes no arguments");
    Platform* platform = context.platform();
    if (!platform) return kExitFailure;
    // The vendor comes from the first kDeviceTable entry only; the result is a chain of records
    // linked through next.
    HidInterfaceList list = FindHidInterfaces(*platform->hid, kDeviceTable[0].vendorId, 0, nullptr, -1, -1);
    // Records are printed in the order they were enumerated, until a null next ends the chain.
    for (const HidInterfaceRecord* record = list.get(); record; record = record->next) {
        // A path ParseInterfacePath cannot read falls back to a default InterfacePathIds, so one
        // odd path does not stop the listing.
        auto ids = ParseInterfacePath(record->devicePath).value_or(InterfacePathIds{});
        // snprintf keeps the line within the 160-byte buffer, truncating it rather than running
        // past the end.
        char fields[160];
        std::snprintf(fields, sizeof fields, "product=0x%04X interface=%d collection=%d usage-page=0x%04X usage=0x%04X",
                      static_cast<unsigned>(record->productId), ids.interfaceNumber, ids.collectionNumber,
                      record->usagePage, record->usage);
        context.out << ShownPath(record->devicePath) << ' ' << fields << '\n';
    }
    return kExitOk;
}

const CommandRegistration registration({
    "list",
    "list the HID interfaces of the keyboard's vendor",
    "usage: tavelinctl list\n\n"
    "Prints every present HID interface of vendor 0x1A2C, one line each, in enumeration order:\n"
    "  NODE product=0xPPPP interface=N collection=N usage-page=0xUUUU usage=0xUUUU\n"
    "NODE is the device node (/dev/hidrawN; on Windows the interface's device path). One node\n"
    "can carry several collections.\n"
    "Interface and collection are -1 when the path has no such field; usage page and usage are\n"
    "0 when the interface could not be opened to read them.\n",
    Run,
});

}  // namespace
}  // namespace tavelin::cli
