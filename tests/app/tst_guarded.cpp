// The guarded buttons in the real window: a mouse press on one opens the confirmation box, and
// only OK lets exactly its string reach the device (a loopback listener); Cancel by a click,
// Escape or Enter on the default button sends nothing. Unguarded buttons send at once, and so do
// guarded ones when option.ini's [Panel] GuardCommands=0 turns the questions off. Which buttons
// are guarded comes from the page tables alone.
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <string>
#include <vector>

#include "app/mainwindow.h"
#include "link/devicelink.h"
#include "pages/controlpage.h"
#include "pages/core/navtable.h"
#include "pages/guardconfirmation.h"
#include "settings/panelsettings.h"
#include "skin/skinbutton.h"
#include "tests/app/apptest.h"
#include "tests/support/loopbacklistener.h"
#include "tests/support/tempfolder.h"

using namespace apptest;

namespace {

// Sent after the action through the same link: everything before it came from the action.
constexpr char kMarker[] = "00*04!";

enum class Answer { Ok, CancelClick, Escape, Enter };

struct Guarded {
    const vex::NavButtonDef* nav;
    const vex::ButtonDef* button;
};

std::vector<Guarded> buttons(bool guarded) {
    std::vector<Guarded> out;
    for (const vex::NavButtonDef& n : vex::navButtons())
        if (n.page)
            for (const vex::ButtonDef& b : n.page->buttons)
                if (b.guarded == guarded) out.push_back({&n, &b});
    return out;
}

QByteArray tag(const Guarded& g, const char* how) {
    return QByteArray(g.nav->page->name) + "/" + QByteArray(g.button->label).replace('\n', ' ') +
           " " + how;
}

// The main window on a fresh listener, in a scratch folder whose option.ini names it.
class Panel {
public:
    explicit Panel(const std::string& more = {}) {
        m_folder.writeFile("option.ini", "[HostSet]\r\nHostIP=127.0.0.1\r\nHostPort=" +
                                             m_device.portText() + "\r\n" + more);
        m_window = startPanel();
    }
    bool connected() {
        return m_window && QTest::qWaitFor([&] { return m_window->paneText(0) == kSuccess; }) &&
               m_device.waitForAccepted(1);
    }
    MainWindow& window() { return *m_window; }
    // Shows the page of `g` through its navigation button and returns the page's button.
    SkinButton* show(const Guarded& g) {
        QTest::mouseClick(m_window->navButton(g.nav->id), Qt::LeftButton);
        ControlPage* page = m_window->pageForButton(g.nav->id);
        return page && page->isVisible() ? page->button(g.button->id) : nullptr;
    }
    // What the device received since the last call, up to the marker sent now.
    std::string take() {
        m_window->link()->sendCommand(kMarker);
        const std::string end = kMarker;
        const bool marked = QTest::qWaitFor([&] {
            const std::string all = m_device.bytes();
            return all.size() >= m_seen + end.size() && all.ends_with(end);
        });
        const std::string all = m_device.bytes();
        std::string got = all.substr(m_seen);
        m_seen = all.size();
        return marked && got.ends_with(end) ? got.substr(0, got.size() - end.size())
                                            : "(no marker) " + got;
    }

private:
    ScratchWorkingFolder m_folder;
    LoopbackListener m_device;
    std::unique_ptr<MainWindow> m_window;
    std::size_t m_seen = 0;
};

}  // namespace

Q_DECLARE_METATYPE(Answer)

class TestGuarded : public QObject {
    Q_OBJECT

private slots:
    void theTablesGuardErasingAndTheEdidWrites();
    void answeredPress_data();
    void answeredPress();
    void unguardedPressSendsAtOnce();
    void guardingOffSendsAtOnce();
    void guardKey_data();
    void guardKey();
};

void TestGuarded::theTablesGuardErasingAndTheEdidWrites() {
    // Typed here by hand: the four strings that overwrite what the device keeps.
    std::vector<std::string> texts;
    for (const Guarded& g : buttons(true)) {
        texts.push_back(g.button->text);
        QVERIFY(g.button->warning && *g.button->warning);
    }
    QCOMPARE(texts, (std::vector<std::string>{"03*13!", "04*13!", "05*13!", "06*13!"}));
}

void TestGuarded::answeredPress_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<bool>("bySpace");  // pressed by Space on the focused button
    const std::vector<Guarded> all = buttons(true);
    for (int i = 0; i < int(all.size()); ++i) {
        QTest::newRow(tag(all[i], "OK sends its string")) << i << Answer::Ok << false;
        QTest::newRow(tag(all[i], "Cancel clicked sends nothing"))
            << i << Answer::CancelClick << false;
        QTest::newRow(tag(all[i], "Escape sends nothing")) << i << Answer::Escape << false;
        QTest::newRow(tag(all[i], "Enter on the default sends nothing"))
            << i << Answer::Enter << false;
        QTest::newRow(tag(all[i], "Space asks, OK sends its string")) << i << Answer::Ok << true;
        QTest::newRow(tag(all[i], "Space asks, Escape sends nothing"))
            << i << Answer::Escape << true;
    }
}

void TestGuarded::answeredPress() {
    QFETCH(int, index);
    QFETCH(Answer, answer);
    QFETCH(bool, bySpace);
    const Guarded g = buttons(true)[index];
    Panel panel;
    QVERIFY(panel.connected());
    SkinButton* button = panel.show(g);
    QVERIFY(button);
    QCOMPARE(panel.take(), std::string());

    bool answered = false;
    whenShown<GuardConfirmation>([&](GuardConfirmation* box) {
        // Small, modal over the whole application, titled as the window, naming the press and
        // what it does; Cancel is the default and has the focus.
        QCOMPARE(box->windowModality(), Qt::ApplicationModal);
        QCOMPARE(box->windowTitle(), panel.window().windowTitle());
        QVERIFY(box->text().contains(
            QStringLiteral("\"%1\"").arg(QString::fromUtf8(g.button->label).replace('\n', ' '))));
        QVERIFY(box->text().contains(QString::fromUtf8(g.button->warning)));
        QCOMPARE(static_cast<QAbstractButton*>(box->defaultButton()), box->cancelButton());
        QCOMPARE(box->escapeButton(), box->cancelButton());
        // The box takes the focus once the window system has activated it.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(box->cancelButton()));
        QVERIFY(box->width() < panel.window().width());
        // Nothing is sent while the box waits.
        QCOMPARE(panel.take(), std::string());
        switch (answer) {
            case Answer::Ok:
                QTest::mouseClick(box->okButton(), Qt::LeftButton);
                break;
            case Answer::CancelClick:
                QTest::mouseClick(box->cancelButton(), Qt::LeftButton);
                break;
            case Answer::Escape:
                QTest::keyClick(box, Qt::Key_Escape);
                break;
            case Answer::Enter:
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                break;
        }
        QVERIFY(!box->isVisible());
        answered = true;
    });
    if (bySpace) {
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, Qt::Key_Space);
    } else {
        QTest::mouseClick(button, Qt::LeftButton);
    }
    QTRY_VERIFY(answered);
    QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);
    QCOMPARE(panel.take(), answer == Answer::Ok ? std::string(g.button->text) : std::string());
}

void TestGuarded::unguardedPressSendsAtOnce() {
    Panel panel;
    QVERIFY(panel.connected());
    for (const Guarded& g : buttons(false)) {
        SkinButton* button = panel.show(g);
        QVERIFY(button);
        panel.take();
        ControlPage* page = panel.window().pageForButton(g.nav->id);
        const std::string want = page->logic().pressText(g.button->id);
        QTest::mouseClick(button, Qt::LeftButton);
        // Straight from the mouse event: no box, the string already on its way.
        QVERIFY2(QApplication::activeModalWidget() == nullptr, tag(g, "").constData());
        QCOMPARE(panel.take(), want);
        QVERIFY(QApplication::activeModalWidget() == nullptr);
    }
}

void TestGuarded::guardingOffSendsAtOnce() {
    Panel panel("[Panel]\r\nGuardCommands=0\r\n");
    QVERIFY(panel.connected());
    for (const Guarded& g : buttons(true)) {
        SkinButton* button = panel.show(g);
        QVERIFY(button);
        panel.take();
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(panel.take(), std::string(g.button->text));
        QVERIFY(QApplication::activeModalWidget() == nullptr);
    }
}

void TestGuarded::guardKey_data() {
    QTest::addColumn<QByteArray>("file");  // option.ini's bytes; "-": no file
    QTest::addColumn<bool>("guarded");
    QTest::newRow("no option.ini") << QByteArray("-") << true;
    QTest::newRow("no [Panel] section") << QByteArray("[HostSet]\r\nHostPort=8889\r\n") << true;
    QTest::newRow("0 turns it off") << QByteArray("[Panel]\r\nGuardCommands=0\r\n") << false;
    QTest::newRow("blanks around 0") << QByteArray("[Panel]\r\nGuardCommands = 0 \r\n") << false;
    QTest::newRow("section and key in any case")
        << QByteArray("[panel]\r\nguardcommands=0\r\n") << false;
    QTest::newRow("1") << QByteArray("[Panel]\r\nGuardCommands=1\r\n") << true;
    QTest::newRow("empty") << QByteArray("[Panel]\r\nGuardCommands=\r\n") << true;
    QTest::newRow("off is not 0") << QByteArray("[Panel]\r\nGuardCommands=off\r\n") << true;
    QTest::newRow("in another section")
        << QByteArray("[HostSet]\r\nGuardCommands=0\r\n[Panel]\r\n") << true;
}

void TestGuarded::guardKey() {
    QFETCH(QByteArray, file);
    QFETCH(bool, guarded);
    TempFolder folder;
    const std::string path = folder.path() + "/option.ini";
    if (file != "-") QVERIFY(folder.writeFile("option.ini", file.toStdString()));
    QCOMPARE(vex::PanelSettings::load(path).guardCommands, guarded);
    // Reading never creates the file, nor changes it.
    if (file == "-")
        QVERIFY(!QFile::exists(QString::fromStdString(path)));
    else
        QCOMPARE(QByteArray::fromStdString(folder.readFile("option.ini")), file);
}

QTEST_MAIN(TestGuarded)
#include "tst_guarded.moc"
