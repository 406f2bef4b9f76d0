// Switch page: the transition effect, a request to show it, and the transition speed.
// Everything it sends is in vex::kSwitchPage.
#pragma once

#include "pages/PageDlg.h"

class CDlg_Switch : public CPageDlg {
    Q_OBJECT

public:
    explicit CDlg_Switch(QWidget* parent = nullptr);
};
