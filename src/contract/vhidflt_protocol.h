#pragma once
// The frames the vhidflt daemon and its clients exchange over the daemon's Unix stream socket
// (docs/driver-protocol.md). A client issues control requests, each named by an id of its own;
// the daemon acknowledges each one as pending (or refuses it) and ends it later with exactly one
// final reply: completed or cancelled. All numbers are little-endian 32-bit.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tavelin::vhidflt {

// Where the daemon listens unless told otherwise (TAVELIN_VHIDFLT_SOCKET overrides it for clients).
inline constexpr const char* kDefaultSocketPath = "/run/vhidflt/vhidflt.sock";

inline constexpr size_t kRequestHeaderBytes = 20;
inline constexpr size_t kReplyHeaderBytes = 16;
// Largest input a request may carry and largest output it may ask for.
inline constexpr uint32_t kMaxPayload = 4096;

enum class RequestKind : uint32_t { Issue = 1, Cancel = 2 };
enum class ReplyKind : uint32_t { Pending = 1, Completed = 2, Refused = 3, Cancelled = 4 };

struct Request {
    RequestKind kind = RequestKind::Issue;
    uint32_t id = 0;
    uint32_t code = 0;          // Issue only
    uint32_t outputLength = 0;  // Issue only: how many output bytes the client takes at most
    std::vector<uint8_t> input;  // Issue only
};

struct Reply {
    ReplyKind kind = ReplyKind::Pending;
    uint32_t id = 0;
    uint32_t status = 0;  // 0, or an errno value saying why a request was refused
    std::vector<uint8_t> output;
};

std::vector<uint8_t> EncodeRequest(const Request& request);
std::vector<uint8_t> EncodeReply(const Reply& reply);
// The same frame added to the end of `out`, with nothing allocated but what `out` grows by (the
// daemon's outbox keeps its capacity, so a key event costs no allocation).
void AppendReply(std::vector<uint8_t>& out, ReplyKind kind, uint32_t id, uint32_t status,
                 std::span<const uint8_t> output = {});

// Incremental decoding from a byte stream: Feed() appends what arrived, Next() takes one whole
// frame off the front. A frame that breaks the rules (unknown kind, payload over kMaxPayload)
// makes the decoder fail for good; the connection is then dropped. Frames taken are skipped over
// and the bytes behind them moved to the front once per Feed, never once per frame.
class RequestDecoder {
public:
    void Feed(std::span<const uint8_t> bytes);
    std::optional<Request> Next();
    bool failed() const { return failed_; }
    const std::string& error() const { return error_; }
    // Bytes fed and not yet taken as a frame.
    size_t buffered() const { return buffer_.size() - start_; }

private:
    std::vector<uint8_t> buffer_;
    size_t start_ = 0;  // where the next frame begins in buffer_
    bool failed_ = false;
    std::string error_;
};

class ReplyDecoder {
public:
    void Feed(std::span<const uint8_t> bytes);
    std::optional<Reply> Next();
    bool failed() const { return failed_; }
    const std::string& error() const { return error_; }

private:
    std::vector<uint8_t> buffer_;
    bool failed_ = false;
    std::string error_;
};

}  // namespace tavelin::vhidflt
