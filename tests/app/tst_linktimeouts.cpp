// The slow faults, played for real: a connect that nobody answers fails after about 20 s and
// says so; a device that falls silent (the simulator in a test host of its own whose link is
// cut: no FIN, no RST, no ACK) is shown lost within 15 s, and with automatic reconnection the
// retry that hangs on the dead host does not hold up closing the window.

#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "app/mainwindow.h"
#include "link/devicelink.h"
#include "pages/controlpage.h"
#include "skin/skinbutton.h"
#include "tests/app/apptest.h"
#include "tests/support/isolatedhost.h"
#include "tests/support/testnetwork.h"

using namespace apptest;

namespace {

// Both tests drive a real MainWindow from an option.ini written into a scratch folder that init
// makes anew for each run. One points it at an address that never answers and times the failure;
// the other starts the simulator in its own network namespace, confirms a button press arrives
// there, cuts the link and times the loss. The order matters: the simulator must be listening
// before option.ini is written, because its port is known only then, and option.ini must exist
// before the window starts. Simulator events are taken in sequence, so each wait discards the
// lines before its match.
constexpr int kOutputButton = 1003;

// vex640-sim run inside a network namespace (nsenter), its JSON lines collected.
class NamespacedSimulator {
public:
    ~NamespacedSimulator() { stop(); }

    // Port 0 lets the system pick a free port, which comes back in the "listening" line. If that
    // line is missing or has no port, toInt gives 0 and the start counts as failed.
    bool start(const std::string& netnsPath, const std::string& address) {
        const QString portFile = m_dir.filePath(QStringLiteral("port"));
        m_proc.start(
            QStringLiteral("nsenter"),
            {QStringLiteral("--net=") + QString::fromStdString(netnsPath),
             QStringLiteral(VEX_SIM_BINARY), QStringLiteral("--json"), QStringLiteral("--listen"),
             QString::fromStdString(address) + ":0", QStringLiteral("--port-file"), portFile});
        if (!m_proc.waitForStarted(5000)) return false;
        const QJsonObject first = next(QStringLiteral("listening"), 5000);
        m_port = first.value(QStringLiteral("port")).toInt();
        return m_port > 0;
    }
    int port() const { return m_port; }

    // The next line with that event after the ones taken; empty when none came in time.
    QJsonObject next(const QString& event, int ms) {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            // Output is drained before the time and process checks, so lines already waiting are
            // still looked at when ms is 0 or the process has ended.
            m_partial += m_proc.readAllStandardOutput();
            for (qsizetype nl; (nl = m_partial.indexOf('\n')) >= 0;) {
                const QJsonObject line = QJsonDocument::fromJson(m_partial.left(nl)).object();
                // Lines that don't match are dropped for good. An unfinished tail stays in
                // m_partial until its newline arrives: after one full line and {"ev, only {"ev
                // remains.
                m_partial.remove(0, nl + 1);
                if (line.value(QStringLiteral("event")).toString() == event) return line;
            }
            if (clock.elapsed() > ms || m_proc.state() == QProcess::NotRunning) return {};
            // qWait keeps the event loop running, so the window under test goes on working while
            // the test waits for the simulator.
            QTest::qWait(5);
        }
    }

    // Asks first and kills after 3 s without an exit. Does nothing when the process never started
    // or has already ended, so the destructor can call it in every case.
    void stop() {
        if (m_proc.state() == QProcess::NotRunning) return;
        m_proc.terminate();
        if (!m_proc.waitForFinished(3000)) {
            m_proc.kill();
            m_proc.waitForFinished(3000);
        }
    }

private:
    QTemporaryDir m_dir;
    QProcess m_proc;
    QByteArray m_partial;
    int m_port = 0;
};

}  // namespace

class TestLinkTimeouts : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_folder = std::make_unique<ScratchWorkingFolder>();
        QVERIFY(m_folder->isValid());
    }
    void cleanup() { m_folder.reset(); }

    void connectNobodyAnswers() {
        const QString silent = QString::fromStdString(silentHost());
        if (silent.isEmpty()) QSKIP("needs the silent host of scripts/netns-run");
        m_folder->writeOptionIni(silentHost(), 8889);
        auto window = std::make_unique<MainWindow>();
        // Attached before show(), so the log also catches the first "Connecting" text that the
        // comparison below expects.
        PaneLog log(window.get());
        QElapsedTimer clock;
        clock.start();
        window->show();
        const QString failed = QStringLiteral("Connect to host:%1 failed!").arg(silent);
        // The wait is far longer than the accepted range, so a late failure is reported with its
        // measured time instead of as a bare timeout.
        QTRY_COMPARE_WITH_TIMEOUT(window->paneText(0), failed, 40000);
        const qint64 took = clock.elapsed();
        qInfo("the connect failed after %lld ms", took);
        // The lower bound matters too: an attempt rejected at once, say after 50 ms, would show
        // the same pane text without testing the silent case.
        QVERIFY2(took >= 19000 && took <= 23000, qPrintable(QString::number(took)));
        QCOMPARE(window->paneText(2), QStringLiteral("no answer from host"));
        QCOMPARE(log.texts(0),
                 QStringList({QStringLiteral("Connecting to host:%1...").arg(silent), failed}));
        QVERIFY(!window->retryPending());
    }

    void silentDeath_data() {
        QTest::addColumn<bool>("autoReconnect");
        QTest::newRow("stays lost") << false;
        QTest::newRow("reconnects") << true;
    }
    void silentDeath() {
        QFETCH(bool, autoReconnect);
        // Outside the private network the test is skipped; inside it, a test host that can't be
        // made is a failure.
        if (!insidePrivateNetwork()) QSKIP("needs scripts/netns-run");
        IsolatedHost host;
        QVERIFY2(host.isValid(), "no test host (needs root inside scripts/netns-run)");
        NamespacedSimulator sim;
        QVERIFY(sim.start(host.netnsPath(), host.address()));
        const QString address = QString::fromStdString(host.address());
        m_folder->writeFile("option.ini", "[HostSet]\r\nHostIP=" + host.address() +
                                              "\r\nHostPort=" + std::to_string(sim.port()) +
                                              (autoReconnect ? "\r\nAutoReconnect=1\r\n" : "\r\n"));
        auto window = startPanel();
        QVERIFY(window);
        QTRY_COMPARE_WITH_TIMEOUT(window->paneText(0),
                                  QStringLiteral("Connect to host:%1 Successfully!").arg(address),
                                  10000);
        QVERIFY(!sim.next(QStringLiteral("connected"), 5000).isEmpty());

        // A press reaches the device while it lives.
        QTest::mouseClick(window->navButton(kOutputButton), Qt::LeftButton);
        ControlPage* page = window->pageForButton(kOutputButton);
        const vex::ButtonDef* pressed = nullptr;
        // Takes the first button whose press has a command text, since only such a press gives the
        // simulator something to report.
        for (const vex::ButtonDef& b : page->def().buttons) {
            if (!page->logic().pressText(b.id).empty()) {
                pressed = &b;
                break;
            }
        }
        QVERIFY(pressed);
        const QString command = QString::fromStdString(page->logic().pressText(pressed->id));
        SkinButton* button = page->button(pressed->id);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        QCOMPARE(sim.next(QStringLiteral("command"), 5000).value("string").toString(), command);

        const QString lost = QStringLiteral("Connection to host:%1 lost!").arg(address);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(host.cut());
        // The countdown is stripped so that both rows can be compared with the same text.
        QTRY_COMPARE_WITH_TIMEOUT(withoutCountdown(window->paneText(0)), lost, 30000);
        const qint64 took = clock.elapsed();
        qInfo("the silent death was shown after %lld ms", took);
        QVERIFY2(took <= 15000, qPrintable(QString::number(took)));
        QCOMPARE(window->paneText(2), QStringLiteral("no answer from host"));

        // Presses on the dead link send nothing and never wait.
        QElapsedTimer pressing;
        pressing.start();
        for (int i = 0; i < 20; ++i)
            QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        // 20 clicks in under 300 ms leave less than 15 ms each, so a click that blocked on the
        // dead link would show.
        QVERIFY2(pressing.elapsed() < 300, qPrintable(QString::number(pressing.elapsed())));

        if (!autoReconnect) {
            // This log starts after the loss is on view, so an empty one after the first retry
            // pause means pane 0 was not written again.
            PaneLog log(window.get());
            QTest::qWait(MainWindow::kRetryPausesMs[0] + 500);
            QVERIFY(!window->retryPending());
            QVERIFY(log.texts(0).isEmpty());
            QCOMPARE(window->paneText(0), lost);
            return;
        }
        // The retry goes to the dead host and hangs there; closing does not wait for it.
        QCOMPARE(window->retryPauseMs(), MainWindow::kRetryPausesMs[0]);
        QTRY_COMPARE_WITH_TIMEOUT(
            window->paneText(0),
            QStringLiteral("Connecting to host:%1... (attempt 1)").arg(address), 3000);
        QTest::qWait(300);
        // Proves the attempt is still hanging; had it already ended, the closing time below would
        // show nothing.
        QVERIFY(window->link()->connectInProgress());
        QElapsedTimer closing;
        closing.start();
        window->close();
        QTRY_VERIFY(window->isShutDown());
        // Destroying the window is inside the timed span, so a destructor that waited for the
        // hanging connect would break the 1 s limit.
        window.reset();
        QVERIFY2(closing.elapsed() < 1000, qPrintable(QString::number(closing.elapsed())));
    }

private:
    std::unique_ptr<ScratchWorkingFolder> m_folder;
};

QTEST_MAIN(TestLinkTimeouts)
#include "tst_linktimeouts.moc"
