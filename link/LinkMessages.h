#pragma once

// Message numbers of the device link. The user interface uses them directly as its event types,
// so the values are fixed.
constexpr int WM_USER = 0x0400;
constexpr int WM_APP = 0x8000;
// To the worker: open the link with the address now stored in option.ini.
constexpr int WM_CONNECT_HOST = WM_USER + 1;
// From the worker: the link is open and its reader runs.
constexpr int WM_HOST_CONNECTED = WM_USER + 2;
// From the worker: the link was not opened, or its reader was not started.
constexpr int WM_HOST_FAILED = WM_USER + 3;
// From the reader, to the parent of the link's message window (never sent without a window).
constexpr int WM_LINK_EVENT = WM_APP + 0x1234;
