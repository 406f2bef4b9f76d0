// A blocking TCP client of a port on 127.0.0.1, for feeding a listener exact bytes. Qt-free.
#pragma once

// The connected descriptor, or -1 with `error` (when given) set to the failing call's errno.
int connectLoopback(int port, int* error = nullptr);
