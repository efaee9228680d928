// tavelinctl effect: shows the current backlight effect, or makes one current, stores the given
// settings into it and sends it to the keyboard as the main window does.
#include <ostream>
#include <system_error>

#include "cli/cli_command.h"
#include "cli/lighting_args.h"
#include "cli/lighting_names.h"
#include "keyboard/keyboard_link.h"
#include "keyboard/lighting.h"
#include "settings/lighting_profiles.h"

namespace tavelin::cli {
namespace {

// Upper limits for ReadLimited, matching the help text: brightness 0 to 5, speed 0 to 4.
constexpr int32_t kMaxBrightness = 5;
constexpr int32_t kMaxSpeed = 4;

void PrintEffect(std::ostream& out, const EffectProfile& profile) {
    const EffectEntry* entry = profile.Entry(-1);
    // A null entry is printed as the keyboard's own setting rather than a number and values.
    if (entry == nullptr) {
        // Nothing chosen since the file was made or restored: nothing was sent, so the keyboard
        // shows its own setting; the window's list says the same.
        out << "effect: Keyboard's own setting\n";
        return;
    }
    out << "effect " << NumberAndName(profile.Current(), kEffectNames) << ": brightness " << int(entry->brightness) << ", speed "
        << int(entry->speed) << ", direction " << int(entry->direction) << ", selection " << int(entry->selection)
        << "\n";
}

int Run(CliContext& context) {
    std::optional<int32_t> index, brightness, speed;
    std::string error;
    const auto& args = context.args;
    // "list" counts only as the first word and must stand alone.
    if (!args.empty() && args[0] == "list") {
        if (args.size() > 1) return UsageError(context, "list takes no arguments");
        for (size_t i = 0; i < std::size(kEffectNames); ++i) context.out << i << "  " << kEffectNames[i] << "\n";
        return kExitOk;
    }
    // Options and the effect may come in any order: "wave --speed 2" and "--speed 2 wave" give the
    // same result.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--brightness" || arg == "--speed") {
            if (i + 1 >= args.size()) return UsageError(context, arg + " needs a value");
            auto& slot = arg == "--brightness" ? brightness : speed;
            // ++i takes the next word as the value; substr(2) turns "--speed" into "speed" for the
            // error text.
            slot = ReadLimited(args[++i], arg.substr(2), arg == "--brightness" ? kMaxBrightness : kMaxSpeed, error);
            if (!slot) return UsageError(context, error);
        } else if (!arg.empty() && arg[0] == '-') {
            return UsageError(context, "unknown option '" + arg + "'");
        } else if (index) {
            return UsageError(context, "takes one effect");
        } else {
            // ReadNamedEntry takes either a number or a name from kEffectNames.
            index = ReadNamedEntry(arg, kEffectNames, "effect", error);
            if (!index) return UsageError(context, error, "see 'tavelinctl effect list' for the effects");
        }
    }
    // Options without an effect are refused before any file or device is touched.
    if (!index && (brightness || speed)) return UsageError(context, "--brightness and --speed need an effect");

    const auto path = context.settingsDir() / "ledeffect.xml";
    EffectProfile& profile = context.state().effects;
    // Showing needs no platform or keyboard and reads the file through LoadWithoutCreating, not
    // the Load used when setting.
    if (!index) {
        LoadWithoutCreating(profile, path);
        PrintEffect(context.out, profile);
        return kExitOk;
    }

    Platform* platform = context.platform();
    if (!platform) return kExitFailure;
    KeyboardLink link(*platform->hid, *platform->locks, *platform->clock);
    // The keyboard is opened before the file is loaded or saved, so without one nothing is stored
    // and the status is 1.
    if (!link.OpenKeyboard()) {
        context.err << "tavelinctl effect: " << link.NoKeyboardText() << "; nothing stored\n";
        return kExitFailure;
    }
    profile.Load(path);
    // A set-aside notice is printed, but the command goes on.
    if (std::string notice = profile.TakeSetAsideNotice(); !notice.empty())
        context.err << "tavelinctl effect: " << notice << "\n";
    bool saved = profile.SetCurrent(*index);
    EffectEntry& entry = *profile.Entry(*index);
    if (brightness) entry.brightness = static_cast<uint8_t>(*brightness);
    if (speed) entry.speed = static_cast<uint8_t>(*speed);
    // Save is called first, so the file is written even when SetCurrent reported failure; either
    // failure stops the command before anything is sent.
    saved = profile.Save() && saved;
    if (!saved) {
        context.err << "tavelinctl effect: cannot save " << profile.LastError() << "; nothing sent\n";
        return kExitFailure;
    }
    // The stored settings are printed either way; any result other than 1 gives status 1 while the
    // stored change stays.
    const int32_t sent = SendEffect(link, profile, *index);
    PrintEffect(context.out, profile);
    if (sent != 1) {
        context.err << "tavelinctl effect: the keyboard did not take the command (the setting is stored)\n";
        return kExitFailure;
    }
    return kExitOk;
}

const CommandRegistration registration({
    "effect",
    "show or set the backlight effect",
    "usage: tavelinctl [--dir DIR] effect\n"
    "       tavelinctl effect list\n"
    "       tavelinctl [--dir DIR] effect EFFECT [--brightness B] [--speed S]\n\n"
    "Without EFFECT, prints the current effect of ledeffect.xml and its settings:\n"
    "  effect <n> (<name>): brightness <b>, speed <s>, direction <d>, selection <x>\n"
    "or \"effect: Keyboard's own setting\" when none was chosen since the file was made or\n"
    "restored: nothing was sent, so the keyboard shows its own (as the program's list says).\n\n"
    "list prints the effects, one line each: number and name, as the program's list shows them.\n\n"
    "EFFECT is a number (0 to 19) or a name from the list, in any case, with - for a space\n"
    "(wave, ripple-trail). It becomes the current effect; the given brightness (0 to 5) and speed\n"
    "(0 to 4) are stored into its entry, the file is saved and the effect sent to the keyboard, as\n"
    "choosing it in the program does. An unknown effect or a value outside these limits is refused\n"
    "with status 2; then nothing is stored or sent. Without a keyboard nothing is stored and the\n"
    "status is 1.\n",
    Run,
});

}  // namespace
}  // namespace tavelin::cli
