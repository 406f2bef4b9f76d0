// The application object: the services that must be ready before the main window exists, then
// the main window run modally as the program's main loop.
#pragma once

#include <QString>
#include <functional>
#include <memory>

class CKTVEX640Dlg;
class QApplication;

class CKTVEX640App {
public:
    // True when the process can create a TCP socket at all.
    using SocketProbe = std::function<bool()>;
    // Called with the main window after its construction, before its modal run.
    using MainWindowHook = std::function<void(CKTVEX640Dlg&)>;

    // Creates the QApplication unless the process already has one.
    CKTVEX640App(int& argc, char** argv);
    CKTVEX640App();
    ~CKTVEX640App();
    CKTVEX640App(const CKTVEX640App&) = delete;
    CKTVEX640App& operator=(const CKTVEX640App&) = delete;

    static bool DefaultSocketProbe();
    void SetSocketProbe(SocketProbe probe) { m_socketProbe = std::move(probe); }
    void SetMainWindowHook(MainWindowHook hook) { m_mainWindowHook = std::move(hook); }

    // Start-up: false always; the main window's modal run happens inside it.
    bool InitInstance();
    // Shutdown: the process exit code.
    int ExitInstance();
    // InitInstance, then ExitInstance.
    int Run();

    // The main window during its modal run, null otherwise.
    CKTVEX640Dlg* MainWindow() const { return m_mainWindow; }
    // The executable's file name: the caption of the start-up error box.
    static QString ApplicationName();

    static constexpr const char* kSocketsFailedText = "Windows 套接字初始化失败。";

private:
    std::unique_ptr<QApplication> m_qapp;
    SocketProbe m_socketProbe = &CKTVEX640App::DefaultSocketProbe;
    MainWindowHook m_mainWindowHook;
    CKTVEX640Dlg* m_mainWindow = nullptr;
};
