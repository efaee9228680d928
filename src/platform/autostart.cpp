/*
 * Implements the Linux autostart setting over Desktop Entry files. FromEnvironment works out the
 * user's folder and the system folders in order of preference, and XdgAutostart reads and writes
 * the entry named kAutostartEntryName in them. Read lets an existing user entry decide and
 * otherwise falls back to the first system entry found. Set either removes the user entry so that
 * a visible system entry applies again, or writes a user entry that is shown or hidden.
 * DesktopEntryHidden parses the Hidden key, and DesktopExecArgument builds the Exec value that new
 * entries carry.
 */
#include "platform/autostart.h"

#include <cstdlib>
#include <system_error>

#include "platform/file_replace.h"

namespace tavelin {
namespace {

// Splits a colon-separated list and drops empty parts. For example, "a::b:" gives {"a", "b"}, and
// an empty text gives no parts.
std::vector<std::string> SplitList(std::string_view text) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = text.find(':', start);
        const std::string_view part = text.substr(start, end == std::string_view::npos ? text.npos : end - start);
        if (!part.empty()) parts.emplace_back(part);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return parts;
}

// Strips leading spaces and tabs, and trailing spaces, tabs and carriage returns, so that entry
// lines ending in CRLF still compare equal to their keys.
std::string Trim(std::string_view text) {
    size_t begin = 0, end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r')) --end;
    return std::string(text.substr(begin, end - begin));
}

class XdgAutostart final : public Autostart {
public:
    XdgAutostart(XdgAutostartDirs dirs, std::filesystem::path program)
        : dirs_(std::move(dirs)), program_(std::move(program)) {}

    // The state is reset first, so every early return reports off. A user entry decides even when
    // it is hidden: it then reports off, with the user file as the source. When no system entry
    // exists, the result is true, off, with an empty source.
    bool Read(AutostartState& state, std::string* error) const override {
        state = {};
        // The user's own entry decides when there is one, else the first system entry.
        std::string text;
        const std::filesystem::path user = UserEntry();
        switch (ReadFileBytes(user, text, error)) {
            case ReadOutcome::Read:
                state.on = !DesktopEntryHidden(text);
                state.source = PathText(user);
                return true;
            case ReadOutcome::Failed:
                return false;
            case ReadOutcome::Missing:
                break;
        }
        const std::filesystem::path system = SystemEntry();
        if (system.empty()) return true;
        // Any outcome other than Read fails here, including a file that vanished after SystemEntry
        // found it.
        if (ReadFileBytes(system, text, error) != ReadOutcome::Read) return false;
        state.on = !DesktopEntryHidden(text);
        state.source = PathText(system);
        return true;
    }

    // Off always writes a hidden user entry, which overrides a system entry of the same name. On
    // writes a visible user entry that starts program_, unless a visible system entry can take
    // over.
    bool Set(bool on, std::string* error) override {
        const std::filesystem::path user = UserEntry();
        if (dirs_.user.empty()) {
            if (error) *error = "no autostart folder for this user: neither XDG_CONFIG_HOME nor HOME is set";
            return false;
        }
        if (on) {
            // With the system's entry there (and not hidden itself), the user's entry only has to
            // stop overriding it: the package keeps the system's entry up to date.
            std::string text;
            const std::filesystem::path system = SystemEntry();
            // A system entry that cannot be read is treated like a missing one, so the user's own
            // entry is written instead.
            if (!system.empty() && ReadFileBytes(system, text) == ReadOutcome::Read && !DesktopEntryHidden(text))
                return Remove(user, error);
            if (program_.empty()) {
                if (error)
                    *error = "the program to start is not known here and the system has no autostart entry " +
                             std::string(kAutostartEntryName) + "; turn it on from the program's menu";
                return false;
            }
            return Write(user, EntryText(false), error);
        }
        return Write(user, EntryText(true), error);
    }

private:
    // The path is empty when FromEnvironment found no user folder.
    std::filesystem::path UserEntry() const {
        return dirs_.user.empty() ? std::filesystem::path() : dirs_.user / kAutostartEntryName;
    }

    // Returns the first system folder's entry that exists. An error while checking counts as
    // absent, and the result is an empty path when none exists.
    std::filesystem::path SystemEntry() const {
        std::error_code ec;
        for (const auto& dir : dirs_.system) {
            const auto path = dir / kAutostartEntryName;
            if (std::filesystem::exists(path, ec)) return path;
        }
        return {};
    }

    // The fallback Exec only reaches hidden entries: Set(true) refuses an unknown program before
    // it would write a visible one.
    std::string EntryText(bool hidden) const {
        std::string text =
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=TavelinTools\n"
            "Comment=Keyboard lighting, key assignments and macros\n";
        text += "Exec=" + (program_.empty() ? std::string("tavelintools -hid") : DesktopExecLine(program_)) + "\n";
        text += "Icon=tavelintools\nTerminal=false\n";
        if (hidden) text += "Hidden=true\n";
        return text;
    }

    // The autostart folder may not exist yet, so it is created first. An existing folder is not an
    // error.
    static bool Write(const std::filesystem::path& path, const std::string& text, std::string* error) {
        std::error_code ec;
        std::filesystem::create_directories(path.parent_path(), ec);
        if (ec) {
            if (error) *error = "create " + PathText(path.parent_path()) + ": " + ec.message();
            return false;
        }
        return ReplaceFileAtomically(path, text, error);
    }

    // With an error_code, removing a file that is already gone reports no error, so turning on
    // twice succeeds.
    static bool Remove(const std::filesystem::path& path, std::string* error) {
        std::error_code ec;
        std::filesystem::remove(path, ec);
        if (ec) {
            if (error) *error = "remove " + PathText(path) + ": " + ec.message();
            return false;
        }
        return true;
    }

    XdgAutostartDirs dirs_;
    std::filesystem::path program_;
};

}  // namespace

// Relative or unset values are skipped. For example, XDG_CONFIG_DIRS="/opt/xdg:rel:/etc/xdg" gives
// /opt/xdg/autostart and then /etc/xdg/autostart. When no absolute folder remains,
// /etc/xdg/autostart alone is used.
XdgAutostartDirs XdgAutostartDirs::FromEnvironment() {
    XdgAutostartDirs dirs;
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    if (configHome && std::filesystem::path(configHome).is_absolute())
        dirs.user = std::filesystem::path(configHome) / "autostart";
    else if (home && std::filesystem::path(home).is_absolute())
        dirs.user = std::filesystem::path(home) / ".config" / "autostart";
    const char* configDirs = std::getenv("XDG_CONFIG_DIRS");
    for (const std::string& dir : SplitList(configDirs ? configDirs : ""))
        if (std::filesystem::path(dir).is_absolute()) dirs.system.push_back(std::filesystem::path(dir) / "autostart");
    if (dirs.system.empty()) dirs.system.push_back("/etc/xdg/autostart");
    return dirs;
}

std::unique_ptr<Autostart> MakeXdgAutostart(XdgAutostartDirs dirs, std::filesystem::path program) {
    return std::make_unique<XdgAutostart>(std::move(dirs), std::move(program));
}

// The argument is escaped in two layers. For example, "a b" becomes "\"a b\"". An empty argument
// becomes a pair of quotes, and "50%" stays unquoted as "50%%". In a\b, the quoting layer doubles
// the backslash, and the string layer doubles both backslashes again, giving four.
std::string DesktopExecArgument(std::string_view argument) {
    static constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
    const bool quote = argument.empty() || argument.find_first_of(kReserved) != std::string_view::npos;
    // The quoting rules of the Exec key.
    std::string quoted;
    if (quote) quoted += '"';
    for (char c : argument) {
        // Only inside quotes do these characters get a backslash. An unquoted argument cannot hold
        // them, because each of them makes the argument quoted.
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) quoted += '\\';
        if (c == '%') quoted += '%';  // a literal percent sign, not a field code
        quoted += c;
    }
    if (quote) quoted += '"';
    // Then the escapes of every string value.
    std::string value;
    // This pass runs over the already quoted text, so backslashes added by the quoting are doubled
    // too.
    for (char c : quoted) {
        switch (c) {
            case '\\': value += "\\\\"; break;
            case '\n': value += "\\n"; break;
            case '\t': value += "\\t"; break;
            case '\r': value += "\\r"; break;
            default: value += c;
        }
    }
    return value;
}

std::string DesktopExecLine(const std::filesystem::path& program) {
    return DesktopExecArgument(PathText(program)) + " " + kAutostartArgument;
}

// Only keys inside the [Desktop Entry] group count, and the first Hidden key decides. The value
// must be exactly "true": "True" or "1" reads as not hidden. Comments, blank lines and lines
// without '=' are skipped, and text without that group is never hidden.
bool DesktopEntryHidden(std::string_view text) {
    bool inMainGroup = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string line = Trim(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup) continue;
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        if (Trim(std::string_view(line).substr(0, equals)) == "Hidden")
            return Trim(std::string_view(line).substr(equals + 1)) == "true";
    }
    return false;
}

}  // namespace tavelin
