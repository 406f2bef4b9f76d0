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

class StreamParser {
public:
    static constexpr std::size_t kMaxLength = 64;

    // Calls onChunk(ChunkKind, std::string_view) for each chunk that ends in `data`. The view is
    // valid only during the call. onChunk may return false to stop: the rest of `data` is then
    // not looked at, and Feed returns the number of bytes it consumed.
    template <class F>
    std::size_t Feed(const char* data, std::size_t size, F&& onChunk);

    // End of stream: pending bytes (fewer than kMaxLength, no "!") are reported as Truncated.
    template <class F>
    void Finish(F&& onChunk);

    void Reset() {
        len_ = 0;
        skipping_ = false;
    }
    std::size_t Pending() const { return len_; }
    bool Skipping() const { return skipping_; }
    // Bytes thrown away as part of overlong chunks (the reported kMaxLength included).
    std::uint64_t DiscardedBytes() const { return discarded_; }

private:
    template <class F>
    static bool Call(F& f, ChunkKind k, std::string_view s) {
        if constexpr (std::is_same_v<decltype(f(k, s)), void>) {
            f(k, s);
            return true;
        } else {
            return static_cast<bool>(f(k, s));
        }
    }

    char buf_[kMaxLength];
    std::size_t len_ = 0;
    bool skipping_ = false;
    std::uint64_t discarded_ = 0;
};

template <class F>
std::size_t StreamParser::Feed(const char* data, std::size_t size, F&& onChunk) {
    const char* p = data;
    const char* const end = data + size;
    while (p < end) {
        if (skipping_) {
            const char* bang = static_cast<const char*>(std::memchr(p, '!', end - p));
            if (bang == nullptr) {
                discarded_ += end - p;
                return size;
            }
            discarded_ += bang - p + 1;
            p = bang + 1;
            skipping_ = false;
            continue;
        }
        const std::size_t scan = std::min<std::size_t>(kMaxLength - len_, end - p);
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
            if (len_ == 0) {
                // Whole command inside this read: no copy.
                go = Call(onChunk, ChunkKind::Complete, std::string_view(p, n));
            } else {
                std::memcpy(buf_ + len_, p, n);
                const std::size_t total = len_ + n;
                len_ = 0;
                go = Call(onChunk, ChunkKind::Complete, std::string_view(buf_, total));
            }
            p += n;
            if (!go) return p - data;
            continue;
        }
        std::memcpy(buf_ + len_, p, scan);
        len_ += scan;
        p += scan;
        if (len_ == kMaxLength) {
            len_ = 0;
            skipping_ = true;
            discarded_ += kMaxLength;
            if (!Call(onChunk, ChunkKind::Overlong, std::string_view(buf_, kMaxLength)))
                return p - data;
        }
    }
    return size;
}

template <class F>
void StreamParser::Finish(F&& onChunk) {
    const std::size_t n = len_;
    len_ = 0;
    skipping_ = false;
    if (n > 0) Call(onChunk, ChunkKind::Truncated, std::string_view(buf_, n));
}

}  // namespace vex::sim
