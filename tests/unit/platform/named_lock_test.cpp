#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/linux/file_named_locks.h"

namespace tavelin {
namespace {

class FileNamedLocksTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("tavelin-lock-test-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
};

TEST_F(FileNamedLocksTest, ReentrantForTheHoldingThreadExclusiveForOthers) {
    FileNamedLocks locks(dir_);
    locks.Lock("HidDevice::Open");
    locks.Lock("HidDevice::Open");  // the same thread takes it again
    std::atomic<bool> taken{false};
    std::thread other([&] {
        ScopedNamedLock hold(locks, "HidDevice::Open");
        taken = true;
    });
    locks.Unlock("HidDevice::Open");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(taken.load());  // still held once
    locks.Unlock("HidDevice::Open");
    other.join();
    EXPECT_TRUE(taken.load());
}

TEST_F(FileNamedLocksTest, ExcludesAnotherProcess) {
    FileNamedLocks locks(dir_);
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    locks.Lock("HidDevice::Write");
    pid_t child = ::fork();
    if (child == 0) {
        FileNamedLocks childLocks(dir_);
        childLocks.Lock("HidDevice::Write");
        char c = 'x';
        (void)!::write(pipeFds[1], &c, 1);
        _exit(0);
    }
    ::close(pipeFds[1]);
    // The child blocks while we hold the lock: nothing arrives for a while.
    fd_set set;
    FD_ZERO(&set);
    FD_SET(pipeFds[0], &set);
    timeval timeout{0, 100000};
    EXPECT_EQ(::select(pipeFds[0] + 1, &set, nullptr, nullptr, &timeout), 0);
    locks.Unlock("HidDevice::Write");
    char c = 0;
    EXPECT_EQ(::read(pipeFds[0], &c, 1), 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(pipeFds[0]);
    EXPECT_TRUE(WIFEXITED(status));
}

TEST(FileNamedLocksNameTest, DistinctNamesNeverShareAFile) {
    EXPECT_EQ(FileNamedLocks::FileNameFor("HidDevice::Open"), "HidDevice%3A%3AOpen.lock");
    EXPECT_NE(FileNamedLocks::FileNameFor("a/b"), FileNamedLocks::FileNameFor("a_b"));
    EXPECT_EQ(FileNamedLocks::FileNameFor("../x").find('/'), std::string::npos);
}

}  // namespace
}  // namespace tavelin
