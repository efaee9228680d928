/*
 * Reads the global options from left to right until the first word that does not start with '-',
 * which names the command, and hands the words after it to that command's run function through a
 * CliContext holding the options, the arguments and the standard streams. --help and --version
 * answer at once and exit. --verbose turns diagnostics on as soon as it is read. --trace,
 * --platform and --dir are only stored in context.options. A --help or -h among the command's own
 * arguments prints that command's usage instead of running it, and every command-line mistake
 * exits with the usage status.
 */
#include <cstring>
#include <iostream>
#include <string>

#include "cli/cli_command.h"
#include "platform/diagnostics.h"
#include "platform/select/platform_select.h"

namespace {

#ifdef _WIN32
// These macros are joined into kUsage by string-literal concatenation at compile time.
#define NATIVE_PLATFORM "windows"
#define USER_SETTINGS "%APPDATA%\\TavelinTools"
#else
#define NATIVE_PLATFORM "linux"
#define USER_SETTINGS "$XDG_CONFIG_HOME/TavelinTools"
#endif

const char* kUsage =
    "usage: tavelinctl [--platform " NATIVE_PLATFORM "|sim-wired|sim-receiver|sim-both] [--dir DIR] [--trace]\n"
    "                  [--verbose]\n"
    "                  COMMAND [ARGS...]\n"
    "       tavelinctl COMMAND --help\n"
    "       tavelinctl --version\n"
    "\n"
    "Global options:\n"
    "  --platform NAME  the world to run in (default: $TAVELIN_PLATFORM, or " NATIVE_PLATFORM ")\n"
    "  --dir DIR        the settings directory (default: beside the program, or\n"
    "                   " USER_SETTINGS " when that is not writable)\n"
    "  --trace          print every HID exchange with the keyboard\n"
    "  --verbose        print the device layer's diagnostics on standard error (as does\n"
    "                   TAVELIN_DEBUG=1)\n"
    "  --help           this text\n"
    "  --version        the program's version\n";

void PrintUsage(std::ostream& out) {
    out << kUsage << "\nCommands:\n";
    for (const auto& command : tavelin::cli::Commands()) {
        std::string name = command.name;
        // Pads the name to at least 14 columns and always leaves two spaces: "info" becomes 14
        // characters, while a 13-letter name becomes 15.
        name.resize(std::max<size_t>(name.size() + 2, 14), ' ');
        out << "  " << name << command.summary << "\n";
    }
}

// A mistake on the command line: one line saying what, one saying where the usage is.
int UsageMistake(const std::string& message) {
    std::cerr << "tavelinctl: " << message << "\nsee 'tavelinctl --help'\n";
    return tavelin::cli::kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tavelin::cli;
    CliContext context{{}, {}, std::cout, std::cerr, std::cin, nullptr, nullptr};
    int i = 1;
    for (; i < argc; ++i) {
        std::string arg = argv[i];
        // Advances i past the option's value; when none follows, it prints the mistake and returns
        // null, and the caller then exits with the usage status.
        auto value = [&](const char* option) -> const char* {
            if (i + 1 >= argc) {
                UsageMistake(std::string(option) + " needs a value");
                return nullptr;
            }
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            PrintUsage(std::cout);
            return kExitOk;
        } else if (arg == "--version") {
            std::cout << "tavelinctl " TAVELIN_VERSION "\n";
            return kExitOk;
        } else if (arg == "--verbose") {
            tavelin::EnableDiagnostics();
        } else if (arg == "--trace") {
            context.options.trace = true;
        } else if (arg == "--platform") {
            const char* v = value("--platform");
            if (!v) return kExitUsage;
            // An unknown name is refused before it is stored, so a bad --platform never reaches a
            // command.
            if (!tavelin::IsKnownPlatformName(v)) return UsageMistake(std::string("unknown platform '") + v + "'");
            context.options.platform = v;
        } else if (arg == "--dir") {
            const char* v = value("--dir");
            if (!v) return kExitUsage;
            context.options.dir = v;
        } else if (!arg.empty() && arg[0] == '-') {
            return UsageMistake("unknown option '" + arg + "'");
        } else {
            break;
        }
    }
    if (i >= argc) return UsageMistake("no command given");
    // i now points at the command's first argument, which is where context.args starts.
    std::string name = argv[i++];
    for (const auto& command : Commands()) {
        if (name != command.name) continue;
        // Every argument is checked, so "tavelinctl side 3 --help" prints side's usage rather than
        // setting mode 3.
        for (int j = i; j < argc; ++j) {
            if (std::strcmp(argv[j], "--help") == 0 || std::strcmp(argv[j], "-h") == 0) {
                std::cout << command.usage;
                return kExitOk;
            }
        }
        context.args.assign(argv + i, argv + argc);
        context.command = &command;
        return command.run(context);
    }
    // Reached only when no registered command has this name.
    return UsageMistake("unknown command '" + name + "'");
}
