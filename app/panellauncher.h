// Runs the panel program: checks that the process can use the network at all (an error box and
// nothing else when it cannot), then runs the main window modally as the program's main loop.
// Tests and the start-up benchmark replace the check and look at the window through hooks.
#pragma once

#include <QString>
#include <functional>
#include <memory>

class StartUpWarmUp;
class MainWindow;
class QApplication;

class PanelLauncher {
public:
    // True when the process can create a TCP socket at all.
    using SocketProbe = std::function<bool()>;
    // Called with the main window after its construction, before its modal run.
    using MainWindowHook = std::function<void(MainWindow&)>;

    // Creates the QApplication unless the process already has one; the font system starts
    // setting up on a helper thread first.
    PanelLauncher(int& argc, char** argv);
    PanelLauncher();
    ~PanelLauncher();
    PanelLauncher(const PanelLauncher&) = delete;
    PanelLauncher& operator=(const PanelLauncher&) = delete;

    static bool canCreateSockets();
    void setSocketProbe(SocketProbe probe) { m_socketProbe = std::move(probe); }
    void setMainWindowHook(MainWindowHook hook) { m_mainWindowHook = std::move(hook); }

    // The whole program; returns its exit code, 0 also after the error box.
    int run();

    // The main window during its modal run, null otherwise.
    MainWindow* mainWindow() const { return m_mainWindow; }
    // The executable's file name: the caption of the error box.
    static QString programName();

    static constexpr const char* kSocketsFailedText = "Windows 套接字初始化失败。";

private:
    std::unique_ptr<QApplication> m_qapp;
    // After the application: it ends before the application does.
    std::unique_ptr<StartUpWarmUp> m_warmUp;
    SocketProbe m_socketProbe = &PanelLauncher::canCreateSockets;
    MainWindowHook m_mainWindowHook;
    MainWindow* m_mainWindow = nullptr;
};
