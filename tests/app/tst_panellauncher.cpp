// Start-up and shutdown of the program: the sockets check with its error box, and the main
// window's modal run as the program's main loop.

#include <sys/inotify.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QFile>
#include <QMessageBox>
#include <QTest>

#include "app/mainwindow.h"
#include "app/panellauncher.h"
#include "tests/app/apptest.h"
#include "tests/support/loopbacklistener.h"
#include "tests/support/refusedport.h"

using namespace apptest;

namespace {

// Watches a folder for anything touching a file in it (opened, created, read, written).
class FolderWatch {
public:
    // Non-blocking, so that touched() can drain the queue and stop instead of hanging in read()
    // when nothing happened.
    explicit FolderWatch(const QString& path) {
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0)
            m_wd = inotify_add_watch(m_fd, QFile::encodeName(path).constData(),
                                     IN_OPEN | IN_ACCESS | IN_CREATE | IN_MODIFY | IN_MOVED_TO);
    }
    ~FolderWatch() {
        if (m_fd >= 0) ::close(m_fd);
    }
    // Both are needed: m_wd stays -1 when either the inotify instance or the watch on the folder
    // could not be made.
    bool isValid() const { return m_fd >= 0 && m_wd >= 0; }
    // Names of the files touched so far.
    QStringList touched() {
        QStringList names;
        // Aligned because the loop below reads inotify_event structures straight out of these
        // bytes.
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            // An empty queue makes read() fail with EAGAIN, which is the normal way out. Events
            // already read are consumed, so a second call reports only what came since.
            if (n <= 0) break;
            for (ssize_t off = 0; off < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + off);
                // Events on the folder itself carry no name (len is 0) and are left out.
                if (e->len > 0) names << QString::fromLocal8Bit(e->name);
                // Records vary in size, as len counts the name with its padding: "option.ini"
                // takes 11 bytes with its terminator, padded to 16, so the step is 16 + 16 = 32.
                off += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
        return names;
    }

private:
    int m_fd = -1;
    int m_wd = -1;
};

}  // namespace

class TestPanelLauncher : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_folder = std::make_unique<ScratchWorkingFolder>();
        QVERIFY(m_folder->isValid());
    }
    void cleanup() { m_folder.reset(); }

    void realProbeFindsSockets() { QVERIFY(PanelLauncher::canCreateSockets()); }

    void socketsFailure_data() {
        QTest::addColumn<bool>("withFile");
        QTest::newRow("option.ini present") << true;
        QTest::newRow("no option.ini") << false;
    }
    void socketsFailure() {
        QFETCH(bool, withFile);
        if (withFile) m_folder->writeOptionIni("127.0.0.1", refusedPort());
        const std::string before = m_folder->readFile("option.ini");
        // Starts after the test's own write and read of option.ini, which would otherwise be
        // reported as touches by the launcher.
        FolderWatch watch(QString::fromStdString(m_folder->path()));
        QVERIFY(watch.isValid());

        PanelLauncher launcher;
        launcher.setSocketProbe([] { return false; });
        bool hookCalled = false;
        launcher.setMainWindowHook([&](MainWindow&) { hookCalled = true; });
        bool boxSeen = false;
        // Set up before run(), which does not return until the box is answered; the click on OK at
        // the end of the handler lets it go on.
        whenShown<QMessageBox>([&](QMessageBox* box) {
            boxSeen = true;
            QCOMPARE(box->text(), QStringLiteral("Windows 套接字初始化失败。"));
            QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
            // standardButtons() does not count custom buttons, so the total is checked as well.
            QCOMPARE(box->buttons().size(), 1);
            QCOMPARE(box->windowTitle(), QStringLiteral("tst_panellauncher"));
            QCOMPARE(box->icon(), QMessageBox::Warning);
            // No main window, and so no link, while the box is up.
            for (QWidget* w : QApplication::topLevelWidgets())
                QVERIFY(qobject_cast<MainWindow*>(w) == nullptr);
            QCOMPARE(launcher.mainWindow(), nullptr);
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        });
        QCOMPARE(launcher.run(), 0);
        // Without this, a box that never appeared would skip the handler's checks unnoticed.
        QVERIFY(boxSeen);
        QVERIFY(!hookCalled);
        // Has to come before the readFile() below, since that read opens option.ini and would
        // itself raise an event.
        QCOMPARE(watch.touched(), QStringList());
        QCOMPARE(m_folder->readFile("option.ini"), before);
        QCOMPARE(QFile::exists(QStringLiteral("option.ini")), withFile);
    }

    void mainWindowRunIsTheProgram() {
        LoopbackListener device;
        m_folder->writeOptionIni("127.0.0.1", device.port());
        PanelLauncher launcher;
        QString lastPane;
        // The hook gets the window with its link already made but before it is shown, so the
        // connection below is in place before the modal run starts.
        launcher.setMainWindowHook([&](MainWindow& window) {
            QCOMPARE(launcher.mainWindow(), &window);
            QVERIFY(window.link() != nullptr);
            QVERIFY(!window.isVisible());
            QObject::connect(&window, &MainWindow::paneTextChanged, &window,
                             [&window, &lastPane](int pane, const QString& text) {
                                 if (pane != 0) return;
                                 // Stored before the window is closed, so any later text in pane 0
                                 // would replace it and fail the comparison after run().
                                 lastPane = text;
                                 if (text == kSuccess) window.reject();  // the close box
                             });
        });
        QCOMPARE(launcher.run(), 0);
        QCOMPARE(lastPane, kSuccess);
        QCOMPARE(launcher.mainWindow(), nullptr);
        // The window and its link are gone: the device saw its connection end.
        QVERIFY(device.waitForAccepted(1));
        // Polled, because the device notices the end of the connection a little later. The
        // accepted connection is checked first, as a count of 0 would also hold if none had ever
        // been made.
        QTRY_COMPARE(device.openCount(), 0);
        for (QWidget* w : QApplication::topLevelWidgets())
            QVERIFY(qobject_cast<MainWindow*>(w) == nullptr);
    }

private:
    std::unique_ptr<ScratchWorkingFolder> m_folder;
};

QTEST_MAIN(TestPanelLauncher)
#include "tst_panellauncher.moc"
