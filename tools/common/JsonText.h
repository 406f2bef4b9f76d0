// JSON string literals for the tools' machine-readable output.
#pragma once

#include <string>
#include <string_view>

namespace vex {

// Appends `text` as a JSON string literal (with the quotes). Valid UTF-8 passes through; control
// characters, quotes and backslashes are escaped; any byte that is not part of valid UTF-8 is
// written as \u00NN so the output is always valid JSON.
void AppendJsonString(std::string& out, std::string_view text);
std::string JsonString(std::string_view text);

}  // namespace vex
