// Why the link to the device failed or ended, in words the status bar can show.
#pragma once

namespace vex {

// None: no error. Refused: the host answered that nothing listens on the port. NoAnswer: nothing
// answered in time (a connect, or a connection that fell silent). Unresolved: the host name has
// no address. Unreachable: no route to the host or its network. ClosedByDevice: the device ended
// the connection in order. Reset: the device reset the connection. Failed: anything else, also an
// attempt we abandoned ourselves.
enum class LinkError {
    None,
    Refused,
    NoAnswer,
    Unresolved,
    Unreachable,
    ClosedByDevice,
    Reset,
    Failed
};

// Short reason for the status bar; "" for None.
const char* linkErrorText(LinkError error);

}  // namespace vex
