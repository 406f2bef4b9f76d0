/*
 * Passes kPreviewPage to CPageDlg, which creates the controls from that table.
 */
#include "pages/Dlg_Preview.h"

CDlg_Preview::CDlg_Preview(QWidget* parent) : CPageDlg(vex::kPreviewPage, parent) {}
