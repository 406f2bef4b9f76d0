/*
 * Builds a fixed-size form by hand, fills it from the stored host settings when first shown, and
 * writes both fields back only in OnOK. Callers must read m_result, not the value of exec(): Enter
 * in a field also ends the dialog as accepted, yet nothing is saved.
 */
#include "Dlg_HostSet.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "DialogUnits.h"
#include "IPAddressCtrl.h"
#include "app/settings/HostSettings.h"

namespace {

QRect Units(int x, int y, int w, int h) {
    return vex::DluRect(x, y, w, h, vex::kPageScaleX, vex::kPageScaleY);
}

}  // namespace

CDlg_HostSet::CDlg_HostSet(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("Host Settings"));
    // 221 x 1.5 = 331.5 and 130 x 1.625 = 211.25, giving 332 by 211 pixels.
    setFixedSize(Units(0, 0, 221, 130).size());

    // Template order is the tab order.
    auto* ipLabel = new QLabel(QStringLiteral("Host IP:"), this);
    ipLabel->setGeometry(Units(17, 25, 32, 8));
    auto* portLabel = new QLabel(QStringLiteral("Host Port:"), this);
    portLabel->setGeometry(Units(16, 55, 39, 8));

    m_address = new CIPAddressCtrl(this);
    m_address->setObjectName(QString::number(kAddressId));
    // Left edge 121.5 rounds to 122 and the right edge is 282, so the width is 160, where 107 x
    // 1.5 rounded alone would give 161.
    m_address->setGeometry(Units(81, 22, 107, 15));

    m_port = new QLineEdit(this);
    m_port->setObjectName(QString::number(kPortId));
    m_port->setGeometry(Units(82, 52, 40, 14));
    // Any text, no length limit of its own: the store decides what it keeps.
    m_port->setMaxLength(32767);

    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QString::number(kCancelId));
    m_cancel->setGeometry(Units(129, 87, 52, 23));
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QString::number(kOkId));
    m_ok->setGeometry(Units(35, 86, 52, 23));
    // Neither is the dialog's default button: Enter in a field does not save.
    for (QPushButton* b : {m_cancel, m_ok}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    connect(m_ok, &QPushButton::clicked, this, &CDlg_HostSet::OnOK);
    connect(m_cancel, &QPushButton::clicked, this, &CDlg_HostSet::OnCancel);
}

void CDlg_HostSet::setVisible(bool visible) {
    // Both show() and exec() pass through here. Loading only once keeps typed text if the dialog
    // is hidden and shown again.
    if (visible && !m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
    QDialog::setVisible(visible);
}

void CDlg_HostSet::OnInitDialog() {
    const HostSettingsValues values = LoadHostSettings();
    m_address->setText(QString::fromStdString(values.hostIP));
    m_port->setText(QString::fromStdString(values.hostPort));
    m_address->setFocus(Qt::OtherFocusReason);
}

void CDlg_HostSet::OnOK() {
    SaveHostSettings(m_address->text().toStdString(), m_port->text().toStdString());
    // 1 means the button was used, not that the file took the values; the main window reloads them
    // for that reason.
    m_result = 1;
    QDialog::accept();
}

void CDlg_HostSet::OnCancel() {
    m_result = 0;
    QDialog::reject();
}

void CDlg_HostSet::keyPressEvent(QKeyEvent* e) {
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    // Keypad Enter carries KeypadModifier, so a test for no modifiers alone would miss it. Enter
    // with Shift or Ctrl goes on to QDialog.
    const bool plain = e->modifiers() == Qt::NoModifier ||
                       (e->modifiers() == Qt::KeypadModifier && e->key() == Qt::Key_Enter);
    if (enter && plain) {
        // A focused push button takes Enter as its own click; anywhere else Enter is the
        // dialog's plain OK, which ends it without saving.
        if (focusWidget() == m_ok) {
            m_ok->click();
        } else if (focusWidget() == m_cancel) {
            m_cancel->click();
        } else {
            // Bypasses OnOK, so m_result stays -1 and the main window does not reconnect.
            QDialog::accept();
        }
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}
