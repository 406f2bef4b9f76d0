// Reading back what a device received: the byte stream cut into command strings.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Splits at each "!"; a trailing part without one comes back last, so a cut command shows.
inline std::vector<std::string> splitCommands(std::string_view bytes) {
    std::vector<std::string> out;
    std::size_t begin = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '!') {
            out.emplace_back(bytes.substr(begin, i + 1 - begin));
            begin = i + 1;
        }
    }
    if (begin < bytes.size()) out.emplace_back(bytes.substr(begin));
    return out;
}
