/*
 * Keeps the process-wide list of tavelinctl commands, sorted by name as each static
 * CommandRegistration adds its command, and gives CliContext its platform and program state, each
 * made on first use. The list lives in a function-local static, so registrations from other files,
 * run during static initialisation in any order, find it constructed. UsageError writes the
 * message format every command shares.
 */
#include "cli/cli_command.h"

#include <algorithm>
#include <ostream>

#include "platform/select/platform_select.h"
#include "platform/tracing_hid_port.h"
#include "settings/settings_directory.h"

namespace tavelin::cli {
namespace {

std::vector<CliCommand>& Registry() {
    static std::vector<CliCommand> commands;
    return commands;
}

}  // namespace

CommandRegistration::CommandRegistration(const CliCommand& command) {
    auto& commands = Registry();
    // lower_bound by name keeps the list sorted whatever order the registrations run in; a second
    // command with the same name goes before the first.
    auto at = std::lower_bound(commands.begin(), commands.end(), command,
                               [](const CliCommand& a, const CliCommand& b) { return std::string(a.name) < b.name; });
    commands.insert(at, command);
}

const std::vector<CliCommand>& Commands() { return Registry(); }

Platform* CliContext::platform() {
    // A failed attempt leaves platform_ null, so a later call tries again and prints the error
    // again.
    if (!platform_) {
        std::string error;
        platform_ = MakePlatform(options.platform, &error);
        if (!platform_) err << "tavelinctl: " << error << "\n";
        // With --trace, the made platform's HID port is wrapped so its traffic is written to out.
        if (platform_ && options.trace) platform_->hid = std::make_shared<TracingHidPort>(platform_->hid, out);
    }
    return platform_.get();
}

std::filesystem::path CliContext::settingsDir() const { return SettingsDirectory(options.dir); }

ProgramState& CliContext::state() {
    if (!state_) state_ = std::make_unique<ProgramState>(settingsDir(), SystemClock());
    return *state_;
}

int UsageError(CliContext& context, const std::string& message, const std::string& hint) {
    // Before a command is chosen, command is null and the prefix is plain "tavelinctl".
    const std::string name = context.command ? std::string("tavelinctl ") + context.command->name : "tavelinctl";
    context.err << name << ": " << message << "\n"
                << (hint.empty() ? "see '" + name + " --help'" : hint) << "\n";
    return kExitUsage;
}

}  // namespace tavelin::cli
