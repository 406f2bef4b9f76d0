// Preview page: size and position of the PIP window (sliders with step buttons) and its border.
// Everything it sends is in vex::kPreviewPage.
#pragma once

#include "pages/PageDlg.h"

class CDlg_Preview : public CPageDlg {
    Q_OBJECT

public:
    explicit CDlg_Preview(QWidget* parent = nullptr);
};
