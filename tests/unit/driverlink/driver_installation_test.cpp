/*
 * Tests for installing the drivers: finding the installer tool and the INF, and the command lines
 * it is run with, checked against the runs the simulated package tool records. Each fixture test
 * gets a simulated world with no driver installed, a tool rooted at "/opt/TavelinTools/" for x64,
 * and a temporary directory of its own. The virtual device must use the world's HID port before
 * installing, so that a successful install can be confirmed by opening it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "driverlink/driver_installation.h"
#include "driverlink/vhidev.h"
#include "platform/sim/sim_driver_package.h"

namespace tavelin {
namespace {

namespace fs = std::filesystem;
using ToolRun = SimPackageTool::Run;

class DriverInstallationTest : public ::testing::Test {
protected:
    void SetUp() override {
        vhidev.UsePort(world->hidPort());
        // Naming the directory by process id and test name keeps parallel processes and different
        // tests apart; TearDown removes the whole tree.
        directory = fs::temp_directory_path() / ("tavelin-driver-" + std::to_string(::getpid()) + "-" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(directory);
    }
    void TearDown() override { fs::remove_all(directory); }

    std::shared_ptr<SimWorld> world = MakeSimWorld("sim-wired");
    SimDriverPackage package{world, false, "/opt/TavelinTools/", "x64"};
    VHidev vhidev;
    fs::path directory;
};

// `parts` joined with the system's path separator.
std::string Join(std::initializer_list<std::string> parts) {
    // Join inserts the separator only between parts: {"a", "b"} gives "a/b" where the separator is
    // '/', and an empty first part adds no separator, so {"", "x"} gives "x".
    std::string out;
    for (const auto& part : parts) out += (out.empty() ? "" : std::string(1, kPathSeparator)) + part;
    return out;
}
// The tool root already ends in '/', so this is "/opt/TavelinTools/driver" plus separator plus
// "x64".
const std::string kDefaultX64 = "/opt/TavelinTools/" + Join({"driver", "x64"});

TEST_F(DriverInstallationTest, APresentDeviceStartsNothing) {
    SimDriverPackage installed(world, true);
    EXPECT_TRUE(InstallDrivers(vhidev, *installed.tool));
    EXPECT_TRUE(installed.tool->Runs().empty());
}

TEST_F(DriverInstallationTest, RemovesWithTheDefaultDirectoryThenInstallsTheChosenInf) {
    const std::string dir = directory.string();
    ASSERT_TRUE(InstallDrivers(vhidev, *package.tool, dir));
    // The remove step always runs the installer from the default x64 directory, even when a
    // directory is chosen; only the install uses the chosen directory and its quoted INF path.
    EXPECT_EQ(package.tool->Runs(),
              (std::vector<ToolRun>{{Join({kDefaultX64, kDriverInstallerName}), " remove root\\vhidev"},
                                {Join({dir, kDriverInstallerName}), " install \"" + Join({dir, "vhidev.inf"}) + "\" root\\vhidev"}}));
    EXPECT_TRUE(vhidev.IsOpen());
    EXPECT_TRUE(package.filter->Installed());
}

TEST_F(DriverInstallationTest, ARunningServiceIsNotInstalledAgain) {
    // The capture driver answers, but the virtual device is not there for this user.
    SimDriverPackage running(world, true);
    world->RemoveDevice(running.virtualDevice);
    // With the filter answering, InstallDrivers gives false and starts no tool, even though the
    // virtual device is gone.
    EXPECT_FALSE(InstallDrivers(vhidev, *running.tool, {}, running.filter.get()));
    EXPECT_TRUE(running.tool->Runs().empty());
    // Without the service the package is installed as before.
    EXPECT_TRUE(InstallDrivers(vhidev, *package.tool, {}, package.filter.get()));
    EXPECT_EQ(package.tool->Runs().size(), 2u);
}

TEST_F(DriverInstallationTest, OnlyAFileNamedVhidfltInfIsTheInf) {
    // A directory with that name is not taken as the INF, so the choice falls back to vhidev.inf.
    fs::create_directory(directory / "vhidflt.inf");
    EXPECT_EQ(ChooseInfPath(directory.string()), Join({directory.string(), "vhidev.inf"}));
    fs::remove(directory / "vhidflt.inf");
    std::ofstream(directory / "vhidflt.inf") << "[Version]\n";
    EXPECT_EQ(ChooseInfPath(directory.string()), Join({directory.string(), "vhidflt.inf"}));
}

TEST_F(DriverInstallationTest, TheDefaultDirectoryFollowsTheArchitecture) {
    ASSERT_TRUE(InstallDrivers(vhidev, *package.tool));
    EXPECT_EQ(package.tool->Runs().back(),
              (ToolRun{Join({kDefaultX64, kDriverInstallerName}),
                   " install \"" + Join({kDefaultX64, "vhidev.inf"}) + "\" root\\vhidev"}));
    SimDriverPackage x86(MakeSimWorld("sim-wired"), false, "/opt/TavelinTools/", "x86");
    EXPECT_EQ(DefaultDriverDirectory(*x86.tool), "/opt/TavelinTools/" + Join({"driver", "x86"}));
}

TEST_F(DriverInstallationTest, AMissingToolOrAFailedInstallGivesFalse) {
    package.tool->SetStartable(false);
    EXPECT_FALSE(InstallDrivers(vhidev, *package.tool));
    // Both the remove and the install are still tried when the tool cannot start.
    EXPECT_EQ(package.tool->Runs().size(), 2u);
    package.tool->SetStartable(true);
    package.tool->SetInstallWorks(false);
    EXPECT_FALSE(InstallDrivers(vhidev, *package.tool));
    EXPECT_FALSE(vhidev.IsOpen());
    EXPECT_FALSE(RunAndWait(*package.tool, "", " remove root\\vhidev"));
}

TEST(InstallCommandLineTest, AQuoteInThePathCannotEndTheArgument) {
    EXPECT_EQ(InstallCommandLine("/a b/vhidev.inf"), " install \"/a b/vhidev.inf\" root\\vhidev");
    const std::string odd = "/x\" --force \"/vhidev.inf";
    // Splitting the built line must give back exactly three arguments, so embedded quotes and
    // backslashes stay inside the path.
    EXPECT_EQ(SplitCommandLine(InstallCommandLine(odd)), (std::vector<std::string>{"install", odd, "root\\vhidev"}));
    const std::string backslashes = "/x\\\\\"y/vhidev.inf";
    EXPECT_EQ(SplitCommandLine(InstallCommandLine(backslashes)),
              (std::vector<std::string>{"install", backslashes, "root\\vhidev"}));
}

}  // namespace
}  // namespace tavelin
