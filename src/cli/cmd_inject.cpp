// tavelinctl inject: one key code through the virtual HID device.
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <ostream>

#include "cli/cli_command.h"
#include "driverlink/vhidev.h"

namespace tavelin::cli {
namespace {

// Accepts one to eight hexadecimal digits with an optional 0x or 0X prefix, e.g. "0x00070004"
// becomes the digits "00070004" and then the code 0x00070004. On bad input it returns false and
// leaves code untouched.
bool ParseKeyCode(const std::string& text, uint32_t& code) {
    std::string digits = text;
    // The prefix is stripped only when something follows it: "0x" alone keeps its size of 2, and
    // its 'x' then fails the digit check.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits = digits.substr(2);
    // At most eight digits keeps the value at or below 0xFFFFFFFF, so the strtoul result always
    // fits uint32_t.
    if (digits.empty() || digits.size() > 8) return false;
    for (char c : digits) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    code = static_cast<uint32_t>(std::strtoul(digits.c_str(), nullptr, 16));
    return true;
}

int Run(CliContext& context) {
    const auto& args = context.args;
    if (args.size() != 2) return UsageError(context, "needs a key code and 'down' or 'up'");
    uint32_t code = 0;
    if (!ParseKeyCode(args[0], code)) return UsageError(context, "'" + args[0] + "' is not a hexadecimal key code");
    if (args[1] != "down" && args[1] != "up") return UsageError(context, "'" + args[1] + "' is neither 'down' nor 'up'");
    // The high 16 bits are the usage page and the low 16 bits are the usage: 0x00070004 gives page
    // 0x0007, usage 0x0004.
    const auto page = static_cast<uint16_t>(code >> 16);
    const auto usage = static_cast<uint16_t>(code & 0xFFFF);
    // This is checked before the platform or the virtual device is touched, so a key the device
    // cannot report fails without opening anything.
    if (!VHidev::HandlesKey(page, usage)) {
        context.err << "tavelinctl inject: the virtual device has no input for key code " << args[0]
                    << " (pages 0x07 and 0x0C, and 0x01: mouse buttons 1 to 5, usages 0x30, 0x31, 0x38 and from 0x80)\n";
        return kExitFailure;
    }
    Platform* platform = context.platform();
    if (!platform) return kExitFailure;
    VHidev& vhidev = context.state().vhidev;
    // The device must be given the platform's HID port before OpenVirtualDevice runs.
    vhidev.UsePort(platform->hid);
    if (!vhidev.OpenVirtualDevice()) {
        context.err << "tavelinctl inject: virtual device not found (see 'tavelinctl driver status')\n";
        return kExitFailure;
    }
    // A return of 0 is taken as the report being refused; "down" presses and "up" releases.
    if (vhidev.InjectKey(page, usage, args[1] == "down") == 0) {
        context.err << "tavelinctl inject: the virtual device did not take the report\n";
        return kExitFailure;
    }
    return kExitOk;
}

const CommandRegistration registration({
    "inject",
    "press or release one key through the virtual HID device",
    "usage: tavelinctl inject CODE down|up\n"
    "\n"
    "Injects key code CODE (hexadecimal: usage page in the high 16 bits, usage in the low 16,\n"
    "e.g. 0x00070004 for A) as pressed (down) or released (up). With --trace, each 64-byte\n"
    "carrier written to the device is printed as 'write' and its bytes.\n",
    Run,
});

}  // namespace
}  // namespace tavelin::cli
