// Text helpers of the simulator: bytes shown safely, JSON string escaping, a small JSON writer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "JsonText.h"

namespace vex::sim {

// Printable ASCII stays as it is (a backslash doubles); every other byte, NUL and bytes above
// 0x7F included, becomes \xNN. The result is always printable ASCII.
std::string EscapeBytes(std::string_view bytes);
void AppendEscapedBytes(std::string& out, std::string_view bytes);

using vex::AppendJsonString;  // tools/common/JsonText.h

// Minimal streaming JSON writer: the caller opens and closes objects, commas are automatic.
class JsonWriter {
public:
    explicit JsonWriter(std::string& out) : out_(out) {}
    JsonWriter& BeginObject(std::string_view key = {});
    JsonWriter& EndObject();
    JsonWriter& Key(std::string_view key);
    JsonWriter& String(std::string_view key, std::string_view value);
    JsonWriter& StringOrNull(std::string_view key, const char* value);
    JsonWriter& Int(std::string_view key, std::int64_t value);
    JsonWriter& Bool(std::string_view key, bool value);
    // Inserts an already serialised JSON value.
    JsonWriter& Raw(std::string_view key, std::string_view json);

private:
    void Separate(std::string_view key);
    std::string& out_;
    bool first_ = true;
};

// Parses C-like escapes in a command-line text: \n \r \t \\ \0 and \xNN. Unknown escapes stay.
std::string UnescapeArgument(std::string_view text);

}  // namespace vex::sim
