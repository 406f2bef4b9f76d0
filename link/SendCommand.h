#pragma once

#include <cstdint>
#include <string_view>

// How long a command waits for room in a full socket buffer before it is dropped: a device that
// stops reading must not freeze the panel.
constexpr std::uint32_t kCommandSendTimeoutMs = 200;

// Writes one command string to the device link: its characters as single ASCII bytes, with one
// send and nothing else on the wire. Reports nothing. Dropped silently when there is no link or
// it is closed, when the text is longer than 255 bytes, and when it holds a character outside
// ASCII (which has no single-byte form).
void SendCommand(std::u16string_view text);

// The same, reporting the bytes handed to the network: 0 when nothing could be sent (no link,
// link closed, a text that has no command form), -1 when the send failed.
int SendCommandCounted(std::u16string_view text);
