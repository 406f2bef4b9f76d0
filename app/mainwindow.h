// The main window: the navigation column on the left, one of the six control pages (or the
// welcome picture) on the right, the status bar below. It owns the connection machinery from
// construction to shutDown(): the device link, which every page sends its commands to, and the
// connection worker, whose replies come back as queued signals.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QImage>
#include <QString>
#include <memory>
#include <vector>

#include "settings/hostsettings.h"

class BackgroundTask;
class ControlPage;
class QAction;
class QMenu;
class SkinButton;
class StatusBar;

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

    // The window menu: Minimize, Close, a separator, then the About entry.
    std::unique_ptr<QMenu> createWindowMenu();
    QAction* aboutAction() const { return m_aboutAction; }

    // Status bar pane texts (0: connection, 1: local address, 2: always empty).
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
    void workerReplied(bool connected);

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

    // Everything that needs the window on screen, built at its first show.
    void buildContents();
    void createNavigation();
    void createPages();
    void startWorker();
    void handleReply(bool connected);
    void setPaneText(int pane, const QString& text);
    void requestConnection();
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

    std::unique_ptr<vex::DeviceLink> m_link;
    std::unique_ptr<vex::ConnectionWorker> m_worker;
    vex::HostSettings m_host;  // what the last connection request used
    StatusBar* m_statusBar = nullptr;
    std::vector<NavEntry> m_nav;  // navigation table order
    QAction* m_minimizeAction = nullptr;
    QAction* m_closeAction = nullptr;
    QAction* m_aboutAction = nullptr;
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
