#include "app/mainwindow.h"

#include <QAction>
#include <QBackingStore>
#include <QContextMenuEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QRegion>
#include <QShortcut>
#include <algorithm>
#include <iterator>
#include <utility>

#include "app/aboutdialog.h"
#include "app/backgroundtask.h"
#include "app/embeddedimage.h"
#include "app/hostsettingsdialog.h"
#include "app/remoteloader.h"
#include "app/scenerunner.h"
#include "app/scenesdialog.h"
#include "app/statusbar.h"
#include "link/devicelink.h"
#include "link/linkerror.h"
#include "model/routingline.h"
#include "model/sentmodelsink.h"
#include "pages/controlpage.h"
#include "pages/core/navtable.h"
#include "settings/panelsettings.h"
#include "settings/scenestore.h"
#include "settings/webremotesettings.h"
#include "skin/resources.h"
#include "skin/skinbutton.h"

static_assert(MainWindow::kStatusHeight == StatusBar::kHeight);
// The routing line takes the strip where the status bar lay: the window grows by its height.
static_assert(MainWindow::kClientHeight - MainWindow::kPageHeight ==
              MainWindow::kRoutingLineHeight);

namespace {

RemoteSurface::LinkLook lookOf(LinkStatus::State state) {
    switch (state) {
        case LinkStatus::State::Connected:
            return RemoteSurface::LinkLook::Connected;
        case LinkStatus::State::Connecting:
            return RemoteSurface::LinkLook::Connecting;
        case LinkStatus::State::Failed:
        case LinkStatus::State::Lost:
            break;
    }
    return RemoteSurface::LinkLook::Down;
}

StatusBar::Tone toneOf(LinkStatus::State state) {
    switch (state) {
        case LinkStatus::State::Connected:
            return StatusBar::Tone::Normal;
        case LinkStatus::State::Connecting:
            return StatusBar::Tone::Warning;
        case LinkStatus::State::Failed:
        case LinkStatus::State::Lost:
            break;
    }
    return StatusBar::Tone::Alarm;
}

bool isDown(LinkStatus::State state) {
    return state == LinkStatus::State::Failed || state == LinkStatus::State::Lost;
}

}  // namespace

MainWindow::MainWindow(QWidget* parent, StartMode mode)
    : QDialog(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      m_mode(mode) {
    setWindowTitle(QStringLiteral("Tarvok Control System - VEX640"));
    setFixedSize(kClientWidth, kClientHeight);
    setAttribute(Qt::WA_OpaquePaintEvent);
    loadArtwork();
    startLocalAddressLookup();
    m_appIcon = windowIconPicture();
    m_supervisor = std::make_unique<LinkSupervisor>();
    // Each automatic retry connects to the address as the file holds it at that moment, as Host
    // Settings OK and Reconnect read it.
    m_supervisor->setTargetSource([] {
        const vex::HostSettings host = vex::HostSettings::load();
        return LinkTarget{host.hostIp, host.hostPort};
    });
    connect(m_supervisor.get(), &LinkSupervisor::stateChanged, this, &MainWindow::showLinkStatus);
    m_sentSink = std::make_unique<vex::model::SentModelSink>(link());
    m_sentSink->setChangedCallback(
        [](void* window) { emit static_cast<MainWindow*>(window)->sentModelChanged(); }, this);
    connect(this, &MainWindow::sentModelChanged, this, &MainWindow::showRoutingLine);
    // Precise: the seconds shown change when the retry's own clock crosses them.
    m_countdown.setSingleShot(true);
    m_countdown.setTimerType(Qt::PreciseTimer);
    connect(&m_countdown, &QTimer::timeout, this, &MainWindow::showConnectionText);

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
    m_scenesAction = new QAction(QStringLiteral("&Scenes..."), this);
    connect(m_scenesAction, &QAction::triggered, this, &MainWindow::openScenes,
            Qt::QueuedConnection);

    m_sceneRunner = new SceneRunner(m_sentSink.get(), scenesPath(), "option.ini", this);
    connect(m_sceneRunner, &SceneRunner::report, this, &MainWindow::showNotice);
    // Ctrl+1 to Ctrl+9: the first nine scenes of the file as it is at the press.
    for (int n = 1; n <= 9; ++n) {
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | (Qt::Key_0 + n)), this);
        connect(shortcut, &QShortcut::activated, this, [this, n] { recallSceneAt(n); });
    }

    // Alt+Space as a shortcut: as a plain key it never reached the window while a button had
    // the focus (a button takes Space with any modifier as its own press).
    auto* menuShortcut = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), this);
    connect(menuShortcut, &QShortcut::activated, this, &MainWindow::openWindowMenuFromKeyboard);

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
    // texts, the first connection request) are seen in this order. Up to the first text measured
    // nothing needs the font system, which may still be starting up: the connection is asked for
    // meanwhile, so that its answer can be in the first paint.
    createNavigation();
    setWindowIcon(m_appIcon);
    setNavigationFaces();

    // The PC's own address once its look-up is back; "Local IP:" alone until then, and when it
    // is not known.
    const QString local = statusText(StatusText::LocalAddress, m_localAddress);
    setPaneText(StatusPane::LocalAddress, local);

    // As the file says at start-up, for every page whenever it is built.
    m_guarding = vex::PanelSettings::load("option.ini").guardCommands;
    // Serves browsers only when option.ini says so; off in a file without the keys.
    const bool serveBrowsers = vex::WebRemoteSettings::load().enabled;
    // The one read of the file for this connect: what is shown is what is dialled.
    const vex::HostSettings host = vex::HostSettings::load();
    m_supervisor->setAutoReconnect(host.autoReconnect);
    m_autoReconnectAction->setChecked(host.autoReconnect);
    // Offline: without a worker nothing is ever connected and the connecting text stays.
    if (m_mode == StartMode::Connect) m_supervisor->start();
    connectTo(host);

    prepareSurface();
    if (m_beforeFirstText) m_beforeFirstText();

    // Below the pages: it covers none of them.
    m_statusBar = new StatusBar(this);
    m_statusBar->setGeometry(0, kPageHeight, kClientWidth, StatusBar::kHeight);
    // Panes 0 and 1 as wide as their widest texts in the bar's own font; pane 2 takes the rest.
    int widths[2] = {0, m_statusBar->widthFor(local)};
    for (int pane : {0, 1}) {
        for (const QString& text : widestPaneTexts(static_cast<StatusPane>(pane)))
            widths[pane] = std::max(widths[pane], m_statusBar->widthFor(text));
    }
    m_statusBar->setPaneWidths({widths[0], widths[1], kClientWidth - widths[0] - widths[1]});
    for (int pane = 0; pane < kPaneCount; ++pane) m_statusBar->setPaneText(pane, m_paneTexts[pane]);
    m_statusBar->setPaneTone(static_cast<int>(StatusPane::Connection), toneOf(m_status.state));
    m_statusBar->show();

    m_routingLine = new QLabel(this);
    m_routingLine->setObjectName(QStringLiteral("routingLine"));
    m_routingLine->setTextFormat(Qt::PlainText);
    m_routingLine->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_routingLine->setIndent(kRoutingLineMargin);
    m_routingLine->setGeometry(0, kRoutingLineTop, kClientWidth, kRoutingLineHeight);
    m_routingLine->setFont(fittingFont(font(),
                                       QString::fromStdString(vex::model::longestRoutingLine()),
                                       kClientWidth - 2 * kRoutingLineMargin));
    // Light on dark, apart from the status bar's panes.
    QPalette routingColours = m_routingLine->palette();
    routingColours.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    routingColours.setColor(QPalette::WindowText, QColor(0xe8, 0xe8, 0xe8));
    m_routingLine->setPalette(routingColours);
    m_routingLine->setAutoFillBackground(true);
    m_routingLine->setToolTip(
        QStringLiteral("What this panel last sent; the device does not confirm it"));
    showRoutingLine();
    m_routingLine->show();

    if (serveBrowsers) {
        if (RemoteSurface* remote = ensureWebRemote()) remote->applySettings("option.ini");
    }
}

void MainWindow::prepareSurface() {
    // The window's surface exists from here on and each of its pages has been written once, which
    // the first paint would otherwise do: that costs about as long as the rest of the paint, and
    // here it overlaps the font system's start-up. Nothing of it is shown.
    create();
    QBackingStore* store = backingStore();
    if (store == nullptr) return;
    store->resize(size());
    const QRegion all(rect());
    store->beginPaint(all);
    if (QPaintDevice* device = store->paintDevice()) {
        QPainter painter(device);
        painter.fillRect(rect(), Qt::black);
    }
    store->endPaint();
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

const vex::model::DeviceModel& MainWindow::sentModel() const {
    return m_sentSink->model();
}

ControlPage* MainWindow::page(NavEntry& entry) {
    if (entry.def->page == nullptr) return nullptr;
    if (!entry.page) {
        // Built at its first need: start-up shows none of them.
        entry.page = std::make_unique<ControlPage>(*entry.def->page, m_sentSink.get(), this);
        // Over the right-hand 560 px, the full height above the status bar, hidden; under the
        // routing line, which lies over the pages' bottom strip.
        entry.page->setGeometry(kClientWidth - kPageWidth, 0, kPageWidth, kPageHeight);
        entry.page->stackUnder(m_routingLine);
        entry.page->setGuarding(m_guarding);
        entry.page->setLinkUp(m_status.state == LinkStatus::State::Connected);
        connect(entry.page.get(), &ControlPage::notice, this, &MainWindow::showNotice);
    }
    return entry.page.get();
}

QIcon MainWindow::windowIconPicture() {
    // Ready pixels: nothing to decode when the window manager is given the icon at the first show.
    const QImage picture = embeddedImage(kEmbeddedAppIcon);
    return picture.isNull() ? appIcon() : QIcon(QPixmap::fromImage(picture));
}

void MainWindow::loadArtwork() {
    // Ready pixels, built into the program: nothing to decode.
    m_welcome = embeddedImage(kEmbeddedWelcomePicture);
}

void MainWindow::startLocalAddressLookup() {
    // The host's name may have to be resolved, which can take long: never on this thread.
    m_localAddressLookup = std::make_unique<BackgroundTask>([this] {
        std::string address;
        if (!vex::DeviceLink::localAddressText(address)) return;
        QMetaObject::invokeMethod(
            this, [this, text = QString::fromStdString(address)] { showLocalAddress(text); },
            Qt::QueuedConnection);
    });
}

void MainWindow::showLocalAddress(const QString& address) {
    if (m_shutDown) return;
    m_localAddress = address;
    const QString text = statusText(StatusText::LocalAddress, address);
    if (m_built && text != paneText(StatusPane::LocalAddress))
        setPaneText(StatusPane::LocalAddress, text);
}

namespace {

// Built into the program; a face the build did not convert is decoded from its PNG.
QImage navigationFace(int id) {
    QImage face = embeddedFace(id);
    return face.isNull() ? loadPngResource(id) : face;
}

}  // namespace

void MainWindow::setNavigationFaces() {
    for (const NavEntry& entry : m_nav) {
        SkinButton* button = entry.button.get();
        button->setFaceImage(navigationFace(entry.def->face));
        if (entry.def->page == nullptr) {
            button->setToolTip(QStringLiteral("Host Settings"));
            continue;
        }
        button->setAlternateFaceImage(
            entry.def->alternateFace != 0 ? navigationFace(entry.def->alternateFace) : QImage());
        button->setLatching();
    }
}

void MainWindow::showLinkStatus(const LinkStatus& status) {
    m_status = status;
    const bool up = status.state == LinkStatus::State::Connected;
    for (const NavEntry& entry : m_nav)
        if (entry.page) entry.page->setLinkUp(up);
    if (m_webRemote) m_webRemote->setLinkLook(lookOf(status.state));
    if (m_statusBar != nullptr)
        m_statusBar->setPaneTone(static_cast<int>(StatusPane::Connection), toneOf(status.state));
    showConnectionText();
    switch (status.state) {
        case LinkStatus::State::Connecting:
            // The reason belongs to the attempt before; a notice or a save's word stays.
            if (!m_linkReason.isEmpty() && paneText(StatusPane::Reason) == m_linkReason)
                setPaneText(StatusPane::Reason, statusText(StatusText::LastReason, m_linkReason));
            break;
        case LinkStatus::State::Connected:
            m_linkReason.clear();
            if (!paneText(StatusPane::Reason).isEmpty()) setPaneText(StatusPane::Reason, QString());
            break;
        case LinkStatus::State::Failed:
        case LinkStatus::State::Lost:
            m_linkReason = QString::fromUtf8(vex::linkErrorText(status.reason));
            setPaneText(StatusPane::Reason, m_linkReason);
            break;
    }
}

void MainWindow::showConnectionText() {
    const LinkStatus& status = m_status;
    const QString host = QString::fromStdString(status.host);
    QString text;
    switch (status.state) {
        case LinkStatus::State::Connecting:
            text = status.automatic ? statusText(StatusText::Retrying, host, status.attempt)
                                    : statusText(StatusText::Connecting, host);
            break;
        case LinkStatus::State::Connected:
            text = statusText(StatusText::Connected, host);
            break;
        case LinkStatus::State::Failed:
        case LinkStatus::State::Lost:
            text = statusText(
                status.state == LinkStatus::State::Lost ? StatusText::Lost : StatusText::Failed,
                host);
            break;
    }
    m_countdown.stop();
    if (isDown(status.state) && !status.nextRetry.isForever() && m_supervisor->retryPending()) {
        const qint64 left = status.nextRetry.remainingTime();
        // Rounded up: "1 s" until the retry is made.
        const qint64 seconds = std::max<qint64>(1, (left + 999) / 1000);
        text = statusText(StatusText::Countdown, text, static_cast<int>(seconds));
        // Next when the seconds left drop by one; at the end the retry's own status follows
        // (looked for again shortly should its timer come a little late).
        constexpr qint64 kLateLookMs = 20;
        const qint64 toNext = left - (seconds - 1) * 1000;
        m_countdown.start(static_cast<int>(toNext > 0 ? toNext + 1 : kLateLookMs));
    }
    if (text != paneText(StatusPane::Connection)) setPaneText(StatusPane::Connection, text);
}

void MainWindow::showNotice(const QString& text) {
    if (!text.isEmpty()) {
        m_notice = text;
        setPaneText(StatusPane::Reason, text);
        return;
    }
    if (!m_notice.isEmpty() && paneText(StatusPane::Reason) == m_notice)
        setPaneText(StatusPane::Reason, QString());
    m_notice.clear();
}

QString MainWindow::routingText() const {
    return QString::fromStdString(vex::model::routingLine(sentModel()));
}

void MainWindow::showRoutingLine() {
    const QString text = routingText();
    if (m_routingLine != nullptr) m_routingLine->setText(text);
    if (m_webRemote) m_webRemote->setRoutingText(text);
}

QFont MainWindow::fittingFont(const QFont& base, const QString& text, int width) {
    // Readable still at the smallest.
    constexpr int kSmallestPx = 8;
    QFont font = base;
    const auto fitsAt = [&](int px) {
        font.setPixelSize(px);
        return StatusBar::inkFits(QFontMetrics(font), text, width);
    };
    const int basePx = QFontInfo(base).pixelSize();
    font.setPixelSize(basePx);
    const QFontMetrics baseMetrics(font);
    // An advance too wide already says no: the text is shaped once at this size.
    const int baseAdvance = std::max(1, baseMetrics.horizontalAdvance(text));
    if (basePx <= kSmallestPx ||
        (baseAdvance <= width && StatusBar::inkFits(baseMetrics, text, width)))
        return font;
    // Ink grows about as the size does: the first size tried is one above the proportional
    // guess, so a large font is not stepped down one pixel at a time.
    int px = std::clamp(basePx * width / baseAdvance + 1, kSmallestPx, basePx - 1);
    while (px > kSmallestPx && !fitsAt(px)) --px;
    font.setPixelSize(px);
    return font;
}

QStringList MainWindow::widestPaneTexts(StatusPane pane) {
    const QString address = QStringLiteral("255.255.255.255");
    switch (pane) {
        case StatusPane::Connection: {
            constexpr int kWidestAttempt = 999;
            const int longestPause =
                *std::max_element(std::begin(kRetryPausesMs), std::end(kRetryPausesMs));
            const int seconds = (longestPause + 999) / 1000;
            return {
                statusText(StatusText::Connecting, address),
                statusText(StatusText::Retrying, address, kWidestAttempt),
                statusText(StatusText::Connected, address),
                statusText(StatusText::Countdown, statusText(StatusText::Failed, address), seconds),
                statusText(StatusText::Countdown, statusText(StatusText::Lost, address), seconds)};
        }
        case StatusPane::LocalAddress:
            return {statusText(StatusText::LocalAddress, address)};
        case StatusPane::Reason:
            break;
    }
    return {};
}

void MainWindow::reconnect() {
    if (m_shutDown) return;
    connectTo(vex::HostSettings::load());
}

void MainWindow::connectTo(const vex::HostSettings& host) {
    m_supervisor->connectTo(host.hostIp, host.hostPort);
}

void MainWindow::setAutoReconnect(bool on) {
    if (m_autoReconnectAction->isChecked() != on) m_autoReconnectAction->setChecked(on);
    if (m_shutDown) return;
    // Only that key: every other byte of the file stays as it is.
    const vex::SaveResult saved = vex::HostSettings::saveAutoReconnect(on);
    if (!saved) {
        // A choice that would be gone at the next start is not taken: the entry shows what
        // still holds, and the reason pane says why.
        m_autoReconnectAction->setChecked(m_supervisor->autoReconnect());
        m_saveProblem = QStringLiteral("Not saved: %1").arg(QString::fromStdString(saved.message));
        setPaneText(StatusPane::Reason, m_saveProblem);
        return;
    }
    // The reason pane no longer needs to tell of an earlier failed save.
    if (!m_saveProblem.isEmpty() && paneText(StatusPane::Reason) == m_saveProblem)
        setPaneText(StatusPane::Reason, QString());
    m_saveProblem.clear();
    m_supervisor->setAutoReconnect(on);
    // A retry planned or cancelled: the countdown follows.
    m_status = m_supervisor->status();
    showConnectionText();
}

void MainWindow::shutDown() {
    if (m_shutDown) return;
    m_shutDown = true;
    // A recall sends no more; browsers go before the pages they press on.
    m_sceneRunner->stop();
    if (m_webRemote) {
        m_webRemote->stop();
        m_webRemote.reset();
    }
    // No retry, no reply, no loss comes after this; the link is closed and deleted.
    m_supervisor->shutDown();
    m_countdown.stop();
    // The pages send to the link through the sink: it sends nowhere now, and they go.
    m_sentSink->setTarget(nullptr);
    m_nav.clear();
    // An answer still on its way is dropped with the window's posted events.
    m_localAddressLookup.reset();
}

void MainWindow::setPaneText(StatusPane pane, const QString& text) {
    if (!m_built) return;
    const int index = static_cast<int>(pane);
    m_paneTexts[index] = text;
    if (m_statusBar != nullptr) m_statusBar->setPaneText(index, text);
    if (pane == StatusPane::Connection && m_webRemote) m_webRemote->setStatusText(text);
    emit paneTextChanged(index, text);
}

QString MainWindow::paneText(int pane) const {
    return pane >= 0 && pane < kPaneCount ? m_paneTexts[pane] : QString();
}

const MainWindow::NavEntry* MainWindow::findEntry(int id) const {
    const auto it = std::find_if(m_nav.begin(), m_nav.end(),
                                 [id](const NavEntry& e) { return e.def->id == id; });
    return it != m_nav.end() ? &*it : nullptr;
}

MainWindow::NavEntry* MainWindow::findEntry(int id) {
    return const_cast<NavEntry*>(std::as_const(*this).findEntry(id));
}

SkinButton* MainWindow::navButton(int id) const {
    const NavEntry* entry = findEntry(id);
    return entry != nullptr ? entry->button.get() : nullptr;
}

ControlPage* MainWindow::pageForButton(int id) {
    NavEntry* entry = findEntry(id);
    return entry != nullptr ? page(*entry) : nullptr;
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
    // The picture 1:1 from the top-left corner; black where there is none. Every pixel is
    // painted here (WA_OpaquePaintEvent): no background is filled first.
    const QRect picture = rect() & m_welcome.rect();
    if (!picture.isEmpty()) painter.drawImage(picture.topLeft(), m_welcome, picture);
    for (const QRect& rest : QRegion(rect()).subtracted(picture)) painter.fillRect(rest, Qt::black);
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
    menu->addAction(m_scenesAction);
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
        // Browsers are offered every page at once.
        std::vector<ControlPage*> pages;
        for (NavEntry& entry : m_nav)
            if (ControlPage* p = page(entry)) pages.push_back(p);
        m_webRemote->setPages(pages);
        m_webRemote->setStatusText(paneText(StatusPane::Connection));
        m_webRemote->setLinkLook(lookOf(m_status.state));
        m_webRemote->setRoutingText(routingText());
        // A browser's recall is the window's own.
        m_webRemote->setRecallHandler([this](const QString& name) { recallScene(name); });
        offerScenes();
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

std::string MainWindow::scenesPath() {
    return vex::SceneStore::pathBeside("option.ini");
}

void MainWindow::offerScenes() {
    if (!m_webRemote) return;
    vex::SceneFile file;
    vex::SceneStore::load(scenesPath(), file);
    QStringList names;
    for (const vex::StoredScene& s : file.scenes) names << QString::fromStdString(s.name);
    m_webRemote->setScenes(names);
}

void MainWindow::openScenes() {
    if (m_shutDown) return;
    ScenesDialog dialog(sentModel(), scenesPath(), this);
    connect(&dialog, &ScenesDialog::recallRequested, this, &MainWindow::recallScene);
    connect(&dialog, &ScenesDialog::scenesChanged, this, &MainWindow::offerScenes);
    // The dialog covers the status bar: it tells the outcome too.
    connect(m_sceneRunner, &SceneRunner::report, &dialog, &ScenesDialog::showRecallReport);
    dialog.exec();
}

void MainWindow::recallScene(const QString& name) {
    if (m_shutDown) return;
    m_sceneRunner->recall(name);
}

void MainWindow::recallSceneAt(int number) {
    if (m_shutDown) return;
    vex::SceneFile file;
    std::string why;
    if (vex::SceneStore::load(scenesPath(), file, &why) == vex::ProfileFile::LoadResult::Failed) {
        showNotice(QString::fromStdString(why));
        return;
    }
    if (number < 1 || static_cast<std::size_t>(number) > file.scenes.size()) {
        showNotice(QStringLiteral("no scene %1 in %2")
                       .arg(number)
                       .arg(QString::fromLatin1(vex::kScenesFileName)));
        return;
    }
    recallScene(QString::fromStdString(file.scenes[static_cast<std::size_t>(number) - 1].name));
}
