// tavelinctl as a user meets it, as one table: each row a command line run in order on one
// settings directory (on the simulated wired keyboard where a keyboard is needed), with what it
// must print on standard output and standard error and its exit status.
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

struct Row {
    const char* args;  // after "tavelinctl --dir {dir}"; {dir} and {data} are filled in
    const char* out;
    const char* err;
    int status;
};

std::string Fill(std::string text, const ScratchDir& dir) {
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"{dir}", dir.path().string()},
                                     {"{data}", std::string(TAVELIN_TEST_DATA)}}) {
        for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
            text.replace(at, key.size(), value);
    }
    return text;
}

const char* const kEffectList =
    "0  Static\n1  Breathing\n2  Spectrum cycle\n3  Wave\n4  Ripple\n5  Reactive\n6  Raindrops\n7  Starlight\n"
    "8  Snake\n9  Neon\n10  Aurora\n11  Fireworks\n12  Radar\n13  Flow\n14  Crossfire\n15  Pulse\n16  Heartbeat\n"
    "17  Ripple trail\n18  Scanner\n19  Twinkle\n";
const char* const kSideList =
    "0  Rainbow flow\n1  Breathing\n2  Colour cycle\n3  Red\n4  Orange\n5  Yellow\n6  Green\n7  Cyan\n8  Blue\n"
    "9  Purple\n10  Pink\n11  White\n";

const Row kSession[] = {
    // Usage mistakes: one line saying what, one saying where to look; nothing else.
    {"", "", "tavelinctl: no command given\nsee 'tavelinctl --help'\n", 2},
    {"--colour red effect", "", "tavelinctl: unknown option '--colour'\nsee 'tavelinctl --help'\n", 2},
    {"frobnicate", "", "tavelinctl: unknown command 'frobnicate'\nsee 'tavelinctl --help'\n", 2},
    {"--platform", "", "tavelinctl: --platform needs a value\nsee 'tavelinctl --help'\n", 2},
    {"info now", "", "tavelinctl info: takes no arguments\nsee 'tavelinctl info --help'\n", 2},
    {"--version", "tavelinctl " TAVELIN_VERSION "\n", "", 0},

    // Effects and side modes by name, listed as the window's lists show them; numbers still work.
    {"effect", "effect: Keyboard's own setting\n", "", 0},
    {"side", "side mode 0 (Rainbow flow): speed 4\n", "", 0},  // the default mode, as the window shows it
    {"effect list", kEffectList, "", 0},
    {"side list", kSideList, "", 0},
    {"--platform sim-wired effect wave --speed 1", "effect 3 (Wave): brightness 5, speed 1, direction 0, selection 0\n",
     "", 0},
    {"effect", "effect 3 (Wave): brightness 5, speed 1, direction 0, selection 0\n", "", 0},
    {"--platform sim-wired effect Ripple_Trail", "effect 17 (Ripple trail): brightness 5, speed 0, direction 0, selection 0\n",
     "", 0},
    {"--platform sim-wired effect 'spectrum cycle'", "effect 2 (Spectrum cycle): brightness 5, speed 0, direction 0, selection 0\n",
     "", 0},
    {"--platform sim-wired effect 5", "effect 5 (Reactive): brightness 5, speed 0, direction 0, selection 0\n", "", 0},
    {"--platform sim-wired side red --brightness 2", "side mode 3 (Red): brightness 2\n", "", 0},
    {"--platform sim-wired side rainbow-flow", "side mode 0 (Rainbow flow): speed 4\n", "", 0},
    {"--platform sim-wired effect glow", "",
     "tavelinctl effect: no effect is called 'glow'\nsee 'tavelinctl effect list' for the effects\n", 2},
    {"--platform sim-wired effect 20", "",
     "tavelinctl effect: the effect must be a number from 0 to 19, not '20'\nsee 'tavelinctl effect list' for the effects\n",
     2},
    {"--platform sim-wired side purple --brightness 8", "",
     "tavelinctl side: brightness must be a number from 0 to 7, not '8'\nsee 'tavelinctl side --help'\n", 2},
    {"effect", "effect 5 (Reactive): brightness 5, speed 0, direction 0, selection 0\n", "", 0},

    // A save that fails names the file the user knows and the reason, not a temporary file.
    {"--platform sim-wired --dir {dir}/gone effect wave", "",
     "tavelinctl effect: cannot save {dir}/gone/ledeffect.xml: no new file can be made in {dir}/gone: No such file "
     "or directory; nothing sent\n",
     1},

    // The interfaces by their device nodes (the sim's nodes are named sim/...), not Windows paths.
    {"--platform sim-wired list",
     "sim/decoy/1 product=0x7E81 interface=1 collection=7 usage-page=0xFF00 usage=0x0001\n"
     "sim/decoy/2 product=0x7E80 interface=2 collection=7 usage-page=0xFF00 usage=0x0001\n"
     "sim/decoy/3 product=0x7E80 interface=1 collection=6 usage-page=0xFF00 usage=0x0001\n"
     "sim/decoy/4 product=0x7FFF interface=3 collection=-1 usage-page=0xFF00 usage=0x0001\n"
     "sim/wired/0 product=0x7E80 interface=0 collection=-1 usage-page=0x0001 usage=0x0006\n"
     "sim/wired/1 product=0x7E80 interface=1 collection=1 usage-page=0x0001 usage=0x0002\n"
     "sim/wired/2 product=0x7E80 interface=1 collection=2 usage-page=0x000C usage=0x0001\n"
     "sim/wired/3 product=0x7E80 interface=1 collection=3 usage-page=0x0001 usage=0x0080\n"
     "sim/wired/4 product=0x7E80 interface=1 collection=4 usage-page=0xFF01 usage=0x0001\n"
     "sim/wired/5 product=0x7E80 interface=1 collection=5 usage-page=0xFF02 usage=0x0001\n"
     "sim/wired/6 product=0x7E80 interface=1 collection=6 usage-page=0xFF00 usage=0x0002\n"
     "sim/wired/7 product=0x7E80 interface=1 collection=7 usage-page=0xFF00 usage=0x0001\n",
     "", 0},

    // The restore does what the window's does: the macro library is emptied too.
    {"macros import {data}/macro/macro_sample.xml", "added 3 groups from {data}/macro/macro_sample.xml; {dir}/macro.xml holds 3 groups\n", "", 0},
    {"--platform sim-wired restore --yes",
     "settings restored: record.xml, ledeffect.xml, sidemodel.xml, macro.xml (emptied)\n"
     "factory restore sent to the keyboard (wired)\n",
     "", 0},
    {"macros", "{dir}/macro.xml: 0 groups\n", "", 0},
    {"effect", "effect: Keyboard's own setting\n", "", 0},
    // An empty library exports as a library document with no groups.
    {"macros export -", "<?xml version=\"1.0\"?>\n<macro />\n", "", 0},
};

TEST(TavelinctlSession, EachCommandPrintsWhatItShouldAndEndsWithItsStatus) {
    ScratchDir dir, io;
    for (const Row& row : kSession) {
        const std::string args = Fill(row.args, dir);
        SCOPED_TRACE("tavelinctl " + args);
        const std::string command = "env -u TAVELIN_PLATFORM '" TAVELINCTL_PATH "' --dir '" + dir.path().string() +
                                    "' " + args + " </dev/null >'" + (io / "out").string() + "' 2>'" +
                                    (io / "err").string() + "'";
        const int raw = std::system(command.c_str());
        EXPECT_EQ(ReadBytes(io / "out"), Fill(row.out, dir));
        EXPECT_EQ(ReadBytes(io / "err"), Fill(row.err, dir));
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, row.status);
    }
}

}  // namespace
}  // namespace tavelin
