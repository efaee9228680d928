// tavelinctl assignments: the reassigned keys in record.xml, read without changing it.
#include <ostream>
#include <system_error>

#include "cli/cli_command.h"
#include "cli/settings_text.h"
#include "macro/assignment_store.h"

namespace tavelin::cli {
namespace {

// Codes outside 0 to 3 are printed as "type N" rather than refused, so an unknown entry still
// lists.
std::string TypeText(int32_t type) {
    switch (type) {
        case 0: return "macro";
        case 1: return "single key";
        case 2: return "function key";
        case 3: return "key combination";
        default: return "type " + std::to_string(type);
    }
}

int Run(CliContext& context) {
    if (!context.args.empty()) return UsageError(context, "takes no arguments");
    const auto path = context.settingsDir() / "record.xml";
    // The error_code keeps exists() from throwing; a failed check counts as a missing file.
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        // A missing record.xml is not an error: no key is reassigned, so the status is 0.
        context.out << "no key assignments: " << path.string() << " does not exist\n";
        return kExitOk;
    }
    AssignmentStore& store = context.state().assignments;
    // A file that exists but cannot be read gives status 1 with the store's own reason.
    if (!store.Load(path)) {
        context.err << "tavelinctl assignments: " << store.LastError() << "\n";
        return kExitFailure;
    }
    auto list = store.Entries();
    // Singular only for exactly one: "1 key", "0 keys", "3 keys".
    context.out << path.string() << ": " << list->size() << (list->size() == 1 ? " key" : " keys")
                << " reassigned\n";
    for (const KeyAssignment& a : *list) {
        context.out << "\n" << KeyLabel(static_cast<uint32_t>(a.code), a.name) << ": " << TypeText(a.type) << " \""
                    << Printable(a.group) << "\", play kind " << a.play << ", repeat " << a.repeat << ", "
                    << a.items.size() << (a.items.size() == 1 ? " item" : " items") << "\n";
        // Items are numbered from 0, each line giving the key, its state and its delay in
        // milliseconds.
        for (size_t i = 0; i < a.items.size(); ++i) {
            const MacroItem& item = a.items[i];
            context.out << "  " << i << "  " << KeyLabel(item.code, item.name) << "  " << KeyStateText(item.state)
                        << "  " << item.delay << " ms\n";
        }
    }
    return kExitOk;
}

const CommandRegistration registration({
    "assignments",
    "list the reassigned keys and what each does",
    "usage: tavelinctl [--dir DIR] assignments\n\n"
    "Prints every reassigned key of record.xml in the settings directory: the key's name and code,\n"
    "what it does (macro, single key, function key or key combination, with its name), the play\n"
    "kind, the repeat count and the key events it sends. The file is only read.\n",
    Run,
});

}  // namespace
}  // namespace tavelin::cli
