// tavelinctl autostart [on|off]: whether the program starts with the desktop, hidden in the
// notification area.
#include <ostream>
#include <system_error>

#include "cli/cli_command.h"
#include "platform/autostart.h"
#include "settings/settings_directory.h"

namespace tavelin::cli {
namespace {

// The program the entry starts: the installed one, or the one beside tavelinctl (a copy or a
// build tree's program folder); empty when there is none.
std::filesystem::path GuiProgram() {
    // The error_code keeps the file checks from throwing; a failed check counts as no file.
    std::error_code ec;
#ifdef _WIN32
    // On Windows only the program beside tavelinctl is looked for.
    const std::filesystem::path beside = ProgramDirectory() / "TavelinTools.exe";
    if (std::filesystem::is_regular_file(beside, ec)) return beside;
#else
    // An installed program's path is returned without checking that the file exists.
    if (RunsInstalled()) return InstalledProgramDirectory() / "tavelintools";
    // Candidates are tried in this order and the first regular file wins; weakly_canonical turns a
    // path such as "<dir>/../app/TavelinTools" into one without "..".
    for (const char* name : {"tavelintools", "TavelinTools", "../app/TavelinTools"}) {
        const std::filesystem::path candidate = ProgramDirectory() / name;
        if (std::filesystem::is_regular_file(candidate, ec)) return std::filesystem::weakly_canonical(candidate, ec);
    }
#endif
    // Empty is passed on to MakeAutostart as it is.
    return {};
}

void Show(CliContext& context, const AutostartState& state) {
    context.out << "autostart: " << (state.on ? "on" : "off");
    // The entry that says so is shown in parentheses only when Read names one.
    if (!state.source.empty()) context.out << " (" << state.source << ")";
    context.out << "\n";
}

int Run(CliContext& context) {
    if (context.args.size() > 1) return UsageError(context, "takes at most one argument");
    std::unique_ptr<Autostart> autostart = MakeAutostart(GuiProgram());
    std::string error;
    if (!context.args.empty()) {
        const std::string& word = context.args[0];
        if (word != "on" && word != "off") return UsageError(context, "expected on or off, not '" + word + "'");
        // The state is set first and then read back, so what is printed is what the system holds
        // after the change, not what was asked for.
        if (!autostart->Set(word == "on", &error)) {
            context.err << "tavelinctl autostart: " << error << "\n";
            return kExitFailure;
        }
    }
    AutostartState state;
    // Without an argument only this read runs; with one, a failed read after a successful set
    // still gives status 1.
    if (!autostart->Read(state, &error)) {
        context.err << "tavelinctl autostart: " << error << "\n";
        return kExitFailure;
    }
    Show(context, state);
    return kExitOk;
}

const CommandRegistration registration({
    "autostart",
    "show or set whether the program starts with the desktop",
    "usage: tavelinctl autostart [on|off]\n\n"
    "Without an argument, shows whether the program starts hidden in the notification area when\n"
    "the user's desktop starts, and which entry says so. 'on' and 'off' set it for this user:\n"
#ifdef _WIN32
    "the value TavelinTools under HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run.\n",
#else
    "the user's entry " "~/.config/autostart/org.tavelintools.TavelinTools.desktop overrides the\n"
    "system's in /etc/xdg/autostart (off writes it with Hidden=true; on removes it, or writes one\n"
    "that starts this program when the system has none).\n",
#endif
    Run,
});

}  // namespace
}  // namespace tavelin::cli
