/*
 * Makes bytes printable, parses typed escapes and streams JSON. JsonWriter appends straight to the
 * caller's string, which must outlive it. Its members pass through Separate, which writes the
 * comma and key, and first_ is the only state it keeps between calls. Balancing BeginObject and
 * EndObject is left to the caller.
 */
#include "SimText.h"

#include <cstdio>

#include "JsonText.h"

namespace vex::sim {
namespace {

constexpr char kHex[] = "0123456789abcdef";

}  // namespace

void AppendEscapedBytes(std::string& out, std::string_view bytes) {
    // The unsigned type matters: a byte such as 0xE9 held in a signed char would be negative and
    // index outside kHex. Here it splits into 14 and 9 and gives \xe9.
    for (unsigned char c : bytes) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
}

std::string EscapeBytes(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    AppendEscapedBytes(out, bytes);
    return out;
}

void JsonWriter::Separate(std::string_view key) {
    if (!first_) out_ += ',';
    first_ = false;
    // An empty key writes no name, as the outermost object needs.
    if (!key.empty()) {
        AppendJsonString(out_, key);
        out_ += ':';
    }
}

JsonWriter& JsonWriter::BeginObject(std::string_view key) {
    Separate(key);
    out_ += '{';
    first_ = true;
    return *this;
}

JsonWriter& JsonWriter::EndObject() {
    out_ += '}';
    // The closed object is itself an item of its parent, so whatever follows needs a comma. That
    // is why one flag is enough for any nesting depth, as in {"a":{},"b":1}.
    first_ = false;
    return *this;
}

JsonWriter& JsonWriter::Key(std::string_view key) {
    Separate(key);
    return *this;
}

JsonWriter& JsonWriter::String(std::string_view key, std::string_view value) {
    Separate(key);
    AppendJsonString(out_, value);
    return *this;
}

JsonWriter& JsonWriter::StringOrNull(std::string_view key, const char* value) {
    if (value == nullptr) return Raw(key, "null");
    return String(key, value);
}

JsonWriter& JsonWriter::Int(std::string_view key, std::int64_t value) {
    Separate(key);
    out_ += std::to_string(value);
    return *this;
}

JsonWriter& JsonWriter::Bool(std::string_view key, bool value) {
    return Raw(key, value ? "true" : "false");
}

JsonWriter& JsonWriter::Raw(std::string_view key, std::string_view json) {
    Separate(key);
    out_ += json;
    return *this;
}

std::string UnescapeArgument(std::string_view text) {
    std::string out;
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char e = text[++i];
        switch (e) {
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case '0':
                out += '\0';
                break;
            case '\\':
                out += '\\';
                break;
            case 'x':
                // i stands on the x, so both digits must lie within the text. \x41 gives 4 * 16 +
                // 1 = 65, the letter A. With fewer than two hex digits the backslash and x are
                // kept, and the loop copies the rest as plain text.
                if (i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
                    out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
                    i += 2;
                    break;
                }
                [[fallthrough]];
            default:
                out += '\\';
                out += e;
        }
    }
    return out;
}

}  // namespace vex::sim
