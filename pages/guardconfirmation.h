// The question a guarded button asks before it sends (vex::ButtonDef::guarded): a small
// application-modal box titled as the window, naming the press and what it does to the device,
// both from the button's row in its page table. Cancel is the default button and has the focus,
// so Enter, Escape and the close box send nothing; only OK lets the press through.
#pragma once

#include <QMessageBox>
#include <QString>

#include "pages/core/pagetable.h"

class GuardConfirmation : public QMessageBox {
    Q_OBJECT

public:
    GuardConfirmation(const vex::ButtonDef& button, QWidget* parent);

    // Send "LABEL" to the device? WARNING
    static QString question(const vex::ButtonDef& button);

    QAbstractButton* okButton() const { return m_ok; }
    QAbstractButton* cancelButton() const { return m_cancel; }
    // True after OK ended the box.
    bool confirmed() const { return clickedButton() == m_ok; }

private:
    QAbstractButton* m_ok;
    QAbstractButton* m_cancel;
};
