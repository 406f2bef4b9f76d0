// Output page: display selection, picture-window operations and output resolution.
// Everything it sends is in vex::kOutputPage.
#pragma once

#include "pages/PageDlg.h"

class CDlg_Output : public CPageDlg {
    Q_OBJECT

public:
    explicit CDlg_Output(QWidget* parent = nullptr);
};
