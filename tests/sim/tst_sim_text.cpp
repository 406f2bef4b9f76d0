// Safe display of received bytes, JSON string escaping, and the escapes of a --reply text.
#include <gtest/gtest.h>

#include <ostream>

#include "tools/sim/simtext.h"

namespace vex::sim {
namespace {

using namespace std::string_literals;

// Printable ASCII passes through, a backslash is doubled, and any other byte becomes \x with two
// lower-case hex digits. The doubling keeps a received backslash distinct from the start of an
// escape. UTF-8 is not decoded, so the two bytes of × give two escapes.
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
        // The unsigned type matters: as a signed char, a byte from 0x80 up would be negative.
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
        // The function appends, quotes included, so each row needs an empty string to start with.
        appendJsonString(out, in);
        EXPECT_EQ(out, want);
    }
}

TEST(SimText, JsonWriterSeparatesMembers) {
    std::string out;
    // The writer works on this string directly, and the result is read while the writer still
    // exists, so the text must not wait for its destructor.
    JsonWriter w(out);
    w.beginObject()
        .string("a", "x")
        .beginObject("b")
        .integer("c", -3)
        .boolean("d", true)
        .endObject();
    // A new statement goes on with the same outer object: the writer itself remembers that a comma
    // is due after the nested object. A null pointer gives a bare null, not a quoted string.
    w.stringOrNull("e", nullptr).endObject();
    EXPECT_EQ(out, "{\"a\":\"x\",\"b\":{\"c\":-3,\"d\":true},\"e\":null}");
}

// The bytes a --reply text stands for; "refused" when it holds a malformed escape.
std::string replyBytes(std::string_view text) {
    std::string bytes, error;
    // The conversion runs before bytes is read, as the condition of ?: is evaluated first.
    return unescapeArgument(text, bytes, error) ? bytes : "refused";
}

TEST(SimText, ReplyArgumentEscapes) {
    // The doubled backslashes are C++ source only. The function receives six characters and gives
    // four bytes.
    EXPECT_EQ(replyBytes("OK\\r\\n"), "OK\r\n");
    EXPECT_EQ(replyBytes("\\x41\\x7e\\\\"), "A~\\");
    // The s suffix is needed on the expected text, as a plain literal would end at the zero byte
    // and lose the "b".
    EXPECT_EQ(replyBytes("a\\0b"), "a\0b"s);
    // Malformed escapes are refused, not sent as written.
    EXPECT_EQ(replyBytes("\\q\\x4"), "refused");
    EXPECT_EQ(replyBytes("end\\"), "refused");
}

// One --reply text: the bytes it stands for, or the message that refuses it.
struct EscapeRow {
    // Becomes part of the test's name, so it must be unique and hold only characters that
    // GoogleTest accepts there.
    const char* name;
    std::string text;
    // Not compared when the row expects an error.
    std::string bytes;
    std::string error;  // empty: accepted
};

// GoogleTest finds this by the type's namespace and prints the row's name in place of its raw
// contents.
void PrintTo(const EscapeRow& row, std::ostream* os) {
    *os << row.name;
}

class ReplyEscapes : public testing::TestWithParam<EscapeRow> {};

TEST_P(ReplyEscapes, GiveTheBytesOrNameTheMalformedEscape) {
    const EscapeRow& row = GetParam();
    // Starts non-empty so that the "Empty" row proves old contents are replaced and not appended
    // to.
    std::string bytes = "stale";
    std::string error;
    const bool ok = unescapeArgument(row.text, bytes, error);
    if (row.error.empty()) {
        EXPECT_TRUE(ok) << error;
        EXPECT_EQ(bytes, row.bytes);
        EXPECT_EQ(error, "");
    } else {
        EXPECT_FALSE(ok);
        EXPECT_EQ(error, row.error);
    }
}

// The text inside the raw string begins with a space, which separates it from the quoted escape it
// is appended to.
const std::string kTwoHex = R"( (\x takes two hex digits, as in \x0d))";
const std::string kKnown = R"( (known: \n \r \t \\ \0 \xNN))";

INSTANTIATE_TEST_SUITE_P(
    SimText, ReplyEscapes,
    testing::Values(
        EscapeRow{"Plain", "OK", "OK", ""}, EscapeRow{"Empty", "", "", ""},
        EscapeRow{"CarriageReturnLineFeed", R"(OK\r\n)", "OK\r\n", ""},
        EscapeRow{"Tab", R"(a\tb)", "a\tb", ""}, EscapeRow{"Nul", R"(a\0b)", "a\0b"s, ""},
        EscapeRow{"Backslash", R"(\\)", "\\", ""},
        EscapeRow{"BackslashAtTheEndDoubled", R"(end\\)", "end\\", ""},
        EscapeRow{"DoubledBackslashBeforeX", R"(\\x41)", R"(\x41)", ""},
        EscapeRow{"HexLowerCase", R"(\x7e)", "~", ""},
        EscapeRow{"HexUpperCase", R"(\x4A)", "J", ""},
        EscapeRow{"HexHighByte", R"(\xff)", "\xff", ""},
        EscapeRow{"HexThenADigit", R"(\x414)", "A4", ""},
        EscapeRow{"HexNotDigits", R"(\xZZ)", "", R"(malformed escape "\xZZ")" + kTwoHex},
        EscapeRow{"HexOneDigitAtTheEnd", R"(\x4)", "", R"(malformed escape "\x4")" + kTwoHex},
        EscapeRow{"HexOneDigitThenText", R"(\x4g!)", "", R"(malformed escape "\x4g")" + kTwoHex},
        EscapeRow{"HexNoDigits", R"(ab\x)", "", R"(malformed escape "\x")" + kTwoHex},
        EscapeRow{"Unknown", R"(\q)", "", R"(unknown escape "\q")" + kKnown},
        EscapeRow{"UnknownAfterGoodOnes", R"(OK\r\a)", "", R"(unknown escape "\a")" + kKnown},
        EscapeRow{"FirstMalformedNamed", R"(\q\x4)", "", R"(unknown escape "\q")" + kKnown},
        EscapeRow{"UnknownNonAscii", "\\\xc3\xa9", "", R"(unknown escape "\\xc3")" + kKnown},
        EscapeRow{"TrailingBackslash", R"(abc\)", "",
                  R"("\" at the end (write \\ for a backslash))"},
        EscapeRow{"OddBackslashesAtTheEnd", R"(a\\\)", "",
                  R"("\" at the end (write \\ for a backslash))"}),
    [](const testing::TestParamInfo<EscapeRow>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vex::sim
