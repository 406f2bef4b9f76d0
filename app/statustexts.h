// Every text the status bar's panes show, in one table: pane 0 tells where the connection
// stands, pane 1 the PC's own address, pane 2 the short reason of the last failure or loss (the
// link's own words, vex::linkErrorText), cleared by the next success.
#pragma once

#include <QString>

// The status bar's panes, left to right.
enum class StatusPane {
    Connection,    // where the connection stands: the StatusText rows but LocalAddress
    LocalAddress,  // the PC's own address
    Reason,        // the reason of the last failure or loss; empty after a success
};

enum class StatusText {
    Connecting,  // the first attempt after start-up, Reconnect or Host Settings OK
    Retrying,    // an automatic attempt, with its number
    Connected,
    Failed,        // the newest attempt failed
    Lost,          // the device closed or reset the connection, or fell silent
    LocalAddress,  // pane 1
};

struct StatusTextRow {
    StatusText which;
    const char* pattern;  // %1: the host address as stored (or the local address), %2: attempt
};

// clang-format off
inline constexpr StatusTextRow kStatusTexts[] = {
    {StatusText::Connecting,   "Connecting to host:%1..."},
    {StatusText::Retrying,     "Connecting to host:%1... (attempt %2)"},
    {StatusText::Connected,    "Connect to host:%1 Successfully!"},
    {StatusText::Failed,       "Connect to host:%1 failed!"},
    {StatusText::Lost,         "Connection to host:%1 lost!"},
    {StatusText::LocalAddress, "Local IP:%1"},
};
// clang-format on

// The row's text with its place holders filled in one pass, so an address holding "%2" stays as
// it is.
QString statusText(StatusText which, const QString& address, int attempt = 0);
