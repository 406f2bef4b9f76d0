/*
 * Picks the dialog class for a page table by comparing addresses, so a copy of a table matches
 * nothing and gives null.
 */
#include "pages/Pages.h"

CPageDlg* CreatePage(const vex::PageDef& def, QWidget* parent) {
    if (&def == &vex::kSignalPage) return new CDlg_Signal(parent);
    if (&def == &vex::kPreviewPage) return new CDlg_Preview(parent);
    if (&def == &vex::kSwitchPage) return new CDlg_Switch(parent);
    if (&def == &vex::kOutputPage) return new CDlg_Output(parent);
    if (&def == &vex::kAudioPage) return new CDlg_Audio(parent);
    if (&def == &vex::kOtherPage) return new CDlg_Other(parent);
    return nullptr;
}
