// The daemon decodes whatever its clients send, and the program whatever the daemon answers: any
// byte stream, cut anywhere, must decode into frames or fail the stream cleanly, and every frame
// that decodes must encode back to the bytes it came from.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "contract/vhidflt_protocol.h"

namespace {

using namespace tavelin::vhidflt;

// The first byte chooses where the stream is cut into pieces.
template <class Decoder, class Encode>
void Run(std::span<const uint8_t> stream, size_t piece, Encode encode) {
    Decoder decoder;
    std::vector<uint8_t> reencoded;
    size_t fed = 0;
    while (fed < stream.size()) {
        const size_t n = std::min(piece, stream.size() - fed);
        decoder.Feed(stream.subspan(fed, n));
        fed += n;
        while (auto frame = decoder.Next()) {
            auto bytes = encode(*frame);
            reencoded.insert(reencoded.end(), bytes.begin(), bytes.end());
        }
        if (decoder.failed()) {
            if (decoder.error().empty()) std::abort();
            return;
        }
    }
    // What decoded is a prefix of the stream, byte for byte.
    if (reencoded.size() > stream.size()) std::abort();
    for (size_t i = 0; i < reencoded.size(); ++i)
        if (reencoded[i] != stream[i]) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!data || size == 0) return 0;
    const size_t piece = 1 + data[0] % 32;
    std::span<const uint8_t> stream(data + 1, size - 1);
    Run<RequestDecoder>(stream, piece, [](const Request& request) { return EncodeRequest(request); });
    Run<ReplyDecoder>(stream, piece, [](const Reply& reply) { return EncodeReply(reply); });
    return 0;
}
