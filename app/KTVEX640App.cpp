#include "KTVEX640App.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QMessageBox>

#include "BackgroundTask.h"
#include "KTVEX640Dlg.h"

CKTVEX640App::CKTVEX640App(int& argc, char** argv) {
    if (QCoreApplication::instance() == nullptr)
        m_qapp = std::make_unique<QApplication>(argc, argv);
}

CKTVEX640App::CKTVEX640App() = default;

namespace {

// The font system's own start-up (fontconfig's configuration, the font list, the fallbacks of
// the status bar's family) costs more than building the window. It runs on a helper thread while
// the window is built; the status bar's first text then finds it done. The helper works on a font
// object of its own: nothing it touches is shared with the window but the font database, which
// guards itself.
std::unique_ptr<CBackgroundTask> StartFontWarmUp() {
    // Makes the platform's font database object here, on this thread; it is filled in there.
    QFontDatabase::standardSizes();
    const QFont label = QApplication::font("QLabel");
    return std::make_unique<CBackgroundTask>(
        [families = label.families(), size = label.pointSizeF()] {
            QFontDatabase::families();
            QFont font(families.isEmpty() ? QString() : families.first());
            font.setFamilies(families);
            if (size > 0) font.setPointSizeF(size);
            QFontMetricsF(font).horizontalAdvance(QStringLiteral("Local IP:"));
        });
}

}  // namespace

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

    const std::unique_ptr<CBackgroundTask> fontWarmUp = StartFontWarmUp();
    {
        CKTVEX640Dlg dlg;
        m_mainWindow = &dlg;
        if (m_mainWindowHook) m_mainWindowHook(dlg);
        dlg.exec();
        dlg.DestroyWindow();
        m_mainWindow = nullptr;
    }
    fontWarmUp->Wait();
    return false;
}

int CKTVEX640App::ExitInstance() {
    return 0;
}

int CKTVEX640App::Run() {
    InitInstance();
    return ExitInstance();
}
