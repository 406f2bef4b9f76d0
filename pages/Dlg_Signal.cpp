/*
 * Passes kSignalPage to CPageDlg, which creates the controls from that table.
 */
#include "pages/Dlg_Signal.h"

CDlg_Signal::CDlg_Signal(QWidget* parent) : CPageDlg(vex::kSignalPage, parent) {}
