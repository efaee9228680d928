// tavelinctl driver and inject, run as a script would run them.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Exit status and the two captured streams of one tavelinctl run.
struct Result {
    int status;
    std::string out;
    std::string err;
};

std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs tavelinctl through the shell with its two streams sent to files in a temporary directory
// named after this process, then reads both back; each run reuses that directory and removes it
// afterwards.
Result Tavelinctl(const std::string& args) {
    auto dir = std::filesystem::temp_directory_path() / ("tavelinctl-driver-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // Unsetting TAVELIN_PLATFORM leaves --platform as the only way the platform is chosen. The
    // arguments go in unquoted, so the shell splits them into words as it would for a script's
    // command line.
    std::string command = "env -u TAVELIN_PLATFORM '" TAVELINCTL_PATH "' " + args + " >'" +
                          (dir / "out").string() + "' 2>'" + (dir / "err").string() + "'";
    int raw = std::system(command.c_str());
    // A run that did not end by exiting gets status -1, which no expectation here matches.
    Result result{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp(dir / "out"), Slurp(dir / "err")};
    std::filesystem::remove_all(dir);
    return result;
}

TEST(TavelinctlDriver, StatusOnTheSimFindsBoth) {
    auto run = Tavelinctl("--platform sim-wired driver status");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "filter driver:  answering\nvirtual device: found\n");
    auto install = Tavelinctl("--platform sim-receiver driver install");
    EXPECT_EQ(install.status, 0) << install.err;
    EXPECT_EQ(Tavelinctl("--platform sim-wired driver start").status, 2);
}

TEST(TavelinctlInject, TracePrintsTheCarrierWritten) {
    auto run = Tavelinctl("--platform sim-wired --trace inject 0x000C0192 down");
    EXPECT_EQ(run.status, 0) << run.err;
    std::string expected = "write 05 04 92 01";
    // Four bytes are shown, then one " 00" for each index from 4 to 63, sixty in all, so the
    // traced write is 64 bytes long.
    for (int i = 4; i < 64; ++i) expected += " 00";
    EXPECT_EQ(run.out, expected + "\n");
}

TEST(TavelinctlInject, BadCodesAndStates) {
    // Each malformed argument gets status 2: a non-hex digit, an unknown state word and a
    // nine-digit code. A code that parses but has no input gets status 1 and is named on standard
    // error.
    EXPECT_EQ(Tavelinctl("--platform sim-wired inject 0x0007000G down").status, 2);
    EXPECT_EQ(Tavelinctl("--platform sim-wired inject 0x00070004 pressed").status, 2);
    EXPECT_EQ(Tavelinctl("--platform sim-wired inject 0x123456789 down").status, 2);
    auto unhandled = Tavelinctl("--platform sim-wired inject 0x00090001 down");
    EXPECT_EQ(unhandled.status, 1);
    EXPECT_NE(unhandled.err.find("no input for key code 0x00090001"), std::string::npos);
}

}  // namespace
