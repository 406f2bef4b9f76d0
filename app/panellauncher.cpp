#include "app/panellauncher.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QMessageBox>

#include "app/backgroundtask.h"
#include "app/mainwindow.h"

namespace {

// The font system's own start-up (its configuration, the font list, the fallbacks of the status
// bar's family) costs more than building the window. It runs on a helper thread while the window
// is built; the status bar's first text then finds it done. The helper works on a font object of
// its own: nothing it touches is shared with the window but the font database, which guards
// itself.
std::unique_ptr<BackgroundTask> startFontWarmUp() {
    // Makes the platform's font database object here, on this thread; it is filled in there.
    QFontDatabase::standardSizes();
    const QFont label = QApplication::font("QLabel");
    return std::make_unique<BackgroundTask>(
        [families = label.families(), size = label.pointSizeF()] {
            QFontDatabase::families();
            QFont font(families.isEmpty() ? QString() : families.first());
            font.setFamilies(families);
            if (size > 0) font.setPointSizeF(size);
            QFontMetricsF(font).horizontalAdvance(QStringLiteral("Local IP:"));
        });
}

}  // namespace

PanelLauncher::PanelLauncher(int& argc, char** argv) {
    if (QCoreApplication::instance() == nullptr)
        m_qapp = std::make_unique<QApplication>(argc, argv);
}

PanelLauncher::PanelLauncher() = default;

PanelLauncher::~PanelLauncher() = default;

bool PanelLauncher::canCreateSockets() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

QString PanelLauncher::programName() {
    const QString path = QCoreApplication::applicationFilePath();
    return path.isEmpty() ? QCoreApplication::applicationName() : QFileInfo(path).fileName();
}

int PanelLauncher::run() {
    if (!m_socketProbe || !m_socketProbe()) {
        QMessageBox box(QMessageBox::Warning, programName(), QString::fromUtf8(kSocketsFailedText),
                        QMessageBox::Ok);
        box.exec();
        return 0;
    }
    // The name the program has always registered under; nothing is ever written under it.
    QCoreApplication::setOrganizationName(QStringLiteral("应用程序向导生成的本地应用程序"));

    const std::unique_ptr<BackgroundTask> fontWarmUp = startFontWarmUp();
    {
        MainWindow window;
        m_mainWindow = &window;
        if (m_mainWindowHook) m_mainWindowHook(window);
        window.exec();
        window.shutDown();
        m_mainWindow = nullptr;
    }
    fontWarmUp->wait();
    return 0;
}
