// Starting with the desktop through XDG autostart entries: the user's entry overriding the
// system's, Hidden=true for off, and Exec lines that start a program whatever its path holds.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "platform/autostart.h"
#include "platform/file_replace.h"
#include "support/scratch_dir.h"

namespace tavelin {
namespace {

using test_support::ScratchDir;

std::string Read(const std::filesystem::path& path) {
    std::string bytes;
    return ReadWholeFile(path, bytes) ? bytes : std::string("(unreadable)");
}

void WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The line of `key` in an entry's text ("Exec=..."), empty when there is none.
std::string Line(const std::string& text, const std::string& key) {
    size_t at = text.find("\n" + key + "=");
    if (at == std::string::npos) return {};
    ++at;
    return text.substr(at, text.find('\n', at) - at);
}

TEST(DesktopExecTest, ArgumentsAreQuotedAndEscapedAsTheDesktopEntryRulesSay) {
    struct Case {
        const char* argument;
        const char* written;
    } cases[] = {
        {"/usr/bin/tavelintools", "/usr/bin/tavelintools"},
        {"/opt/My Tools/tavelintools", "\"/opt/My Tools/tavelintools\""},
        // Inside quotes '"', '`', '$' and '\' get a backslash; the value's escaping then doubles
        // every backslash.
        {"/home/o'neil/\"x\"/t", "\"/home/o'neil/\\\\\"x\\\\\"/t\""},
        {"/a\\b", "\"/a\\\\\\\\b\""},
        {"/a$HOME`x`", "\"/a\\\\$HOME\\\\`x\\\\`\""},
        {"/100%/t", "/100%%/t"},
        {"/a;b&c|d", "\"/a;b&c|d\""},
        {"/line\nbreak", "\"/line\\nbreak\""},
        {"", "\"\""},
    };
    for (const Case& c : cases) EXPECT_EQ(DesktopExecArgument(c.argument), c.written) << c.argument;
    EXPECT_EQ(DesktopExecLine("/opt/My Tools/tavelintools"), "\"/opt/My Tools/tavelintools\" -hid");
}

TEST(DesktopExecTest, OnlyHiddenTrueInTheMainGroupHidesAnEntry) {
    EXPECT_TRUE(DesktopEntryHidden("[Desktop Entry]\nName=x\nHidden=true\n"));
    EXPECT_TRUE(DesktopEntryHidden("# c\n[Desktop Entry]\r\nHidden = true\r\n"));
    EXPECT_FALSE(DesktopEntryHidden("[Desktop Entry]\nHidden=false\n"));
    EXPECT_FALSE(DesktopEntryHidden("[Desktop Entry]\nName=x\n"));
    EXPECT_FALSE(DesktopEntryHidden("[Desktop Entry]\nName=x\n[Desktop Action a]\nHidden=true\n"));
    EXPECT_FALSE(DesktopEntryHidden("[Desktop Entry]\nX-Hidden=true\n"));
}

class XdgAutostartTest : public ::testing::Test {
protected:
    ScratchDir scratch;
    std::filesystem::path user = scratch.path() / "config home" / "autostart";
    std::filesystem::path system = scratch.path() / "etc" / "xdg" / "autostart";
    std::filesystem::path program = scratch.path() / "it's \"my\" $tools" / "tavelintools";
    std::filesystem::path userEntry = user / kAutostartEntryName;
    std::filesystem::path systemEntry = system / kAutostartEntryName;

    std::unique_ptr<Autostart> Make() {
        return MakeXdgAutostart({user, {scratch.path() / "nothing here", system}}, program);
    }
    AutostartState State() {
        AutostartState state;
        std::string error;
        EXPECT_TRUE(Make()->Read(state, &error)) << error;
        return state;
    }
};

// An installed program: the package's entry turns it on until the user says otherwise; off is the
// user's entry with Hidden=true, on again removes it so that the package's entry counts.
TEST_F(XdgAutostartTest, WithTheSystemEntryItIsOnUntilTheUserTurnsItOff) {
    const std::string packaged = "[Desktop Entry]\nType=Application\nName=TavelinTools\nExec=/usr/bin/tavelintools -hid\n";
    WriteFile(systemEntry, packaged);
    EXPECT_TRUE(State().on);
    EXPECT_EQ(State().source, systemEntry.string());

    std::string error;
    ASSERT_TRUE(Make()->Set(false, &error)) << error;
    EXPECT_FALSE(State().on);
    EXPECT_EQ(State().source, userEntry.string());
    EXPECT_EQ(Line(Read(userEntry), "Hidden"), "Hidden=true");
    EXPECT_EQ(Read(systemEntry), packaged);

    ASSERT_TRUE(Make()->Set(true, &error)) << error;
    EXPECT_FALSE(std::filesystem::exists(userEntry));
    EXPECT_TRUE(State().on);
    EXPECT_EQ(Read(systemEntry), packaged);
}

// A program not installed by the package: on is a user entry that starts this very program,
// whatever its path holds; off hides it.
TEST_F(XdgAutostartTest, WithoutTheSystemEntryOnWritesAnEntryForThisProgram) {
    EXPECT_FALSE(State().on);
    EXPECT_EQ(State().source, "");
    std::string error;
    ASSERT_TRUE(Make()->Set(true, &error)) << error;
    EXPECT_TRUE(State().on);
    const std::string text = Read(userEntry);
    EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u) << text;
    EXPECT_EQ(Line(text, "Exec"), "Exec=\"" + scratch.path().string() + "/it's \\\\\"my\\\\\" \\\\$tools/tavelintools\" -hid");
    EXPECT_EQ(Line(text, "Type"), "Type=Application");
    EXPECT_EQ(Line(text, "Hidden"), "");

    ASSERT_TRUE(Make()->Set(false, &error)) << error;
    EXPECT_FALSE(State().on);
    EXPECT_EQ(Line(Read(userEntry), "Hidden"), "Hidden=true");
    // No temporary file is left beside the entry.
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(user)) ++files;
    EXPECT_EQ(files, 1u);
}

TEST_F(XdgAutostartTest, ErrorsNameTheFileAndTheReason) {
    // The user's autostart folder is a file: nothing can be written there.
    WriteFile(user, "not a folder");
    std::string error;
    EXPECT_FALSE(Make()->Set(false, &error));
    EXPECT_NE(error.find(user.string() + ": "), std::string::npos) << error;

    // The user's entry is a folder: it cannot be read, and the state says off.
    std::filesystem::remove(user);
    std::filesystem::create_directories(userEntry);
    AutostartState state;
    state.on = true;
    error.clear();
    EXPECT_FALSE(Make()->Read(state, &error));
    EXPECT_FALSE(state.on);
    EXPECT_NE(error.find(userEntry.string()), std::string::npos) << error;

    // Without a program and without a system entry, on cannot be done, and says why.
    std::filesystem::remove(userEntry);
    error.clear();
    EXPECT_FALSE(MakeXdgAutostart({user, {system}}, {})->Set(true, &error));
    EXPECT_NE(error.find("not known"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(userEntry));
}

TEST(XdgAutostartDirsTest, TheEnvironmentChoosesTheFoldersAndOnlyAbsoluteOnesCount) {
    const char* saved[] = {std::getenv("XDG_CONFIG_HOME"), std::getenv("XDG_CONFIG_DIRS"), std::getenv("HOME")};
    const std::string keep[] = {saved[0] ? saved[0] : "", saved[1] ? saved[1] : "", saved[2] ? saved[2] : ""};
    ::setenv("HOME", "/home/u", 1);
    ::setenv("XDG_CONFIG_HOME", "relative/config", 1);
    ::setenv("XDG_CONFIG_DIRS", "/etc/one::relative:/etc/two", 1);
    XdgAutostartDirs dirs = XdgAutostartDirs::FromEnvironment();
    EXPECT_EQ(dirs.user, "/home/u/.config/autostart");
    EXPECT_EQ(dirs.system, (std::vector<std::filesystem::path>{"/etc/one/autostart", "/etc/two/autostart"}));
    ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
    ::unsetenv("XDG_CONFIG_DIRS");
    dirs = XdgAutostartDirs::FromEnvironment();
    EXPECT_EQ(dirs.user, "/cfg/autostart");
    EXPECT_EQ(dirs.system, (std::vector<std::filesystem::path>{"/etc/xdg/autostart"}));
    const char* names[] = {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "HOME"};
    for (int i = 0; i < 3; ++i) {
        if (saved[i]) ::setenv(names[i], keep[i].c_str(), 1);
        else ::unsetenv(names[i]);
    }
}

}  // namespace
}  // namespace tavelin
