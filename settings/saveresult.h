// Why a write of a settings file failed, in words an operator understands.
#pragma once

#include <string>

namespace vex {

enum class SaveError {
    None,
    ReadOnly,          // the file or its folder is on a read-only file system
    PermissionDenied,  // the file or its folder is not writable for us
    NotRegularFile,    // a folder, FIFO, device or socket stands in place of the file
    CannotRead,        // the existing file cannot be read, so its other content would be lost
    DiskFull,          // no space (or quota) left for the new contents
    Busy,              // another writer held the lock for longer than the wait
    InvalidValue,      // a section, key or value that could not be read back as written
    WriteFailed,       // any other failure of the file system (named in the message)
};

// The outcome of a save: ok, or the error and a short sentence naming the file as given, such as
// "option.ini is busy" or "cannot write option.ini: Read-only file system". The file is then as
// it was before the save.
struct SaveResult {
    SaveError error = SaveError::None;
    std::string message;  // empty when ok

    bool ok() const { return error == SaveError::None; }
    explicit operator bool() const { return ok(); }
};

}  // namespace vex
