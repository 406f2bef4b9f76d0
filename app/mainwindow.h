// The main window: the navigation column on the left, one of the six control pages (or the
// welcome picture) on the right, the status bar below. It owns the connection machinery from
// construction to shutDown(): the device link, which every page sends its commands to, and the
// connection worker; the worker's replies and the link's reports of a lost connection come back
// as queued signals. The status bar tells the truth about the link: connecting, connected,
// failed or lost, with the reason; a lost or failed link can be retried by itself.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QImage>
#include <QString>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "settings/hostsettings.h"

class BackgroundTask;
class ControlPage;
class QAction;
class QMenu;
class SkinButton;
class StatusBar;
class RemoteSurface;

namespace vex {
class ConnectionWorker;
class DeviceLink;
struct NavButtonDef;
}  // namespace vex

class MainWindow : public QDialog {
    Q_OBJECT
public:
    // Offline: no worker is started and nothing is ever connected (as when the worker cannot be
    // started); the connecting text stays. For tools that only look at the window.
    enum class StartMode { Connect, Offline };

    static constexpr int kClientWidth = 800;
    static constexpr int kClientHeight = 499;
    static constexpr int kPageWidth = 560;

    explicit MainWindow(QWidget* parent = nullptr, StartMode mode = StartMode::Connect);
    ~MainWindow() override;

    // Ends the worker without waiting for an attempt in progress, closes and deletes the device
    // link, then deletes the pages and the navigation buttons. Runs once; also queued when the
    // window's modal run finishes, and called by the destructor.
    void shutDown();
    bool isShutDown() const { return m_shutDown; }

    // Unlatches every other page's navigation button and hides its page, then shows `page`.
    void showPage(ControlPage* page);
    // Runs the Host Settings dialog; after its OK button reconnects with the stored values.
    void openHostSettings();
    // Runs the About box.
    void showAbout();
    // Closes the link and connects again to the address stored in option.ini, as Host Settings
    // OK does, without the dialog. Cancels a pending automatic retry.
    void reconnect();
    // Whether a lost or failed link is retried by itself (pauses kRetryPausesMs); the choice is
    // stored in option.ini (key AutoReconnect) and read at start-up. Turning it on while the
    // link is down schedules a retry; turning it off cancels a pending one.
    void setAutoReconnect(bool on);
    bool autoReconnect() const { return m_autoReconnect; }

    // The pauses before the automatic retries of one run of failures: the last one repeats.
    static constexpr int kRetryPausesMs[] = {1000, 2000, 4000, 8000, 16000, 30000};
    // An automatic retry is waiting for its pause to end.
    bool retryPending() const { return m_retryTimer.isActive(); }
    // The pause of the pending retry, and what is left of it (ms); 0 without one.
    int retryPauseMs() const { return retryPending() ? m_retryTimer.interval() : 0; }
    int retryRemainingMs() const { return retryPending() ? m_retryTimer.remainingTime() : 0; }

    // The window menu: Minimize, Close, a separator, Reconnect, Reconnect automatically, a
    // separator, then the About entry.
    std::unique_ptr<QMenu> createWindowMenu();
    QAction* aboutAction() const { return m_aboutAction; }
    QAction* reconnectAction() const { return m_reconnectAction; }
    QAction* autoReconnectAction() const { return m_autoReconnectAction; }
    QAction* webRemoteAction() const { return m_webRemoteAction; }
    // Runs the Web remote dialog (serving the pages to browsers); the remote exists from then on.
    void openWebRemote();
    // Null until the remote was turned on (option.ini or the dialog), and after shutDown.
    RemoteSurface* webRemote() const { return m_webRemote.get(); }

    // Status bar pane texts (0: connection, 1: local address, 2: reason of the last failure or
    // loss, empty after a success): panes 0 and 1 from kStatusTexts (app/statustexts.h),
    // pane 2 from vex::linkErrorText.
    QString paneText(int pane) const;
    StatusBar* statusBar() const { return m_statusBar; }

    // By navigation button id (1000 to 1006); null before the window is first shown and after
    // shutDown().
    SkinButton* navButton(int id) const;
    // The page a navigation button shows; null for the Host Settings button and outside the
    // window's life.
    ControlPage* pageForButton(int id) const;

    // The device link; null after shutDown().
    vex::DeviceLink* link() const { return m_link.get(); }

    void setVisible(bool visible) override;

signals:
    void paneTextChanged(int pane, const QString& text);
    // Emitted by the connection worker on its own thread; handled on the window's thread.
    // reason: a vex::LinkError.
    void workerReplied(bool connected, int reason);
    // Emitted by the link's reader thread when the device ended the connection or fell silent;
    // handled on the window's thread. generation: the window's count of its own closes of the
    // link when the loss was seen, so that a loss of a connection closed since is ignored.
    void linkLost(int reason, quint64 generation);

protected:
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    struct NavEntry {
        const vex::NavButtonDef* def;
        std::unique_ptr<SkinButton> button;
        std::unique_ptr<ControlPage> page;  // null for the Host Settings button
    };

    // The window menu at the focused widget (or the window's corner).
    void openWindowMenuFromKeyboard();
    // The remote, loaded at the first need; null when its plugin cannot be loaded.
    RemoteSurface* ensureWebRemote(QString* error = nullptr);
    // Everything that needs the window on screen, built at its first show.
    void buildContents();
    void createNavigation();
    void createPages();
    void startWorker();
    void handleReply(bool connected, int reason);
    void handleLoss(int reason, quint64 generation);
    void setPaneText(int pane, const QString& text);
    // Closes the link (it may hold a connection the device dropped) and asks the worker for a
    // new one; the replies of older requests are not shown.
    void connectAgain();
    void requestConnection();
    // Shows the link as down (failed or lost) with its reason, and retries later if asked to.
    void showDown(bool lost, int reason);
    void scheduleRetry();
    void retryNow();
    void cancelRetry();
    QString hostText() const;
    QString connectingText() const;
    // The artwork of the first paint: the welcome picture is built into the program; the
    // navigation faces are decoded on helper threads from construction on, while the window and
    // its pages are built.
    void startArtworkDecoding();
    void setNavigationFaces();
    const NavEntry* findEntry(int id) const;

    const StartMode m_mode;
    bool m_built = false;
    bool m_shutDown = false;
    int m_pendingRequests = 0;  // connection requests made and not yet answered
    // Where the link stands as far as the status shows; Down: failed or lost, no request out.
    enum class LinkState { Connecting, Up, Down };
    LinkState m_linkState = LinkState::Connecting;
    // A loss of the newest connection seen before the reply that reported it connected.
    int m_lossBeforeReply = -1;
    // Incremented after each closeLink of ours (read by the reader thread's lost handler).
    std::atomic<quint64> m_generation{0};
    bool m_autoReconnect = false;
    QTimer m_retryTimer;
    int m_attempt = 0;  // number of the newest attempt since the link was last up
    int m_retries = 0;  // automatic retries since the link was last up or connected by hand

    std::unique_ptr<vex::DeviceLink> m_link;
    std::unique_ptr<vex::ConnectionWorker> m_worker;
    vex::HostSettings m_host;  // what the last connection request used
    StatusBar* m_statusBar = nullptr;
    std::vector<NavEntry> m_nav;  // navigation table order
    QAction* m_minimizeAction = nullptr;
    QAction* m_closeAction = nullptr;
    QAction* m_aboutAction = nullptr;
    QAction* m_reconnectAction = nullptr;
    QAction* m_autoReconnectAction = nullptr;
    QAction* m_webRemoteAction = nullptr;
    // Made only when wanted: a panel that never serves browsers pays nothing for it.
    std::unique_ptr<RemoteSurface> m_webRemote;
    QIcon m_appIcon;
    QImage m_welcome;
    // One task per navigation button, each writing only its own entry (navigation table order).
    struct DecodedFaces {
        QImage face;
        QImage alternate;
    };
    std::vector<DecodedFaces> m_decodedFaces;
    std::vector<std::unique_ptr<BackgroundTask>> m_faceTasks;
};
