// The web remote inside the real panel: turned on by option.ini or the window menu's entry, it
// serves the window's own pages, so a browser's press goes through the same page state and the
// same one link as a press in the window.
#include <QApplication>
#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include "app/mainwindow.h"
#include "pages/controlpage.h"
#include "remote/remotesurface.h"
#include "settings/webremotesettings.h"
#include "skin/skinbutton.h"
#include "tests/app/apptest.h"
#include "tests/app/scenetest.h"
#include "tests/remote/remotetestsupport.h"
#include "tests/support/loopbacklistener.h"

namespace {

quint16 freeLoopbackPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A browser's side of the remote, without the browser: the page script's own messages.
void press(RemoteClient& browser, const char* page, int id) {
    browser.sendJson(QJsonDocument(QJsonObject{{"type", "press"}, {"page", page}, {"id", id}})
                         .toJson(QJsonDocument::Compact));
}

// The newest status text the panel pushed (in its hello or a status message).
QString pushedStatus(const RemoteClient& browser) {
    const QStringList messages = browser.messages();
    for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
        const QJsonObject o = QJsonDocument::fromJson(it->toUtf8()).object();
        if (o.value("type") == "status") return o.value("text").toString();
        if (o.value("type") == "hello") return o.value("status").toString();
    }
    return {};
}

// The newest message of that type the panel pushed; empty when none.
QJsonObject lastOfType(const RemoteClient& browser, const QString& type) {
    const QStringList messages = browser.messages();
    for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
        const QJsonObject o = QJsonDocument::fromJson(it->toUtf8()).object();
        if (o.value("type") == type) return o;
    }
    return {};
}

// The link's look as the browser last heard it: a "link" message, or its hello.
QString currentLook(const RemoteClient& browser) {
    const QStringList messages = browser.messages();
    for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
        const QJsonObject o = QJsonDocument::fromJson(it->toUtf8()).object();
        if (o.value("type") == "link") return o.value("look").toString();
        if (o.value("type") == "hello") return o.value("link").toString();
    }
    return {};
}

QStringList namesIn(const QJsonValue& list) {
    QStringList names;
    for (const QJsonValue& v : list.toArray()) names << v.toString();
    return names;
}

}  // namespace

class TestWebRemoteWindow : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_folder = std::make_unique<apptest::ScratchWorkingFolder>();
        m_device = std::make_unique<LoopbackListener>();
        QVERIFY(m_folder->isValid());
        QVERIFY(m_device->isListening());
    }
    void cleanup() {
        m_device.reset();
        m_folder.reset();
    }

    void optionIniTurnsItOnAndBothSurfacesShareOnePage() {
        const quint16 port = freeLoopbackPort();
        QVERIFY(port != 0);
        m_folder->writeFile("option.ini",
                            "[HostSet]\r\nHostIP=127.0.0.1\r\nHostPort=" + m_device->portText() +
                                "\r\nWebRemote=1\r\nWebRemoteAddress=127.0.0.1"
                                "\r\nWebRemotePort=" +
                                std::to_string(port) + "\r\n");
        auto window = apptest::startPanel();
        QVERIFY(window);
        QTRY_COMPARE(window->paneText(0), apptest::kSuccess);
        QVERIFY(window->webRemote() != nullptr);
        QVERIFY(window->webRemote()->isRunning());
        QCOMPARE(window->webRemote()->serverPort(), port);

        RemoteClient browser(QStringLiteral("http://127.0.0.1:%1").arg(port));
        QVERIFY(browser.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(port))));
        QTRY_COMPARE(pushedStatus(browser), apptest::kSuccess);

        // The browser chooses video to MAIN on the Signal page; the window's own DVI button then
        // sends with that choice: one page state behind both surfaces.
        press(browser, "signal", 1018);  // video
        press(browser, "signal", 1022);  // MAIN
        press(browser, "signal", 1016);  // DVI
        QTRY_COMPARE(QString::fromStdString(m_device->bytes()), QStringLiteral("18*02!"));
        ControlPage* signal = window->pageForButton(1000);
        QVERIFY(signal != nullptr);
        window->showPage(signal);
        SkinButton* cv1 = signal->button(1012);
        QVERIFY(cv1 != nullptr);
        QTest::mousePress(cv1, Qt::LeftButton, Qt::NoModifier, cv1->rect().center());
        QTest::mouseRelease(cv1, Qt::LeftButton, Qt::NoModifier, cv1->rect().center());
        QTRY_COMPARE(QString::fromStdString(m_device->bytes()), QStringLiteral("18*02!13*02!"));
        QCOMPARE(m_device->acceptedCount(), 1);  // the remote opened no link of its own

        // Loss texts reach the browser too.
        m_device->closeConnections();
        QTRY_COMPARE(window->paneText(0), apptest::kLost);
        QTRY_COMPARE(pushedStatus(browser), apptest::kLost);

        window->close();
        QTRY_VERIFY(window->isShutDown());
        QCOMPARE(window->webRemote(), nullptr);
    }

    void withoutTheKeysNothingIsServed() {
        m_folder->writeOptionIni("127.0.0.1", m_device->port());
        auto window = apptest::startPanel();
        QVERIFY(window);
        QTRY_COMPARE(window->paneText(0), apptest::kSuccess);
        QCOMPARE(window->webRemote(), nullptr);
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, vex::WebRemoteSettings::kDefaultPort);
        QVERIFY(!probe.waitForConnected(500));
    }

    void menuEntryOpensTheDialog() {
        m_folder->writeOptionIni("127.0.0.1", m_device->port());
        auto window = apptest::startPanel();
        QVERIFY(window);
        // The main window is a dialog too: wait for the one the entry opens, by its name.
        bool seen = false;
        bool running = true;
        QTimer poll;
        poll.setInterval(5);
        connect(&poll, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QDialog*>(w);
                if (dialog == nullptr || !dialog->isVisible() ||
                    dialog->objectName() != QStringLiteral("webRemoteDialog"))
                    continue;
                poll.stop();
                seen = true;
                running = window->webRemote() != nullptr && window->webRemote()->isRunning();
                dialog->reject();
            }
        });
        poll.start();
        std::unique_ptr<QMenu> menu = window->createWindowMenu();
        menu->actions().at(5)->trigger();
        QTRY_VERIFY(seen);
        QVERIFY(window->webRemote() != nullptr);
        QVERIFY(!running);  // off until the operator turns it on
        const std::string ini = m_folder->readFile("option.ini");
        QVERIFY(ini.find("WebRemote") == std::string::npos);  // nothing stored without a choice
    }

    void windowFeedsItsRemote() {
        const quint16 port = freeLoopbackPort();
        QVERIFY(port != 0);
        writeServingIni(port);
        auto window = apptest::startPanel();
        QVERIFY(window);
        QTRY_COMPARE(window->paneText(0), apptest::kSuccess);
        RemoteClient browser(QStringLiteral("http://127.0.0.1:%1").arg(port));
        QVERIFY(browser.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(port))));
        QVERIFY(browser.waitFor("\"hello\""));
        QTRY_COMPARE(currentLook(browser), QStringLiteral("connected"));
        const QString before = window->routingLine()->text();

        // A real press in the window: the browser hears the routing strip's very text.
        QVERIFY(scenetest::pressOn(window.get(), scenetest::kSignal, {"video", "MAIN", "DVI"}));
        QCOMPARE(m_device->waitForBytes(6), std::string("18*02!"));
        QVERIFY(window->routingLine()->text() != before);
        QTRY_COMPARE(lastOfType(browser, "routing").value("text").toString(),
                     window->routingLine()->text());

        // The link drops: the browser's look is down.
        m_device->closeConnections();
        QTRY_COMPARE(window->paneText(0), apptest::kLost);
        QTRY_COMPARE(currentLook(browser), QStringLiteral("down"));
        QVERIFY(!lastOfType(browser, "link").isEmpty());  // heard as a "link" message
    }

    void scenesOfferedAndRecalledFromABrowser() {
        const quint16 port = freeLoopbackPort();
        QVERIFY(port != 0);
        QVERIFY(m_folder->writeFile("scenes.ini", scenetest::kScenesIni));
        writeServingIni(port);
        auto window = apptest::startPanel();
        QVERIFY(window);
        QTRY_COMPARE(window->paneText(0), apptest::kSuccess);
        RemoteClient browser(QStringLiteral("http://127.0.0.1:%1").arg(port));
        QVERIFY(browser.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(port))));
        QVERIFY(browser.waitFor("\"hello\""));
        // The file's scenes, in its order, from the start.
        const QStringList atStart{"Morning", "Night", "Odd"};
        QCOMPARE(namesIn(lastOfType(browser, "hello").value("scenes")), atStart);

        // A save in the dialog: every browser hears the new list.
        QVERIFY(scenetest::pressOn(window.get(), scenetest::kPreview, {"grey"}));
        QCOMPARE(m_device->waitForBytes(6), std::string("35*14!"));
        QVERIFY(scenetest::withScenesDialog(window.get(), [&](ScenesDialog* d) {
            scenetest::typeName(d, "Grey");
            QTest::mouseClick(d->saveButton(), Qt::LeftButton);
            QTRY_COMPARE(namesIn(lastOfType(browser, "scenes").value("names")),
                         atStart + QStringList{"Grey"});
        }));

        // The browser's recall goes through the window's runner and its one link.
        const std::string want = "35*14!" + scenetest::bytesOf(scenetest::planOf("Night"));
        browser.sendJson(R"({"type":"recall","name":"Night"})");
        QTRY_COMPARE(m_device->bytes(), want);
        QTRY_COMPARE(window->paneText(StatusPane::Reason),
                     QStringLiteral("scene \"Night\" recalled"));
        QCOMPARE(m_device->acceptedCount(), 1);
        // A name not offered is refused and sends nothing.
        browser.sendJson(R"({"type":"recall","name":"Noon"})");
        QVERIFY(browser.waitFor("no such scene"));
        QCOMPARE(m_device->bytes(), want);
    }

private:
    void writeServingIni(quint16 port) {
        QVERIFY(m_folder->writeFile(
            "option.ini", "[HostSet]\r\nHostIP=127.0.0.1\r\nHostPort=" + m_device->portText() +
                              "\r\nWebRemote=1\r\nWebRemoteAddress=127.0.0.1"
                              "\r\nWebRemotePort=" +
                              std::to_string(port) + "\r\n"));
    }

    std::unique_ptr<apptest::ScratchWorkingFolder> m_folder;
    std::unique_ptr<LoopbackListener> m_device;
};

QTEST_MAIN(TestWebRemoteWindow)
#include "tst_webremotewindow.moc"
