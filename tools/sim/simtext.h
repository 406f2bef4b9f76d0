// Text helpers of the simulator: bytes shown safely, JSON string escaping, a small JSON writer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tools/common/jsontext.h"

namespace vex::sim {

// Printable ASCII stays as it is (a backslash doubles); every other byte, NUL and bytes above
// 0x7F included, becomes \xNN. The result is always printable ASCII.
std::string escapeBytes(std::string_view bytes);
void appendEscapedBytes(std::string& out, std::string_view bytes);

using vex::appendJsonString;  // tools/common/jsontext.h

// Minimal streaming JSON writer: the caller opens and closes objects, commas are automatic.
class JsonWriter {
public:
    explicit JsonWriter(std::string& out) : m_out(out) {}
    JsonWriter& beginObject(std::string_view key = {});
    JsonWriter& endObject();
    JsonWriter& key(std::string_view key);
    JsonWriter& string(std::string_view key, std::string_view value);
    JsonWriter& stringOrNull(std::string_view key, const char* value);
    JsonWriter& integer(std::string_view key, std::int64_t value);
    JsonWriter& boolean(std::string_view key, bool value);
    // Inserts an already serialised JSON value.
    JsonWriter& raw(std::string_view key, std::string_view json);

private:
    void separate(std::string_view key);
    std::string& m_out;
    bool m_first = true;
};

// The escapes of a command-line text such as --reply: \n \r \t \\ \0 and \xNN (two hex digits)
// stand for their byte, every other byte for itself.
// False, with `error` naming the first malformed escape (an unknown one, \x without two hex
// digits, a backslash at the end), so a typo is refused rather than sent.
bool unescapeArgument(std::string_view text, std::string& bytes, std::string& error);

}  // namespace vex::sim
