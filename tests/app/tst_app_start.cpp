// Start-up and shutdown of the application object: the sockets check with its error box, and
// the main window's modal run as the program's main loop.

#include <sys/inotify.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>

#include "AppTestSupport.h"
#include "KTVEX640App.h"
#include "KTVEX640Dlg.h"
#include "link/SocketManager.h"

using namespace apptest;

namespace {

// Watches a folder for anything touching a file in it (opened, created, read, written).
class FolderWatch {
public:
    // Watching the folder makes the events carry the names of the files in it. The descriptor is
    // non-blocking so that Touched() can stop at an empty queue. If inotify_init1 fails, m_wd
    // keeps its -1 and IsValid() reports both failures.
    explicit FolderWatch(const QString& path) {
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0)
            m_wd = inotify_add_watch(m_fd, QFile::encodeName(path).constData(),
                                     IN_OPEN | IN_ACCESS | IN_CREATE | IN_MODIFY | IN_MOVED_TO);
    }
    ~FolderWatch() {
        // Closing the descriptor also removes its watch.
        if (m_fd >= 0) ::close(m_fd);
    }
    bool IsValid() const { return m_fd >= 0 && m_wd >= 0; }
    // Names of the files touched so far.
    QStringList Touched() {
        // Reading takes the events off the queue, so a later call returns only what happened
        // since. A file is listed once per event, not once per file.
        QStringList names;
        // Aligned because the bytes are read in place as inotify_event records.
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            // An empty queue makes the non-blocking read return -1, which ends the loop.
            if (n <= 0) break;
            for (ssize_t off = 0; off < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + off);
                if (e->len > 0) names << QString::fromLocal8Bit(e->name);
                // Records vary in length, and len includes the padding after the name: with a
                // 16-byte header and a len of 16, the next record starts 32 bytes on.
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

// Unlike a fixture with a ready device, init() writes no option.ini; each test creates the file it
// needs.
class TestStart : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_cwd = std::make_unique<TempCwd>();
        QVERIFY(m_cwd->IsValid());
    }
    void cleanup() { m_cwd.reset(); }

    void realProbeFindsSockets() { QVERIFY(CKTVEX640App::DefaultSocketProbe()); }

    void socketsFailure_data() {
        QTest::addColumn<bool>("withFile");
        QTest::newRow("option.ini present") << true;
        QTest::newRow("no option.ini") << false;
    }
    void socketsFailure() {
        QFETCH(bool, withFile);
        if (withFile) WriteOptionIni(QStringLiteral("127.0.0.1"), RefusedPort());
        // Read before the watch starts, because this read would itself be recorded as a touch. For
        // the same reason Touched() is checked below before the file is read again.
        const QByteArray before = ReadFile(QStringLiteral("option.ini"));
        FolderWatch watch(m_cwd->Path());
        QVERIFY(watch.IsValid());

        CKTVEX640App app;
        app.SetSocketProbe([] { return false; });
        bool hookCalled = false;
        app.SetMainWindowHook([&](CKTVEX640Dlg&) { hookCalled = true; });
        bool boxSeen = false;
        WhenShown<QMessageBox>([&](QMessageBox* box) {
            boxSeen = true;
            QCOMPARE(box->text(), QStringLiteral("Windows 套接字初始化失败。"));
            QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
            QCOMPARE(box->buttons().size(), 1);
            QCOMPARE(box->windowTitle(), QStringLiteral("tst_app_start"));
            QCOMPARE(box->icon(), QMessageBox::Warning);
            // No main window, no link while the box is up.
            for (QWidget* w : QApplication::topLevelWidgets())
                QVERIFY(qobject_cast<CKTVEX640Dlg*>(w) == nullptr);
            QCOMPARE(g_pDeviceLink, nullptr);
            // Closing the box lets InitInstance() return, so the handler has to be set up before
            // that call.
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        });
        QCOMPARE(app.InitInstance(), false);
        QVERIFY(boxSeen);
        QVERIFY(!hookCalled);
        // Leaving after a failed start still gives exit code 0.
        QCOMPARE(app.ExitInstance(), 0);
        QCOMPARE(watch.Touched(), QStringList());
        QCOMPARE(ReadFile(QStringLiteral("option.ini")), before);
        QCOMPARE(QFile::exists(QStringLiteral("option.ini")), withFile);
    }

    void mainWindowRunIsTheProgram() {
        Listener device;
        WriteOptionIni(QStringLiteral("127.0.0.1"), device.Port());
        CKTVEX640App app;
        QString lastPane;
        // The hook runs when the window and its link exist but before the window is shown, so the
        // connection below is in place before the first status text.
        app.SetMainWindowHook([&](CKTVEX640Dlg& dlg) {
            QCOMPARE(app.MainWindow(), &dlg);
            QVERIFY(g_pDeviceLink != nullptr);
            QVERIFY(!dlg.isVisible());
            QObject::connect(&dlg, &CKTVEX640Dlg::paneTextChanged, &dlg,
                             [&dlg, &lastPane](int pane, const QString& text) {
                                 if (pane != 0) return;
                                 lastPane = text;
                                 // Ends the modal run from inside it, as soon as the connection
                                 // succeeds; Run() can then return.
                                 if (text == kSuccess) dlg.reject();  // the close box
                             });
        });
        QCOMPARE(app.Run(), 0);
        QCOMPARE(lastPane, kSuccess);
        QCOMPARE(app.MainWindow(), nullptr);
        QCOMPARE(g_pDeviceLink, nullptr);
        QVERIFY(device.Wait());
        // The listener learns of the closed connection through the event loop, hence the retry.
        QTRY_COMPARE(device.ConnectedCount(), 0);
        for (QWidget* w : QApplication::topLevelWidgets())
            QVERIFY(qobject_cast<CKTVEX640Dlg*>(w) == nullptr);
    }

private:
    std::unique_ptr<TempCwd> m_cwd;
};

QTEST_MAIN(TestStart)
#include "tst_app_start.moc"
