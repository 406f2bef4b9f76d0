// The stream parser: good, malformed and hostile streams, and every way a stream can be split.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/sim/simdecoder.h"
#include "tools/sim/simparser.h"

namespace vex::sim {
namespace {

// One call of the parser's sink, kept for comparison. The bytes are an owned string because the
// sink is handed only a string_view. The equality lets whole vectors of chunks go into one
// EXPECT_EQ, which checks order, kind and bytes together.
struct Chunk {
    ChunkKind kind;
    std::string bytes;
    bool operator==(const Chunk& o) const { return kind == o.kind && bytes == o.bytes; }
};

// Google Test uses this operator when a comparison fails. PrintToString escapes NUL and other
// unprintable bytes, so the odd streams stay readable in the message.
std::ostream& operator<<(std::ostream& os, const Chunk& c) {
    return os << int(c.kind) << ":" << testing::PrintToString(c.bytes);
}

// Feeds `pieces` one after the other, then ends the stream.
std::vector<Chunk> split(const std::vector<std::string>& pieces, SimParser* keep = nullptr) {
    SimParser local;
    SimParser& p = keep ? *keep : local;
    std::vector<Chunk> out;
    auto sink = [&](ChunkKind k, std::string_view s) { out.push_back({k, std::string(s)}); };
    for (const std::string& piece : pieces) {
        p.feed(piece.data(), piece.size(), sink);
        EXPECT_LE(p.pending(), SimParser::kMaxLength);
    }
    // Only the end of the stream turns an unfinished rest into a Truncated chunk: "01*08" without
    // a bang comes out here, not from feed().
    p.finish(sink);
    return out;
}

// As the table uses them: Complete ends in "!" and is at most 64 bytes long with it, Overlong is
// the first 64 bytes of a run that has no "!" among them, and Truncated is what was left when the
// stream ended.
constexpr auto C = ChunkKind::Complete;
constexpr auto O = ChunkKind::Overlong;
constexpr auto T = ChunkKind::Truncated;
using namespace std::string_literals;

struct Case {
    const char* name;
    std::string stream;
    std::vector<Chunk> chunks;
};

const std::string k64(64, 'x');

const std::vector<Case>& cases() {
    // Rows with NUL bytes need the s suffix, since a plain literal would be cut at its first NUL
    // on becoming a std::string. After an overlong run, everything up to and including the next
    // bang is dropped: k64 + "yyyy!01*08!" gives k64 as Overlong, nothing for "yyyy!", then
    // "01*08!".
    static const std::vector<Case> cases = {
        {"empty", "", {}},
        {"one", "01*08!", {{C, "01*08!"}}},
        {"back to back", "01*08!02*09!100*18!", {{C, "01*08!"}, {C, "02*09!"}, {C, "100*18!"}}},
        {"no bang", "01*08", {{T, "01*08"}}},
        {"unknown code", "999*99!", {{C, "999*99!"}}},
        {"short", "1*!", {{C, "1*!"}}},
        {"bangs only", "!!!", {{C, "!"}, {C, "!"}, {C, "!"}}},
        {"NUL bytes", "\0\0*\0!01*08!"s, {{C, "\0\0*\0!"s}, {C, "01*08!"}}},
        {"NUL inside", "01\0*08!"s, {{C, "01\0*08!"s}}},
        {"non-ASCII", "\xc3\x97*08!\xff\xfe!", {{C, "\xc3\x97*08!"}, {C, "\xff\xfe!"}}},
        {"line ends between", "01*08!\r\n02*09!\n", {{C, "01*08!"}, {C, "\r\n02*09!"}, {T, "\n"}}},
        {"63 bytes and bang", std::string(63, '7') + "!", {{C, std::string(63, '7') + "!"}}},
        {"64 bytes without bang", k64, {{O, k64}}},
        {"overlong then good", k64 + "yyyy!01*08!", {{O, k64}, {C, "01*08!"}}},
        {"overlong twice", k64 + "!" + k64 + "z!05*15!", {{O, k64}, {O, k64}, {C, "05*15!"}}},
    };
    return cases;
}

TEST(SimParser, TableOfStreamsWholeAndByteByByte) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(split({c.stream}), c.chunks);
        std::vector<std::string> bytes;
        // One piece per byte, so the parser has to carry its state across each feed(). For the
        // empty stream this list stays empty and only finish() runs, whereas the check above feeds
        // one piece of length zero.
        for (char ch : c.stream) bytes.emplace_back(1, ch);
        EXPECT_EQ(split(bytes), c.chunks);
    }
}

TEST(SimParser, EverySplitPositionGivesTheSameChunks) {
    for (const Case& c : cases()) {
        // Both ends are included, so one of the two pieces is empty there and a feed() of size 0
        // must change nothing.
        for (std::size_t at = 0; at <= c.stream.size(); ++at) {
            SCOPED_TRACE(std::string(c.name) + " split at " + std::to_string(at));
            EXPECT_EQ(split({c.stream.substr(0, at), c.stream.substr(at)}), c.chunks);
        }
    }
}

TEST(SimParser, EveryTwoSplitPositionsOfCommandsBackToBack) {
    const std::string stream = "01*08!100*18!18*03!85*12!";
    const std::vector<Chunk> want = {{C, "01*08!"}, {C, "100*18!"}, {C, "18*03!"}, {C, "85*12!"}};
    // The stream has 25 bytes, which makes 351 pairs with a <= b. Where a equals b, the middle
    // piece is empty.
    for (std::size_t a = 0; a <= stream.size(); ++a)
        for (std::size_t b = a; b <= stream.size(); ++b) {
            SCOPED_TRACE(std::to_string(a) + "," + std::to_string(b));
            ASSERT_EQ(split({stream.substr(0, a), stream.substr(a, b - a), stream.substr(b)}),
                      want);
        }
}

TEST(SimParser, MegabyteWithoutBangIsCutOffOnceAndNeverBuffered) {
    SimParser p;
    std::vector<Chunk> out;
    auto sink = [&](ChunkKind k, std::string_view s) { out.push_back({k, std::string(s)}); };
    const std::string block(4096, 'A');
    for (int i = 0; i < 256; ++i) {
        p.feed(block.data(), block.size(), sink);
        ASSERT_LE(p.pending(), SimParser::kMaxLength);
    }
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].kind, O);
    EXPECT_EQ(out[0].bytes, std::string(64, 'A'));
    // All 256 * 4096 bytes count as discarded, including the 64 that were reported in the Overlong
    // chunk. The bang that ends the run is counted too, hence the + 1 further down.
    EXPECT_EQ(p.discardedBytes(), 1024u * 1024u);
    // The junk ends at the next "!"; what follows is read normally.
    const std::string tail = "!02*09!";
    p.feed(tail.data(), tail.size(), sink);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1], (Chunk{C, "02*09!"}));
    EXPECT_EQ(p.discardedBytes(), 1024u * 1024u + 1);
}

TEST(SimParser, SinkCanStopInTheMiddleOfARead) {
    SimParser p;
    int seen = 0;
    const std::string s = "01*08!02*09!03*09!";
    const std::size_t used =
        p.feed(s.data(), s.size(), [&](ChunkKind, std::string_view) { return ++seen < 2; });
    EXPECT_EQ(seen, 2);
    // The sink returns false on the second chunk, so feed() stops right behind it: 6 + 6 = 12 of
    // the 18 bytes are used and the third command is left to the caller.
    EXPECT_EQ(used, 12u);
}

TEST(SimParser, DecodesHostileChunksAsMalformedOrUnknown) {
    const SimDecoder& v = SimDecoder::instance();
    struct Row {
        std::string chunk;
        Status want;
    };
    // The decoder is called directly, so it also gets input that the parser would have cut up,
    // such as "01*08!!". Unknown is for well-formed codes without an entry; a wrong number of
    // digits, as in "01*8!" or "0100*18!", is Malformed.
    const Row rows[] = {
        {"999*99!", Status::Unknown},
        {"1*!", Status::Malformed},
        {"\0\0*\0!"s, Status::Malformed},
        {"01\0*08!"s, Status::Malformed},
        {"\xc3\x97*08!", Status::Malformed},
        {"!", Status::Malformed},
        {"01*08!", Status::Known},
        {"00*18!", Status::Unknown},
        {"100*16!", Status::Unknown},
        {"0100*18!", Status::Malformed},
        {"01*8!", Status::Malformed},
        {"01*008!", Status::Malformed},
        {" 01*08!", Status::Malformed},
        {"01*08!!", Status::Malformed},
        {"01+08!", Status::Malformed},
        {"01*04!", Status::Unknown},
        {"050*15!", Status::Unknown},
        {"", Status::Malformed},
        {k64, Status::Malformed},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::PrintToString(r.chunk));
        const Decoded d = v.decode(r.chunk);
        EXPECT_EQ(d.status, r.want);
        EXPECT_EQ(d.entry != nullptr, r.want == Status::Known);
    }
}

}  // namespace
}  // namespace vex::sim
