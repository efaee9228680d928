// tavelinctl autostart: shows and sets the user's XDG autostart entry as a user runs it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/scratch_dir.h"

namespace tavelin {
namespace {

using test_support::ReadBytes;
using test_support::ScratchDir;
using test_support::WriteBytes;

struct CtlRun {
    int status;
    std::string out;
    std::string err;
};

// tavelinctl with the user's configuration in `dir`/home and the system's in `dir`/xdg.
CtlRun Autostart(const ScratchDir& dir, const std::string& args) {
    // Points both XDG variables into the scratch directory, so the run never reads or writes the
    // user's real configuration.
    const std::string command = "env XDG_CONFIG_HOME='" + (dir / "home").string() + "' XDG_CONFIG_DIRS='" +
                                (dir / "xdg").string() + "' '" TAVELINCTL_PATH "' autostart " + args + " >'" +
                                (dir / "out.txt").string() + "' 2>'" + (dir / "err.txt").string() + "'";
    const int raw = std::system(command.c_str());
    CtlRun run{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadBytes(dir / "out.txt"), ReadBytes(dir / "err.txt")};
    // Removed after reading, so between runs the scratch directory holds only the home and xdg
    // folders.
    std::filesystem::remove(dir / "out.txt");
    std::filesystem::remove(dir / "err.txt");
    return run;
}

TEST(TavelinctlAutostart, ShowsAndSetsTheUsersEntryOverTheSystems) {
    ScratchDir dir;
    const std::string system = (dir / "xdg" / "autostart" / "org.tavelintools.TavelinTools.desktop").string();
    const std::string user = (dir / "home" / "autostart" / "org.tavelintools.TavelinTools.desktop").string();
    // With neither folder present, autostart shows off.
    CtlRun run = Autostart(dir, "");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "autostart: off\n");

    std::filesystem::create_directories(dir / "xdg" / "autostart");
    WriteBytes(system, "[Desktop Entry]\nType=Application\nName=TavelinTools\nExec=tavelintools -hid\n");
    run = Autostart(dir, "");
    EXPECT_EQ(run.out, "autostart: on (" + system + ")\n");
    // Turning off over an enabled system entry writes a user entry with Hidden=true that shadows
    // it.
    run = Autostart(dir, "off");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "autostart: off (" + user + ")\n");
    EXPECT_NE(ReadBytes(user).find("\nHidden=true\n"), std::string::npos);
    // Turning on removes the user's entry instead of writing one, since the system's entry then
    // applies again.
    run = Autostart(dir, "on");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "autostart: on (" + system + ")\n");
    EXPECT_FALSE(std::filesystem::exists(user));
}

TEST(TavelinctlAutostart, WrongWordsAndUnwritableFoldersAreReported) {
    ScratchDir dir;
    CtlRun run = Autostart(dir, "yes");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("expected on or off, not 'yes'"), std::string::npos) << run.err;
    // Two words are refused the same way as a wrong one.
    run = Autostart(dir, "on off");
    EXPECT_EQ(run.status, 2);

    // A file where home should be makes creating home/autostart fail: status 1, nothing on
    // standard output, and the path in the error.
    WriteBytes(dir / "home", "a file where the configuration folder should be");
    run = Autostart(dir, "off");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("tavelinctl autostart: create " + (dir / "home" / "autostart").string() + ": "),
              std::string::npos)
        << run.err;
}

}  // namespace
}  // namespace tavelin
