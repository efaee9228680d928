// tavelinctl macros: the macro library in macro.xml, read without changing it.
#include <ostream>
#include <system_error>

#include "cli/cli_command.h"
#include "cli/settings_text.h"
#include "macro/macro_store.h"

namespace tavelin::cli {
namespace {

int Run(CliContext& context) {
    if (!context.args.empty()) return UsageError(context, "takes no arguments");
    const auto path = context.settingsDir() / "macro.xml";
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        context.out << "no macro library: " << path.string() << " does not exist\n";
        return kExitOk;
    }
    MacroStore store;
    if (!store.Load(path)) {
        context.err << "tavelinctl macros: " << store.LastError() << "\n";
        return kExitFailure;
    }
    context.out << path.string() << ": " << store.GroupCount() << (store.GroupCount() == 1 ? " group" : " groups")
                << "\n";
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

const CommandRegistration registration({
    "macros",
    "list the macro groups and their key events",
    "usage: tavelinctl [--dir DIR] macros\n\n"
    "Prints every macro group of macro.xml in the settings directory with its number of items and,\n"
    "for each item, the key's name and code, whether it goes down or up, and the delay after it.\n"
    "The file is only read.\n",
    Run,
});

}  // namespace
}  // namespace tavelin::cli
