// The main window: the navigation column on the left, one of the six control pages (or the
// welcome picture) on the right, the routing line over the pages' bottom strip, the status bar
// below. It owns the link's supervisor from
// construction to shutDown(), and with it the device link that every page sends its commands
// to; it reads the target from option.ini once per connect and hands it to the supervisor. The
// status bar shows the supervisor's status: connecting, connected, failed or lost (red while
// down, amber while connecting, with the time left before an automatic retry), with the reason;
// the pages are veiled while the link is not up. The routing line tells what the panel last sent
// to each output. Scenes (scenes.ini beside option.ini) are kept and recalled from the window
// menu's Scenes dialog, Ctrl+1 to Ctrl+9 and the browsers, all through one SceneRunner.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/linksupervisor.h"
#include "app/statustexts.h"
#include "settings/hostsettings.h"

class BackgroundTask;
class ControlPage;
class QAction;
class QFont;
class QLabel;
class QMenu;
class SkinButton;
class StatusBar;
class RemoteSurface;
class SceneRunner;

namespace vex {
class DeviceLink;
struct NavButtonDef;
namespace model {
struct DeviceModel;
class SentModelSink;
}  // namespace model
}  // namespace vex

class MainWindow : public QDialog {
    Q_OBJECT
public:
    // Offline: no worker is started and nothing is ever connected (as when the worker cannot be
    // started); the connecting text stays. For tools that only look at the window.
    enum class StartMode { Connect, Offline };

    static constexpr int kClientWidth = 800;
    // The pages and the navigation column take 0..kPageHeight; the status bar lies below.
    static constexpr int kPageHeight = 499;
    static constexpr int kStatusHeight = 19;
    static constexpr int kClientHeight = kPageHeight + kStatusHeight;
    static constexpr int kPageWidth = 560;
    // The routing line spans the window's width over the pages' bottom strip, where no page
    // and no navigation button has a control.
    static constexpr int kRoutingLineHeight = 19;
    static constexpr int kRoutingLineTop = kPageHeight - kRoutingLineHeight;
    // Free pixels left and right of the routing line's text.
    static constexpr int kRoutingLineMargin = 4;

    explicit MainWindow(QWidget* parent = nullptr, StartMode mode = StartMode::Connect);
    ~MainWindow() override;

    // Stops the web remote, shuts the supervisor down (the worker ends without waiting for an
    // attempt in progress, the device link is closed and deleted), then deletes the pages and
    // the navigation buttons. Runs once; also queued when the window's modal run finishes, and
    // called by the destructor.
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
    // link is down schedules a retry; turning it off cancels a pending one. A choice that
    // cannot be stored is not taken: the menu entry goes back and pane 2 says why.
    void setAutoReconnect(bool on);
    bool autoReconnect() const { return m_supervisor->autoReconnect(); }

    // The pauses before the automatic retries of one run of failures: the last one repeats.
    static constexpr const auto& kRetryPausesMs = LinkSupervisor::kRetryPausesMs;
    // An automatic retry is waiting for its pause to end.
    bool retryPending() const { return m_supervisor->retryPending(); }
    // The pause of the pending retry, and what is left of it (ms); 0 without one.
    int retryPauseMs() const { return m_supervisor->retryPauseMs(); }
    int retryRemainingMs() const { return m_supervisor->retryRemainingMs(); }

    // The window menu: Minimize, Close, a separator, Reconnect, Reconnect automatically, Web
    // remote, Scenes, a separator, then the About entry.
    std::unique_ptr<QMenu> createWindowMenu();
    QAction* aboutAction() const { return m_aboutAction; }
    QAction* reconnectAction() const { return m_reconnectAction; }
    QAction* autoReconnectAction() const { return m_autoReconnectAction; }
    QAction* webRemoteAction() const { return m_webRemoteAction; }
    QAction* scenesAction() const { return m_scenesAction; }
    // Runs the Scenes dialog on scenes.ini beside option.ini.
    void openScenes();
    // Recalls the scene of that name through the window's one SceneRunner (the dialog, Ctrl+1 to
    // Ctrl+9 and the browsers alike); pane Reason tells how it went.
    void recallScene(const QString& name);
    // Ctrl+N: the Nth scene of the file (1 to 9), read at the press.
    void recallSceneAt(int number);
    SceneRunner* sceneRunner() const { return m_sceneRunner; }
    // The file the window's scenes live in.
    static std::string scenesPath();
    // Runs the Web remote dialog (serving the pages to browsers); the remote exists from then on.
    void openWebRemote();
    // Null until the remote was turned on (option.ini or the dialog), and after shutDown.
    RemoteSurface* webRemote() const { return m_webRemote.get(); }

    // Status bar pane texts, whole also when a pane shows them cut short (StatusPane,
    // app/statustexts.h: 0 connection, with the seconds to a pending automatic retry; 1 local
    // address; 2 reason of the last failure or loss, "last: " before it while a new attempt
    // runs, empty after a success, or a page's word on a press that sent nothing): panes 0 and
    // 1 from kStatusTexts, the reason from vex::linkErrorText, a page's word from its notice.
    QString paneText(int pane) const;
    QString paneText(StatusPane pane) const { return paneText(static_cast<int>(pane)); }
    StatusBar* statusBar() const { return m_statusBar; }
    // The widest texts a pane has to show whole: the longest dotted address (host and local),
    // the attempt 999 and the longest retry pause counted down. Panes 0 and 1 are as wide as
    // their widest text; pane 2 takes the rest and cuts its text short when needed.
    static QStringList widestPaneTexts(StatusPane pane);

    // The routing line: vex::model::routingLine(sentModel()), in a font in which the longest
    // line the tables can give fits the window's width. Null before the window is first shown.
    QLabel* routingLine() const { return m_routingLine; }
    QString routingText() const;
    // The largest size of `base`, not above its own, in which `text` fits `width` pixels.
    static QFont fittingFont(const QFont& base, const QString& text, int width);

    // By navigation button id (1000 to 1006); null before the window is first shown and after
    // shutDown().
    SkinButton* navButton(int id) const;
    // The page a navigation button shows, built if it was not yet; null for the Host Settings
    // button and outside the window's life.
    ControlPage* pageForButton(int id);

    // The device link; null after shutDown().
    vex::DeviceLink* link() const { return m_supervisor->link(); }
    // What this panel told the device: every command its pages sent whole over the link (pressed
    // in the window or from a browser). The device does not answer; this is not what it shows.
    const vex::model::DeviceModel& sentModel() const;

    void setVisible(bool visible) override;

    // Called once while the window is built at its first show, right before it first measures
    // text; what comes before needs no fonts. The launcher waits there for the font system's
    // start-up on its helper thread.
    void setBeforeFirstText(std::function<void()> wait) { m_beforeFirstText = std::move(wait); }

signals:
    // pane: a StatusPane.
    void paneTextChanged(int pane, const QString& text);
    // A command sent whole changed sentModel().
    void sentModelChanged();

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
    // The native window and its backing store, made before the first paint needs them.
    void prepareSurface();
    // The entry's page, built at the first call; null for the Host Settings button.
    ControlPage* page(NavEntry& entry);
    // A connect by hand to what option.ini held when it was read: shown and dialled alike.
    void connectTo(const vex::HostSettings& host);
    // The supervisor's status on panes Connection and Reason, on the pages and the remote.
    void showLinkStatus(const LinkStatus& status);
    // Pane Connection for m_status: down with a pending retry, the seconds left, kept up to
    // date by m_countdown.
    void showConnectionText();
    // A page's word on a press: shown on pane Reason; "" takes back a word shown before.
    void showNotice(const QString& text);
    void showRoutingLine();
    // The scenes of the file, told to the remote (at its start and after every change).
    void offerScenes();
    void setPaneText(StatusPane pane, const QString& text);
    // The artwork of the first paint, the welcome picture and the navigation faces, is built
    // into the program as ready pixels: start-up decodes none of it.
    void loadArtwork();
    static QIcon windowIconPicture();
    void setNavigationFaces();
    // The PC's own address for pane LocalAddress, looked up on a helper thread from construction
    // on; the answer comes back through the event loop.
    void startLocalAddressLookup();
    void showLocalAddress(const QString& address);
    const NavEntry* findEntry(int id) const;
    NavEntry* findEntry(int id);

    const StartMode m_mode;
    bool m_built = false;
    bool m_shutDown = false;

    std::unique_ptr<LinkSupervisor> m_supervisor;
    // The pages' sink: the link, and sentModel() kept from what went out on it. After the
    // supervisor (it sends to its link), before the pages (they send to it).
    std::unique_ptr<vex::model::SentModelSink> m_sentSink;
    StatusBar* m_statusBar = nullptr;
    // What each pane says, also before the status bar exists.
    static constexpr int kPaneCount = 3;
    QString m_paneTexts[kPaneCount];
    std::function<void()> m_beforeFirstText;
    QLabel* m_routingLine = nullptr;
    // The newest status the supervisor gave (its retry fields refreshed by setAutoReconnect).
    LinkStatus m_status;
    // Ticks at each whole second left before a pending retry.
    QTimer m_countdown;
    // The link's reason last put on pane Reason, and a page's notice there: a new attempt marks
    // the first as the last one, an empty notice takes the second back.
    QString m_linkReason;
    QString m_notice;
    std::vector<NavEntry> m_nav;  // navigation table order
    bool m_guarding = false;      // guarded commands ask first, as option.ini said at start-up
    QAction* m_minimizeAction = nullptr;
    QAction* m_closeAction = nullptr;
    QAction* m_aboutAction = nullptr;
    QAction* m_reconnectAction = nullptr;
    QAction* m_autoReconnectAction = nullptr;
    QAction* m_webRemoteAction = nullptr;
    QAction* m_scenesAction = nullptr;
    // Sends through m_sentSink; a child of the window.
    SceneRunner* m_sceneRunner = nullptr;
    // Made only when wanted: a panel that never serves browsers pays nothing for it.
    std::unique_ptr<RemoteSurface> m_webRemote;
    // The reason pane's text after a save that failed, until the next save succeeds.
    QString m_saveProblem;
    QIcon m_appIcon;
    QImage m_welcome;
    std::unique_ptr<BackgroundTask> m_localAddressLookup;
    // Empty until the look-up has answered (and when it found none).
    QString m_localAddress;
};
