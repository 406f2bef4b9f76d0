// Fuzzes the stream parser, the decoder and the device model with arbitrary bytes split at
// arbitrary places: nothing may crash, buffer beyond the limit, or print unsafe bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "tools/sim/simparser.h"
#include "tools/sim/simstate.h"
#include "tools/sim/simtext.h"

using namespace vex::sim;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // First byte: the read size (1..256), so commands are split at every kind of position.
    const std::size_t step = static_cast<std::size_t>(data[0]) + 1;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const std::size_t n = size - 1;
    static SimState state;
    SimParser parser;
    std::string out;
    auto sink = [&](ChunkKind k, std::string_view chunk) {
        if (chunk.size() > SimParser::kMaxLength) std::abort();
        if (k == ChunkKind::Complete && chunk.back() != '!') std::abort();
        const Decoded d = k == ChunkKind::Complete ? SimDecoder::instance().decode(chunk)
                                                   : Decoded{Status::Malformed, nullptr};
        if ((d.status == Status::Known) != (d.entry != nullptr)) std::abort();
        if (d.entry && d.entry->text != chunk) std::abort();
        state.apply(k, chunk, d);
        const std::string shown = escapeBytes(chunk);
        for (unsigned char c : shown)
            if (c < 0x20 || c >= 0x7f) std::abort();
        out.clear();
        appendJsonString(out, chunk);
    };
    for (std::size_t at = 0; at < n; at += step) {
        parser.feed(bytes + at, std::min(step, n - at), sink);
        if (parser.pending() > SimParser::kMaxLength) std::abort();
    }
    parser.finish(sink);
    for (int p = 0; p < kParamCount; ++p)
        if (state.param[p] < 0 || state.param[p] > 100) std::abort();
    for (const ChannelState& c : state.audio)
        if (c.volume < 0 || c.volume > SimState::kVolumeMax) std::abort();
    out = stateJson(state);
    return 0;
}
