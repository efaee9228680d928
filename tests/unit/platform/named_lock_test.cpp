/*
 * Tests FileNamedLocks, which builds named locks on lock files in a directory. The tests cover
 * which directories may hold the files, reentrancy for the holding thread, exclusion of other
 * threads and of another process, and how lock names map to file names. Waiting is detected with
 * test_support helpers that check whether a thread or process sleeps in a given system call, not
 * with fixed sleeps. Fixture tests use a per-process temp folder that SetUp restricts to its
 * owner.
 */
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "platform/linux/file_named_locks.h"
#include "support/asleep.h"

namespace tavelin {
namespace {

class FileNamedLocksTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("tavelin-lock-test-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        // Only the owner gets access, so the fixture folder itself passes the private-directory
        // check.
        std::filesystem::permissions(dir_, std::filesystem::perms::owner_all);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
};

TEST_F(FileNamedLocksTest, OnlyAPrivateDirectoryOfThisUserHoldsTheLockFiles) {
    auto open = dir_ / "open";
    std::filesystem::create_directory(open);
    // Execute access for others makes the folder reachable by other users, so it must be refused.
    std::filesystem::permissions(open, std::filesystem::perms::owner_all | std::filesystem::perms::others_exec);
    // The link points at an accepted directory but must still be refused for being a link.
    std::filesystem::create_directory_symlink(dir_, dir_ / "link");
    struct Case {
        std::filesystem::path dir;
        bool used;
        const char* says;
    } cases[] = {
        {dir_ / "new", true, ""},
        {dir_, true, ""},
        {open, false, "other users"},
        {dir_ / "link", false, "link"},
        {"/", false, ""},
    };
    for (const Case& c : cases) {
        std::string error;
        // Returns an open descriptor of the directory, which the caller must close, or a negative
        // value with a message.
        int fd = FileNamedLocks::OpenPrivateDirectory(c.dir, &error);
        EXPECT_EQ(fd >= 0, c.used) << c.dir << ": " << error;
        if (fd >= 0) ::close(fd);
        else EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
    struct stat st {};
    ASSERT_EQ(::stat((dir_ / "new").c_str(), &st), 0);
    // A directory that OpenPrivateDirectory creates gets mode 0700.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Locking through a refused directory leaves no file there.
    FileNamedLocks locks(open);
    locks.Lock("x");
    locks.Unlock("x");
    EXPECT_TRUE(std::filesystem::is_empty(open));
}

TEST_F(FileNamedLocksTest, ReentrantForTheHoldingThreadExclusiveForOthers) {
    FileNamedLocks locks(dir_);
    locks.Lock("HidDevice::Open");
    locks.Lock("HidDevice::Open");  // the same thread takes it again
    std::atomic<bool> taken{false};
    std::atomic<pid_t> otherId{0};
    std::thread other([&] {
        otherId = test_support::ThisThreadId();
        // ScopedNamedLock takes the lock when it is built and releases it when it leaves scope.
        ScopedNamedLock hold(locks, "HidDevice::Open");
        taken = true;
    });
    // This releases one of the two holds, so the lock is still ours.
    locks.Unlock("HidDevice::Open");
    // The other thread has come to the lock and sleeps there (nothing else it does sleeps), or
    // it has taken the lock.
    EXPECT_TRUE(test_support::AwaitAsleepOrFinished(test_support::ThreadProc(otherId), SYS_futex,
                                                    [&] { return taken.load(); }));
    EXPECT_FALSE(taken.load());  // still held once
    // The second Unlock frees the lock, and join then waits for the other thread to take it and
    // release it.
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
        // The child builds its own FileNamedLocks, so any exclusion can only come from the lock
        // file on disk.
        FileNamedLocks childLocks(dir_);
        childLocks.Lock("HidDevice::Write");
        char c = 'x';
        (void)!::write(pipeFds[1], &c, 1);
        _exit(0);
    }
    ::close(pipeFds[1]);
    // The child sleeps in flock while we hold the lock, and has written nothing.
    auto written = [&] {
        pollfd ready{pipeFds[0], POLLIN, 0};
        // A zero timeout makes poll a check without waiting: it is true once the child has written
        // its byte.
        return ::poll(&ready, 1, 0) != 0;
    };
    const std::string childProc = "/proc/" + std::to_string(child);
    EXPECT_TRUE(test_support::AwaitAsleepOrFinished([&] { return childProc; }, SYS_flock, written));
    EXPECT_FALSE(written()) << "the child took the lock we hold";
    locks.Unlock("HidDevice::Write");
    char c = 0;
    // This read waits until the child gets the lock after our Unlock and writes its byte.
    EXPECT_EQ(::read(pipeFds[0], &c, 1), 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(pipeFds[0]);
    EXPECT_TRUE(WIFEXITED(status));
}

TEST(FileNamedLocksNameTest, DistinctNamesNeverShareAFile) {
    // The ':' characters are escaped as "%3A".
    EXPECT_EQ(FileNamedLocks::FileNameFor("HidDevice::Open"), "HidDevice%3A%3AOpen.lock");
    // Different names must give different files, so '/' is not simply turned into '_'.
    EXPECT_NE(FileNamedLocks::FileNameFor("a/b"), FileNamedLocks::FileNameFor("a_b"));
    // No file name may contain '/', so no lock name can reach into another directory.
    EXPECT_EQ(FileNamedLocks::FileNameFor("../x").find('/'), std::string::npos);
}

}  // namespace
}  // namespace tavelin
