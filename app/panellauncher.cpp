#include "app/panellauncher.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QMessageBox>

#include "app/backgroundtask.h"
#include "app/mainwindow.h"
#include "app/terminationwatcher.h"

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

// What the close box does, from wherever the operator is: open menus and the dialogs above the
// window are dismissed as Escape would, then the window closes and its modal run ends.
void closeLikeCloseBox(MainWindow& window) {
    while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    while (QWidget* modal = QApplication::activeModalWidget()) {
        if (modal == &window) break;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
        // A window that refuses to go would otherwise keep this loop turning.
        if (modal->isVisible()) break;
    }
    window.close();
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
        TerminationWatcher termination;
        QObject::connect(&termination, &TerminationWatcher::terminationRequested, &window,
                         [&window] { closeLikeCloseBox(window); });
        if (m_mainWindowHook) m_mainWindowHook(window);
        window.exec();
        window.shutDown();
        m_mainWindow = nullptr;
    }
    fontWarmUp->wait();
    return 0;
}
