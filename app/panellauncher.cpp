#include "app/panellauncher.h"

#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QMessageBox>
#include <atomic>
#include <functional>
#include <future>
#include <latch>
#include <thread>

#include "app/mainwindow.h"
#include "app/terminationwatcher.h"
#include "model/commanddecoder.h"

// Start-up work runs on a helper thread from the program's first moment, beside the
// application's own start-up and the window's building. First fontconfig, Qt's font back end on
// this platform, reads its configuration and font list (the user's and the system's, as for any
// program), which takes longer than building the application and the window together. Then the
// command dictionary is built, which the sent model and the routing line need; the window's own
// first use of it either finds it built, or builds it there and this thread finds it done. Last,
// once the application exists, Qt fills its font database and finds the fallbacks of the labels'
// font, on a font object of the helper's own: nothing it touches is shared with the window but
// the database, which guards itself. Where the application starts slowly (a real window system)
// the window then finds all of it done; where the window is waiting for fontconfig already, it
// does Qt's part itself at once, and this thread leaves it.
class StartUpWarmUp {
public:
    StartUpWarmUp()
        : m_thread([this, qtPart = m_qtPart.get_future()]() mutable {
              loadFontConfiguration();
              m_fontConfigurationRead.count_down();
              vex::model::CommandDecoder::instance();
              const std::function<void()> work = qtPart.get();
              if (work && !m_windowWaiting.load()) work();
          }) {
        startElsewhere();
    }
    ~StartUpWarmUp() { finish(); }
    StartUpWarmUp(const StartUpWarmUp&) = delete;
    StartUpWarmUp& operator=(const StartUpWarmUp&) = delete;

    // Hands Qt's part over; needs the application.
    void startQtPart() {
        if (m_handedOver) return;
        // The platform's font database object is made here, on the application's thread; the
        // helper only fills it.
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
    // Before the first text is measured: a thread that uses fontconfig before its configuration is
    // read reads it once more for itself, from the start, instead of waiting for this one.
    void awaitFontConfiguration() {
        m_windowWaiting.store(true);
        m_fontConfigurationRead.wait();
    }
    void finish() {
        hand({});
        if (m_thread.joinable()) m_thread.join();
    }

private:
    // A new thread is queued on its creator's processor, and while the creator keeps running it
    // may wait there for a millisecond or more before the scheduler moves it. Allowed every other
    // processor, it starts at once beside the application's start-up. With one processor there
    // is nothing to gain.
    void startElsewhere() {
        const int here = ::sched_getcpu();
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        if (here < 0 || ::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
        if (!CPU_ISSET(here, &allowed) || CPU_COUNT(&allowed) < 2) return;
        CPU_CLR(here, &allowed);
        ::pthread_setaffinity_np(m_thread.native_handle(), sizeof allowed, &allowed);
    }
    // Already loaded with Qt; without it (another font back end) there is nothing to read ahead.
    static void loadFontConfiguration() {
        using Init = int (*)();
        if (auto init = reinterpret_cast<Init>(::dlsym(RTLD_DEFAULT, "FcInit"))) init();
    }

    void hand(std::function<void()> work) {
        if (m_handedOver) return;
        m_handedOver = true;
        m_qtPart.set_value(std::move(work));
    }

    std::latch m_fontConfigurationRead{1};
    std::atomic<bool> m_windowWaiting{false};
    std::promise<std::function<void()>> m_qtPart;
    bool m_handedOver = false;
    std::thread m_thread;  // the last member: it runs as soon as it is made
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
        m_warmUp = std::make_unique<StartUpWarmUp>();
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

    if (!m_warmUp) m_warmUp = std::make_unique<StartUpWarmUp>();
    m_warmUp->startQtPart();
    {
        MainWindow window;
        m_mainWindow = &window;
        TerminationWatcher termination;
        QObject::connect(&termination, &TerminationWatcher::terminationRequested, &window,
                         [&window] { closeLikeCloseBox(window); });
        window.setBeforeFirstText([this] { m_warmUp->awaitFontConfiguration(); });
        if (m_mainWindowHook) m_mainWindowHook(window);
        window.exec();
        window.shutDown();
        m_mainWindow = nullptr;
    }
    m_warmUp->finish();
    return 0;
}
