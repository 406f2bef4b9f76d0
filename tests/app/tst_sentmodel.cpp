// What the panel told the device: buttons pressed in the real window with a loopback device
// change the window's sent model as the bytes reach the device, and a press that sends nothing
// changes nothing.
#include <QSignalSpy>
#include <QTest>
#include <cstring>

#include "app/mainwindow.h"
#include "link/devicelink.h"
#include "model/devicemodel.h"
#include "pages/controlpage.h"
#include "pages/core/labels.h"
#include "skin/skinbutton.h"
#include "tests/app/apptest.h"
#include "tests/support/loopbacklistener.h"
#include "tests/support/refusedport.h"

using namespace apptest;
using vex::model::DeviceModel;

namespace {

// Ids of navigation buttons; the same id finds the button through navButton() and its page through
// pageForButton().
constexpr int kSignal = 1000, kOther = 1001, kPreview = 1002, kOutput = 1003, kAudio = 1005;

// The control of the shown page whose label (on one line) is `label`.
SkinButton* buttonLabelled(ControlPage* page, const QString& label) {
    // Searches the page's definition, not the widgets, and joins a label of several lines with
    // oneLine() before comparing. The first match wins; no match gives nullptr, which the caller
    // has to check.
    for (const vex::ButtonDef& b : page->def().buttons)
        if (QString::fromStdString(vex::oneLine(b.label)) == label) return page->button(b.id);
    return nullptr;
}

// A model name that was never set is a null pointer. Giving it a visible text lets a row expect
// "(null)" and keeps a failed comparison readable.
QString name(const char* s) {
    return s ? QString::fromUtf8(s) : QStringLiteral("(null)");
}

// One field of the model, by the name the rows use.
QString field(const DeviceModel& m, const QString& f) {
    if (f == QLatin1String("MAIN.video")) return name(m.out[vex::model::kMain].video);
    if (f == QLatin1String("MAIN.audio")) return name(m.out[vex::model::kMain].audio);
    if (f == QLatin1String("PREVIEW.audio")) return name(m.out[vex::model::kPreview].audio);
    if (f == QLatin1String("resolution")) return name(m.resolution);
    if (f == QLatin1String("borderColour")) return name(m.borderColour);
    if (f == QLatin1String("MIC.muted"))
        return m.audio[vex::model::kMicChannel].muted ? QStringLiteral("yes")
                                                      : QStringLiteral("no");
    if (f == QLatin1String("buttonLock"))
        return m.buttonLock ? QStringLiteral("yes") : QStringLiteral("no");
    // A misspelt name in a row comes back as a text that matches no expected value, so the row
    // fails instead of passing by accident.
    return QStringLiteral("no such field ") + f;
}

}  // namespace

class TestSentModel : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_folder = std::make_unique<ScratchWorkingFolder>();
        QVERIFY(m_folder->isValid());
    }
    void cleanup() { m_folder.reset(); }

    void pressesChangeTheSentModel_data() {
        QTest::addColumn<int>("nav");
        QTest::addColumn<QStringList>("presses");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("fields");  // "name=value" after the presses
        // Three presses, one command: video and MAIN only make the choice, and DVI sends it. The
        // second field shows that a video switch leaves the audio of MAIN unset.
        QTest::newRow("Signal: video, MAIN, DVI")
            << kSignal << QStringList{"video", "MAIN", "DVI"} << QByteArray("18*02!")
            << QStringList{"MAIN.video=DVI", "MAIN.audio=(null)"};
        // Here the PREVIEW output must change while MAIN stays unset, so a switch recorded under
        // the wrong output is caught.
        QTest::newRow("Signal: audiovisual, PREVIEW, DVI")
            << kSignal << QStringList{"audiovisual", "PREVIEW", "DVI"} << QByteArray("08*01!")
            << QStringList{"PREVIEW.audio=DVI", "MAIN.video=(null)"};
        QTest::newRow("Output: 1920×1080")
            << kOutput << QStringList{QStringLiteral("1920×1080")} << QByteArray("07*09!")
            << QStringList{QStringLiteral("resolution=1920×1080")};
        QTest::newRow("Preview: grey border")
            << kPreview << QStringList{"grey"} << QByteArray("35*14!")
            << QStringList{"borderColour=grey"};
        QTest::newRow("Audio: MIC mute") << kAudio << QStringList{"MIC", "mute"}
                                         << QByteArray("86*12!") << QStringList{"MIC.muted=yes"};
        QTest::newRow("Other: lock buttons")
            << kOther << QStringList{"lock buttons"} << QByteArray("01*13!")
            << QStringList{"buttonLock=yes"};
    }
    void pressesChangeTheSentModel() {
        QFETCH(int, nav);
        QFETCH(QStringList, presses);
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, fields);
        LoopbackListener device;
        QVERIFY(device.isListening());
        m_folder->writeOptionIni("127.0.0.1", device.port());
        auto window = startPanel();
        QVERIFY(window);
        QVERIFY(device.waitForAccepted(1));
        // The presses wait for the connected status, because without a link they send nothing, as
        // nothingIsAppliedWithoutALink() shows.
        QTRY_COMPARE(window->paneText(0), kSuccess);
        // Attached only once the panel is connected, so the count covers the presses and nothing
        // from start-up.
        QSignalSpy changed(window.get(), &MainWindow::sentModelChanged);

        // Shows the page first, as its controls are then clicked like an operator would.
        QTest::mouseClick(window->navButton(nav), Qt::LeftButton);
        ControlPage* page = window->pageForButton(nav);
        QVERIFY(page->isVisible());
        for (const QString& label : presses) {
            SkinButton* b = buttonLabelled(page, label);
            QVERIFY2(b, qPrintable(label));
            QTest::mouseClick(b, Qt::LeftButton);
        }
        // Waits until as many bytes as expected have arrived, so the model is compared after the
        // command has really reached the device.
        QCOMPARE(QByteArray::fromStdString(device.waitForBytes(bytes.size())), bytes);
        // One change for the whole row, however many presses it has: those that only choose must
        // not signal.
        QCOMPARE(changed.count(), 1);
        for (const QString& f : fields) {
            // "MAIN.video=DVI" splits into the field name "MAIN.video" and the expected value
            // "DVI".
            const QStringList nv = f.split(QLatin1Char('='));
            QCOMPARE(field(window->sentModel(), nv[0]), nv[1]);
        }
        // Destroys the window while the device is still listening, so that the device can see the
        // connection end.
        window.reset();
        QTRY_COMPARE(device.openCount(), 0);
    }

    void nothingIsAppliedWithoutALink() {
        m_folder->writeOptionIni("127.0.0.1", refusedPort());
        auto window = startPanel();
        QVERIFY(window);
        // Waits for the attempt to fail, so the presses fall on a link known to be down and not on
        // one still connecting.
        QTRY_COMPARE(window->paneText(0), kFailed);
        QSignalSpy changed(window.get(), &MainWindow::sentModelChanged);
        QTest::mouseClick(window->navButton(kSignal), Qt::LeftButton);
        ControlPage* page = window->pageForButton(kSignal);
        // The same presses as in the first Signal row, which send 18*02! when there is a link.
        for (const char* label : {"video", "MAIN", "DVI"})
            QTest::mouseClick(buttonLabelled(page, QString::fromUtf8(label)), Qt::LeftButton);
        // Sends the same command directly, past the page, to show that the link itself reports 0
        // and that the model stays unchanged this way too.
        QCOMPARE(window->link()->sendCommand("18*02!"), 0);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(field(window->sentModel(), QStringLiteral("MAIN.video")),
                 QStringLiteral("(null)"));
        // Checked besides the name, so that a switch which was counted but left the name null
        // would still be noticed.
        QCOMPARE(window->sentModel().out[vex::model::kMain].switches, 0u);
    }

private:
    std::unique_ptr<ScratchWorkingFolder> m_folder;
};

QTEST_MAIN(TestSentModel)
#include "tst_sentmodel.moc"
