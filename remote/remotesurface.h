// The web remote as the main window sees it. The remote lives in a plugin that the window loads
// only when the operator wants it (option.ini or the window menu), so a panel that never serves
// browsers loads none of the network libraries the remote needs.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtPlugin>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ControlPage;
class QWidget;

class RemoteSurface {
public:
    virtual ~RemoteSurface() = default;

    // The pages browsers press on: the window's own.
    virtual void setPages(const std::vector<ControlPage*>& pages) = 0;
    // How the window's link stands: the browsers show a banner in the same colours as pane 0
    // (red down, amber connecting) and dim the pages while it is not connected.
    enum class LinkLook { Connected, Connecting, Down };

    // The window's pane-0 text, shown live in every browser.
    virtual void setStatusText(const QString& text) = 0;
    virtual void setLinkLook(LinkLook look) = 0;
    // The window's routing line ("sent: MAIN DVI (audiovisual) ..."), shown live in every
    // browser.
    virtual void setRoutingText(const QString& text) = 0;
    // The scenes browsers offer as buttons, in the file's order (the first ones only, see
    // RemoteSocketProtocol::kMaxOfferedScenes); every browser hears the new list.
    virtual void setScenes(const QStringList& names) = 0;
    // Called with the name when a browser asks to recall one of the offered scenes.
    virtual void setRecallHandler(std::function<void(const QString&)> handler) = 0;
    // Starts or stops serving as the settings file says.
    virtual bool applySettings(const std::string& settingsPath) = 0;
    virtual bool isRunning() const = 0;
    virtual quint16 serverPort() const = 0;
    // Closes every browser's connection and stops serving.
    virtual void stop() = 0;
    // Runs the Web remote dialog (on/off, address, port, URL, access code, paired browsers)
    // modally.
    virtual int execDialog(const std::string& settingsPath, QWidget* parent) = 0;
};

class RemoteSurfaceFactory {
public:
    virtual ~RemoteSurfaceFactory() = default;
    virtual std::unique_ptr<RemoteSurface> create() = 0;
};

#define RemoteSurfaceFactory_iid "org.vex640.RemoteSurfaceFactory/3"
Q_DECLARE_INTERFACE(RemoteSurfaceFactory, RemoteSurfaceFactory_iid)
