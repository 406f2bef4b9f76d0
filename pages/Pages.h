// The six control pages.
#pragma once

#include "pages/Dlg_Audio.h"
#include "pages/Dlg_Other.h"
#include "pages/Dlg_Output.h"
#include "pages/Dlg_Preview.h"
#include "pages/Dlg_Signal.h"
#include "pages/Dlg_Switch.h"
#include "pages/PageDlg.h"

// Creates the page class that belongs to `def` (one of the six tables), hidden; null for any
// other table.
CPageDlg* CreatePage(const vex::PageDef& def, QWidget* parent = nullptr);
