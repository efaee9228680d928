// The lighting and restore commands of tavelinctl, run as a script would run them, on the sim.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/scratch_dir.h"

namespace {

using tavelin::test_support::ReadBytes;

struct RunResult {
    int status;
    std::string out;
    std::string err;
};

// Two directories: dir is the settings directory tavelinctl writes, scratch holds the
// standard-stream files, so dir stays empty unless a command stores a setting.
class LightingCommands : public ::testing::Test {
protected:
    // Runs tavelinctl on the settings directory `dir` with `input` on standard input.
    RunResult Tavelinctl(const std::string& args, const std::string& input = "") {
        // The same three files are overwritten on each call, so each result holds only that run.
        const auto io = scratch / "io";
        std::filesystem::create_directories(io);
        std::ofstream(io / "in") << input;
        // Unsets TAVELIN_PLATFORM so the environment cannot choose the platform; each test picks a
        // simulator with --platform or runs with none to only read stored settings.
        std::string command = "env -u TAVELIN_PLATFORM '" TAVELINCTL_PATH "' --dir '" +
                              dir.path().string() + "' " + args + " <'" + (io / "in").string() + "' >'" +
                              (io / "out").string() + "' 2>'" + (io / "err").string() + "'";
        const int raw = std::system(command.c_str());
        // A command ended by a signal reports status -1.
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadBytes(io / "out"), ReadBytes(io / "err")};
    }

    tavelin::test_support::ScratchDir dir;
    tavelin::test_support::ScratchDir scratch;
};

// One " 00" per byte: ZeroBytes(2) is " 00 00".
std::string ZeroBytes(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += " 00";
    return text;
}

TEST_F(LightingCommands, ReceiverEffectIsOneFrameAndIsStored) {
    auto run = Tavelinctl("--platform sim-receiver --trace effect 5 --brightness 4 --speed 2");
    EXPECT_EQ(run.status, 0) << run.err;
    // One frame of 10 shown bytes plus 55 zero bytes, 65 in all.
    EXPECT_EQ(run.out, "write 00 BB AA 99 88 AA 06 04 02 00" + ZeroBytes(55) +
                           "\neffect 5 (Reactive): brightness 4, speed 2, direction 0, selection 0\n");
    // Run without --platform or --trace: it only shows the stored effect, proving the first run
    // saved it.
    auto shown = Tavelinctl("effect");
    EXPECT_EQ(shown.out, "effect 5 (Reactive): brightness 4, speed 2, direction 0, selection 0\n");
}

TEST_F(LightingCommands, WiredSideModeAndItsLabel) {
    auto run = Tavelinctl("--platform sim-wired --trace side 7 --brightness 5");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "set-feature 07 FF FF 20 00 00 57 00\nside mode 7 (Cyan): brightness 5\n");
    auto receiver = Tavelinctl("--platform sim-receiver --trace side 1");
    EXPECT_EQ(receiver.status, 0) << receiver.err;
    // The receiver has no side-light command, so the setting is stored and nothing is traced.
    EXPECT_EQ(receiver.out, "side mode 1 (Breathing): speed 4\n(the receiver has no side-light command: stored, not sent)\n");
}

TEST_F(LightingCommands, ValuesOutsideTheLimitsAreRefusedBeforeAnythingHappens) {
    for (const char* args : {"effect 5 --brightness 6", "effect 1 --speed 5", "effect 20", "effect -1",
                             "effect --speed 1", "side 12", "side 3 --brightness 8", "side 3 --brightness x"}) {
        SCOPED_TRACE(args);
        auto run = Tavelinctl(std::string("--platform sim-wired --trace ") + args);
        // Each bad value exits with status 2 and a hint to the command's help.
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "") << "nothing sent";
        EXPECT_NE(run.err.find("\nsee 'tavelinctl "), std::string::npos) << run.err;
    }
    // Nothing was written to the settings directory by any refused command.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "nothing stored";
}

TEST_F(LightingCommands, RestoreAsksUnlessToldYes) {
    // Stores an effect first so restore has a file to replace.
    ASSERT_EQ(Tavelinctl("--platform sim-wired effect 3 --speed 1").status, 0);
    const std::string stored = ReadBytes(dir / "ledeffect.xml");

    // Answering n exits with status 1 and leaves the stored file byte for byte as it was.
    auto declined = Tavelinctl("--platform sim-wired --trace restore", "n\n");
    EXPECT_EQ(declined.status, 1);
    EXPECT_NE(declined.out.find("are you sure you want to continue?"), std::string::npos);
    EXPECT_EQ(declined.out.find("write"), std::string::npos);
    EXPECT_EQ(ReadBytes(dir / "ledeffect.xml"), stored);

    auto confirmed = Tavelinctl("--platform sim-wired --trace restore", "y\n");
    EXPECT_EQ(confirmed.status, 0) << confirmed.err;
    EXPECT_NE(confirmed.out.find("write 07 F0 AA 00 00 00 00 00\n"), std::string::npos) << confirmed.out;
    // After a confirmed restore both settings read back as the defaults.
    EXPECT_EQ(Tavelinctl("effect").out, "effect: Keyboard's own setting\n");
    EXPECT_EQ(Tavelinctl("side").out, "side mode 0 (Rainbow flow): speed 4\n");
}

}  // namespace
