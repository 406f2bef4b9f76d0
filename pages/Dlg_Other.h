// Other page: general instructions, EDID and the projector background colour.
// Everything it sends is in vex::kOtherPage.
#pragma once

#include "pages/PageDlg.h"

class CDlg_Other : public CPageDlg {
    Q_OBJECT

public:
    explicit CDlg_Other(QWidget* parent = nullptr);
};
