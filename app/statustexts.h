// Every text the status bar's panes show, in one table: pane 0 tells where the connection
// stands (with the time left before an automatic retry), pane 1 the PC's own address, pane 2 the
// short reason of the last failure or loss (the link's own words, vex::linkErrorText), marked as
// the last one by a new attempt and cleared by the next success, or what became of a press that
// sent nothing.
#pragma once

#include <QString>

// The status bar's panes, left to right.
enum class StatusPane {
    Connection,    // where the connection stands: the StatusText rows up to Lost, Countdown
    LocalAddress,  // the PC's own address
    Reason,        // the reason of the last failure or loss, or a press's notice
};

enum class StatusText {
    Connecting,  // the first attempt after start-up, Reconnect or Host Settings OK
    Retrying,    // an automatic attempt, with its number
    Connected,
    Failed,        // the newest attempt failed
    Lost,          // the device closed or reset the connection, or fell silent
    LocalAddress,  // pane 1
    Countdown,     // %1: the Failed or Lost text, %2: whole seconds left before the retry
    LastReason,    // pane 2 while a new attempt runs: %1 the reason of the one before
};

struct StatusTextRow {
    StatusText which;
    // %1: the host address as stored (or the local address, or the text named above), %2: the
    // attempt or the seconds.
    const char* pattern;
};

// clang-format off
inline constexpr StatusTextRow kStatusTexts[] = {
    {StatusText::Connecting,   "Connecting to host:%1..."},
    {StatusText::Retrying,     "Connecting to host:%1... (attempt %2)"},
    {StatusText::Connected,    "Connect to host:%1 Successfully!"},
    {StatusText::Failed,       "Connect to host:%1 failed!"},
    {StatusText::Lost,         "Connection to host:%1 lost!"},
    {StatusText::LocalAddress, "Local IP:%1"},
    {StatusText::Countdown,    "%1 retrying in %2 s"},
    {StatusText::LastReason,   "last: %1"},
};
// clang-format on

// The row's text with its place holders filled in one pass, so an address holding "%2" stays as
// it is.
// number: the attempt (Retrying) or the seconds (Countdown).
QString statusText(StatusText which, const QString& address, int number = 0);
