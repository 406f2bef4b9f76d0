// vex640-sim flooded by many loopback clients at once, its stdout read through a pipe and its
// memory read from /proc: shared by the flood test and the flood benchmark. Plain POSIX, no Qt.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FloodOptions {
    std::string binary;                        // the vex640-sim to run
    std::vector<std::string> extra{"--json"};  // its output options
    int clients = 100;                         // connected first, then all send at once
    std::size_t bytesPerClient = 65536;        // whole commands of the vocabulary, in turn
    int readerPauseMs = 0;                     // stdout left unread this long as sends start
    int linesPerCommand = 1;                   // output lines of one command (--state: more)
    int limitMs = 60000;                       // the whole run gives up after this
};

struct FloodResult {
    std::string error;    // empty: the run completed
    long idleRssKb = 0;   // VmRSS once listening, before any client
    long peakRssKb = 0;   // VmHWM once every client has gone
    long afterRssKb = 0;  // VmRSS then
    std::uint64_t commandsSent = 0;
    std::uint64_t commandLines = 0;  // output lines that show a command
    std::uint64_t lines = 0;         // every output line
    std::uint64_t connected = 0;     // "connected" lines
    std::uint64_t disconnected = 0;  // "disconnected" lines
    std::string outOfOrder;          // first command line that is not the next one sent
    int exitCode = -1;               // after SIGTERM
    double seconds = 0;              // from the first send to the last disconnected line
};

// Starts the simulator on 127.0.0.1 with a port file, connects `clients`, waits until each is
// reported connected, then every client sends its bytes and closes; waits until every command
// and every disconnection has been printed, measures, and stops the simulator with SIGTERM.
FloodResult runFlood(const FloodOptions& options);
