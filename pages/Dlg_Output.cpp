/*
 * Passes kOutputPage to CPageDlg, which creates the controls from that table.
 */
#include "pages/Dlg_Output.h"

CDlg_Output::CDlg_Output(QWidget* parent) : CPageDlg(vex::kOutputPage, parent) {}
