// tavelinctl macros and assignments: what they print for the settings files, and that they only
// read them.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/scratch_dir.h"

namespace tavelin {
namespace {

using test_support::DataFile;
using test_support::ReadBytes;
using test_support::ScratchDir;
using test_support::WriteBytes;

// Exit status and both streams of one run.
struct CtlRun {
    int status;
    std::string out;
    std::string err;
};

// env here runs the program with the environment unchanged, TAVELIN_PLATFORM included. --dir
// points the settings files at the scratch directory. The capture files are written into that
// directory too, and each run removes them so they never sit beside the settings files.
CtlRun Tavelinctl(const ScratchDir& dir, const std::string& args) {
    std::string command = "env '" TAVELINCTL_PATH "' --dir '" + dir.path().string() + "' " + args +
                          " >'" + (dir / "out.txt").string() + "' 2>'" + (dir / "err.txt").string() + "'";
    int raw = std::system(command.c_str());
    CtlRun run{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadBytes(dir / "out.txt"), ReadBytes(dir / "err.txt")};
    std::filesystem::remove(dir / "out.txt");
    std::filesystem::remove(dir / "err.txt");
    return run;
}

// The file is copied in, listed, then compared with the original by bytes and by modification
// time, so a listing that rewrote the very same bytes would still fail.
TEST(TavelinctlSettings, MacrosListsGroupsWithKeyNamesAndLeavesTheFileAlone) {
    ScratchDir dir;
    std::filesystem::copy_file(DataFile("macro/macro_sample.xml"), dir / "macro.xml");
    auto before = std::filesystem::last_write_time(dir / "macro.xml");
    CtlRun run = Tavelinctl(dir, "macros");
    EXPECT_EQ(run.status, 0) << run.err;
    // Each group shows its item count, with "1 item" in the singular, and each item shows its key
    // name, code, action and delay. A code with no key name prints as "unknown key" with its
    // number kept.
    EXPECT_EQ(run.out,
              (dir / "macro.xml").string() + ": 3 groups\n"
              "\n"
              "group 0 \"Copy & paste\": 4 items\n"
              "  0  Left Control (0x000700e0)  key down  10 ms\n"
              "  1  C (0x00070006)  key down  10 ms\n"
              "  2  C (0x00070006)  key up  10 ms\n"
              "  3  Left Control (0x000700e0)  key up  0 ms\n"
              "\n"
              "group 1 \"<empty> \xE5\xAE\x8F\": 0 items\n"
              "\n"
              "group 2 \"Group 2\": 1 item\n"
              "  0  unknown key (0xffffffff)  key up  4294967295 ms\n");
    EXPECT_EQ(ReadBytes(dir / "macro.xml"), ReadBytes(DataFile("macro/macro_sample.xml")));
    EXPECT_EQ(std::filesystem::last_write_time(dir / "macro.xml"), before);
}

// Each reassigned key prints its name and code, what it is set to, its play kind, its repeat count
// and its items. The items are laid out like macro items.
TEST(TavelinctlSettings, AssignmentsListsKeysWithWhatTheyDo) {
    ScratchDir dir;
    std::filesystem::copy_file(DataFile("record/record_sample.xml"), dir / "record.xml");
    CtlRun run = Tavelinctl(dir, "assignments");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              (dir / "record.xml").string() + ": 3 keys reassigned\n"
              "\n"
              "A (0x00070004): single key \"B\", play kind 1, repeat 1, 1 item\n"
              "  0  B (0x00070005)  key down  0 ms\n"
              "\n"
              "F1 (0x0007003a): macro \"Copy & <paste> \xE5\xAE\x8F\", play kind 2, repeat -1, 4 items\n"
              "  0  Left Control (0x000700e0)  key down  10 ms\n"
              "  1  C (0x00070006)  key down  10 ms\n"
              "  2  C (0x00070006)  key up  10 ms\n"
              "  3  Left Control (0x000700e0)  key up  4294967295 ms\n"
              "\n"
              "Vendor (0xff000001): function key \"\", play kind -1, repeat 1, 0 items\n");
    EXPECT_EQ(ReadBytes(dir / "record.xml"), ReadBytes(DataFile("record/record_sample.xml")));
}

// A missing macro.xml is reported on standard output with status 0, and neither listing creates
// the file it looked for.
TEST(TavelinctlSettings, MissingFilesAreReportedAndNotCreatedAndBrokenOnesFail) {
    ScratchDir dir;
    CtlRun macros = Tavelinctl(dir, "macros");
    EXPECT_EQ(macros.status, 0);
    EXPECT_NE(macros.out.find("does not exist"), std::string::npos) << macros.out;
    CtlRun assignments = Tavelinctl(dir, "assignments");
    EXPECT_EQ(assignments.status, 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "macro.xml"));
    EXPECT_FALSE(std::filesystem::exists(dir / "record.xml"));

    // Control characters from a file are shown escaped, never sent to the terminal.
    WriteBytes(dir / "record.xml", "<record code=\"4\" group=\"a&#27;[2Jb\"/>");
    // The attribute holds the ESC character as a character reference, and the listing must print
    // it as the four characters \x1b.
    CtlRun escaped = Tavelinctl(dir, "assignments");
    EXPECT_NE(escaped.out.find("\"a\\x1b[2Jb\""), std::string::npos) << escaped.out;

    WriteBytes(dir / "macro.xml", "<config/><macro><group>");
    // Unparsable XML makes the listing fail with status 1, name the file on standard error and
    // leave its bytes as they were. An extra argument is a usage error, status 2.
    CtlRun broken = Tavelinctl(dir, "macros");
    EXPECT_EQ(broken.status, 1);
    EXPECT_NE(broken.err.find("macro.xml"), std::string::npos) << broken.err;
    EXPECT_EQ(ReadBytes(dir / "macro.xml"), "<config/><macro><group>");
    EXPECT_EQ(Tavelinctl(dir, "macros extra").status, 2);
}

TEST(TavelinctlSettings, MacrosExportAndImportRoundTrip) {
    ScratchDir from, to;
    std::filesystem::copy_file(DataFile("macro/macro_sample.xml"), from / "macro.xml");
    CtlRun run = Tavelinctl(from, "macros export '" + (to / "lib.xml").string() + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    // Export to a path and export to "-", which is standard output, must give the same bytes.
    run = Tavelinctl(from, "macros export -");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, ReadBytes(to / "lib.xml"));

    run = Tavelinctl(to, "macros import '" + (to / "lib.xml").string() + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    // Importing the same library twice into an empty directory appends, so 3 plus 3 gives 6
    // groups. The first group of the second copy, group 3, takes a " (2)" suffix because its name
    // is already in use.
    run = Tavelinctl(to, "macros import '" + (to / "lib.xml").string() + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    run = Tavelinctl(to, "macros");
    EXPECT_NE(run.out.find(": 6 groups"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("group 3 \"Copy & paste (2)\""), std::string::npos) << run.out;

    // --replace drops what was there, leaving only the library's 3 groups.
    run = Tavelinctl(to, "macros import --replace '" + (to / "lib.xml").string() + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Tavelinctl(to, "macros").out.find(": 3 groups") != std::string::npos, true);
}

TEST(TavelinctlSettings, MacrosImportRefusesWhatItCannotReadAndKeepsABrokenLibraryAside) {
    ScratchDir dir;
    WriteBytes(dir / "typo.xml", "<macro><group name=\"a\">");
    // Both an unparsable file and a missing one are refused with status 2 and named in the error,
    // and no macro.xml is made.
    for (const std::string& file : {(dir / "typo.xml").string(), (dir / "missing.xml").string()}) {
        CtlRun run = Tavelinctl(dir, "macros import '" + file + "'");
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(file), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(dir / "macro.xml"));
    }

    // A macro.xml that does not parse is kept under a new name, and the user is told where.
    const std::string broken = "<config/><macro><group name=\"mine\">";
    WriteBytes(dir / "macro.xml", broken);
    std::filesystem::copy_file(DataFile("macro/macro_sample.xml"), dir / "lib.xml");
    CtlRun run = Tavelinctl(dir, "macros import '" + (dir / "lib.xml").string() + "'");
    ASSERT_EQ(run.status, 0) << run.err;
    // The set-aside name starts with "macro.xml.unreadable-" and is cut out of the message up to
    // the next space. Its bytes must be the broken file's, and the import still succeeds.
    const size_t at = run.err.find((dir / "macro.xml.unreadable-").string());
    ASSERT_NE(at, std::string::npos) << run.err;
    const std::string aside = run.err.substr(at, run.err.find(' ', at) - at);
    EXPECT_EQ(ReadBytes(aside), broken);
}

TEST(TavelinctlSettings, ControlCharactersFromAFileAreShownEscaped) {
    ScratchDir dir;
    // ESC, DEL, the C1 CSI (U+009B), a byte that is no UTF-8, then plain non-ASCII text.
    WriteBytes(dir / "macro.xml",
               "<macro><group name=\"&#27;[2J&#127;\xC2\x9B" "31m\xFF \xC3\xA9\xE5\xAE\x8F\"/></macro>");
    CtlRun run = Tavelinctl(dir, "macros");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("group 0 \"\\x1b[2J\\x7f\\u009b31m\\xff \xC3\xA9\xE5\xAE\x8F\": 0 items"), std::string::npos)
        << run.out;
}

}  // namespace
}  // namespace tavelin
