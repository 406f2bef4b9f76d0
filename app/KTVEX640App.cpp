#include "KTVEX640App.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>

#include "KTVEX640Dlg.h"
#include "/tmp/perfwork/Mark.h"

CKTVEX640App::CKTVEX640App(int& argc, char** argv) {
    Mark("app ctor");
    if (QCoreApplication::instance() == nullptr)
        m_qapp = std::make_unique<QApplication>(argc, argv);
    Mark("qapp done");
}

CKTVEX640App::CKTVEX640App() = default;

CKTVEX640App::~CKTVEX640App() = default;

bool CKTVEX640App::DefaultSocketProbe() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

QString CKTVEX640App::ApplicationName() {
    const QString path = QCoreApplication::applicationFilePath();
    return path.isEmpty() ? QCoreApplication::applicationName() : QFileInfo(path).fileName();
}

bool CKTVEX640App::InitInstance() {
    // Images decode through Qt from here on; the widget classes need no registration.
    if (!m_socketProbe || !m_socketProbe()) {
        // MFC adds the exclamation icon to a plain OK box.
        QMessageBox box(QMessageBox::Warning, ApplicationName(),
                        QString::fromUtf8(kSocketsFailedText), QMessageBox::Ok);
        box.exec();
        return false;
    }
    // Names only: nothing is ever written to a per-user settings area.
    QCoreApplication::setOrganizationName(QStringLiteral("应用程序向导生成的本地应用程序"));

    Mark("dlg ctor start");
    CKTVEX640Dlg dlg;
    Mark("dlg ctor end");
    m_mainWindow = &dlg;
    if (m_mainWindowHook) m_mainWindowHook(dlg);
    dlg.exec();
    dlg.DestroyWindow();
    m_mainWindow = nullptr;
    return false;
}

int CKTVEX640App::ExitInstance() {
    return 0;
}

int CKTVEX640App::Run() {
    InitInstance();
    return ExitInstance();
}
