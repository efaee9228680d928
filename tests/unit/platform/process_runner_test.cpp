/*
 * Tests SplitCommandLine and SpawnProcessRunner. SplitCommandLine follows Windows argument rules:
 * whitespace separates arguments, double quotes group, backslashes matter only before a quote, and
 * shell characters stay plain text. SpawnProcessRunner starts a program with those arguments and
 * returns its exit code. DriverArchitectureFor maps a machine name to a driver folder name.
 */
#include <gtest/gtest.h>

#include "platform/linux/spawn_process_runner.h"
#include "platform/process_runner.h"

namespace tavelin {
namespace {

struct SplitCase {
    const char* commandLine;
    std::vector<std::string> arguments;
};

class SplitCommandLineTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitCommandLineTest, SplitsLikeTheWindowsRules) {
    EXPECT_EQ(SplitCommandLine(GetParam().commandLine), GetParam().arguments);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitCommandLineTest,
    ::testing::Values(
        SplitCase{" remove root\\vhidev", {"remove", "root\\vhidev"}},
        SplitCase{" install \"/opt/Tavelin Tools/driver/x64/vhidev.inf\" root\\vhidev",
                  {"install", "/opt/Tavelin Tools/driver/x64/vhidev.inf", "root\\vhidev"}},
        SplitCase{"a\\\\\"b c\" d", {"a\\b c", "d"}},          // 2n backslashes: n, and a quote
        SplitCase{"\"a\\\"b\" ; rm -rf ~", {"a\"b", ";", "rm", "-rf", "~"}},  // nothing is interpreted
        SplitCase{"\t\"\" x", {"", "x"}},
        SplitCase{"   ", {}}));

TEST(SpawnProcessRunnerTest, RunsWithTheArgumentsAndReportsTheExitStatus) {
    SpawnProcessRunner runner;
    int code = -1;
    // test exits 0 because both quoted words arrive whole and equal; on the next call they differ,
    // so it exits 1.
    ASSERT_TRUE(runner.RunAndWait("/usr/bin/test", " \"a b\" = \"a b\"", &code));
    EXPECT_EQ(code, 0);
    ASSERT_TRUE(runner.RunAndWait("/usr/bin/test", " \"a b\" = a", &code));
    EXPECT_EQ(code, 1);
    std::string error;
    EXPECT_FALSE(runner.RunAndWait("/nonexistent/vhidsetup", " remove root\\vhidev", &code, &error));
    // The error takes the form "start <program>: <system reason>".
    EXPECT_EQ(error, "start /nonexistent/vhidsetup: No such file or directory");
    // An empty program name fails even when no error string is passed.
    EXPECT_FALSE(runner.RunAndWait("", " remove root\\vhidev"));
}

TEST(SpawnProcessRunnerTest, ThePackageFolderFollowsTheMachine) {
    EXPECT_EQ(DriverArchitectureFor("x86_64"), "x64");
    EXPECT_EQ(DriverArchitectureFor("i686"), "x86");
    // Names other than these two pass through unchanged.
    EXPECT_EQ(DriverArchitectureFor("aarch64"), "aarch64");
    SpawnProcessRunner runner;
    // The trailing '/' lets a file name be appended directly.
    EXPECT_EQ(runner.ProgramDirectory().back(), '/');
}

}  // namespace
}  // namespace tavelin
