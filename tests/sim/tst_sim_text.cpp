// Safe display of received bytes and JSON string escaping.
#include <gtest/gtest.h>

#include "tools/sim/simtext.h"

namespace vex::sim {
namespace {

using namespace std::string_literals;

TEST(SimText, EscapeBytesShowsEveryByteSafely) {
    const std::pair<std::string, std::string> rows[] = {
        {"01*08!", "01*08!"},
        {"\0"s, "\\x00"},
        {"a\\b", "a\\\\b"},
        {"\r\n\t", "\\x0d\\x0a\\x09"},
        {"\x7f\x80\xff", "\\x7f\\x80\\xff"},
        {"\xc3\x97", "\\xc3\\x97"},
        {"\x1b[31m", "\\x1b[31m"},
    };
    for (const auto& [in, want] : rows) {
        const std::string got = escapeBytes(in);
        EXPECT_EQ(got, want);
        for (unsigned char c : got) EXPECT_TRUE(c >= 0x20 && c < 0x7f);
    }
}

TEST(SimText, JsonStringsAreValidWhateverTheBytes) {
    const std::pair<std::string, std::string> rows[] = {
        {"plain", "\"plain\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"back\\slash", "\"back\\\\slash\""},
        {"1024×768", "\"1024×768\""},
        {"a\nb\tc\rd", "\"a\\nb\\tc\\rd\""},
        {"\0\x01\x1f\x7f"s, "\"\\u0000\\u0001\\u001f\\u007f\""},
        {"\xff\xc3", "\"\\u00ff\\u00c3\""},
        {"\xc0\xaf", "\"\\u00c0\\u00af\""},             // overlong form
        {"\xed\xa0\x80", "\"\\u00ed\\u00a0\\u0080\""},  // surrogate
        {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},
    };
    for (const auto& [in, want] : rows) {
        std::string out;
        appendJsonString(out, in);
        EXPECT_EQ(out, want);
    }
}

TEST(SimText, JsonWriterSeparatesMembers) {
    std::string out;
    JsonWriter w(out);
    w.beginObject()
        .string("a", "x")
        .beginObject("b")
        .integer("c", -3)
        .boolean("d", true)
        .endObject();
    w.stringOrNull("e", nullptr).endObject();
    EXPECT_EQ(out, "{\"a\":\"x\",\"b\":{\"c\":-3,\"d\":true},\"e\":null}");
}

TEST(SimText, ReplyArgumentEscapes) {
    EXPECT_EQ(unescapeArgument("OK\\r\\n"), "OK\r\n");
    EXPECT_EQ(unescapeArgument("\\x41\\x7e\\\\"), "A~\\");
    EXPECT_EQ(unescapeArgument("a\\0b"), "a\0b"s);
    EXPECT_EQ(unescapeArgument("\\q\\x4"), "\\q\\x4");
    EXPECT_EQ(unescapeArgument("end\\"), "end\\");
}

}  // namespace
}  // namespace vex::sim
