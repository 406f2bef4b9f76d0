/*
 * Shows raw bytes as printable ASCII, reads escapes back from typed text, and writes JSON piece by
 * piece into a caller's string. Each JsonWriter value passes through separate, which puts the
 * comma and the key in front of it. One flag, m_first, tells whether a comma is due; opening an
 * object sets it and closing one clears it, so no stack of open objects is needed.
 */
#include "tools/sim/simtext.h"

#include <cstdio>

#include "tools/common/jsontext.h"

namespace vex::sim {
namespace {

constexpr char kHex[] = "0123456789abcdef";

}  // namespace

void appendEscapedBytes(std::string& out, std::string_view bytes) {
    // The unsigned type matters: as a signed char, a byte from 0x80 up would be negative and so
    // would its index into kHex. Byte 0x0D gives c >> 4 = 0 and c & 0xF = 13, hence \x0d.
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
    // The closed object is itself a member of its parent, so what follows needs a comma, even
    // after an empty object: {"a":{},"b":1}.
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
    // The null test must come first, since building a string_view from a null pointer is
    // undefined.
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

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// An escape as the user wrote it, for a message: printable ASCII as it is, other bytes as \xNN.
std::string written(std::string_view escape) {
    std::string out;
    for (char c : escape) {
        // appendEscapedBytes would double the backslash and show more than the user typed.
        if (c == '\\')
            out += c;
        else
            appendEscapedBytes(out, std::string_view(&c, 1));
    }
    return out;
}

// Both forms: with `error` null, a malformed escape is copied as written.
bool unescape(std::string_view text, std::string& out, std::string* error) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (i + 1 == text.size()) {
            if (error) {
                *error = "\"\\\" at the end (write \\\\ for a backslash)";
                return false;
            }
            out += '\\';
            continue;
        }
        // A character is sure to follow, because a backslash in last place was handled above.
        const char e = text[++i];
        switch (e) {
            case 'n':
                out += '\n';
                continue;
            case 'r':
                out += '\r';
                continue;
            case 't':
                out += '\t';
                continue;
            case '0':
                // Takes no further digits: \012 gives a NUL and then the text 12.
                out += '\0';
                continue;
            case '\\':
                out += '\\';
                continue;
            case 'x':
                // i stands on the x, so both digits must lie inside the text. For \x0d the byte is
                // 0 * 16 + 13 = 13; i then moves to the last digit and the loop steps past it.
                if (i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 &&
                    hexDigit(text[i + 2]) >= 0) {
                    out += static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
                    i += 2;
                    continue;
                }
                if (error) {
                    *error = "malformed escape \"\\x" + written(text.substr(i + 1, 2)) +
                             "\" (\\x takes two hex digits, as in \\x0d)";
                    return false;
                }
                break;
            default:
                if (error) {
                    *error = "unknown escape \"\\" + written(text.substr(i, 1)) +
                             "\" (known: \\n \\r \\t \\\\ \\0 \\xNN)";
                    return false;
                }
                break;
        }
        out += '\\';
        out += e;
    }
    return true;
}

}  // namespace

// On failure bytes holds what was decoded ahead of the bad escape; on success error is left as it
// was.
bool unescapeArgument(std::string_view text, std::string& bytes, std::string& error) {
    return unescape(text, bytes, &error);
}

}  // namespace vex::sim
