// Finds and loads the web remote's plugin (vex640-webremote.so) the first time it is wanted.
#pragma once

#include <QString>
#include <memory>

#include "remote/remotesurface.h"

// A new remote, or null with the reason in `error` when the plugin cannot be loaded. Looks next
// to the installed program (../lib/vex640), in the install folder, and in the build tree when
// the program runs from it.
std::unique_ptr<RemoteSurface> loadRemoteSurface(QString* error = nullptr);
