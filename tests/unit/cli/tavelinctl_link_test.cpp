// Runs the built tavelinctl and checks what a script would see: standard output, standard error
// and the exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>

namespace {

// What a script sees of one run: exit status, standard output and standard error.
struct Run {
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

// `env` is prepended to the command line ("TAVELIN_PLATFORM=sim-receiver ...").
Run Tavelinctl(const std::string& args, const std::string& env = "") {
    // One directory per test process, reused by each run and removed after it.
    auto dir = std::filesystem::temp_directory_path() / ("tavelinctl-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The extra assignment comes after "-u TAVELIN_PLATFORM", so a test that passes
    // "TAVELIN_PLATFORM=..." sets the variable again after the unset. Every other run starts
    // without it.
    std::string command = "env -u TAVELIN_PLATFORM " + env + " '" TAVELINCTL_PATH "' " + args + " >'" +
                          (dir / "out").string() + "' 2>'" + (dir / "err").string() + "'";
    int raw = std::system(command.c_str());
    // -1 stands for a run that did not exit normally.
    Run run{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp(dir / "out"), Slurp(dir / "err")};
    std::filesystem::remove_all(dir);
    return run;
}

// With --trace, the feature report written and the one read back each print as a line before the
// usual answer, all on standard output.
TEST(TavelinctlInfo, WiredTraceShowsTheQueryAndItsAnswer) {
    auto run = Tavelinctl("--platform sim-wired --trace info");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "set-feature 07 F1 00 00 00 00 00 00\n"
              "get-feature 07 01 03 00 00 00 00 00\n"
              "path: wired\n"
              "firmware: v1.3\n");
}

// With both paths present the wired one is used. With no --platform, the environment variable
// alone picks the receiver, whose firmware line differs.
TEST(TavelinctlInfo, PathChoice) {
    auto both = Tavelinctl("--platform sim-both info");
    EXPECT_EQ(both.status, 0);
    EXPECT_EQ(both.out, "path: wired\nfirmware: v1.3\n");
    auto receiver = Tavelinctl("info", "TAVELIN_PLATFORM=sim-receiver");
    EXPECT_EQ(receiver.status, 0);
    EXPECT_EQ(receiver.out, "path: receiver\nfirmware: v1.0\n");
}

TEST(TavelinctlInfo, NoKeyboardIsStatusOne) {
    // This machine has no such keyboard; nothing waits on a device that is not there.
    auto run = Tavelinctl("--platform linux info");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "no keyboard found\n");
}

TEST(TavelinctlInfo, DiagnosticsAreSilentUnlessAskedForAndThenGoToStandardError) {
    const std::string output = "path: wired\nfirmware: v1.3\n";
    // Neither the flag nor TAVELIN_DEBUG=1 keeps standard error free of the discovery line, and
    // either one shows it. Standard output is the same in all three cases.
    for (const auto& [args, env, shown] : {std::tuple{"", "TAVELIN_DEBUG=0", false},
                                           std::tuple{"--verbose ", "TAVELIN_DEBUG=0", true},
                                           std::tuple{"", "TAVELIN_DEBUG=1", true}}) {
        auto run = Tavelinctl(std::string(args) + "--platform sim-wired info", env);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, output) << args << env;
        // shown is compared with whether the line was found, so the check fails both when the
        // diagnostic leaks and when it is missing.
        EXPECT_EQ(run.err.find("hid discovery: interfaces of class {4d1e55b2-f16f-11cf-88cb001111000030}\n") !=
                      std::string::npos,
                  shown) << args << env << run.err;
        // A write that went through is no error.
        EXPECT_EQ(run.err.find(" failed: "), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find(" not done within "), std::string::npos) << run.err;
    }
}

TEST(TavelinctlList, ListsTheVendorsInterfacesWithTheirNumbers) {
    auto run = Tavelinctl("--platform sim-wired list");
    EXPECT_EQ(run.status, 0) << run.err;
    // The command interface is listed with its product, interface number, collection, usage page
    // and usage. A decoy with another product is listed too, so the listing does not drop
    // interfaces by product.
    EXPECT_NE(run.out.find("sim/wired/7 product=0x7E80 interface=1 collection=7 "
                           "usage-page=0xFF00 usage=0x0001\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("sim/decoy/4 product=0x7FFF interface=3 collection=-1"),
              std::string::npos);
    EXPECT_EQ(run.out.find('#'), std::string::npos) << "device nodes, not interface paths";
    // The sim-wired platform offers no receiver, so none of its nodes appear.
    EXPECT_EQ(run.out.find("sim/receiver"), std::string::npos);
}

TEST(TavelinctlUsage, BadUsageIsStatusTwoWithAHint) {
    // An extra argument and an unknown platform name are both usage errors with status 2. --help
    // after a command prints that command's usage on standard output and exits 0.
    auto extra = Tavelinctl("--platform sim-wired info now");
    EXPECT_EQ(extra.status, 2);
    EXPECT_NE(extra.err.find("see 'tavelinctl info --help'"), std::string::npos);
    auto platform = Tavelinctl("--platform sim-nothing list");
    EXPECT_EQ(platform.status, 2);
    auto help = Tavelinctl("list --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: tavelinctl list"), std::string::npos);
}

}  // namespace
