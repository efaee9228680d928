// tavelinctl restore: the factory restore without the main window: every stored setting back to
// its default, then the keyboard told to reset itself.
#include <istream>
#include <ostream>
#include <string>

#include "cli/cli_command.h"
#include "keyboard/device_state.h"
#include "keyboard/keyboard_link.h"
#include "macro/assignment_store.h"
#include "settings/lighting_profiles.h"

namespace tavelin::cli {
namespace {

bool Confirmed(CliContext& context) {
    context.out << kRestoreQuestionText << " [y/N] " << std::flush;
    std::string answer;
    if (!std::getline(context.in, answer)) return false;
    return answer == "y" || answer == "Y" || answer == "yes" || answer == "YES" || answer == "Yes";
}

int Run(CliContext& context) {
    bool yes = false;
    for (const std::string& arg : context.args) {
        if (arg == "--yes" || arg == "-y") yes = true;
        else return UsageError(context, "unknown argument '" + arg + "'");
    }
    Platform* platform = context.platform();
    if (!platform) return kExitFailure;
    KeyboardLink link(*platform->hid, *platform->locks, *platform->clock);
    if (!link.OpenKeyboard()) {
        context.err << "tavelinctl restore: " << link.NoKeyboardText() << "; nothing changed\n";
        return kExitFailure;
    }
    if (!yes && !Confirmed(context)) {
        context.out << "cancelled: nothing changed\n";
        return kExitFailure;
    }

    // The program empties its macro library in memory only, so macro.xml is not touched here.
    const auto dir = context.settingsDir();
    int status = kExitOk;
    // A file that could not be read is kept under a new name before the defaults replace it.
    auto saved = [&](auto& store, bool ok) {
        if (std::string notice = store.TakeSetAsideNotice(); !notice.empty())
            context.err << "tavelinctl restore: " << notice << "\n";
        if (ok) return;
        context.err << "tavelinctl restore: cannot save " << store.LastError() << "\n";
        status = kExitFailure;
    };
    AssignmentStore assignments;
    assignments.Load(dir / "record.xml");
    saved(assignments, assignments.Clear());
    EffectProfile effects;
    effects.Load(dir / "ledeffect.xml");
    saved(effects, effects.Reset());
    SideLightProfile sides;
    sides.Load(dir / "sidemodel.xml");
    saved(sides, sides.Reset());

    const int32_t sent = SendFactoryRestoreCommand(link);
    context.out << "settings restored: record.xml, ledeffect.xml, sidemodel.xml\n"
                << "factory restore " << (sent ? "sent" : "NOT sent") << " to the keyboard ("
                << (link.viaReceiver ? "receiver" : "wired") << ")\n";
    if (!sent) {
        context.err << "tavelinctl restore: the keyboard did not take the restore command\n";
        status = kExitFailure;
    }
    return status;
}

const CommandRegistration registration({
    "restore",
    "restore the factory settings",
    "usage: tavelinctl [--dir DIR] restore [--yes]\n\n"
    "Asks for confirmation on the terminal (unless --yes is given), then resets the key\n"
    "assignments (record.xml) and both lighting profiles (ledeffect.xml, sidemodel.xml) to their\n"
    "defaults and sends the factory-restore command to the keyboard, which then restarts: on the\n"
    "wired path one output report, through the receiver two frames 1.5 seconds apart. macro.xml is\n"
    "left as it is. Answering anything but y leaves everything unchanged (status 1); without a\n"
    "keyboard nothing is changed (status 1).\n",
    Run,
});

}  // namespace
}  // namespace tavelin::cli
