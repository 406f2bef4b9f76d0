// The panel's embedded artwork (library vexres). It registers itself when a program links vexres
// through its CMake target; nothing needs calling.
#pragma once

// Registers the artwork again; harmless when it is registered already. Only for programs that
// link the vexres archive by hand instead of through its CMake target.
void initVexResources();
