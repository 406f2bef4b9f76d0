/*
 * Passes kAudioPage to CPageDlg, which creates the controls from that table.
 */
#include "pages/Dlg_Audio.h"

CDlg_Audio::CDlg_Audio(QWidget* parent) : CPageDlg(vex::kAudioPage, parent) {}
