// Audio page: the audio target with its volume, and the on-screen menu.
// Everything it sends is in vex::kAudioPage.
#pragma once

#include "pages/PageDlg.h"

class CDlg_Audio : public CPageDlg {
    Q_OBJECT

public:
    explicit CDlg_Audio(QWidget* parent = nullptr);
};
