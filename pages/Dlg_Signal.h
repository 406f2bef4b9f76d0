// Signal page: switches an input source to PREVIEW, MAIN or PIP as audiovisual, video or audio.
// Everything it sends is in vex::kSignalPage.
#pragma once

#include "pages/PageDlg.h"

class CDlg_Signal : public CPageDlg {
    Q_OBJECT

public:
    explicit CDlg_Signal(QWidget* parent = nullptr);
};
