/*
 * Passes kOtherPage to CPageDlg, which creates the controls from that table.
 */
#include "pages/Dlg_Other.h"

CDlg_Other::CDlg_Other(QWidget* parent) : CPageDlg(vex::kOtherPage, parent) {}
