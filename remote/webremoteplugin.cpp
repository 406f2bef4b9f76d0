// The plugin that gives the main window its web remote (see remote/remotesurface.h).
#include <QObject>

#include "remote/remotepairings.h"
#include "remote/remotesurface.h"
#include "remote/webremote.h"
#include "remote/webremotedialog.h"
#include "settings/webremotesettings.h"

namespace {

// Passes the window's calls on to a WebRemote it holds by value, so the server lives exactly as
// long as the surface. The settings and pairing files are named by the caller in each call that
// needs them.
class WebRemoteSurface : public RemoteSurface {
public:
    void setPages(const std::vector<ControlPage*>& pages) override { m_remote.setPages(pages); }
    void setStatusText(const QString& text) override { m_remote.setStatusText(text); }
    void setLinkLook(LinkLook look) override { m_remote.setLinkLook(look); }
    void setRoutingText(const QString& text) override { m_remote.setRoutingText(text); }
    void setScenes(const QStringList& names) override { m_remote.setScenes(names); }
    void setRecallHandler(std::function<void(const QString&)> handler) override {
        m_remote.setRecallHandler(std::move(handler));
    }
    bool applySettings(const std::string& settingsPath) override {
        // The pairing file comes first, so that a server started by the next line already knows
        // the paired browsers when its first request arrives.
        m_remote.setPairingFile(
            QString::fromStdString(vex::remotepairings::pathBeside(settingsPath)));
        return m_remote.applySettings(vex::WebRemoteSettings::load(settingsPath));
    }
    bool isRunning() const override { return m_remote.isRunning(); }
    quint16 serverPort() const override { return m_remote.serverPort(); }
    void stop() override { m_remote.stop(); }
    int execDialog(const std::string& settingsPath, QWidget* parent) override {
        // exec() runs its own event loop, so the remote goes on serving while the dialog is open.
        // Apply has taken effect by the time it returns.
        WebRemoteDialog dialog(&m_remote, settingsPath, parent);
        dialog.setObjectName(QStringLiteral("webRemoteDialog"));
        return dialog.exec();
    }

private:
    WebRemote m_remote;
};

}  // namespace

class WebRemotePlugin : public QObject, public RemoteSurfaceFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID RemoteSurfaceFactory_iid)
    Q_INTERFACES(RemoteSurfaceFactory)

public:
    // Each call makes a separate surface with its own server, owned by the caller. The plugin has
    // to stay loaded while one exists, since its code lives here.
    std::unique_ptr<RemoteSurface> create() override {
        return std::make_unique<WebRemoteSurface>();
    }
};

#include "webremoteplugin.moc"
