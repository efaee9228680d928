// tavelinctl side: shows the current side-light mode, or makes one current, stores the given
// brightness into it and sends it to the keyboard as the main window does.
#include <ostream>

#include "cli/cli_command.h"
#include "cli/lighting_args.h"
#include "cli/lighting_names.h"
#include "keyboard/keyboard_link.h"
#include "keyboard/lighting.h"
#include "settings/lighting_profiles.h"

namespace tavelin::cli {
namespace {

// The largest value --brightness accepts; ReadLimited refuses anything above it.
constexpr int32_t kMaxSideBrightness = 7;

// Entry(-1) is asked for the current mode's entry; a null result is printed as the keyboard's own
// setting.
void PrintSide(std::ostream& out, const SideLightProfile& profile) {
    const SideModeEntry* entry = profile.Entry(-1);
    if (entry == nullptr) {
        out << "side mode: Keyboard's own setting\n";
        return;
    }
    // Modes 0 to 2 are animated: their slider sets the speed.
    out << "side mode " << NumberAndName(profile.Current(), kSideModeNames) << ": " << (profile.Current() <= 2 ? "speed " : "brightness ")
        << int(entry->Brightness()) << "\n";
}

// Three forms: "list" prints the mode names, no MODE shows the stored mode, and MODE with an
// optional --brightness stores the mode and sends it.
int Run(CliContext& context) {
    std::optional<int32_t> index, brightness;
    std::string error;
    const auto& args = context.args;
    if (!args.empty() && args[0] == "list") {
        if (args.size() > 1) return UsageError(context, "list takes no arguments");
        // The numbers printed here are the same indices that ReadNamedEntry accepts for MODE.
        for (size_t i = 0; i < std::size(kSideModeNames); ++i) context.out << i << "  " << kSideModeNames[i] << "\n";
        return kExitOk;
    }
    // --brightness consumes the next word, any other word starting with '-' is an unknown option,
    // and only one positional mode is allowed.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--brightness") {
            if (i + 1 >= args.size()) return UsageError(context, arg + " needs a value");
            // ReadLimited allows up to four plain digits no larger than 7: "0007" is read as 7,
            // while "9" and "-1" are refused.
            brightness = ReadLimited(args[++i], "brightness", kMaxSideBrightness, error);
            if (!brightness) return UsageError(context, error);
        } else if (!arg.empty() && arg[0] == '-') {
            return UsageError(context, "unknown option '" + arg + "'");
        } else if (index) {
            return UsageError(context, "takes one mode");
        } else {
            index = ReadNamedEntry(arg, kSideModeNames, "side mode", error);
            if (!index) return UsageError(context, error, "see 'tavelinctl side list' for the modes");
        }
    }
    // A brightness without a mode has no entry to be stored into, so it is refused before anything
    // is read.
    if (!index && brightness) return UsageError(context, "--brightness needs a mode");

    const auto path = context.settingsDir() / "sidemodel.xml";
    SideLightProfile& profile = context.state().sides;
    // Showing needs no keyboard, and a missing file is not created.
    if (!index) {
        LoadWithoutCreating(profile, path);
        PrintSide(context.out, profile);
        return kExitOk;
    }

    Platform* platform = context.platform();
    if (!platform) return kExitFailure;
    KeyboardLink link(*platform->hid, *platform->locks, *platform->clock);
    // The keyboard is opened before the profile is loaded, so without one nothing is stored.
    if (!link.OpenKeyboard()) {
        context.err << "tavelinctl side: " << link.NoKeyboardText() << "; nothing stored\n";
        return kExitFailure;
    }
    profile.Load(path);
    if (std::string notice = profile.TakeSetAsideNotice(); !notice.empty())
        context.err << "tavelinctl side: " << notice << "\n";
    // A failed SetCurrent is remembered rather than returned, so the save below still runs.
    bool saved = profile.SetCurrent(*index);
    // The index is at most one less than the number of names, which the static_assert ties to
    // SideLightProfile::kCount. The brightness is at most 7, so it fits uint8_t.
    if (brightness) profile.Entry(*index)->SetBrightness(static_cast<uint8_t>(*brightness));
    // Save comes first in the expression so it runs even when SetCurrent failed; both must succeed
    // before anything is sent.
    saved = profile.Save() && saved;
    if (!saved) {
        context.err << "tavelinctl side: cannot save " << profile.LastError() << "; nothing sent\n";
        return kExitFailure;
    }
    // Only a return of exactly 1 counts as accepted; otherwise the status is failure, though the
    // file is already saved.
    const int32_t sent = SendSideMode(link, profile, *index);
    PrintSide(context.out, profile);
    // Printed whenever the receiver path is open, before the send result is judged.
    if (link.viaReceiver) context.out << "(the receiver has no side-light command: stored, not sent)\n";
    if (sent != 1) {
        context.err << "tavelinctl side: the keyboard did not take the command (the setting is stored)\n";
        return kExitFailure;
    }
    return kExitOk;
}

const CommandRegistration registration({
    "side",
    "show or set the side-light mode",
    "usage: tavelinctl [--dir DIR] side\n"
    "       tavelinctl side list\n"
    "       tavelinctl [--dir DIR] side MODE [--brightness B]\n\n"
    "Without MODE, prints the current mode of sidemodel.xml and its setting (called speed for\n"
    "modes 0 to 2, brightness for the others):\n"
    "  side mode <n> (<name>): brightness <b>\n"
    "or \"side mode: Keyboard's own setting\" when none was chosen since the file was made or\n"
    "restored.\n\n"
    "list prints the modes, one line each: number and name, as the program's list shows them.\n\n"
    "MODE is a number (0 to 11) or a name from the list, in any case, with - for a space\n"
    "(rainbow-flow, red). It becomes the current mode; the given brightness (0 to 7) is stored\n"
    "into it, the file is saved and the mode sent to the keyboard, as choosing it in the program\n"
    "does. Through the wireless receiver the side light cannot be set: the mode is stored but not\n"
    "sent. An unknown mode or a value outside the limits is refused with status 2; then nothing\n"
    "is stored or sent. Without a keyboard nothing is stored and the status is 1.\n",
    Run,
});

}  // namespace
}  // namespace tavelin::cli
