#pragma once
// Pieces the capture daemon's tests and its fuzz target share: a seat whose active session the
// test sets as logind would, a client that speaks the socket's frames directly, and the bytes the
// keyboard and the program send.
#include <linux/input.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "input_backend.h"
#include "contract/vhidflt_protocol.h"
#include "session_source.h"
#include "virtual_hid.h"

namespace vhidflt::rig {

inline constexpr int kLimitMs = 5000;  // a guard against a hang, not a timing rule

// The seat as logind reports it: the active session, and the session each process belongs to
// (all the test's processes belong to one, "c1" unless set).
class TestSeat : public SessionSource {
public:
    ServedUsers Current() const override { return current_; }
    void SetOnChange(std::function<void()> onChange) override { onChange_ = std::move(onChange); }
    std::string Describe() const override { return "the test seat"; }
    std::string SessionOf(pid_t) const override {
        std::lock_guard lock(mutex_);
        return peerSession_;
    }
    // On the loop's thread, as logind's change is seen there.
    void Set(ServedUsers users) {
        if (users == current_) return;
        current_ = std::move(users);
        if (onChange_) onChange_();
    }
    // The session the test's own processes belong to ("" for none).
    void SetPeerSession(std::string session) {
        std::lock_guard lock(mutex_);
        peerSession_ = std::move(session);
    }

private:
    ServedUsers current_;
    std::function<void()> onChange_;
    mutable std::mutex mutex_;
    std::string peerSession_ = "c1";
};

// One client end of a connection, speaking the frames directly.
class RawClient {
public:
    explicit RawClient(int fd) : fd_(fd) {}
    ~RawClient() { ::close(fd_); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    // False once the daemon has closed the connection.
    bool Send(const tavelin::vhidflt::Request& request) {
        auto bytes = tavelin::vhidflt::EncodeRequest(request);
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    bool Issue(uint32_t id, uint32_t code, std::vector<uint8_t> input = {}, uint32_t output = 0) {
        return Send(tavelin::vhidflt::Request{tavelin::vhidflt::RequestKind::Issue, id, code, output, std::move(input)});
    }
    // Sends what the socket takes now without waiting: how many bytes, -1 once the daemon has
    // closed the connection.
    ssize_t SendSome(std::span<const uint8_t> bytes) {
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) return n;
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
    }
    // The next reply, or nothing when the connection ended (or nothing came within `ms`).
    std::optional<tavelin::vhidflt::Reply> Next(int ms = kLimitMs) {
        for (;;) {
            if (auto reply = decoder_.Next()) return reply;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, ms) != 1) return std::nullopt;
            if (ReceiveSome(4096) <= 0) return std::nullopt;
        }
    }
    // Takes at most `most` bytes of replies that are there now, without waiting: how many, 0 when
    // none were there, -1 once the connection has ended.
    ssize_t ReceiveSome(size_t most) {
        uint8_t buffer[4096];
        const ssize_t n = ::recv(fd_, buffer, std::min(most, sizeof buffer), MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            hungUp_ = true;
            return -1;
        }
        if (n < 0) return 0;
        decoder_.Feed(std::span(buffer, static_cast<size_t>(n)));
        return n;
    }
    // A reply already received, without reading more.
    std::optional<tavelin::vhidflt::Reply> Decoded() { return decoder_.Next(); }
    bool decoderFailed() const { return decoder_.failed(); }
    // Issues a request and waits for its end: true when it completed.
    bool Call(uint32_t id, uint32_t code, std::vector<uint8_t> input = {}) {
        if (!Issue(id, code, std::move(input))) return false;
        auto first = Next();
        if (!first || first->kind != tavelin::vhidflt::ReplyKind::Pending) return false;
        auto done = Next();
        return done && done->kind == tavelin::vhidflt::ReplyKind::Completed;
    }
    // Reads until the daemon closes the connection; true when it did.
    bool EndsSoon() {
        while (Next()) {
        }
        return hungUp_;
    }
    bool hungUp() const { return hungUp_; }
    int fd() const { return fd_; }

private:
    int fd_;
    tavelin::vhidflt::ReplyDecoder decoder_;
    bool hungUp_ = false;
};

// A 32-bit value as a request's 4 input bytes.
inline std::vector<uint8_t> Word(uint32_t value) {
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
            static_cast<uint8_t>(value >> 24)};
}

// The program's carrier for the virtual device's keyboard report, with `bits` as the first byte
// of the bitmap (usages 0x00-0x07; 0x10 is A).
inline std::vector<uint8_t> KeyboardCarrier(uint8_t bits) {
    std::vector<uint8_t> carrier(kCarrierBytes, 0);
    carrier[0] = kCarrierReportId;
    carrier[1] = 1;
    carrier[3] = bits;
    return carrier;
}

// What the keyboard's node sends for one key: its scan code (the HID usage on page 7), the key and
// the report that ends the frame.
inline std::array<input_event, 3> KeyFrame(uint16_t code, uint16_t usage, int32_t value) {
    return {MakeInputEvent(EV_MSC, MSC_SCAN, 0x00070000 | usage), MakeInputEvent(EV_KEY, code, value),
            MakeInputEvent(EV_SYN, SYN_REPORT, 0)};
}

}  // namespace vhidflt::rig
