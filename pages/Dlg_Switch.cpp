/*
 * Passes kSwitchPage to CPageDlg, which creates the controls from that table.
 */
#include "pages/Dlg_Switch.h"

CDlg_Switch::CDlg_Switch(QWidget* parent) : CPageDlg(vex::kSwitchPage, parent) {}
