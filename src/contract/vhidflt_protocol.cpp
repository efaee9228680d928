/*
 * Serialises and parses the frames of the daemon socket: little-endian 32-bit headers followed by
 * a byte payload. The encoders build a whole frame in one vector, and AppendReply appends one to
 * an existing buffer. The decoders gather stream bytes through Feed and hand out a frame through
 * Next only once its header and full payload have arrived. Each decoder checks the header before
 * waiting for the payload, so a bad header fails at once, and after a failure it ignores all
 * further input.
 */
#include "contract/vhidflt_protocol.h"

namespace tavelin::vhidflt {
namespace {

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
    // Least significant byte first: 0x00000107 becomes 07 01 00 00.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint32_t GetU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

std::vector<uint8_t> EncodeRequest(const Request& request) {
    std::vector<uint8_t> out;
    const bool issue = request.kind == RequestKind::Issue;
    // The 20-byte request header holds kind, id, code, input length and output length, followed by
    // the input. A Cancel keeps only kind and id, and its zeroed fields are exactly what
    // RequestDecoder demands of a cancel.
    out.reserve(kRequestHeaderBytes + (issue ? request.input.size() : 0));
    PutU32(out, static_cast<uint32_t>(request.kind));
    PutU32(out, request.id);
    PutU32(out, issue ? request.code : 0);
    PutU32(out, issue ? static_cast<uint32_t>(request.input.size()) : 0);
    PutU32(out, issue ? request.outputLength : 0);
    if (issue) out.insert(out.end(), request.input.begin(), request.input.end());
    return out;
}

std::vector<uint8_t> EncodeReply(const Reply& reply) {
    std::vector<uint8_t> out;
    // The 16-byte reply header holds kind, id, status and output length. For example, a Pending
    // for id 7 with no output is 01 00 00 00 07 00 00 00 followed by eight zero bytes.
    AppendReply(out, reply.kind, reply.id, reply.status, reply.output);
    return out;
}

void AppendReply(std::vector<uint8_t>& out, ReplyKind kind, uint32_t id, uint32_t status,
                 std::span<const uint8_t> output) {
    PutU32(out, static_cast<uint32_t>(kind));
    PutU32(out, id);
    PutU32(out, status);
    PutU32(out, static_cast<uint32_t>(output.size()));
    out.insert(out.end(), output.begin(), output.end());
}

void RequestDecoder::Feed(std::span<const uint8_t> bytes) {
    if (failed_) return;
    // Compaction happens here, once per Feed: the frames Next has already taken are dropped in one
    // erase rather than one per frame.
    if (start_ > 0) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
        start_ = 0;
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

std::optional<Request> RequestDecoder::Next() {
    // The kind, the payload limits and the cancel rule are all checked as soon as 20 bytes are
    // buffered, before the input has arrived.
    if (failed_ || buffered() < kRequestHeaderBytes) return std::nullopt;
    const uint8_t* p = buffer_.data() + start_;
    const uint32_t kind = GetU32(p);
    const uint32_t inputLength = GetU32(p + 12);
    const uint32_t outputLength = GetU32(p + 16);
    if (kind != static_cast<uint32_t>(RequestKind::Issue) && kind != static_cast<uint32_t>(RequestKind::Cancel)) {
        failed_ = true;
        error_ = "unknown request kind " + std::to_string(kind);
        return std::nullopt;
    }
    // outputLength is only a requested maximum and never occupies bytes in the stream, yet it is
    // capped at kMaxPayload just like the input.
    if (inputLength > kMaxPayload || outputLength > kMaxPayload) {
        failed_ = true;
        error_ = "request payload too large";
        return std::nullopt;
    }
    if (kind == static_cast<uint32_t>(RequestKind::Cancel) && (inputLength != 0 || outputLength != 0 || GetU32(p + 8) != 0)) {
        failed_ = true;
        error_ = "cancel carries more than its id";
        return std::nullopt;
    }
    // The header is valid but the input is incomplete. Nothing is consumed, so the next call reads
    // the same header again.
    if (buffered() < kRequestHeaderBytes + inputLength) return std::nullopt;
    Request request;
    request.kind = static_cast<RequestKind>(kind);
    request.id = GetU32(p + 4);
    request.code = GetU32(p + 8);
    request.outputLength = outputLength;
    request.input.assign(p + kRequestHeaderBytes, p + kRequestHeaderBytes + inputLength);
    start_ += kRequestHeaderBytes + inputLength;
    // Once every buffered byte has been taken, the buffer is emptied outright, so the next Feed
    // needs no erase.
    if (start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    }
    return request;
}

void ReplyDecoder::Feed(std::span<const uint8_t> bytes) {
    // Bytes that arrive after a failure are discarded.
    if (!failed_) buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

std::optional<Reply> ReplyDecoder::Next() {
    if (failed_ || buffer_.size() < kReplyHeaderBytes) return std::nullopt;
    const uint8_t* p = buffer_.data();
    const uint32_t kind = GetU32(p);
    const uint32_t length = GetU32(p + 12);
    // Only kinds 1 through 4, Pending to Cancelled, are accepted; anything else, including 0,
    // fails the decoder for good.
    if (kind < static_cast<uint32_t>(ReplyKind::Pending) || kind > static_cast<uint32_t>(ReplyKind::Cancelled)) {
        failed_ = true;
        error_ = "unknown reply kind " + std::to_string(kind);
        return std::nullopt;
    }
    if (length > kMaxPayload) {
        failed_ = true;
        error_ = "reply payload too large";
        return std::nullopt;
    }
    if (buffer_.size() < kReplyHeaderBytes + length) return std::nullopt;
    Reply reply;
    reply.kind = static_cast<ReplyKind>(kind);
    reply.id = GetU32(p + 4);
    reply.status = GetU32(p + 8);
    reply.output.assign(p + kReplyHeaderBytes, p + kReplyHeaderBytes + length);
    // Unlike RequestDecoder, this decoder erases each frame from the front as soon as it is taken.
    buffer_.erase(buffer_.begin(), buffer_.begin() + kReplyHeaderBytes + length);
    return reply;
}

}  // namespace tavelin::vhidflt
