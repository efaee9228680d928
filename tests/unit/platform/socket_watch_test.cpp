// The watch for the daemon's socket, on the real file system with inotify: the socket's folder
// missing at first (systemd makes /run/vhidflt only while the service runs), made, the socket
// bound, the service stopped (socket and folder gone) and started again.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>

#include "platform/linux/socket_watch.h"
#include "support/scratch_dir.h"

namespace tavelin {
namespace {

using namespace std::chrono_literals;
using test_support::ScratchDir;

struct Changes {
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;

    void Add() {
        {
            std::lock_guard lock(mutex);
            ++count;
        }
        changed.notify_all();
    }
    int Count() {
        std::lock_guard lock(mutex);
        return count;
    }
    // Waits (real time, as a guard against a hang only) until more than `seen` changes came.
    int AwaitMoreThan(int seen) {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, 10s, [&] { return count > seen; });
        return count;
    }
};

// A listening Unix socket at `path`, as the daemon makes it; closed (not removed) on destruction.
struct Listener {
    int fd = -1;
    explicit Listener(const std::filesystem::path& path) {
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
        EXPECT_EQ(::listen(fd, 4), 0);
    }
    ~Listener() { ::close(fd); }
};

TEST(SocketWatchTest, TheSocketIsSeenWheneverItAppearsEvenWhenItsFoldersComeFirst) {
    ScratchDir scratch;
    const std::filesystem::path run = scratch.path() / "run";
    const std::filesystem::path folder = run / "vhidflt";
    const std::filesystem::path socket = folder / "vhidflt.sock";
    Changes changes;
    std::string error;
    auto watch = SocketWatch::Start(socket.string(), [&] { changes.Add(); }, &error);
    ASSERT_TRUE(watch) << error;
    EXPECT_FALSE(watch->Present());

    // Something else in a watched folder is not the daemon.
    std::ofstream(scratch.path() / "unrelated") << "x";
    int seen = changes.Count();
    std::filesystem::create_directory(run);
    seen = changes.AwaitMoreThan(seen);
    EXPECT_EQ(seen, 1);
    std::filesystem::create_directory(folder);
    seen = changes.AwaitMoreThan(seen);
    EXPECT_FALSE(watch->Present());
    {
        Listener daemon(socket);
        seen = changes.AwaitMoreThan(seen);
        EXPECT_TRUE(watch->Present());
    }
    // The service stops: its socket and folder go.
    std::filesystem::remove_all(folder);
    seen = changes.AwaitMoreThan(seen);
    EXPECT_FALSE(watch->Present());
    // And starts again.
    std::filesystem::create_directory(folder);
    seen = changes.AwaitMoreThan(seen);
    Listener daemon(socket);
    const int before = seen;
    seen = changes.AwaitMoreThan(seen);
    EXPECT_GT(seen, before);
    EXPECT_TRUE(watch->Present());
}

// The socket's folder already there when the watch starts: the socket made in it is seen.
TEST(SocketWatchTest, AFolderThereBeforeTheWatchIsWatchedAtOnce) {
    ScratchDir scratch;
    const std::filesystem::path folder = scratch.path() / "run" / "vhidflt";
    const std::filesystem::path socket = folder / "vhidflt.sock";
    Changes changes;
    std::string error;
    std::filesystem::create_directories(folder);
    auto watch = SocketWatch::Start(socket.string(), [&] { changes.Add(); }, &error);
    ASSERT_TRUE(watch) << error;
    EXPECT_FALSE(watch->Present());
    Listener daemon(socket);
    EXPECT_GE(changes.AwaitMoreThan(0), 1);
    EXPECT_TRUE(watch->Present());
}

}  // namespace
}  // namespace tavelin
