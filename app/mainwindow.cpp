#include "app/mainwindow.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QShortcut>
#include <algorithm>
#include <iterator>

#include "app/aboutdialog.h"
#include "app/backgroundtask.h"
#include "app/embeddedimage.h"
#include "app/hostsettingsdialog.h"
#include "app/remoteloader.h"
#include "app/statusbar.h"
#include "app/statustexts.h"
#include "link/connectionworker.h"
#include "link/devicelink.h"
#include "link/linkerror.h"
#include "pages/controlpage.h"
#include "pages/core/navtable.h"
#include "settings/webremotesettings.h"
#include "skin/resources.h"
#include "skin/skinbutton.h"

MainWindow::MainWindow(QWidget* parent, StartMode mode)
    : QDialog(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      m_mode(mode) {
    setWindowTitle(QStringLiteral("Tarvok Control System - VEX640"));
    setFixedSize(kClientWidth, kClientHeight);
    startArtworkDecoding();
    m_appIcon = appIcon();
    m_link = std::make_unique<vex::DeviceLink>();
    // On the reader thread, which must not wait for the window: the loss goes out as a queued
    // signal, stamped with the closes made so far.
    m_link->setLostHandler([this](vex::LinkError reason) {
        emit linkLost(static_cast<int>(reason), m_generation.load());
    });

    m_minimizeAction = new QAction(QStringLiteral("Mi&nimize"), this);
    m_closeAction = new QAction(QStringLiteral("&Close\tAlt+F4"), this);
    m_aboutAction = new QAction(QStringLiteral("关于 KT-VEX640(&A)..."), this);
    // Acted on once the menu has closed.
    connect(m_minimizeAction, &QAction::triggered, this, &QWidget::showMinimized,
            Qt::QueuedConnection);
    connect(
        m_closeAction, &QAction::triggered, this, [this] { close(); }, Qt::QueuedConnection);
    connect(m_aboutAction, &QAction::triggered, this, &MainWindow::showAbout, Qt::QueuedConnection);
    m_reconnectAction = new QAction(QStringLiteral("&Reconnect"), this);
    connect(m_reconnectAction, &QAction::triggered, this, &MainWindow::reconnect,
            Qt::QueuedConnection);
    m_autoReconnectAction = new QAction(QStringLiteral("Reconnect a&utomatically"), this);
    m_autoReconnectAction->setCheckable(true);
    connect(m_autoReconnectAction, &QAction::triggered, this, &MainWindow::setAutoReconnect,
            Qt::QueuedConnection);
    m_webRemoteAction = new QAction(QStringLiteral("&Web remote\u2026"), this);
    connect(m_webRemoteAction, &QAction::triggered, this, &MainWindow::openWebRemote,
            Qt::QueuedConnection);

    m_retryTimer.setSingleShot(true);
    // A coarse timer may end a pause up to 5 % early.
    m_retryTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_retryTimer, &QTimer::timeout, this, &MainWindow::retryNow);

    // Alt+Space as a shortcut: as a plain key it never reached the window while a button had
    // the focus (a button takes Space with any modifier as its own press).
    auto* menuShortcut = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), this);
    connect(menuShortcut, &QShortcut::activated, this, &MainWindow::openWindowMenuFromKeyboard);

    // The worker's replies and the reader's losses wait for the event loop, like any other
    // event of the window.
    connect(this, &MainWindow::workerReplied, this, &MainWindow::handleReply, Qt::QueuedConnection);
    connect(this, &MainWindow::linkLost, this, &MainWindow::handleLoss, Qt::QueuedConnection);
    // The end of the modal run shuts the machinery down once control is back in the event loop,
    // never inside the handler of the key or click that ended it.
    connect(this, &QDialog::finished, this, &MainWindow::shutDown, Qt::QueuedConnection);
}

MainWindow::~MainWindow() {
    shutDown();
}

void MainWindow::setVisible(bool visible) {
    if (visible && !m_built && !m_shutDown) {
        m_built = true;
        buildContents();
    }
    QDialog::setVisible(visible);
}

void MainWindow::buildContents() {
    // The steps keep their order: each one's effects (z-order, tab order, the first status
    // texts, the first connection request) are seen in this order.
    createNavigation();
    setWindowIcon(m_appIcon);

    m_statusBar = new StatusBar(this);
    m_statusBar->setPaneWidths({300, 200, 300});
    m_statusBar->setGeometry(0, kClientHeight - StatusBar::kHeight, kClientWidth,
                             StatusBar::kHeight);
    m_statusBar->show();

    // Created after the status bar, so they lie above it.
    createPages();
    // Serves browsers only when option.ini says so; off in a file without the keys.
    if (vex::WebRemoteSettings::load().enabled) {
        if (RemoteSurface* remote = ensureWebRemote()) remote->applySettings("option.ini");
    }
    // The status bar stays readable over the pages' lower strip.
    m_statusBar->raise();

    // The PC's own address; "Local IP:" alone when it is not known.
    std::string local;
    vex::DeviceLink::localAddressText(local);
    setPaneText(1, statusText(StatusText::LocalAddress, QString::fromStdString(local)));

    m_host = vex::HostSettings::load();
    m_autoReconnect = m_host.autoReconnect;
    m_autoReconnectAction->setChecked(m_autoReconnect);
    m_attempt = 1;
    setPaneText(0, connectingText());

    if (m_mode == StartMode::Connect) startWorker();
    requestConnection();

    // Given last, so that their decoding overlaps everything above; nothing looks at them
    // before the first paint.
    setNavigationFaces();
}

void MainWindow::createNavigation() {
    // Top to bottom, which is also their tab order.
    for (const vex::NavButtonDef& d : vex::navButtons()) {
        NavEntry entry{&d, std::make_unique<SkinButton>(this), nullptr};
        SkinButton* button = entry.button.get();
        button->setObjectName(QString::number(d.id));
        button->setAccessibleName(QString::fromUtf8(d.label));
        button->setGeometry(d.px().x, d.px().y, d.px().w, d.px().h);
        // Click: released over the button, or the keyboard's activation.
        if (d.page == nullptr) {
            connect(button, &QAbstractButton::clicked, this, &MainWindow::openHostSettings);
        } else {
            const int id = d.id;
            connect(button, &QAbstractButton::clicked, this,
                    [this, id] { showPage(pageForButton(id)); });
        }
        m_nav.push_back(std::move(entry));
    }
}

void MainWindow::createPages() {
    // Over the right-hand 560 px, the full client height (status strip included), hidden.
    const QRect area(kClientWidth - kPageWidth, 0, kPageWidth, kClientHeight);
    for (NavEntry& entry : m_nav) {
        if (entry.def->page == nullptr) continue;
        entry.page = std::make_unique<ControlPage>(*entry.def->page, m_link.get(), this);
        entry.page->setGeometry(area);
    }
}

void MainWindow::startWorker() {
    // Called on the worker thread; shutdown() guarantees that no call comes after it returned.
    m_worker = std::make_unique<vex::ConnectionWorker>(
        *m_link, [this](vex::ConnectionWorker::Result result, vex::LinkError reason) {
            emit workerReplied(result == vex::ConnectionWorker::Result::Connected,
                               static_cast<int>(reason));
        });
    // Without a worker nothing is ever connected and the connecting text stays.
    if (!m_worker->start()) m_worker.reset();
}

void MainWindow::startArtworkDecoding() {
    // Ready pixels, built into the program: nothing to decode.
    m_welcome = embeddedImage(kEmbeddedWelcomePicture);
    // The navigation faces on several threads, one task per button writing only its own entry,
    // which is read after the task's wait(): decoded one after the other they would take
    // longer than building the window.
    const std::span<const vex::NavButtonDef> nav = vex::navButtons();
    m_decodedFaces.resize(nav.size());
    for (std::size_t i = 0; i < nav.size(); ++i) {
        m_faceTasks.push_back(
            std::make_unique<BackgroundTask>([&d = nav[i], &decoded = m_decodedFaces[i]] {
                decoded.face = loadPngResource(d.face);
                if (d.alternateFace != 0) decoded.alternate = loadPngResource(d.alternateFace);
            }));
    }
}

void MainWindow::setNavigationFaces() {
    for (const std::unique_ptr<BackgroundTask>& task : m_faceTasks) task->wait();
    for (std::size_t i = 0; i < m_nav.size(); ++i) {
        SkinButton* button = m_nav[i].button.get();
        const DecodedFaces& decoded = m_decodedFaces[i];
        button->setFaceImage(decoded.face);
        if (m_nav[i].def->page == nullptr) {
            button->setToolTip(QStringLiteral("Host Settings"));
            continue;
        }
        button->setAlternateFaceImage(decoded.alternate);
        button->setLatching();
    }
    m_faceTasks.clear();
    m_decodedFaces.clear();
}

void MainWindow::requestConnection() {
    m_linkState = LinkState::Connecting;
    m_lossBeforeReply = -1;
    if (!m_worker) return;
    m_worker->requestConnection();
    ++m_pendingRequests;
}

void MainWindow::connectAgain() {
    if (m_link) {
        // Aborts an attempt in progress; a loss seen before this returned carries the old
        // generation and is ignored.
        m_link->closeLink();
        m_generation.fetch_add(1);
    }
    requestConnection();
}

QString MainWindow::hostText() const {
    return QString::fromStdString(m_host.hostIp);
}

QString MainWindow::connectingText() const {
    return m_attempt > 1 || m_retries > 0 ? statusText(StatusText::Retrying, hostText(), m_attempt)
                                          : statusText(StatusText::Connecting, hostText());
}

void MainWindow::handleReply(bool connected, int reason) {
    if (m_pendingRequests > 0) --m_pendingRequests;
    // The answer to a request that a newer one replaced would name the newer address.
    if (m_pendingRequests > 0 || m_shutDown) return;
    if (!connected) {
        showDown(false, reason);
        return;
    }
    m_linkState = LinkState::Up;
    m_attempt = 0;
    m_retries = 0;
    setPaneText(0, statusText(StatusText::Connected, hostText()));
    if (!paneText(2).isEmpty()) setPaneText(2, QString());
    // The connection was lost again before this reply came through.
    if (m_lossBeforeReply >= 0) {
        const int lost = m_lossBeforeReply;
        m_lossBeforeReply = -1;
        showDown(true, lost);
    }
}

void MainWindow::handleLoss(int reason, quint64 generation) {
    // A connection we have closed since, or no window any more to tell.
    if (m_shutDown || generation != m_generation.load()) return;
    if (m_pendingRequests > 0) {
        // The newest connection, whose success is still on its way: shown after it.
        m_lossBeforeReply = reason;
        return;
    }
    if (m_linkState != LinkState::Up) return;
    m_attempt = 0;
    m_retries = 0;
    showDown(true, reason);
}

void MainWindow::showDown(bool lost, int reason) {
    m_linkState = LinkState::Down;
    setPaneText(0, statusText(lost ? StatusText::Lost : StatusText::Failed, hostText()));
    setPaneText(2, QString::fromUtf8(vex::linkErrorText(static_cast<vex::LinkError>(reason))));
    if (m_autoReconnect) scheduleRetry();
}

void MainWindow::scheduleRetry() {
    if (m_shutDown || !m_worker) return;
    constexpr int kPauses = static_cast<int>(std::size(kRetryPausesMs));
    m_retryTimer.start(kRetryPausesMs[std::min(m_retries, kPauses - 1)]);
}

void MainWindow::retryNow() {
    if (m_shutDown || m_linkState != LinkState::Down) return;
    ++m_retries;
    ++m_attempt;
    // The address as the file holds it now, as Host Settings OK and Reconnect read it.
    m_host = vex::HostSettings::load();
    setPaneText(0, connectingText());
    connectAgain();
}

void MainWindow::cancelRetry() {
    m_retryTimer.stop();
}

void MainWindow::reconnect() {
    if (m_shutDown) return;
    cancelRetry();
    m_host = vex::HostSettings::load();
    m_attempt = 1;
    m_retries = 0;
    setPaneText(0, connectingText());
    connectAgain();
}

void MainWindow::setAutoReconnect(bool on) {
    if (m_autoReconnectAction->isChecked() != on) m_autoReconnectAction->setChecked(on);
    if (m_shutDown) return;
    m_autoReconnect = on;
    // Only that key: every other byte of the file stays as it is.
    vex::HostSettings::saveAutoReconnect(on);
    if (!on) {
        cancelRetry();
    } else if (m_linkState == LinkState::Down && !retryPending()) {
        scheduleRetry();
    }
}

void MainWindow::shutDown() {
    if (m_shutDown) return;
    m_shutDown = true;
    // A pending retry goes at once; a retry pause is never waited for.
    cancelRetry();
    // Browsers go before the pages they press on.
    if (m_webRemote) {
        m_webRemote->stop();
        m_webRemote.reset();
    }
    // The worker abandons an attempt in progress instead of waiting for it, makes no reply
    // once shutdown() has returned, and never touches the link afterwards.
    if (m_worker) {
        m_worker->shutdown();
        m_worker.reset();
    }
    if (m_link) {
        m_link->closeLink();
        m_link.reset();
    }
    // The pages send to the link: they go with it.
    m_nav.clear();
    m_faceTasks.clear();
}

void MainWindow::setPaneText(int pane, const QString& text) {
    if (m_statusBar == nullptr) return;
    m_statusBar->setPaneText(pane, text);
    if (pane == 0 && m_webRemote) m_webRemote->setStatusText(text);
    emit paneTextChanged(pane, text);
}

QString MainWindow::paneText(int pane) const {
    return m_statusBar != nullptr ? m_statusBar->paneText(pane) : QString();
}

const MainWindow::NavEntry* MainWindow::findEntry(int id) const {
    const auto it = std::find_if(m_nav.begin(), m_nav.end(),
                                 [id](const NavEntry& e) { return e.def->id == id; });
    return it != m_nav.end() ? &*it : nullptr;
}

SkinButton* MainWindow::navButton(int id) const {
    const NavEntry* entry = findEntry(id);
    return entry != nullptr ? entry->button.get() : nullptr;
}

ControlPage* MainWindow::pageForButton(int id) const {
    const NavEntry* entry = findEntry(id);
    return entry != nullptr ? entry->page.get() : nullptr;
}

void MainWindow::showPage(ControlPage* page) {
    if (page == nullptr) return;
    for (NavEntry& entry : m_nav) {
        if (entry.page == nullptr || entry.page.get() == page) continue;
        entry.button->unlatch();
        entry.page->hide();
    }
    page->show();
}

void MainWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QImage& welcome = m_welcome;
    // The picture 1:1 from the top-left corner; black where there is none.
    if (welcome.isNull())
        painter.fillRect(rect(), Qt::black);
    else
        painter.drawImage(
            QPoint(0, 0), welcome,
            QRect(0, 0, std::min(width(), welcome.width()), std::min(height(), welcome.height())));
}

void MainWindow::keyPressEvent(QKeyEvent* e) {
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    const bool plain = e->modifiers() == Qt::NoModifier ||
                       (e->modifiers() == Qt::KeypadModifier && e->key() == Qt::Key_Enter);
    // No button of the window is a default button, so Enter accepts the window: it ends the
    // program like Escape and the close box.
    if (enter && plain) {
        e->accept();
        accept();
        return;
    }
    // The keyboard's ways to the window menu.
    if (e->key() == Qt::Key_Menu ||
        (e->key() == Qt::Key_F10 && e->modifiers() == Qt::ShiftModifier) ||
        (e->key() == Qt::Key_Space && e->modifiers() == Qt::AltModifier)) {
        e->accept();
        openWindowMenuFromKeyboard();
        return;
    }
    QDialog::keyPressEvent(e);
}

void MainWindow::openWindowMenuFromKeyboard() {
    QWidget* focus = focusWidget();
    const QPoint at = focus != nullptr && isAncestorOf(focus)
                          ? focus->mapToGlobal(focus->rect().center())
                          : mapToGlobal(QPoint(0, 0));
    createWindowMenu()->exec(at);
}

std::unique_ptr<QMenu> MainWindow::createWindowMenu() {
    auto menu = std::make_unique<QMenu>(this);
    menu->addAction(m_minimizeAction);
    menu->addAction(m_closeAction);
    menu->addSeparator();
    menu->addAction(m_reconnectAction);
    menu->addAction(m_autoReconnectAction);
    menu->addAction(m_webRemoteAction);
    menu->addSeparator();
    menu->addAction(m_aboutAction);
    return menu;
}

void MainWindow::contextMenuEvent(QContextMenuEvent* e) {
    createWindowMenu()->exec(e->globalPos());
    e->accept();
}

void MainWindow::showAbout() {
    AboutDialog about(this);
    about.exec();
}

void MainWindow::openHostSettings() {
    HostSettingsDialog dialog(this);
    dialog.exec();
    if (dialog.outcome() != HostSettingsDialog::Outcome::Saved) return;
    // Connects to what the file now holds, not what the dialog showed: an unwritable file keeps
    // the old address.
    reconnect();
}

RemoteSurface* MainWindow::ensureWebRemote(QString* error) {
    if (!m_webRemote) {
        m_webRemote = loadRemoteSurface(error);
        if (!m_webRemote) return nullptr;
        std::vector<ControlPage*> pages;
        for (const NavEntry& entry : m_nav)
            if (entry.page) pages.push_back(entry.page.get());
        m_webRemote->setPages(pages);
        m_webRemote->setStatusText(paneText(0));
    }
    return m_webRemote.get();
}

void MainWindow::openWebRemote() {
    if (m_shutDown) return;
    QString error;
    RemoteSurface* remote = ensureWebRemote(&error);
    if (remote == nullptr) {
        QMessageBox::warning(this, windowTitle(),
                             QStringLiteral("The web remote is not available: %1").arg(error));
        return;
    }
    remote->execDialog("option.ini", this);
}
