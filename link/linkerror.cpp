/*
 * Turns a link error into fixed text with one switch; the results are string literals, so callers
 * may keep the pointer and must not free it.
 */
#include "link/linkerror.h"

namespace vex {

const char* linkErrorText(LinkError error) {
    switch (error) {
        case LinkError::None:
            return "";
        case LinkError::Refused:
            return "connection refused";
        case LinkError::NoAnswer:
            return "no answer from host";
        case LinkError::Unresolved:
            return "cannot resolve name";
        case LinkError::Unreachable:
            return "host unreachable";
        case LinkError::ClosedByDevice:
            return "closed by the device";
        case LinkError::Reset:
            return "connection reset by the device";
        case LinkError::Failed:
            // Leaves the switch for the last return, which also catches values outside the
            // enumeration, so the result is never null.
            break;
    }
    return "connection failed";
}

}  // namespace vex
