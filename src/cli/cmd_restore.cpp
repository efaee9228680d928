// tavelinctl restore: the factory restore without the main window: every stored setting back to
// its default, then the keyboard told to reset itself.
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "cli/cli_command.h"
#include "keyboard/device_state.h"
#include "keyboard/keyboard_link.h"
#include "macro/assignment_store.h"
#include "macro/macro_store.h"
#include "settings/lighting_profiles.h"

namespace tavelin::cli {
namespace {

// Only y, Y, yes, YES or Yes confirm; any other answer, such as "yEs" or an empty line, is a no.
bool Confirmed(CliContext& context) {
    context.out << kRestoreQuestionText << " [y/N] " << std::flush;
    std::string answer;
    // When input is closed, getline fails and the restore is cancelled, so a run without a
    // terminal and without --yes changes nothing.
    if (!std::getline(context.in, answer)) return false;
    return answer == "y" || answer == "Y" || answer == "yes" || answer == "YES" || answer == "Yes";
}

// Order: arguments, keyboard, confirmation, then all four files loaded, reset and saved, notices
// and save failures reported, and finally the restore command sent, whether or not every save
// succeeded.
int Run(CliContext& context) {
    bool yes = false;
    for (const std::string& arg : context.args) {
        if (arg == "--yes" || arg == "-y") yes = true;
        else return UsageError(context, "unknown argument '" + arg + "'");
    }
    Platform* platform = context.platform();
    if (!platform) return kExitFailure;
    KeyboardLink link(*platform->hid, *platform->locks, *platform->clock);
    // The keyboard is opened before the question, so nobody is asked to confirm a restore that
    // could not be sent.
    if (!link.OpenKeyboard()) {
        context.err << "tavelinctl restore: " << link.NoKeyboardText() << "; nothing changed\n";
        return kExitFailure;
    }
    if (!yes && !Confirmed(context)) {
        context.out << "cancelled: nothing changed\n";
        return kExitFailure;
    }

    // The same reset as the window's restore: every file read first, so that one that could not
    // be read is kept aside before the defaults replace it.
    ProgramState& state = context.state();
    MacroStore& macros = state.macros;
    // Load results are ignored; an unreadable file shows up afterwards through TakeSetAsideNotice.
    macros.Load(state.SettingsFile("macro.xml"));
    AssignmentStore& assignments = state.assignments;
    assignments.Load(state.SettingsFile("record.xml"));
    EffectProfile& effects = state.effects;
    effects.Load(state.SettingsFile("ledeffect.xml"));
    SideLightProfile& sides = state.sides;
    sides.Load(state.SettingsFile("sidemodel.xml"));
    // ResetStoredSettings returns one line for each file it could not save, so an empty list means
    // all four were saved.
    const std::vector<std::string> failed = ResetStoredSettings(macros, assignments, effects, sides);
    for (std::string notice : {macros.TakeSetAsideNotice(), assignments.TakeSetAsideNotice(),
                               effects.TakeSetAsideNotice(), sides.TakeSetAsideNotice()})
        if (!notice.empty()) context.err << "tavelinctl restore: " << notice << "\n";
    int status = kExitOk;
    for (const std::string& line : failed) {
        context.err << "tavelinctl restore: cannot save " << line << "\n";
        status = kExitFailure;
    }

    // The command is sent even after a save failure; status collects both kinds of failure, and a
    // zero return means the keyboard did not take it.
    const int32_t sent = SendFactoryRestoreCommand(link);
    // The restored-files line appears only when every save succeeded.
    if (failed.empty())
        context.out << "settings restored: record.xml, ledeffect.xml, sidemodel.xml, macro.xml (emptied)\n";
    context.out << "factory restore " << (sent ? "sent" : "NOT sent") << " to the keyboard ("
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
    "Asks for confirmation on the terminal (unless --yes is given), then does what the program's\n"
    "restore does: resets the key assignments (record.xml) and both lighting profiles\n"
    "(ledeffect.xml, sidemodel.xml, after which no effect is set) to their defaults, empties the\n"
    "macro library (macro.xml), and sends the factory-restore command to the keyboard, which then\n"
    "restarts: on the wired path one output report, through the receiver two frames 1.5 seconds\n"
    "apart. A file that cannot be saved is named with the reason (status 1). Answering anything\n"
    "but y leaves everything unchanged (status 1); without a keyboard nothing is changed (status 1).\n",
    Run,
});

}  // namespace
}  // namespace tavelin::cli
