#pragma once
// tavelinctl's commands: each cmd_*.cpp defines one CliCommand and registers it with a static
// CommandRegistration, so adding a command touches no other file.
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "keyboard/program_state.h"
#include "platform/platform.h"

namespace tavelin::cli {

struct GlobalOptions {
    std::string platform;            // empty: $TAVELIN_PLATFORM or the system's own
    std::filesystem::path dir;       // empty: SettingsDirectory()
    bool trace = false;
};

struct CliCommand;

struct CliContext {
    GlobalOptions options;
    std::vector<std::string> args;   // the command's own arguments, after its name
    std::ostream& out;
    std::ostream& err;
    std::istream& in;

    // The platform, made on first use from options.platform; null after printing an error.
    Platform* platform();
    // The settings directory the command works on.
    std::filesystem::path settingsDir() const;
    // The program's state over that directory, made on first use; nothing is read into it until
    // the command asks its stores to.
    ProgramState& state();

    std::unique_ptr<Platform> platform_;
    std::unique_ptr<ProgramState> state_;
    const CliCommand* command = nullptr;  // the command being run
};

// Exit statuses shared by every command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

struct CliCommand {
    const char* name;
    const char* summary;   // one line for the command list
    const char* usage;     // full help text of the command
    int (*run)(CliContext& context);
};

class CommandRegistration {
public:
    explicit CommandRegistration(const CliCommand& command);
};

const std::vector<CliCommand>& Commands();

// Prints "tavelinctl <command>: <message>" and, on a line of its own, where to look next (`hint`,
// by default "see 'tavelinctl <command> --help'") to err and returns kExitUsage.
int UsageError(CliContext& context, const std::string& message, const std::string& hint = {});

}  // namespace tavelin::cli
