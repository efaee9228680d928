// tavelinctl paths: where the program keeps and looks for its files.
#include <ostream>

#include "cli/cli_command.h"
#include "settings/settings_directory.h"

namespace tavelin::cli {
namespace {

// Prints the platform's name, the settings directory and the config.xml path that
// ReadOnlySettingsFile picks for reading in that directory; nothing is written, and any argument
// is a usage error.
int Run(CliContext& context) {
    if (!context.args.empty()) return UsageError(context, "takes no arguments");
    Platform* platform = context.platform();
    if (!platform) return kExitFailure;
    auto dir = context.settingsDir();
    context.out << "platform:  " << platform->name << "\n"
                << "settings:  " << dir.string() << "\n"
                << "config:    " << ReadOnlySettingsFile(dir, "config.xml").string() << "\n";
    return kExitOk;
}

const CommandRegistration registration({
    "paths",
    "show the platform and where the settings files are",
    "usage: tavelinctl paths\n\nPrints the platform in use, the settings directory and the config.xml that is read.\n",
    Run,
});

}  // namespace
}  // namespace tavelin::cli
