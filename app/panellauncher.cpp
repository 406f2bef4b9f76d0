#include "app/panellauncher.h"

#include <dlfcn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QMessageBox>
#include <future>
#include <thread>

#include "app/mainwindow.h"
#include "app/terminationwatcher.h"

// The font system's own start-up (its configuration, the font list, the fallbacks of the status
// bar's family) costs more than building the window. It runs on a helper thread while the
// application and the window are built; the status bar's first text then finds it done. First
// fontconfig reads the configuration, the user's and the system's as for any program: that needs
// no application yet. Then, once the application exists, Qt's font database is filled and the
// status bar's font measured on a font object of the helper's own: nothing it touches is shared
// with the window but the font database, which guards itself.
class FontWarmUp {
public:
    FontWarmUp()
        : m_thread([this, next = m_next.get_future()]() mutable {
              loadFontConfiguration();
              if (const std::function<void()> work = next.get()) work();
          }) {}
    ~FontWarmUp() { finish(); }
    FontWarmUp(const FontWarmUp&) = delete;
    FontWarmUp& operator=(const FontWarmUp&) = delete;

    // Qt's part, on the same thread once the configuration is read; needs the application.
    void startQtPart() {
        if (m_handedOver) return;
        // Makes the platform's font database object here, on this thread; it is filled in there.
        QFontDatabase::standardSizes();
        const QFont label = QApplication::font("QLabel");
        hand([families = label.families(), size = label.pointSizeF()] {
            QFontDatabase::families();
            QFont font(families.isEmpty() ? QString() : families.first());
            font.setFamilies(families);
            if (size > 0) font.setPointSizeF(size);
            QFontMetricsF(font).horizontalAdvance(QStringLiteral("Local IP:"));
        });
    }
    // Waits for the helper; with nothing handed over it ends after the configuration.
    void finish() {
        hand({});
        if (m_thread.joinable()) m_thread.join();
    }

private:
    // fontconfig is Qt's font back end on this platform and already loaded with it; without it
    // (another back end) there is nothing to read ahead.
    static void loadFontConfiguration() {
        using Init = int (*)();
        if (auto init = reinterpret_cast<Init>(::dlsym(RTLD_DEFAULT, "FcInit"))) init();
    }
    void hand(std::function<void()> work) {
        if (m_handedOver) return;
        m_handedOver = true;
        m_next.set_value(std::move(work));
    }

    std::promise<std::function<void()>> m_next;
    bool m_handedOver = false;
    std::thread m_thread;
};

namespace {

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
    if (QCoreApplication::instance() == nullptr) {
        // Before the application, whose own start-up then overlaps fontconfig's.
        m_fontWarmUp = std::make_unique<FontWarmUp>();
        m_qapp = std::make_unique<QApplication>(argc, argv);
    }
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

    if (!m_fontWarmUp) m_fontWarmUp = std::make_unique<FontWarmUp>();
    m_fontWarmUp->startQtPart();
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
    m_fontWarmUp->finish();
    return 0;
}
