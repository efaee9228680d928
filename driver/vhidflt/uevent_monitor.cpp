/*
 * Listens on the kernel's netlink uevent socket and turns each kernel message into a Uevent for
 * the callback. Open creates and binds the socket, then registers OnReadable with the event loop.
 * OnReadable reads every queued datagram, drops those whose sender is not the kernel, and parses
 * the rest with ParseUevent. The destructor removes the registration before closing the socket.
 */
#include "uevent_monitor.h"

#include <linux/netlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vhidflt {

std::optional<Uevent> ParseUevent(std::span<const char> message) {
    std::string_view text(message.data(), message.size());
    // The header runs to the first NUL; with no NUL the whole message is header and there are no
    // fields. Example: "add@/devices/x\0SUBSYSTEM=input\0" gives action "add", devpath
    // "/devices/x" and SUBSYSTEM=input.
    const size_t headerEnd = text.find('\0');
    const std::string_view header = text.substr(0, headerEnd);
    const size_t at = header.find('@');
    // A header with no '@', such as "libudev", or with an empty action is rejected.
    if (at == std::string_view::npos || at == 0) return std::nullopt;
    Uevent event;
    event.action = std::string(header.substr(0, at));
    event.devpath = std::string(header.substr(at + 1));
    size_t position = headerEnd == std::string_view::npos ? text.size() : headerEnd + 1;
    while (position < text.size()) {
        size_t end = text.find('\0', position);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view field = text.substr(position, end - position);
        // A field without '=' is skipped, and a repeated key keeps its last value.
        const size_t equals = field.find('=');
        if (equals != std::string_view::npos)
            event.values[std::string(field.substr(0, equals))] = std::string(field.substr(equals + 1));
        // After a trailing NUL, position equals the size and the loop ends.
        position = end + 1;
    }
    return event;
}

UeventMonitor::UeventMonitor(EventLoop& loop, std::function<void(const Uevent&)> onEvent)
    : loop_(loop), onEvent_(std::move(onEvent)) {}

UeventMonitor::~UeventMonitor() {
    if (fd_ >= 0) {
        // Unwatch comes before close, so the loop no longer polls this descriptor number once it
        // is freed.
        loop_.Unwatch(fd_);
        ::close(fd_);
    }
}

bool UeventMonitor::Open(std::string* error) {
    fd_ = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_KOBJECT_UEVENT);
    if (fd_ < 0) {
        if (error) *error = std::string("netlink socket: ") + std::strerror(errno);
        return false;
    }
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = 1;  // the kernel's own uevents
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (error) *error = std::string("bind netlink uevent socket: ") + std::strerror(errno);
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    // Asks for a 1 MiB receive buffer. The result is not checked, and the kernel may cap the size.
    const int size = 1 << 20;
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    // Watching starts only once the socket is bound.
    loop_.Watch(fd_, [this] { OnReadable(); });
    return true;
}

void UeventMonitor::OnReadable() {
    char buffer[8192];
    for (;;) {
        sockaddr_nl sender{};
        iovec io{buffer, sizeof buffer};
        msghdr header{};
        header.msg_name = &sender;
        header.msg_namelen = sizeof sender;
        header.msg_iov = &io;
        header.msg_iovlen = 1;
        // The socket is nonblocking, so this loop ends when nothing is queued (EAGAIN), and one
        // wake reads everything waiting. EINTR retries.
        ssize_t n = ::recvmsg(fd_, &header, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        if (sender.nl_pid != 0) continue;  // only the kernel's messages are trusted
        if (auto event = ParseUevent(std::span<const char>(buffer, static_cast<size_t>(n)))) onEvent_(*event);
    }
}

}  // namespace vhidflt
