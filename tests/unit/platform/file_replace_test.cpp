#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/file_replace.h"

namespace tavelin {
namespace {

class FileReplaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("tavelin-replace-test-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        std::filesystem::permissions(dir_, std::filesystem::perms::owner_all);
        std::filesystem::remove_all(dir_);
    }
    std::filesystem::path dir_;
};

TEST_F(FileReplaceTest, ReplacesContentAndLeavesNoTemporaryFile) {
    auto path = dir_ / "macro.xml";
    ASSERT_TRUE(ReplaceFileAtomically(path, "old"));
    ASSERT_TRUE(ReplaceFileAtomically(path, "new content"));
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(path, bytes));
    EXPECT_EQ(bytes, "new content");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);
}

TEST_F(FileReplaceTest, FailureKeepsTheOldFileAndNamesTheOperation) {
    if (::geteuid() == 0) GTEST_SKIP() << "root ignores directory permissions; the full-disk test covers this";
    auto path = dir_ / "record.xml";
    ASSERT_TRUE(ReplaceFileAtomically(path, "old"));
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    std::string error;
    EXPECT_FALSE(ReplaceFileAtomically(path, "new", &error));
    EXPECT_NE(error.find("create"), std::string::npos) << error;
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(path, bytes));
    EXPECT_EQ(bytes, "old");
}

TEST_F(FileReplaceTest, MissingDirectoryIsACleanFailureNamingThePath) {
    std::string error;
    EXPECT_FALSE(ReplaceFileAtomically(dir_ / "missing" / "x.xml", "data", &error));
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
}

}  // namespace
}  // namespace tavelin
