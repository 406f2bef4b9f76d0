// The main window: navigation column on the left, one of six control pages (or the welcome
// picture) on the right, the status bar below. It owns the connection machinery: the device
// link behind g_pDeviceLink from construction to DestroyWindow, and the connection worker.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QImage>
#include <QString>
#include <memory>
#include <mutex>
#include <string>

class CAboutDlg;
class CBackgroundTask;
class CDlg_Audio;
class CDlg_Other;
class CDlg_Output;
class CDlg_Preview;
class CDlg_Signal;
class CDlg_Switch;
class CGdipButton;
class CMyThread;
class CPageDlg;
class CSocketManager;
class CStatusBar;
class QMenu;

class CKTVEX640Dlg : public QDialog {
    Q_OBJECT
public:
    // Offline: no worker is started and nothing is ever connected (as when the worker cannot be
    // created); the connecting text stays. For tools that only look at the window.
    enum class StartMode { Connect, Offline };

    static constexpr int kClientWidth = 800;
    static constexpr int kClientHeight = 499;
    static constexpr int kPictureHeight = 480;
    static constexpr int kPageWidth = 560;
    static constexpr int kAboutCommand = 16;  // window-menu command of the About entry

    explicit CKTVEX640Dlg(QWidget* parent = nullptr, StartMode mode = StartMode::Connect);
    ~CKTVEX640Dlg() override;

    // Ends the worker without waiting for an attempt in progress, closes and deletes the device
    // link, then destroys the pages and the buttons. Runs once; also queued when the dialog
    // finishes and called by the destructor.
    void DestroyWindow();
    bool IsDestroyed() const { return m_destroyed; }

    // Unlatches every other page's navigation button and hides its page, then shows `page`.
    void ShowPage(CPageDlg* page);
    // Runs the Host Settings dialog; after its OK button reconnects with the stored values.
    void OnHostSettings();
    // Window-menu commands; the About entry opens the About box.
    void OnSysCommand(int command);
    // The window menu: Minimise, Close, a separator, then the About entry.
    std::unique_ptr<QMenu> CreateWindowMenu();

    // Status bar pane texts (0: connection, 1: local address, 2: always empty).
    QString PaneText(int pane) const;
    CStatusBar* StatusBar() const { return m_statusBar.get(); }

    // By control id (1000 to 1006); null before the window is first shown and after
    // DestroyWindow.
    CGdipButton* NavButton(int id) const;
    // The page a navigation button shows; null for 1006 and outside the window's life.
    CPageDlg* PageForButton(int id) const;

    const std::string& HostAddressText() const { return m_hostIP; }
    const std::string& HostPortText() const { return m_hostPort; }

    void setVisible(bool visible) override;

signals:
    void paneTextChanged(int pane, const QString& text);

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    struct ReplyTarget {
        std::mutex lock;
        QObject* window = nullptr;
    };
    struct FirstPaintArtwork;

    void OnInitDialog();
    void DoDataExchange();
    void OnEraseBkgnd(QPainter& dc);
    // The worker's replies, seen before any other handling of the event.
    void PreTranslateMessage(int message);
    void SetPaneText(int pane, const QString& text);
    void PostConnectRequest();
    QString ConnectingText() const;
    // The artwork of the first paint (welcome picture, navigation faces) is decoded on helper
    // threads from construction on, while the window and its pages are built.
    void StartArtworkDecoding();
    void LoadNavigationFaces();
    const QImage& WelcomePicture();

    const StartMode m_mode;
    bool m_initialised = false;
    bool m_destroyed = false;
    int m_pendingRequests = 0;  // connection requests posted and not yet answered

    CSocketManager* m_link = nullptr;  // the device link, also behind g_pDeviceLink
    std::unique_ptr<CStatusBar> m_statusBar;
    std::unique_ptr<CDlg_Signal> m_signalPage;
    std::unique_ptr<CDlg_Preview> m_previewPage;
    std::unique_ptr<CDlg_Switch> m_switchPage;
    std::unique_ptr<CDlg_Audio> m_audioPage;
    std::unique_ptr<CDlg_Other> m_otherPage;
    std::unique_ptr<CDlg_Output> m_outputPage;
    std::string m_hostIP;
    std::string m_hostPort;
    std::unique_ptr<CMyThread> m_worker;
    std::shared_ptr<ReplyTarget> m_replyTarget;
    QIcon m_appIcon;
    QImage m_welcome;
    std::shared_ptr<FirstPaintArtwork> m_artwork;
    std::unique_ptr<CBackgroundTask> m_welcomeTask;
    std::unique_ptr<CBackgroundTask> m_facesTask;
    std::unique_ptr<CGdipButton> m_signalButton;
    std::unique_ptr<CGdipButton> m_previewButton;
    std::unique_ptr<CGdipButton> m_otherButton;
    std::unique_ptr<CGdipButton> m_outputButton;
    std::unique_ptr<CGdipButton> m_switchButton;
    std::unique_ptr<CGdipButton> m_audioButton;
    std::unique_ptr<CGdipButton> m_hostSetButton;
};
