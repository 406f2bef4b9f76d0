// The link plainly down: the pages veiled while it is not up, a press's word on pane 2, pane 0's
// colour by state, the countdown to an automatic retry, the old reason marked by a new attempt,
// and status texts that are never cut: the widest ones whole in their panes, as painted.
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <optional>

#include "app/mainwindow.h"
#include "app/statusbar.h"
#include "app/statustexts.h"
#include "pages/controlpage.h"
#include "pages/core/labels.h"
#include "pages/core/navtable.h"
#include "skin/skinbutton.h"
#include "tests/app/apptest.h"
#include "tests/support/loopbacklistener.h"
#include "tests/support/refusedport.h"

using namespace apptest;

namespace {

constexpr int kSignal = 1000;
const QString kRefused = QStringLiteral("connection refused");

SkinButton* buttonLabelled(ControlPage* page, const QString& label) {
    for (const vex::ButtonDef& b : page->def().buttons)
        if (QString::fromStdString(vex::oneLine(b.label)) == label) return page->button(b.id);
    return nullptr;
}

std::vector<ControlPage*> pages(MainWindow& window) {
    std::vector<ControlPage*> out;
    for (const vex::NavButtonDef& d : vex::navButtons())
        if (ControlPage* page = window.pageForButton(d.id)) out.push_back(page);
    return out;
}

// Pages whose veil is off.
int pagesUp(MainWindow& window) {
    int n = 0;
    for (ControlPage* page : pages(window)) n += page->linkUp() ? 1 : 0;
    return n;
}

void click(ControlPage* page, const QString& label) {
    SkinButton* b = buttonLabelled(page, label);
    QVERIFY2(b, qPrintable(label));
    QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
}

// WCAG relative luminance and contrast.
double luminance(const QColor& c) {
    const auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The pane's background as painted: its own fill, or the bar's.
QColor paneBackground(StatusBar* bar, int pane) {
    QLabel* label = bar->pane(pane);
    return label->autoFillBackground() ? label->palette().color(QPalette::Window)
                                       : bar->palette().color(QPalette::Window);
}

// The last two columns inside the pane's frame, as the bar paints them, are all background.
bool endIsBackground(StatusBar* bar, int pane) {
    const QImage image = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect r = bar->pane(pane)->geometry();
    const QRgb background = paneBackground(bar, pane).rgb();
    constexpr int kFrame = 1;
    for (int x = r.right() - kFrame - 1; x <= r.right() - kFrame; ++x) {
        for (int y = r.top() + kFrame; y <= r.bottom() - kFrame; ++y) {
            if (image.pixel(x, y) != background) {
                qWarning("pane %d: pixel %d,%d is %08x, background %08x", pane, x, y,
                         image.pixel(x, y), background);
                return false;
            }
        }
    }
    return true;
}

enum class Hue { Default, Amber, Red };

}  // namespace

class TestLinkLook : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_folder = std::make_unique<ScratchWorkingFolder>();
        QVERIFY(m_folder->isValid());
    }
    void cleanup() { m_folder.reset(); }

    // Veiled while connecting and down, on every page, and unveiled once connected.
    void pagesVeiledWhileDown() {
        m_folder->writeOptionIni("127.0.0.1", refusedPort());
        auto window = std::make_unique<MainWindow>();
        window->show();
        const int all = static_cast<int>(pages(*window).size());
        QCOMPARE(all, 6);
        // Connecting: the worker's answer comes through the event loop.
        QCOMPARE(pagesUp(*window), 0);
        QTRY_COMPARE(window->paneText(0), kFailed);
        QCOMPARE(pagesUp(*window), 0);

        LoopbackListener device;
        m_folder->writeOptionIni("127.0.0.1", device.port());
        window->reconnect();
        QCOMPARE(pagesUp(*window), 0);
        QTRY_COMPARE(window->paneText(0), kSuccess);
        QCOMPARE(pagesUp(*window), all);
        QVERIFY(device.waitForAccepted(1));
        device.closeConnections();
        QTRY_COMPARE(window->paneText(0), kLost);
        QCOMPARE(pagesUp(*window), 0);
        window.reset();
        QTRY_COMPARE(device.openCount(), 0);
    }

    // A press while down says so on pane 2; a selection takes the word back; a link reason is
    // never taken back by a press.
    void pressWhileDownIsTold() {
        m_folder->writeOptionIni("127.0.0.1", refusedPort());
        auto window = startPanel();
        QVERIFY(window);
        QTRY_COMPARE(window->paneText(0), kFailed);
        QCOMPARE(window->paneText(2), kRefused);
        QTest::mouseClick(window->navButton(kSignal), Qt::LeftButton);
        ControlPage* page = window->pageForButton(kSignal);
        QSignalSpy notices(page, &ControlPage::notice);
        // A selection says nothing: the reason stays.
        click(page, QStringLiteral("video"));
        QCOMPARE(notices.count(), 1);
        QCOMPARE(notices.last().at(0).toString(), QString());
        QCOMPARE(window->paneText(2), kRefused);
        // A switch with no choice of output: the page tells which choice is missing.
        click(page, QStringLiteral("DVI"));
        const QString missing = notices.last().at(0).toString();
        QVERIFY(missing.startsWith(QLatin1String("choose ")));
        QCOMPARE(window->paneText(2), missing);
        click(page, QStringLiteral("MAIN"));
        QCOMPARE(window->paneText(2), QString());
        click(page, QStringLiteral("DVI"));
        vex::PressOutcome notSent;
        notSent.kind = vex::PressOutcome::Kind::NotSent;
        const QString down = QString::fromStdString(vex::outcomeText(page->def(), notSent));
        QCOMPARE(notices.last().at(0).toString(), down);
        QCOMPARE(window->paneText(2), QStringLiteral("not sent: no connection"));
        QCOMPARE(window->statusBar()->pane(2)->text(), down);
        // A new attempt leaves a notice as it is.
        PaneLog log(window.get());
        window->reconnect();
        QCOMPARE(window->paneText(2), down);
        QTRY_COMPARE(window->paneText(0), kFailed);
        QCOMPARE(log.texts(2), QStringList({kRefused}));
    }

    // A new attempt marks the reason of the one before as the last one; its answer replaces it.
    void newAttemptMarksTheReason() {
        m_folder->writeOptionIni("127.0.0.1", refusedPort());
        auto window = startPanel();
        QVERIFY(window);
        QTRY_COMPARE(window->paneText(0), kFailed);
        PaneLog log(window.get());
        window->reconnect();
        const QString last = statusText(StatusText::LastReason, kRefused);
        QCOMPARE(last, QStringLiteral("last: connection refused"));
        QCOMPARE(window->paneText(2), last);
        QTRY_COMPARE(window->paneText(0), kFailed);
        QCOMPARE(log.texts(2), QStringList({last, kRefused}));

        LoopbackListener device;
        m_folder->writeOptionIni("127.0.0.1", device.port());
        log.clear();
        window->reconnect();
        QCOMPARE(window->paneText(2), last);
        QTRY_COMPARE(window->paneText(0), kSuccess);
        QCOMPARE(log.texts(2), QStringList({last, QString()}));
        window.reset();
        QTRY_COMPARE(device.openCount(), 0);
    }

    // With automatic reconnection the seconds to the retry are counted down, whole seconds
    // rounded up, and the countdown stops with the retry or when the choice is turned off.
    void countdownToTheRetry() {
        m_folder->writeFile("option.ini", "[HostSet]\r\nHostIP=127.0.0.1\r\nHostPort=" +
                                              std::to_string(refusedPort()) +
                                              "\r\nAutoReconnect=1\r\n");
        auto window = std::make_unique<MainWindow>();
        PaneLog log(window.get());
        window->show();
        const auto countdown = [](int s) { return statusText(StatusText::Countdown, kFailed, s); };
        QCOMPARE(countdown(2), QStringLiteral("Connect to host:127.0.0.1 failed! retrying in 2 s"));
        QTRY_COMPARE_WITH_TIMEOUT(window->paneText(0), countdown(2), 5000);
        QCOMPARE(window->retryPauseMs(), MainWindow::kRetryPausesMs[1]);
        QTRY_COMPARE_WITH_TIMEOUT(window->paneText(0), countdown(1), 2000);
        // Its answer comes at once: looked for in the log.
        QTRY_VERIFY_WITH_TIMEOUT(log.texts(0).contains(attemptText(3)), 2000);
        const QStringList texts = log.texts(0);
        const QStringList expected{kConnecting,  countdown(1), attemptText(2),
                                   countdown(2), countdown(1), attemptText(3)};
        QCOMPARE(texts.mid(0, expected.size()), expected);
        // The 4 s pause counts 4, 3, ...
        QTRY_COMPARE_WITH_TIMEOUT(window->paneText(0), countdown(4), 2000);
        QTRY_COMPARE_WITH_TIMEOUT(window->paneText(0), countdown(3), 2000);
        QVERIFY(window->retryPending());
        // Off: the plain text, and no more ticks.
        window->setAutoReconnect(false);
        QVERIFY(!window->retryPending());
        QCOMPARE(window->paneText(0), kFailed);
        log.clear();
        QTest::qWait(1500);
        QVERIFY(log.texts(0).isEmpty());
        // On again while down: a retry is planned and counted down at once.
        window->setAutoReconnect(true);
        QVERIFY(window->retryPending());
        QVERIFY(withoutCountdown(window->paneText(0)) == kFailed && window->paneText(0) != kFailed);
    }

    // Pane 0's colour: amber while connecting, red while failed or lost, the bar's own when
    // connected; its text readable on it.
    void paneColourByState_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("hue");
        QTest::newRow("connecting") << "connecting" << int(Hue::Amber);
        QTest::newRow("failed") << "failed" << int(Hue::Red);
        QTest::newRow("connected") << "connected" << int(Hue::Default);
        QTest::newRow("lost") << "lost" << int(Hue::Red);
    }
    void paneColourByState() {
        QFETCH(QString, state);
        QFETCH(int, hue);
        std::optional<LoopbackListener> device;
        if (state == QLatin1String("connected") || state == QLatin1String("lost")) device.emplace();
        m_folder->writeOptionIni("127.0.0.1", device ? device->port() : refusedPort());
        // Offline: connecting for good.
        auto window = std::make_unique<MainWindow>(nullptr, state == QLatin1String("connecting")
                                                                ? MainWindow::StartMode::Offline
                                                                : MainWindow::StartMode::Connect);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        if (state == QLatin1String("failed")) QTRY_COMPARE(window->paneText(0), kFailed);
        if (device) {
            QTRY_COMPARE(window->paneText(0), kSuccess);
            QVERIFY(device->waitForAccepted(1));
        }
        if (state == QLatin1String("lost")) {
            device->closeConnections();
            QTRY_COMPARE(window->paneText(0), kLost);
        }
        StatusBar* bar = window->statusBar();
        QLabel* pane = bar->pane(0);
        // As painted, next to the frame's right edge.
        const QImage image = bar->grab().toImage();
        const QColor painted =
            image.pixelColor(pane->geometry().right() - 2, pane->geometry().center().y());
        qInfo("%s: %s", qPrintable(state), qPrintable(painted.name()));
        switch (static_cast<Hue>(hue)) {
            case Hue::Amber:
                QVERIFY(painted.red() > 200 && painted.green() > 120 && painted.green() < 220 &&
                        painted.blue() < 80);
                QCOMPARE(bar->paneTone(0), StatusBar::Tone::Warning);
                break;
            case Hue::Red:
                QVERIFY(painted.red() > 120 && painted.green() < 80 && painted.blue() < 80);
                QCOMPARE(bar->paneTone(0), StatusBar::Tone::Alarm);
                break;
            case Hue::Default:
                QCOMPARE(painted, bar->palette().color(QPalette::Window));
                QCOMPARE(painted, image.pixelColor(bar->pane(1)->geometry().right() - 2,
                                                   bar->pane(1)->geometry().center().y()));
                QCOMPARE(bar->paneTone(0), StatusBar::Tone::Normal);
                break;
        }
        QVERIFY(contrast(pane->palette().color(QPalette::WindowText), paneBackground(bar, 0)) >=
                4.5);
        window.reset();
        if (device) QTRY_COMPARE(device->openCount(), 0);
    }

    // The longest address and port in option.ini: the widest texts of panes 0 and 1 show whole,
    // their last glyph clear of the frame; pane 2 cuts a longer text short and keeps it whole.
    void noTextIsCut() {
        m_folder->writeOptionIni("255.255.255.255", 65535);
        // Offline: nothing is dialled; the panes show what the file says.
        MainWindow window(nullptr, MainWindow::StartMode::Offline);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        StatusBar* bar = window.statusBar();
        const QString address = QStringLiteral("255.255.255.255");
        QCOMPARE(window.paneText(0), statusText(StatusText::Connecting, address));
        QStringList widest[2];
        for (int pane : {0, 1}) widest[pane] = MainWindow::widestPaneTexts(StatusPane(pane));
        // The cases themselves, from the table.
        QVERIFY(widest[0].contains(statusText(StatusText::Retrying, address, 999)));
        QVERIFY(widest[0].contains(
            statusText(StatusText::Countdown, statusText(StatusText::Lost, address), 30)));
        QVERIFY(widest[0].contains(
            statusText(StatusText::Countdown, statusText(StatusText::Failed, address), 30)));
        QVERIFY(widest[1].contains(statusText(StatusText::LocalAddress, address)));
        widest[0].prepend(window.paneText(0));
        widest[1].prepend(window.paneText(1));
        for (int pane : {0, 1}) {
            for (const QString& text : widest[pane]) {
                bar->setPaneText(pane, text);
                QCOMPARE(bar->paneText(pane), text);
                QCOMPARE(bar->shownText(pane), text);
                QCOMPARE(bar->pane(pane)->toolTip(), QString());
                QVERIFY2(bar->widthFor(text) <= bar->paneWidth(pane), qPrintable(text));
                QVERIFY2(endIsBackground(bar, pane), qPrintable(text));
            }
        }
        // Both red and amber backgrounds too.
        bar->setPaneText(0, widest[0].back());
        for (StatusBar::Tone tone : {StatusBar::Tone::Alarm, StatusBar::Tone::Normal}) {
            bar->setPaneTone(0, tone);
            QVERIFY(endIsBackground(bar, 0));
        }
        qInfo("panes %d, %d, %d px", bar->paneWidth(0), bar->paneWidth(1), bar->paneWidth(2));
        QVERIFY(bar->paneWidth(2) > 0);
        QCOMPARE(bar->paneWidth(0) + bar->paneWidth(1) + bar->paneWidth(2), 800);

        // Pane 2 cuts a text too wide for it, ends in an ellipsis, and keeps the text whole.
        QString wide = QStringLiteral("Not saved: ");
        while (bar->widthFor(wide) <= bar->paneWidth(2)) wide += QStringLiteral("option.ini ");
        bar->setPaneText(2, wide);
        QCOMPARE(bar->paneText(2), wide);
        QCOMPARE(bar->pane(2)->toolTip(), wide);
        const QString shown = bar->shownText(2);
        QVERIFY(shown != wide);
        QVERIFY(shown.endsWith(QChar(0x2026)));
        QVERIFY(wide.startsWith(shown.chopped(1)));
        QVERIFY(endIsBackground(bar, 2));
    }

private:
    static QString attemptText(int n) {
        return statusText(StatusText::Retrying, QStringLiteral("127.0.0.1"), n);
    }
    std::unique_ptr<ScratchWorkingFolder> m_folder;
};

QTEST_MAIN(TestLinkLook)
#include "tst_linklook.moc"
