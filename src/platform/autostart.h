#pragma once
// Whether the program starts with the user's desktop, hidden in the notification area ("-hid").
// The port has one implementation per system: on Linux the XDG autostart entry (the package
// installs the system's entry; the user's own entry of the same name overrides it), on Windows
// the user's Run value in the registry. The GUI's menu item and `tavelinctl autostart` share it.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tavelin {

// The desktop entry's file name, the same in the system's and the user's autostart folder.
inline constexpr const char* kAutostartEntryName = "org.tavelintools.TavelinTools.desktop";
// The word the started program gets: start hidden in the notification area.
inline constexpr const char* kAutostartArgument = "-hid";

struct AutostartState {
    bool on = false;
    // What decides it, for the user: the entry file or the registry value; empty when nothing
    // does (off).
    std::string source;
};

class Autostart {
public:
    virtual ~Autostart() = default;
    // False (with `error` naming the file or value and the reason) when what decides cannot be
    // read; `state` then says off.
    virtual bool Read(AutostartState& state, std::string* error = nullptr) const = 0;
    // Turns starting with the desktop on or off for this user. False, with `error` naming the
    // file or value and the reason, when it could not be stored; nothing is half-written.
    virtual bool Set(bool on, std::string* error = nullptr) = 0;
    // Starting with the desktop is on until the user turns it off. Where the system does not
    // provide that by itself (Windows, where nothing is installed for every user), the first
    // call for a user who never chose turns it on; later calls change nothing. False, with
    // `error`, when it could not be stored.
    virtual bool ApplyDefault(std::string* /*error*/ = nullptr) { return true; }
};

// The user's autostart setting on this system. `program` is what the entry starts (the GUI
// program's full path); empty: the program is not known here, and turning it on works only where
// the system's own entry says what to start.
std::unique_ptr<Autostart> MakeAutostart(const std::filesystem::path& program);

// --- the XDG autostart entries (Desktop Entry files), used on Linux --------------------------

// Where the entries are looked for: the user's folder ($XDG_CONFIG_HOME/autostart, else
// ~/.config/autostart) and the system's, in order of preference ($XDG_CONFIG_DIRS, else /etc/xdg,
// each with /autostart). Only absolute folders count, as the base-directory rules say.
struct XdgAutostartDirs {
    std::filesystem::path user;
    std::vector<std::filesystem::path> system;
    static XdgAutostartDirs FromEnvironment();
};

// The Desktop Entry implementation over explicit folders.
std::unique_ptr<Autostart> MakeXdgAutostart(XdgAutostartDirs dirs, std::filesystem::path program);

// One argument of an Exec line as the Desktop Entry rules want it: quoted in double quotes when it
// holds a reserved character (space, quotes, backslash, shell characters), with '"', '`', '$' and
// '\' escaped inside the quotes, and every '%' doubled; then escaped as a string value ("\\" for a
// backslash, "\n" for a line break and so on).
std::string DesktopExecArgument(std::string_view argument);

// The "Exec=" value that starts `program` with "-hid".
std::string DesktopExecLine(const std::filesystem::path& program);

// Whether the text of a desktop entry hides it: "Hidden=true" in its [Desktop Entry] group.
bool DesktopEntryHidden(std::string_view text);

}  // namespace tavelin
