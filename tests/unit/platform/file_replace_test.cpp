/*
 * Tests ReplaceFileAtomically and the readers ReadWholeFile and ReadFileBytes, each inside a
 * per-process folder under the system temp directory that SetUp creates and TearDown removes. The
 * replace tests check several things: only the new content remains and no temporary is left
 * behind; a failed save keeps the old file; errors name the caller's path and the reason; mode and
 * symbolic links survive; read-only files are refused; and leftover temporaries of exited
 * processes are cleaned up. The read tests check which kinds of path are refused, that the size
 * limit is applied, and that a failed read leaves the output string untouched.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/file_replace.h"

namespace tavelin {
namespace {

class FileReplaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps test processes that run at the same time from sharing a
        // folder.
        dir_ = std::filesystem::temp_directory_path() / ("tavelin-replace-test-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        // Write permission is restored first because one test leaves the folder read and execute
        // only, and remove_all could not delete its entries then.
        std::filesystem::permissions(dir_, std::filesystem::perms::owner_all);
        std::filesystem::remove_all(dir_);
    }
    std::filesystem::path dir_;
};

TEST_F(FileReplaceTest, ReplacesContentAndLeavesNoTemporaryFile) {
    auto path = dir_ / "macro.xml";
    // The first call creates the file, so the second call goes through the path that replaces an
    // existing file.
    ASSERT_TRUE(ReplaceFileAtomically(path, "old"));
    ASSERT_TRUE(ReplaceFileAtomically(path, "new content"));
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(path, bytes));
    EXPECT_EQ(bytes, "new content");
    // Exactly one entry means the temporary written during the save did not stay behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);
}

TEST_F(FileReplaceTest, FailureKeepsTheOldFileAndNamesItsFolder) {
    if (::geteuid() == 0) GTEST_SKIP() << "root ignores directory permissions; the full-disk test covers this";
    auto path = dir_ / "record.xml";
    ASSERT_TRUE(ReplaceFileAtomically(path, "old"));
    // Without owner write no entry can be created in the folder, so the temporary cannot be made,
    // while the existing file stays readable.
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    std::string error;
    EXPECT_FALSE(ReplaceFileAtomically(path, "new", &error));
    // The message has the form "<path>: no new file can be made in <folder>: <system reason>".
    EXPECT_EQ(error, path.string() + ": no new file can be made in " + dir_.string() + ": Permission denied");
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(path, bytes));
    EXPECT_EQ(bytes, "old");
}

// The message names the file the caller gave and the reason, never the temporary file the
// save writes first.
TEST_F(FileReplaceTest, FailuresNameTheFileAndTheReasonNotTheTemporary) {
    // A directory stands where the file should be, which gives the "not a regular file" case
    // below.
    std::filesystem::create_directory(dir_ / "ledeffect.xml");
    struct Case {
        std::filesystem::path path;
        std::string error;
    } cases[] = {
        {dir_ / "missing" / "x.xml",
         (dir_ / "missing" / "x.xml").string() + ": no new file can be made in " + (dir_ / "missing").string() +
             ": No such file or directory"},
        {dir_ / "ledeffect.xml", (dir_ / "ledeffect.xml").string() + ": not a regular file"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(ReplaceFileAtomically(c.path, "data", &error));
        EXPECT_EQ(error, c.error);
    }
}

// Returns the permission bits together with setuid, setgid and sticky through the 07777 mask; if
// stat fails, the zero-initialised struct yields 0.
mode_t ModeOf(const std::filesystem::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

TEST_F(FileReplaceTest, KeepsTheModeAndWritesThroughASymbolicLink) {
    auto target = dir_ / "real" / "macro.xml";
    std::filesystem::create_directories(target.parent_path());
    ASSERT_TRUE(ReplaceFileAtomically(target, "old"));
    ::chmod(target.c_str(), 0600);
    auto link = dir_ / "macro.xml";
    // The relative target resolves against the link's own folder, so it reaches
    // dir_/real/macro.xml.
    std::filesystem::create_symlink("real/macro.xml", link);

    ASSERT_TRUE(ReplaceFileAtomically(link, "new"));
    // The link must still be a link, so the save wrote the target rather than renaming a new file
    // over the link.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(target, bytes));
    EXPECT_EQ(bytes, "new");
    // The 0600 set after creation must carry over to the replacement file.
    EXPECT_EQ(ModeOf(target), 0600u);
}

TEST_F(FileReplaceTest, AReadOnlyFileIsNotReplaced) {
    auto path = dir_ / "record.xml";
    ASSERT_TRUE(ReplaceFileAtomically(path, "old"));
    ::chmod(path.c_str(), 0444);
    std::string error;
    EXPECT_FALSE(ReplaceFileAtomically(path, "new", &error));
    EXPECT_NE(error.find("read-only"), std::string::npos) << error;
    EXPECT_NE(error.find(path.string()), std::string::npos) << error;
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(path, bytes));
    EXPECT_EQ(bytes, "old");
    // A refused save also leaves the file's mode untouched.
    EXPECT_EQ(ModeOf(path), 0444u);
}

TEST_F(FileReplaceTest, TemporariesOfSavesWhoseProcessIsGoneAreRemoved) {
    // The child exits at once, and after waitpid reaps it, its pid names a process that is gone.
    pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    const std::string gone = "macro.xml.tmp" + std::to_string(child) + "-3";
    const std::string ours = "macro.xml.tmp" + std::to_string(::getpid()) + "-99";
    for (const std::string& name : {gone, ours, std::string("macro.xml.tmpnotes"), std::string("other.xml.tmp1-0")})
        std::ofstream(dir_ / name) << "x";

    // The cleanup is expected to happen during an ordinary save of macro.xml.
    ASSERT_TRUE(ReplaceFileAtomically(dir_ / "macro.xml", "data"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / gone));
    for (const std::string& kept : {ours, std::string("macro.xml.tmpnotes"), std::string("other.xml.tmp1-0")})
        EXPECT_TRUE(std::filesystem::exists(dir_ / kept)) << kept;
}

TEST_F(FileReplaceTest, ReadsOnlyRegularFilesBelowTheLimit) {
    auto fifo = dir_ / "config.xml";
    // A reader of a FIFO would wait for a writer, so it must be refused as not a regular file.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // 2000 bytes is above the 1000-byte limit passed in the loop below.
    std::ofstream(dir_ / "big.xml") << std::string(2000, 'x');
    struct Case {
        std::filesystem::path path;
        ReadOutcome outcome;
        const char* says;
    } cases[] = {
        {fifo, ReadOutcome::Failed, "not a regular file"},
        {"/dev/zero", ReadOutcome::Failed, "not a regular file"},
        {dir_, ReadOutcome::Failed, ""},
        {dir_ / "big.xml", ReadOutcome::Failed, "larger than"},
        {dir_ / "missing.xml", ReadOutcome::Missing, "No such file"},
    };
    for (const Case& c : cases) {
        // bytes starts as "unchanged" so the test can show that no failing read writes to it.
        std::string bytes = "unchanged", error;
        // The last argument is the size limit in bytes, and a missing file gives Missing rather
        // than Failed.
        EXPECT_EQ(ReadFileBytes(c.path, bytes, &error, 1000), c.outcome) << c.path;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_EQ(bytes, "unchanged");
    }
    std::string bytes;
    // A limit equal to the file size is accepted, so a file exactly at the limit is read, and a
    // null error pointer is allowed.
    EXPECT_EQ(ReadFileBytes(dir_ / "big.xml", bytes, nullptr, 2000), ReadOutcome::Read);
    EXPECT_EQ(bytes.size(), 2000u);
}

}  // namespace
}  // namespace tavelin
