#include "tools/sim/simtext.h"

#include <cstdio>

#include "tools/common/jsontext.h"

namespace vex::sim {
namespace {

constexpr char kHex[] = "0123456789abcdef";

}  // namespace

void appendEscapedBytes(std::string& out, std::string_view bytes) {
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

std::string escapeBytes(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    appendEscapedBytes(out, bytes);
    return out;
}

void JsonWriter::separate(std::string_view key) {
    if (!m_first) m_out += ',';
    m_first = false;
    if (!key.empty()) {
        appendJsonString(m_out, key);
        m_out += ':';
    }
}

JsonWriter& JsonWriter::beginObject(std::string_view key) {
    separate(key);
    m_out += '{';
    m_first = true;
    return *this;
}

JsonWriter& JsonWriter::endObject() {
    m_out += '}';
    m_first = false;
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view key) {
    separate(key);
    return *this;
}

JsonWriter& JsonWriter::string(std::string_view key, std::string_view value) {
    separate(key);
    appendJsonString(m_out, value);
    return *this;
}

JsonWriter& JsonWriter::stringOrNull(std::string_view key, const char* value) {
    if (value == nullptr) return raw(key, "null");
    return string(key, value);
}

JsonWriter& JsonWriter::integer(std::string_view key, std::int64_t value) {
    separate(key);
    m_out += std::to_string(value);
    return *this;
}

JsonWriter& JsonWriter::boolean(std::string_view key, bool value) {
    return raw(key, value ? "true" : "false");
}

JsonWriter& JsonWriter::raw(std::string_view key, std::string_view json) {
    separate(key);
    m_out += json;
    return *this;
}

std::string unescapeArgument(std::string_view text) {
    std::string out;
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (size_t i = 0; i < text.size(); ++i) {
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
