// tavelinctl info: opens the keyboard as the program does and shows the path and firmware version.
#include <ostream>

#include "cli/cli_command.h"
#include "keyboard/firmware_version.h"
#include "keyboard/keyboard_link.h"

namespace tavelin::cli {
namespace {

// Opens the keyboard through a KeyboardLink built on the platform's HID, lock and clock services;
// any argument at all is refused as a usage error before anything is opened.
int Run(CliContext& context) {
    if (!context.args.empty()) return UsageError(context, "takes no arguments");
    Platform* platform = context.platform();
    // A null platform ends the command with the failure status; nothing is printed here.
    if (!platform) return kExitFailure;
    KeyboardLink link(*platform->hid, *platform->locks, *platform->clock);
    if (!link.OpenKeyboard()) {
        context.err << link.NoKeyboardText() << "\n";
        return kExitFailure;
    }
    // Its result is not checked: the version lands in link.firmwareVersion, and
    // FirmwareVersionText prints it as "unknown" when it could not be read, as the help text says.
    ReadFirmwareVersion(link);
    // viaReceiver is set by OpenKeyboard, so this reports which of the two paths actually opened.
    context.out << "path: " << (link.viaReceiver ? "receiver" : "wired") << "\n"
                << "firmware: " << FirmwareVersionText(link.firmwareVersion) << "\n";
    return kExitOk;
}

const CommandRegistration registration({
    "info",
    "open the keyboard and show its path and firmware version",
    "usage: tavelinctl info\n\n"
    "Opens the keyboard as the program does (its own interface first, then the receiver's) and\n"
    "prints:\n"
    "  path: wired|receiver\n"
    "  firmware: v<major>.<minor>   (unknown when it cannot be read)\n"
    "Exits with 1 and \"no keyboard found\" on standard error when neither opens.\n",
    Run,
});

}  // namespace
}  // namespace tavelin::cli
