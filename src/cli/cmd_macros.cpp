// tavelinctl macros: the macro library in macro.xml: listed, exported to a file, or added to
// (or replaced) from one.
#include <ostream>
#include <system_error>

#include "cli/cli_command.h"
#include "cli/settings_text.h"
#include "macro/macro_exchange.h"
#include "macro/macro_store.h"

namespace tavelin::cli {
namespace {

// The library is loaded only when macro.xml exists, so a missing file is not an error and the
// store is exported as it stands. A file that exists but fails to load stops the export with its
// reason.
int Export(CliContext& context, const std::string& target) {
    const auto path = context.settingsDir() / "macro.xml";
    MacroStore& store = context.state().macros;
    std::error_code ec;
    // The error_code overload does not throw; when existence cannot be determined, the file is
    // treated as missing.
    if (std::filesystem::exists(path, ec) && !store.Load(path)) {
        context.err << "tavelinctl macros export: " << store.LastError() << "\n";
        return kExitFailure;
    }
    // "-" writes the serialized library to standard output, and success is judged by the stream's
    // state.
    if (target == "-") {
        context.out << store.SerializeLibrary();
        return context.out.good() ? kExitOk : kExitFailure;
    }
    std::string error;
    if (!ExportMacroLibrary(store, target, &error)) {
        context.err << "tavelinctl macros export: " << error << "\n";
        return kExitFailure;
    }
    // The count line is printed only for a file target, so that with "-" standard output holds
    // nothing but the library text.
    context.out << "exported " << store.GroupCount() << (store.GroupCount() == 1 ? " group" : " groups") << " to "
                << target << "\n";
    return kExitOk;
}

// Steps run in a fixed order: parse the source into a throwaway probe, then load macro.xml or set
// an unreadable one aside, then import, then report.
int Import(CliContext& context, const std::string& source, MacroImport mode) {
    const auto path = context.settingsDir() / "macro.xml";
    // The file is checked first, so that a refused import touches nothing at all.
    std::vector<MacroGroup> probe;
    std::string error;
    // A source that cannot be read or parsed exits with the usage status before macro.xml is
    // loaded, set aside or written.
    if (!ReadMacroLibrary(source, probe, &error)) {
        context.err << "tavelinctl macros import: " << error << "\n";
        return kExitUsage;
    }
    MacroStore& store = context.state().macros;
    // A failed Load covers both a missing file and an unreadable one; SetAsideUnread deals with
    // both.
    if (!store.Load(path)) {
        // Missing: the import starts the library. Unreadable: kept aside before anything is written.
        if (!store.SetAsideUnread()) {
            context.err << "tavelinctl macros import: " << store.LastError() << "\n";
            return kExitFailure;
        }
        // The notice says where an unreadable library was kept; it is empty when nothing was set
        // aside.
        if (std::string notice = store.TakeSetAsideNotice(); !notice.empty())
            context.err << "tavelinctl macros import: " << notice << "\n";
    }
    bool unreadable = false;
    int imported = 0;
    std::vector<MacroRename> renamed;
    // The source is read again here. unreadable marks a failure to read it, which gets the usage
    // status; any other failure gets the failure status.
    if (!ImportMacroLibrary(store, source, mode, &error, &unreadable, &imported, &renamed)) {
        context.err << "tavelinctl macros import: " << error
                    << "\n";
        return unreadable ? kExitUsage : kExitFailure;
    }
    // imported counts the groups taken from the source, and GroupCount is the library afterwards:
    // adding 2 groups to 3 prints "added 2 groups from FILE; ... holds 5 groups".
    context.out << (mode == MacroImport::Replace ? "replaced the library with " : "added ") << imported
                << (imported == 1 ? " group" : " groups") << " from " << source << "; " << path.string() << " holds "
                << store.GroupCount() << (store.GroupCount() == 1 ? " group" : " groups") << "\n";
    // One line for each imported group that got a new name because its own was already in the
    // library.
    for (const MacroRename& r : renamed)
        context.out << "renamed \"" << r.from << "\" to \"" << r.to << "\": the name was taken\n";
    return kExitOk;
}

// Only reads: a missing macro.xml is reported as no library and still counts as success.
int List(CliContext& context) {
    const auto path = context.settingsDir() / "macro.xml";
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        context.out << "no macro library: " << path.string() << " does not exist\n";
        return kExitOk;
    }
    MacroStore& store = context.state().macros;
    if (!store.Load(path)) {
        context.err << "tavelinctl macros: " << store.LastError() << "\n";
        return kExitFailure;
    }
    context.out << path.string() << ": " << store.GroupCount() << (store.GroupCount() == 1 ? " group" : " groups")
                << "\n";
    // Group and item numbers start at 0; group names go through Printable so text from the file
    // cannot drive the terminal.
    for (int32_t g = 0; g < store.GroupCount(); ++g) {
        const MacroGroup& group = *store.Group(g);
        context.out << "\ngroup " << g << " \"" << Printable(group.name) << "\": " << group.ItemCount()
                    << (group.ItemCount() == 1 ? " item" : " items") << "\n";
        for (int32_t i = 0; i < group.ItemCount(); ++i) {
            const MacroItem& item = *group.Item(i);
            context.out << "  " << i << "  " << KeyLabel(item.code, item.name) << "  " << KeyStateText(item.state)
                        << "  " << item.delay << " ms\n";
        }
    }
    return kExitOk;
}

int Run(CliContext& context) {
    const auto& args = context.args;
    if (args.empty()) return List(context);
    if (args[0] == "export") {
        if (args.size() != 2) return UsageError(context, "export takes one FILE (- for standard output)");
        return Export(context, args[1]);
    }
    if (args[0] == "import") {
        std::string file;
        MacroImport mode = MacroImport::Add;
        // --replace may come before or after the file; the first non-empty other word is the file.
        // "import a.xml --replace" replaces from a.xml, while "import a b" or an empty word is a
        // usage error.
        for (size_t i = 1; i < args.size(); ++i) {
            if (args[i] == "--replace") mode = MacroImport::Replace;
            else if (file.empty() && !args[i].empty()) file = args[i];
            else return UsageError(context, "import takes one FILE and --replace");
        }
        if (file.empty()) return UsageError(context, "import needs a FILE");
        return Import(context, file, mode);
    }
    // The unknown word passes through Printable before it is echoed.
    return UsageError(context, "unknown subcommand '" + Printable(args[0]) + "'");
}

const CommandRegistration registration({
    "macros",
    "list, export or import the macro groups",
    "usage: tavelinctl [--dir DIR] macros\n"
    "       tavelinctl [--dir DIR] macros export FILE\n"
    "       tavelinctl [--dir DIR] macros import FILE [--replace]\n\n"
    "Without a subcommand, prints every macro group of macro.xml in the settings directory with its\n"
    "number of items and, for each item, the key's name and code, whether it goes down or up, and\n"
    "the delay after it. The file is only read.\n\n"
    "export writes the groups to FILE (- for standard output) in macro.xml's own format, without\n"
    "the macro window's settings; an empty library is a \"macro\" element with no groups.\n"
    "import adds the groups of FILE to the library, a name that is already taken getting \" (2)\",\n"
    "\" (3)\", ...; with --replace they replace the whole library. A FILE that cannot be read or\n"
    "parsed is refused with exit status 2 and nothing is written. A macro.xml that cannot be read\n"
    "is kept under a new name (printed) before the import writes a new one.\n",
    Run,
});

}  // namespace
}  // namespace tavelin::cli
