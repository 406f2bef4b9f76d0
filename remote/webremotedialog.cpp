/*
 * Lets the user switch the web remote on or off, choose where it listens and unpair browsers. The
 * constructor fills the controls from the running server or, when none runs, from the stored
 * settings; apply() carries them back to the WebRemote and to the settings file. The WebRemote
 * holds the real state, so refresh() and refreshPairings() read it anew after an action instead of
 * tracking changes here. The dialog does not own the WebRemote, which has to outlive it.
 */
#include "remote/webremotedialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QNetworkInterface>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "remote/remotepairings.h"
#include "remote/webremote.h"
#include "settings/webremotesettings.h"

WebRemoteDialog::WebRemoteDialog(WebRemote* remote, std::string settingsPath, QWidget* parent)
    : QDialog(parent), m_remote(remote), m_settingsPath(std::move(settingsPath)) {
    setWindowTitle(tr("Web remote"));
    // Set before refreshPairings() below reads the list. The path follows from the settings path,
    // so the choice and the pairings belong together.
    remote->setPairingFile(QString::fromStdString(vex::remotepairings::pathBeside(m_settingsPath)));
    const vex::WebRemoteSettings settings = vex::WebRemoteSettings::load(m_settingsPath);

    m_enabled = new QCheckBox(tr("Serve the pages to a tablet or phone"), this);
    // Ticked also when the settings ask for the remote but it does not run; the state line then
    // says Off.
    m_enabled->setChecked(remote->isRunning() || settings.enabled);

    m_address = new QComboBox(this);
    m_address->addItem(QStringLiteral("127.0.0.1"));
    for (const QHostAddress& a : QNetworkInterface::allAddresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback())
            m_address->addItem(a.toString());
    const QString chosen = remote->isRunning() ? remote->serverAddress().toString()
                                               : QString::fromStdString(settings.address);
    if (m_address->findText(chosen) < 0) m_address->addItem(chosen);
    m_address->setCurrentText(chosen);

    m_port = new QSpinBox(this);
    // The range comes before the value: a spin box starts with 0 to 99 and would cut 8080 down to
    // 99. It also keeps the 16-bit cast in apply() lossless.
    m_port->setRange(1, 65535);
    m_port->setValue(remote->isRunning() ? remote->serverPort() : settings.port);

    m_url = new QLineEdit(this);
    m_url->setReadOnly(true);
    m_code = new QLineEdit(this);
    m_code->setReadOnly(true);
    // Read off the screen and typed elsewhere: fixed-width and larger.
    QFont codeFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    codeFont.setPointSizeF(font().pointSizeF() * 1.4);
    codeFont.setBold(true);
    m_code->setFont(codeFont);
    m_state = new QLabel(this);
    m_state->setWordWrap(true);

    auto* form = new QFormLayout;
    form->addRow(m_enabled);
    form->addRow(tr("Address:"), m_address);
    form->addRow(tr("Port:"), m_port);
    form->addRow(tr("Open:"), m_url);
    form->addRow(tr("Access code:"), m_code);
    form->addRow(m_state);

    m_pairings = new QListWidget(this);
    m_pairings->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Wide enough for a long name and its time; a few rows, the rest scrolls.
    m_pairings->setMinimumWidth(fontMetrics().horizontalAdvance(
                                    QStringLiteral("Samsung Internet on Android, paired 2027-01-03 "
                                                   "13:18")) +
                                4 * fontMetrics().averageCharWidth());
    m_pairings->setMaximumHeight(7 * fontMetrics().height());
    m_forget = new QPushButton(tr("Forget"), this);
    m_forgetAll = new QPushButton(tr("Forget all"), this);
    m_pairingState = new QLabel(this);
    m_pairingState->setWordWrap(true);
    connect(m_forget, &QPushButton::clicked, this, &WebRemoteDialog::forgetSelected);
    connect(m_forgetAll, &QPushButton::clicked, this, &WebRemoteDialog::forgetAll);
    connect(m_pairings, &QListWidget::itemSelectionChanged, this,
            &WebRemoteDialog::updateForgetButtons);
    connect(remote, &WebRemote::pairingsChanged, this, &WebRemoteDialog::refreshPairings);
    auto* forgetRow = new QHBoxLayout;
    forgetRow->addWidget(m_forget);
    forgetRow->addWidget(m_forgetAll);
    forgetRow->addStretch();
    auto* pairedBox = new QVBoxLayout;
    pairedBox->addWidget(new QLabel(tr("Paired browsers (they need no code):"), this));
    pairedBox->addWidget(m_pairings);
    pairedBox->addLayout(forgetRow);
    pairedBox->addWidget(m_pairingState);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Apply | QDialogButtonBox::Close, this);
    // Apply neither accepts nor rejects the box, so its click is connected directly and the dialog
    // stays open. Close arrives as rejected.
    connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this,
            &WebRemoteDialog::apply);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(pairedBox);
    layout->addWidget(buttons);
    refresh();
    refreshPairings();
}

bool WebRemoteDialog::apply() {
    vex::WebRemoteSettings settings;
    settings.enabled = m_enabled->isChecked();
    settings.address = m_address->currentText().trimmed().toStdString();
    settings.port = static_cast<std::uint16_t>(m_port->value());
    // refresh() prefers m_problem to the running text, so the message of an earlier Apply has to
    // go first.
    m_problem.clear();
    bool ok = m_remote->applySettings(settings);
    if (!ok)
        m_problem = tr("Cannot serve on %1:%2: %3")
                        .arg(m_address->currentText())
                        .arg(m_port->value())
                        .arg(m_remote->errorString());
    // Stored even when the remote could not start, so the choice is kept for another try. If both
    // steps fail, the two messages stand on separate lines.
    if (const vex::SaveResult saved = settings.save(m_settingsPath); !saved) {
        ok = false;
        if (!m_problem.isEmpty()) m_problem += QLatin1Char('\n');
        m_problem +=
            tr("The choice could not be stored: %1").arg(QString::fromStdString(saved.message));
    }
    refresh();
    return ok;
}

QString WebRemoteDialog::stateText() const {
    return m_state->text();
}

void WebRemoteDialog::refresh() {
    const bool running = m_remote->isRunning();
    m_url->setText(running ? m_remote->url().toString() : QString());
    m_code->setText(running ? vex::AccessGuard::grouped(m_remote->accessCode()) : QString());
    QString text =
        running ? tr("Serving. Devices other than this PC need the access code.") : tr("Off.");
    // The problem wins even while serving: with the server up but the settings not written, the
    // URL and the code appear together with the error.
    if (!m_problem.isEmpty()) text = m_problem;
    m_state->setText(text);
}

QString WebRemoteDialog::pairingStateText() const {
    return m_pairingState->text();
}

void WebRemoteDialog::refreshPairings() {
    m_pairings->clear();
    for (const vex::AccessGuard::PairedBrowser& p : m_remote->pairedBrowsers()) {
        auto* item = new QListWidgetItem(
            tr("%1, paired %2")
                .arg(p.browser,
                     p.pairedAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))),
            m_pairings);
        // The row's text cannot identify a pairing, since two browsers of one name paired in the
        // same minute read alike; forgetSelected() takes the id from here.
        item->setData(Qt::UserRole, p.id);
    }
    const QString problem = m_remote->pairingProblem();
    m_pairingState->setText(!problem.isEmpty()         ? problem
                            : m_pairings->count() == 0 ? tr("No browser is paired.")
                                                       : QString());
    // Forget all depends on the row count and the file's problem, which can change without a
    // selection signal.
    updateForgetButtons();
}

void WebRemoteDialog::updateForgetButtons() {
    m_forget->setEnabled(!m_pairings->selectedItems().isEmpty());
    // Also with none listed: Forget all starts a refused file anew.
    m_forgetAll->setEnabled(m_pairings->count() > 0 || !m_remote->pairingProblem().isEmpty());
}

void WebRemoteDialog::forgetSelected() {
    QList<QByteArray> ids;
    // The ids are copied out before anything is forgotten: pairingsChanged leads to
    // refreshPairings(), which deletes these items.
    for (const QListWidgetItem* item : m_pairings->selectedItems())
        ids.append(item->data(Qt::UserRole).toByteArray());
    if (!ids.isEmpty()) m_remote->forgetPairings(ids);
    refreshPairings();
}

void WebRemoteDialog::forgetAll() {
    // The result is not needed here, because refreshPairings() shows a failed write through
    // pairingProblem().
    m_remote->forgetAllPairings();
    refreshPairings();
}
