// Splits the panel's byte stream into command strings at each "!".
// A command may arrive split across reads at any byte; bytes that never reach a "!" are cut off
// after kMaxLength so a hostile or broken peer cannot make the simulator buffer without limit.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace vex::sim {

enum class ChunkKind : std::uint8_t {
    Complete,   // bytes up to and including a "!"
    Overlong,   // kMaxLength bytes without "!": reported once, then skipped up to the next "!"
    Truncated,  // bytes without "!" still pending when the stream ended
};

// The stream splitter of one connection; it owns at most kMaxLength pending bytes.
class SimParser {
public:
    static constexpr std::size_t kMaxLength = 64;

    // Calls onChunk(ChunkKind, std::string_view) for each chunk that ends in `data`. The view is
    // valid only during the call. onChunk may return false to stop: the rest of `data` is then
    // not looked at, and feed returns the number of bytes it consumed.
    template <class F>
    std::size_t feed(const char* data, std::size_t size, F&& onChunk);

    // End of stream: pending bytes (fewer than kMaxLength, no "!") are reported as Truncated.
    template <class F>
    void finish(F&& onChunk);

    void reset() {
        m_len = 0;
        m_skipping = false;
    }
    std::size_t pending() const { return m_len; }
    bool skipping() const { return m_skipping; }
    // Bytes thrown away as part of overlong chunks (the reported kMaxLength included).
    std::uint64_t discardedBytes() const { return m_discarded; }

private:
    template <class F>
    static bool call(F& f, ChunkKind k, std::string_view s) {
        if constexpr (std::is_same_v<decltype(f(k, s)), void>) {
            f(k, s);
            return true;
        } else {
            return static_cast<bool>(f(k, s));
        }
    }

    char m_buf[kMaxLength];
    std::size_t m_len = 0;
    bool m_skipping = false;
    std::uint64_t m_discarded = 0;
};

template <class F>
std::size_t SimParser::feed(const char* data, std::size_t size, F&& onChunk) {
    const char* p = data;
    const char* const end = data + size;
    while (p < end) {
        if (m_skipping) {
            const char* bang = static_cast<const char*>(std::memchr(p, '!', end - p));
            if (bang == nullptr) {
                m_discarded += end - p;
                return size;
            }
            m_discarded += bang - p + 1;
            p = bang + 1;
            m_skipping = false;
            continue;
        }
        const std::size_t scan = std::min<std::size_t>(kMaxLength - m_len, end - p);
        // Commands are a few bytes long: a plain loop beats a memchr call here.
        const char* bang = nullptr;
        for (const char *q = p, *stop = p + scan; q < stop; ++q)
            if (*q == '!') {
                bang = q;
                break;
            }
        if (bang != nullptr) {
            const std::size_t n = bang - p + 1;
            bool go;
            if (m_len == 0) {
                // Whole command inside this read: no copy.
                go = call(onChunk, ChunkKind::Complete, std::string_view(p, n));
            } else {
                std::memcpy(m_buf + m_len, p, n);
                const std::size_t total = m_len + n;
                m_len = 0;
                go = call(onChunk, ChunkKind::Complete, std::string_view(m_buf, total));
            }
            p += n;
            if (!go) return p - data;
            continue;
        }
        std::memcpy(m_buf + m_len, p, scan);
        m_len += scan;
        p += scan;
        if (m_len == kMaxLength) {
            m_len = 0;
            m_skipping = true;
            m_discarded += kMaxLength;
            if (!call(onChunk, ChunkKind::Overlong, std::string_view(m_buf, kMaxLength)))
                return p - data;
        }
    }
    return size;
}

template <class F>
void SimParser::finish(F&& onChunk) {
    const std::size_t n = m_len;
    m_len = 0;
    m_skipping = false;
    if (n > 0) call(onChunk, ChunkKind::Truncated, std::string_view(m_buf, n));
}

}  // namespace vex::sim
