#include "KTVEX640Dlg.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <map>
#include <new>

#include "AboutDlg.h"
#include "BackgroundTask.h"
#include "Dlg_HostSet.h"
#include "StatusBar.h"
#include "app/settings/HostSettings.h"
#include "link/LinkMessages.h"
#include "link/MyThread.h"
#include "link/SocketManager.h"
#include "pages/Pages.h"
#include "pages/core/NavTable.h"
#include "skin/GdiPlusBitmap.h"
#include "skin/GdipButton.h"
#include "skin/MemDC.h"
#include "skin/Resources.h"

namespace {

constexpr int kSignalId = 1000;
constexpr int kOtherId = 1001;
constexpr int kPreviewId = 1002;
constexpr int kOutputId = 1003;
constexpr int kSwitchId = 1004;
constexpr int kAudioId = 1005;

constexpr int kMinimizeCommand = 0xF020;
constexpr int kCloseCommand = 0xF060;

const vex::NavButtonDef* FindNav(int id) {
    for (const vex::NavButtonDef& d : vex::NavButtons()) {
        if (d.id == id) return &d;
    }
    return nullptr;
}

}  // namespace

// Written by the helper threads, read on the user-interface thread once their task is done.
struct CKTVEX640Dlg::FirstPaintArtwork {
    QImage welcome;
    std::map<int, std::unique_ptr<CGdiPlusBitmapResource>> faces;  // by PNG id
};

CKTVEX640Dlg::CKTVEX640Dlg(QWidget* parent, StartMode mode)
    : QDialog(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      m_mode(mode),
      m_replyTarget(std::make_shared<ReplyTarget>()) {
    setWindowTitle(QStringLiteral("Tarvok Control System - VEX640"));
    setFixedSize(kClientWidth, kClientHeight);
    StartArtworkDecoding();
    m_appIcon = AppIcon();
    // The one device link of the process.
    m_link = new (std::nothrow) CSocketManager();
    g_pDeviceLink = m_link;
    // The end of the modal run destroys the machinery once control is back in the event loop,
    // never inside the handler of the key or click that ended it.
    connect(this, &QDialog::finished, this, &CKTVEX640Dlg::DestroyWindow, Qt::QueuedConnection);
}

CKTVEX640Dlg::~CKTVEX640Dlg() {
    DestroyWindow();
}

void CKTVEX640Dlg::setVisible(bool visible) {
    if (visible && !m_initialised && !m_destroyed) {
        m_initialised = true;
        OnInitDialog();
    }
    QDialog::setVisible(visible);
}

void CKTVEX640Dlg::DoDataExchange() {
    // The template's seven buttons, top to bottom (their tab order).
    for (const vex::NavButtonDef& d : vex::NavButtons()) {
        auto button = std::make_unique<CGdipButton>(this);
        button->setObjectName(QString::number(d.id));
        button->setAccessibleName(QString::fromUtf8(d.label));
        button->setGeometry(d.px.x, d.px.y, d.px.w, d.px.h);
        CGdipButton* raw = button.get();
        switch (d.id) {
            case kSignalId:
                m_signalButton = std::move(button);
                break;
            case kPreviewId:
                m_previewButton = std::move(button);
                break;
            case kOtherId:
                m_otherButton = std::move(button);
                break;
            case kOutputId:
                m_outputButton = std::move(button);
                break;
            case kSwitchId:
                m_switchButton = std::move(button);
                break;
            case kAudioId:
                m_audioButton = std::move(button);
                break;
            case vex::kHostSettingsButtonId:
                m_hostSetButton = std::move(button);
                break;
            default:
                continue;
        }
        // Click: released over the button, or the keyboard's activation.
        const int id = d.id;
        connect(raw, &QAbstractButton::clicked, this, [this, id] {
            if (id == vex::kHostSettingsButtonId)
                OnHostSettings();
            else
                ShowPage(PageForButton(id));
        });
    }
}

void CKTVEX640Dlg::OnInitDialog() {
    // 1. The template's controls and their members.
    DoDataExchange();

    // 2. The window menu with its About entry is built when it is opened (CreateWindowMenu).

    // 3. Big and small icon.
    setWindowIcon(m_appIcon);

    // 4. Status bar across the bottom of the client area.
    m_statusBar = std::make_unique<CStatusBar>(this);
    m_statusBar->SetIndicators({10001, 10002, 10003}, {300, 200, 300});
    m_statusBar->setGeometry(0, kClientHeight - CStatusBar::kHeight, kClientWidth,
                             CStatusBar::kHeight);
    m_statusBar->show();

    // 5. Welcome picture: taken from its helper at the first paint (WelcomePicture).

    // 6. Navigation faces, then the Host Settings button: given at the end of the
    // initialisation, so that their decoding overlaps steps 7 to 14; nothing looks at them
    // before the first paint.

    // 7. The six pages, hidden; created after the status bar, so they lie above it.
    m_signalPage = std::make_unique<CDlg_Signal>(this);
    m_previewPage = std::make_unique<CDlg_Preview>(this);
    m_switchPage = std::make_unique<CDlg_Switch>(this);
    m_audioPage = std::make_unique<CDlg_Audio>(this);
    m_outputPage = std::make_unique<CDlg_Output>(this);
    m_otherPage = std::make_unique<CDlg_Other>(this);

    // 8. Over the right-hand 560 px, the full client height (status strip included).
    const QRect client = rect();
    for (CPageDlg* page :
         {static_cast<CPageDlg*>(m_signalPage.get()), static_cast<CPageDlg*>(m_previewPage.get()),
          static_cast<CPageDlg*>(m_switchPage.get()), static_cast<CPageDlg*>(m_audioPage.get()),
          static_cast<CPageDlg*>(m_outputPage.get()), static_cast<CPageDlg*>(m_otherPage.get())}) {
        page->setGeometry(client.right() + 1 - kPageWidth, 0, kPageWidth, client.bottom() + 1);
        page->update();
    }
    // The status bar stays readable over the pages' lower strip.
    if (m_statusBar) m_statusBar->raise();

    // 9. The PC's own address; "Local IP:" alone when it is not known.
    std::string local;
    if (m_link != nullptr) m_link->LocalAddressText(local);
    SetPaneText(1, QStringLiteral("Local IP:") + QString::fromStdString(local));

    // 10. Client form only.
    if (m_link != nullptr && !m_link->HasReader()) {
        m_link->m_serverMode = false;
        m_link->m_addressHeaderMode = false;
    }

    // 11., 12.
    const HostSettingsValues values = LoadHostSettings();
    m_hostIP = values.hostIP;
    m_hostPort = values.hostPort;
    SetPaneText(0, ConnectingText());

    // 13. The worker's replies come back as events of their own type to this window, posted
    // from the worker thread; after DestroyWindow nothing is posted any more.
    if (m_mode == StartMode::Connect && m_link != nullptr) {
        m_replyTarget->window = this;
        std::shared_ptr<ReplyTarget> target = m_replyTarget;
        m_worker = std::make_unique<CMyThread>(
            [target](int message) {
                std::lock_guard<std::mutex> guard(target->lock);
                if (target->window != nullptr)
                    QCoreApplication::postEvent(target->window,
                                                new QEvent(static_cast<QEvent::Type>(message)));
            },
            "option.ini", m_link);
        if (!m_worker->Start()) m_worker.reset();
    }

    // 14.
    PostConnectRequest();

    // 6.
    LoadNavigationFaces();
}

void CKTVEX640Dlg::StartArtworkDecoding() {
    m_artwork = std::make_shared<FirstPaintArtwork>();
    // Each task writes only its own part of the artwork.
    m_welcomeTask = std::make_unique<CBackgroundTask>(
        [artwork = m_artwork] { artwork->welcome = LoadBitmapResource(vex::kWelcomeBitmap); });
    m_facesTask = std::make_unique<CBackgroundTask>([artwork = m_artwork] {
        auto decode = [&artwork](int id) {
            if (id == 0 || artwork->faces.count(id) != 0) return;
            auto holder = std::make_unique<CGdiPlusBitmapResource>();
            holder->Load(id);
            artwork->faces.emplace(id, std::move(holder));
        };
        for (const vex::NavButtonDef& d : vex::NavButtons()) {
            if (d.id == vex::kHostSettingsButtonId) continue;
            decode(d.face);
            decode(d.alternateFace);
        }
        decode(vex::kHostSettingsFace);
    });
}

void CKTVEX640Dlg::LoadNavigationFaces() {
    if (m_facesTask) m_facesTask->Wait();
    // What LoadFaceImage and LoadAlternateFaceImage do, with the images already decoded.
    auto holder = [this](int id) {
        auto* h = new CGdiPlusBitmapResource;
        const auto it = m_artwork->faces.find(id);
        if (it != m_artwork->faces.end())
            h->ShareFrom(*it->second);
        else
            h->Load(id);
        return h;
    };
    for (const auto& [button, id] :
         {std::pair{m_signalButton.get(), kSignalId}, std::pair{m_previewButton.get(), kPreviewId},
          std::pair{m_switchButton.get(), kSwitchId}, std::pair{m_outputButton.get(), kOutputId},
          std::pair{m_otherButton.get(), kOtherId}, std::pair{m_audioButton.get(), kAudioId}}) {
        const vex::NavButtonDef* d = FindNav(id);
        if (button == nullptr || d == nullptr) continue;
        button->SetFaceImage(holder(d->face));
        button->SetAlternateFaceImage(holder(d->alternateFace));
        button->SetLatching();
    }
    if (m_hostSetButton) {
        m_hostSetButton->SetFaceImage(holder(vex::kHostSettingsFace));
        m_hostSetButton->SetTooltip(QStringLiteral("Host Settings"), true);
    }
    m_artwork->faces.clear();
}

const QImage& CKTVEX640Dlg::WelcomePicture() {
    if (m_welcomeTask) {
        m_welcomeTask->Wait();
        m_welcome = std::move(m_artwork->welcome);
        m_welcomeTask.reset();
    }
    return m_welcome;
}

void CKTVEX640Dlg::PostConnectRequest() {
    if (!m_worker) return;
    m_worker->PostThreadMessage(WM_CONNECT_HOST);
    ++m_pendingRequests;
}

QString CKTVEX640Dlg::ConnectingText() const {
    return QStringLiteral("Connecting to host:") + QString::fromStdString(m_hostIP) +
           QStringLiteral("...");
}

void CKTVEX640Dlg::DestroyWindow() {
    if (m_destroyed) return;
    m_destroyed = true;
    {
        std::lock_guard<std::mutex> guard(m_replyTarget->lock);
        m_replyTarget->window = nullptr;
    }
    // Shutdown abandons an attempt in progress instead of waiting for it, and the worker never
    // touches the link afterwards.
    if (m_worker) {
        m_worker->Shutdown();
        m_worker.reset();
    }
    if (m_link != nullptr) {
        m_link->CloseLink();
        if (g_pDeviceLink == m_link) g_pDeviceLink = nullptr;
        delete m_link;
        m_link = nullptr;
    }
    m_signalPage.reset();
    m_previewPage.reset();
    m_switchPage.reset();
    m_audioPage.reset();
    m_otherPage.reset();
    m_outputPage.reset();
    m_signalButton.reset();
    m_previewButton.reset();
    m_otherButton.reset();
    m_outputButton.reset();
    m_switchButton.reset();
    m_audioButton.reset();
    m_hostSetButton.reset();
    m_welcomeTask.reset();
    m_facesTask.reset();
}

bool CKTVEX640Dlg::event(QEvent* e) {
    const int type = e->type();
    if (type == WM_HOST_CONNECTED || type == WM_HOST_FAILED) {
        PreTranslateMessage(type);
        return true;
    }
    return QDialog::event(e);
}

void CKTVEX640Dlg::PreTranslateMessage(int message) {
    if (m_pendingRequests > 0) --m_pendingRequests;
    // The answer to a request that a newer one replaced would name the newer address.
    if (m_pendingRequests > 0) return;
    const QString host = QString::fromStdString(m_hostIP);
    if (message == WM_HOST_CONNECTED)
        SetPaneText(0,
                    QStringLiteral("Connect to host:") + host + QStringLiteral(" Successfully!"));
    else if (message == WM_HOST_FAILED)
        SetPaneText(0, QStringLiteral("Connect to host:") + host + QStringLiteral(" failed!"));
}

void CKTVEX640Dlg::SetPaneText(int pane, const QString& text) {
    if (!m_statusBar) return;
    m_statusBar->SetPaneText(pane, text);
    emit paneTextChanged(pane, text);
}

QString CKTVEX640Dlg::PaneText(int pane) const {
    return m_statusBar ? m_statusBar->PaneText(pane) : QString();
}

CGdipButton* CKTVEX640Dlg::NavButton(int id) const {
    switch (id) {
        case kSignalId:
            return m_signalButton.get();
        case kPreviewId:
            return m_previewButton.get();
        case kOtherId:
            return m_otherButton.get();
        case kOutputId:
            return m_outputButton.get();
        case kSwitchId:
            return m_switchButton.get();
        case kAudioId:
            return m_audioButton.get();
        case vex::kHostSettingsButtonId:
            return m_hostSetButton.get();
        default:
            return nullptr;
    }
}

CPageDlg* CKTVEX640Dlg::PageForButton(int id) const {
    switch (id) {
        case kSignalId:
            return m_signalPage.get();
        case kPreviewId:
            return m_previewPage.get();
        case kOtherId:
            return m_otherPage.get();
        case kOutputId:
            return m_outputPage.get();
        case kSwitchId:
            return m_switchPage.get();
        case kAudioId:
            return m_audioPage.get();
        default:
            return nullptr;
    }
}

void CKTVEX640Dlg::ShowPage(CPageDlg* page) {
    if (page == nullptr) return;
    for (int id : {kSignalId, kPreviewId, kSwitchId, kOutputId, kAudioId, kOtherId}) {
        CPageDlg* other = PageForButton(id);
        if (other == nullptr || other == page) continue;
        if (CGdipButton* button = NavButton(id)) button->Unlatch();
        other->hide();
    }
    page->show();
}

void CKTVEX640Dlg::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    OnEraseBkgnd(painter);
}

void CKTVEX640Dlg::OnEraseBkgnd(QPainter& dc) {
    CMemDC memDC(&dc, rect());
    const QImage& welcome = WelcomePicture();
    if (!welcome.isNull()) memDC.SelectBitmap(&welcome);
    for (CGdipButton* b : {m_signalButton.get(), m_switchButton.get(), m_outputButton.get(),
                           m_previewButton.get(), m_otherButton.get(), m_audioButton.get()}) {
        if (b != nullptr) b->CaptureBackground(memDC);
    }
    memDC.Close();
}

void CKTVEX640Dlg::keyPressEvent(QKeyEvent* e) {
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    const bool plain = e->modifiers() == Qt::NoModifier ||
                       (e->modifiers() == Qt::KeypadModifier && e->key() == Qt::Key_Enter);
    // No button of the window can be a default button, so Enter is the dialog's OK: it ends
    // the program like Escape and the close box.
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
        QWidget* focus = focusWidget();
        const QPoint at = focus != nullptr && isAncestorOf(focus)
                              ? focus->mapToGlobal(focus->rect().center())
                              : mapToGlobal(QPoint(0, 0));
        std::unique_ptr<QMenu> menu = CreateWindowMenu();
        menu->exec(at);
        return;
    }
    QDialog::keyPressEvent(e);
}

std::unique_ptr<QMenu> CKTVEX640Dlg::CreateWindowMenu() {
    auto menu = std::make_unique<QMenu>(this);
    auto add = [this, &menu](const QString& text, int command) {
        QAction* action = menu->addAction(text);
        action->setData(command);
        // Acted on once the menu has closed.
        connect(action, &QAction::triggered, this, [this, command] {
            QMetaObject::invokeMethod(
                this, [this, command] { OnSysCommand(command); }, Qt::QueuedConnection);
        });
        return action;
    };
    add(QStringLiteral("Mi&nimize"), kMinimizeCommand);
    add(QStringLiteral("&Close\tAlt+F4"), kCloseCommand);
    const QString about = QStringLiteral("关于 KT-VEX640(&A)...");
    if (!about.isEmpty()) {
        menu->addSeparator();
        add(about, kAboutCommand);
    }
    return menu;
}

void CKTVEX640Dlg::contextMenuEvent(QContextMenuEvent* e) {
    std::unique_ptr<QMenu> menu = CreateWindowMenu();
    menu->exec(e->globalPos());
    e->accept();
}

void CKTVEX640Dlg::OnSysCommand(int command) {
    switch (command & 0xFFF0) {
        case kAboutCommand: {
            CAboutDlg about(this);
            about.exec();
            break;
        }
        case kMinimizeCommand:
            showMinimized();
            break;
        case kCloseCommand:
            close();
            break;
        default:
            break;
    }
}

void CKTVEX640Dlg::OnHostSettings() {
    CDlg_HostSet dlg(this);
    dlg.exec();
    if (dlg.ResultFlag() <= 0 || m_destroyed) return;
    // What the file now holds, not what the dialog showed: an unwritable file keeps the old.
    const HostSettingsValues values = LoadHostSettings();
    m_hostIP = values.hostIP;
    m_hostPort = values.hostPort;
    SetPaneText(0, ConnectingText());
    if (m_link != nullptr) m_link->CloseLink();
    PostConnectRequest();
}
