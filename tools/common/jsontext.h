// JSON string literals for the tools' machine-readable output. The simulator core and vex640ctl
// link no Qt, so this one escaper serves both instead of QJsonDocument.
#pragma once

#include <string>
#include <string_view>

namespace vex {

// Appends `text` as a JSON string literal (with the quotes). Valid UTF-8 passes through; control
// characters, quotes and backslashes are escaped; any byte that is not part of valid UTF-8 is
// written as \u00NN so the output is always valid JSON.
void appendJsonString(std::string& out, std::string_view text);
std::string jsonString(std::string_view text);

}  // namespace vex
