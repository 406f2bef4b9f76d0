/*
 * Loads the stored address and port into two fields, lets the user edit them and writes them back
 * on OK. setVisible() fills the fields before the first display; save() checks the port, then
 * stores, and closes the dialog after a successful store. Button clicks and the Enter key share
 * one path, since keyPressEvent() clicks the buttons instead of calling save() or cancel() itself.
 * m_outcome tells the caller how the dialog ended.
 */
#include "app/hostsettingsdialog.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/dialogunits.h"
#include "app/ipaddressedit.h"
#include "settings/hostsettings.h"

namespace {

QRect units(int x, int y, int w, int h) {
    return dialogUnitRect(x, y, w, h, vex::kSmallFontScale);
}

}  // namespace

HostSettingsDialog::HostSettingsDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("Host Settings"));
    setFixedSize(units(0, 0, 221, 130).size());

    // Creation order is the tab order.
    auto* ipLabel = new QLabel(QStringLiteral("Host IP:"), this);
    ipLabel->setGeometry(units(17, 25, 32, 8));
    auto* portLabel = new QLabel(QStringLiteral("Host Port:"), this);
    portLabel->setGeometry(units(16, 55, 39, 8));

    m_address = new IpAddressEdit(this);
    m_address->setObjectName(QStringLiteral("hostAddress"));
    m_address->setGeometry(units(81, 22, 107, 15));

    m_port = new QLineEdit(this);
    m_port->setObjectName(QStringLiteral("hostPort"));
    m_port->setGeometry(units(82, 52, 40, 14));
    // Any text, no length limit of its own: the store decides what it keeps.
    m_port->setMaxLength(32767);

    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_cancel->setGeometry(units(129, 87, 52, 23));
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("ok"));
    m_ok->setGeometry(units(35, 86, 52, 23));
    // Neither is the dialog's default button: Enter in a field does not save.
    for (QPushButton* b : {m_cancel, m_ok}) {
        // A push button in a dialog is auto-default from the start, so this has to be switched off
        // explicitly.
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    connect(m_ok, &QPushButton::clicked, this, &HostSettingsDialog::save);
    connect(m_cancel, &QPushButton::clicked, this, &HostSettingsDialog::cancel);
}

// show(), open() and exec() come through here, so the fields are filled before the window appears.
// The flag limits that to the first time: a dialog hidden and shown again keeps what was typed.
void HostSettingsDialog::setVisible(bool visible) {
    if (visible && !m_fieldsLoaded) {
        m_fieldsLoaded = true;
        loadFields();
    }
    QDialog::setVisible(visible);
}

void HostSettingsDialog::loadFields() {
    const vex::HostSettings settings = vex::HostSettings::load();
    m_address->setText(QString::fromStdString(settings.hostIp));
    m_port->setText(QString::fromStdString(settings.hostPort));
    // The address control hands the focus to its first field and selects the text there.
    m_address->setFocus(Qt::OtherFocusReason);
}

bool HostSettingsDialog::isValidPort(const QString& text) {
    // At most five characters also keeps toInt() from overflowing. "00080" passes as 80; "0",
    // "65536" and "+80" do not.
    if (text.isEmpty() || text.size() > 5) return false;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    const int port = text.toInt();
    return port >= 1 && port <= 65535;
}

void HostSettingsDialog::save() {
    const bool portOk = isValidPort(m_port->text());
    // Also takes away the message of an earlier refusal once the port is good.
    showPortError(!portOk);
    if (!portOk) {
        m_port->setFocus(Qt::OtherFocusReason);
        m_port->selectAll();
        return;
    }
    vex::HostSettings settings;
    settings.hostIp = m_address->text().toStdString();
    // Stored as typed, leading zeros included.
    settings.hostPort = m_port->text().toStdString();
    const vex::SaveResult saved = settings.save();
    if (!saved) {
        showSaveError(QStringLiteral("Not saved: %1").arg(QString::fromStdString(saved.message)));
        return;
    }
    // Set before accept(), whose signals may lead a caller to read the outcome.
    m_outcome = Outcome::Saved;
    QDialog::accept();
}

void HostSettingsDialog::showSaveError(const QString& text) {
    // Made at the first failure: below the buttons, over the dialog's whole width.
    if (m_saveError == nullptr) {
        m_saveError = new QLabel(this);
        m_saveError->setObjectName(QStringLiteral("saveError"));
        m_saveError->setGeometry(units(6, 110, 209, 20));
        m_saveError->setWordWrap(true);
        m_saveError->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        m_saveError->setStyleSheet(QStringLiteral("color: #b00000"));
    }
    m_saveError->setText(text);
    // A child made while its parent is already visible stays hidden until it is shown.
    m_saveError->show();
}

void HostSettingsDialog::showPortError(bool shown) {
    if (!shown) {
        if (m_portError != nullptr) m_portError->hide();
        return;
    }
    // Made at the first refusal: right of the port field, up to the dialog's edge.
    if (m_portError == nullptr) {
        m_portError = new QLabel(QStringLiteral("1 to 65535 only"), this);
        m_portError->setObjectName(QStringLiteral("portError"));
        m_portError->setGeometry(units(126, 52, 90, 14));
        m_portError->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_portError->setStyleSheet(QStringLiteral("color: #b00000"));
    }
    m_portError->show();
}

// Escape and the close box go to QDialog::reject() without passing here, which is why they leave
// the outcome at None.
void HostSettingsDialog::cancel() {
    m_outcome = Outcome::Cancelled;
    QDialog::reject();
}

void HostSettingsDialog::keyPressEvent(QKeyEvent* e) {
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    // The keypad's Enter carries KeypadModifier, so it needs a case of its own. Ctrl+Enter and the
    // like go on to QDialog and save nothing.
    const bool plain = e->modifiers() == Qt::NoModifier ||
                       (e->modifiers() == Qt::KeypadModifier && e->key() == Qt::Key_Enter);
    if (enter && plain) {
        // A focused push button takes Enter as its own click; in a field Enter is OK.
        if (focusWidget() == m_cancel) {
            m_cancel->click();
        } else {
            m_ok->click();
        }
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}
