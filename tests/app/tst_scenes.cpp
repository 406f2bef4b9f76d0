// Scenes in the real window: the Scenes dialog driven by clicks and keys (save what real presses
// set, rename, delete, bad names, a save that fails, what the file holds that no scene reads),
// recalls from the dialog and from Ctrl+1 to Ctrl+9 against a loopback device, in the plan's
// order with the gap between strings, a recall cut short by the device hanging up, and a new
// recall while one runs.
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "app/scenerunner.h"
#include "model/routingline.h"
#include "settings/panelsettings.h"
#include "settings/scenestore.h"
#include "tests/app/apptest.h"
#include "tests/app/scenetest.h"
#include "tests/support/loopbacklistener.h"

using namespace scenetest;

namespace {

// Reads scenes.ini from disk anew at each call, so a check made through it sees what was really
// written and not just what the dialog lists.
vex::SceneFile loadScenes() {
    vex::SceneFile file;
    vex::SceneStore::load(MainWindow::scenesPath(), file);
    return file;
}

// Keeps the order of the file, so comparing the result checks the places of the scenes as well as
// their names.
QStringList namesOf(const vex::SceneFile& file) {
    QStringList names;
    for (const vex::StoredScene& s : file.scenes) names << QString::fromStdString(s.name);
    return names;
}

}  // namespace

// Each test gets a scratch folder and a loopback device of its own from init(), but starts the
// panel itself with start(), after putting into the folder what the panel should find there.
class TestScenes : public QObject {
    Q_OBJECT

private slots:
    // The window is not made here: some tests first write scenes.ini, or a folder in its place,
    // and each picks its own recall gap.
    void init() {
        m_folder = std::make_unique<apptest::ScratchWorkingFolder>();
        m_device = std::make_unique<LoopbackListener>();
        QVERIFY(m_folder->isValid());
        QVERIFY(m_device->isListening());
    }
    // Runs after a failed test too, when m_window may still be null. The window goes first, while
    // the listener it is connected to and the folder it works in still exist.
    void cleanup() {
        m_window.reset();
        m_device.reset();
        m_folder.reset();
    }

    // One scene goes through its whole life in a single dialog session. After each step the file
    // is read back, so that the list on the screen and the file cannot drift apart unnoticed.
    void saveRenameDelete() {
        QVERIFY(start());
        // What the operator set by hand: video of DVI to MAIN, a grey border, 1920×1080.
        QVERIFY(pressOn(m_window.get(), kSignal, {"video", "MAIN", "DVI"}));
        QVERIFY(pressOn(m_window.get(), kPreview, {"grey"}));
        QVERIFY(pressOn(m_window.get(), kOutput, {QStringLiteral("1920×1080")}));
        // Three strings of six bytes make 18. The three presses on the Signal page give only one
        // of them, 18*02!. Waiting for all of them makes sure the sent model is complete before
        // the scene is captured from it.
        QCOMPARE(m_device->waitForBytes(18), std::string("18*02!35*14!07*09!"));
        const vex::model::Scene set = vex::model::captureScene(m_window->sentModel());
        // One part for each string sent: the routing, the border and the output format.
        QCOMPARE(set.partCount(), std::size_t(3));

        // A failed check inside the lambda leaves only the lambda, not the test function. QtTest
        // still records the failure, but the code after the dialog runs on.
        QVERIFY(withScenesDialog(m_window.get(), [&](ScenesDialog* d) {
            QCOMPARE(d->sceneNames(), QStringList());
            typeName(d, "Morning");
            QTest::mouseClick(d->saveButton(), Qt::LeftButton);
            QCOMPARE(d->nameErrorLabel()->text(), QString());
            QCOMPARE(d->sceneNames(), QStringList{"Morning"});
            // On disk, read back: the scene the panel had set.
            const vex::SceneFile saved = loadScenes();
            QCOMPARE(namesOf(saved), QStringList{"Morning"});
            const vex::model::SceneReading read = vex::model::readScene(saved.scenes[0].values);
            QVERIFY(read.problems.empty());
            // The set captured before the save is compared with what the file gives back, so a
            // part lost or changed on the way to disk fails here.
            QVERIFY(read.scene == set);
            QVERIFY(m_folder->readFile("scenes.ini").find("main=DVI") != std::string::npos);

            // Enter in the field saves as the button does.
            typeName(d, "Spare");
            QTest::keyClick(d->nameEdit(), Qt::Key_Return);
            QCOMPARE(namesOf(loadScenes()), (QStringList{"Morning", "Spare"}));

            // Rename: the chosen scene under the typed name, the same keys and values.
            QVERIFY(clickScene(d, "Morning"));
            QCOMPARE(d->nameEdit()->text(), QStringLiteral("Morning"));
            typeName(d, "Evening");
            QTest::mouseClick(d->renameButton(), Qt::LeftButton);
            const vex::SceneFile renamed = loadScenes();
            // The renamed scene moves to the end: Morning, Spare becomes Spare, Evening. Since
            // Ctrl+digit goes by the place in the file, a rename can change a scene's digit.
            QCOMPARE(namesOf(renamed), (QStringList{"Spare", "Evening"}));
            // find() is dereferenced without a check; the comparison of the names above has
            // already shown that Evening is there.
            QCOMPARE(renamed.find("Evening")->values, saved.scenes[0].values);
            QCOMPARE(d->sceneNames(), (QStringList{"Spare", "Evening"}));

            // A name another scene has, in any case, is refused; both stay.
            QVERIFY(clickScene(d, "Evening"));
            // Differs from the stored Spare in case only, so a comparison that minds case would
            // let it through.
            typeName(d, "SPARE");
            QTest::mouseClick(d->renameButton(), Qt::LeftButton);
            QVERIFY(!d->nameErrorLabel()->text().isEmpty());
            QCOMPARE(namesOf(loadScenes()), (QStringList{"Spare", "Evening"}));

            // Delete asks; Cancel keeps it, Yes removes it.
            QVERIFY(clickScene(d, "Spare"));
            // The handler has to be in place before the click, because the click on Delete does
            // not return until the box has been answered.
            apptest::whenShown<QMessageBox>([](QMessageBox* box) {
                QTest::mouseClick(box->button(QMessageBox::Cancel), Qt::LeftButton);
            });
            QTest::mouseClick(d->deleteButton(), Qt::LeftButton);
            QCOMPARE(namesOf(loadScenes()), (QStringList{"Spare", "Evening"}));
            // Stays false when no box comes up or when its text does not name the scene, so a
            // delete without a proper question fails.
            bool asked = false;
            apptest::whenShown<QMessageBox>([&](QMessageBox* box) {
                asked = box->text().contains("Spare");
                QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
            });
            QTest::mouseClick(d->deleteButton(), Qt::LeftButton);
            QVERIFY(asked);
            QCOMPARE(namesOf(loadScenes()), QStringList{"Evening"});
            QCOMPARE(d->sceneNames(), QStringList{"Evening"});
        }));
    }

    // The bracket and the equals sign are the marks an ini file uses for section headers and keys.
    // The last row is exactly one character over the limit.
    void badNamesRefused_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << QString();
        QTest::newRow("blanks") << QStringLiteral("   ");
        QTest::newRow("bracket") << QStringLiteral("Mor]ning");
        QTest::newRow("equals") << QStringLiteral("a=b");
        QTest::newRow("too long") << QString(int(vex::SceneStore::kMaxSceneNameChars) + 1, 'm');
    }
    void badNamesRefused() {
        QFETCH(QString, name);
        QVERIFY(start());
        // Gives the panel something to save, so that the name is the only ground for a refusal;
        // with nothing sent, the save would be turned down anyway, as nothingToSave() shows.
        QVERIFY(pressOn(m_window.get(), kPreview, {"grey"}));
        QCOMPARE(m_device->waitForBytes(6), std::string("35*14!"));
        QVERIFY(withScenesDialog(m_window.get(), [&](ScenesDialog* d) {
            typeName(d, name);
            QTest::mouseClick(d->saveButton(), Qt::LeftButton);
            // The expected text comes from the store's own check, so the test does not fix the
            // wording. An empty result would mean that the name is accepted, hence the check that
            // follows.
            const QString why =
                QString::fromStdString(vex::SceneStore::checkName(name.toStdString()));
            QVERIFY(!why.isEmpty());
            QCOMPARE(d->nameErrorLabel()->text(), why);
            QVERIFY(d->nameErrorLabel()->isVisible());
            QCOMPARE(d->sceneNames(), QStringList());
        }));
        // A refused name must not even leave an empty file behind.
        QVERIFY(!std::filesystem::exists(MainWindow::scenesPath()));
    }

    // The name is a good one and no button was pressed, so the refusal is about the scene and
    // appears in the message label, not beside the name.
    void nothingToSave() {
        QVERIFY(start());
        QVERIFY(withScenesDialog(m_window.get(), [&](ScenesDialog* d) {
            typeName(d, "Empty");
            QTest::mouseClick(d->saveButton(), Qt::LeftButton);
            QVERIFY2(d->messageLabel()->text().startsWith("Nothing to save"),
                     qPrintable(d->messageLabel()->text()));
        }));
        QVERIFY(!std::filesystem::exists(MainWindow::scenesPath()));
    }

    void failedSaveSaysWhy() {
        // A folder where the file belongs: it can be neither read nor replaced.
        QVERIFY(std::filesystem::create_directory(MainWindow::scenesPath()));
        QVERIFY(start());
        QVERIFY(pressOn(m_window.get(), kPreview, {"grey"}));
        QCOMPARE(m_device->waitForBytes(6), std::string("35*14!"));
        QVERIFY(withScenesDialog(m_window.get(), [&](ScenesDialog* d) {
            QVERIFY2(d->problemsLabel()->text().contains("scenes.ini"),
                     qPrintable(d->problemsLabel()->text()));
            typeName(d, "Morning");
            QTest::mouseClick(d->saveButton(), Qt::LeftButton);
            const QString said = d->messageLabel()->text();
            QVERIFY2(said.startsWith("Not saved: ") && said.contains("scenes.ini"),
                     qPrintable(said));
            // A scene that did not reach the disk must not be listed as if it had.
            QCOMPARE(d->sceneNames(), QStringList());
        }));
        QVERIFY(std::filesystem::is_directory(MainWindow::scenesPath()));
    }

    void problemsOfTheFileShown() {
        // The added section has a name that badNamesRefused() sees turned down. It becomes a
        // problem of the file and is missing from the list of scenes below.
        QVERIFY(m_folder->writeFile("scenes.ini", kScenesIni + "[a=b]\r\nmain=DVI\r\n"));
        QVERIFY(start());
        vex::SceneFile file = loadScenes();
        QCOMPARE(file.problems.size(), std::size_t(1));
        // Odd brings two more kinds of trouble: a key whose value cannot be used, and a key no
        // scene knows. With the bad section that makes three sources, and the label has to show
        // all of them, while Odd itself stays in the list.
        const vex::model::SceneReading odd = readStored("Odd");
        QCOMPARE(odd.problems.size(), std::size_t(1));
        QCOMPARE(odd.unknownKeys, std::vector<std::string>{"hue"});
        QVERIFY(withScenesDialog(m_window.get(), [&](ScenesDialog* d) {
            QCOMPARE(d->sceneNames(), (QStringList{"Morning", "Night", "Odd"}));
            const QString shown = d->problemsLabel()->text();
            QVERIFY2(shown.contains(QString::fromStdString(file.problems[0])), qPrintable(shown));
            QVERIFY2(shown.contains(QString::fromStdString(odd.problems[0])), qPrintable(shown));
            QVERIFY2(shown.contains("hue"), qPrintable(shown));
            QVERIFY(d->problemsLabel()->isVisible());
        }));
    }

    // A gap of -1 leaves RecallGapMs out of option.ini, so the default applies, while 0 is written
    // and means no pause. The Odd row expects both the unusable value and the unknown key to be
    // named as skipped, and the rest to be sent.
    void recallFromTheDialog_data() {
        QTest::addColumn<QString>("scene");
        QTest::addColumn<int>("gapMs");
        QTest::addColumn<QString>("said");
        QTest::newRow("no gap") << "Morning" << 0 << "scene \"Morning\" recalled";
        QTest::newRow("default gap") << "Morning" << -1 << "scene \"Morning\" recalled";
        QTest::newRow("60 ms") << "Morning" << 60 << "scene \"Morning\" recalled";
        QTest::newRow("skipped parts")
            << "Odd" << 20 << "scene \"Odd\" recalled; skipped: pip-h-size, hue";
    }
    void recallFromTheDialog() {
        QFETCH(QString, scene);
        QFETCH(int, gapMs);
        QFETCH(QString, said);
        QVERIFY(m_folder->writeFile("scenes.ini", kScenesIni));
        QVERIFY(start(gapMs));
        const int gap = gapMs < 0 ? vex::PanelSettings::kDefaultRecallGapMs : gapMs;
        // The runner has its gap only from the recall on; the same getter is compared with the
        // configured value after it.
        QCOMPARE(m_window->sceneRunner()->gapMs(), 0);  // nothing recalled yet
        const std::vector<vex::model::RecallStep> plan = planOf(scene.toStdString());
        // With a single string there would be no pause, and the check of the elapsed time would
        // prove nothing.
        QVERIFY(plan.size() >= 2);
        const std::string want = bytesOf(plan);
        const QString before = m_window->routingLine()->text();
        QElapsedTimer clock;
        QVERIFY(withScenesDialog(m_window.get(), [&](ScenesDialog* d) {
            QVERIFY(clickScene(d, scene));
            clock.start();
            QTest::mouseClick(d->recallButton(), Qt::LeftButton);
            // Every string, in the plan's order, on the window's one connection.
            QTRY_COMPARE_WITH_TIMEOUT(m_device->bytes(), want, 10000);
            QTRY_COMPARE(m_window->paneText(StatusPane::Reason), said);
            QCOMPARE(d->messageLabel()->text(), said);  // the dialog covers the status bar
        }));
        // Loosely: the pauses between the strings were made.
        QVERIFY(clock.elapsed() >= qint64(plan.size() - 1) * gap);
        QCOMPARE(m_window->sceneRunner()->gapMs(), gap);
        // Compared again after the closing message, to catch a string sent twice or too many.
        QCOMPARE(m_device->bytes(), want);
        QCOMPARE(m_device->acceptedCount(), 1);
        // Each string updated the sent model and the routing line, as a press does.
        QVERIFY(vex::model::captureScene(m_window->sentModel()) ==
                vex::model::readScene(loadScenes().find(scene.toStdString())->values).scene);
        QCOMPARE(m_window->routingLine()->text(),
                 QString::fromStdString(vex::model::routingLine(m_window->sentModel())));
        QVERIFY(m_window->routingLine()->text() != before);
    }

    // The digit is the scene's place in the file, counted from 1. The device's bytes add up over
    // the test, so each comparison also shows that the earlier recalls sent nothing more.
    void ctrlDigitRecalls() {
        QVERIFY(m_folder->writeFile("scenes.ini", kScenesIni));
        QVERIFY(start(0));
        const std::string morning = bytesOf(planOf("Morning"));
        const std::string night = bytesOf(planOf("Night"));
        QTest::keyClick(m_window.get(), Qt::Key_1, Qt::ControlModifier);
        QTRY_COMPARE(m_device->bytes(), morning);
        // Waiting for the message means this recall is over before the next key; a key pressed
        // during a recall would stop it, as newRecallStopsTheOne() shows.
        QTRY_COMPARE(m_window->paneText(StatusPane::Reason), "scene \"Morning\" recalled");
        QTest::keyClick(m_window.get(), Qt::Key_2, Qt::ControlModifier);
        QTRY_COMPARE(m_device->bytes(), morning + night);
        QTRY_COMPARE(m_window->paneText(StatusPane::Reason), "scene \"Night\" recalled");
        // The file is read at the press: a scene added now is Ctrl+4 at once.
        QVERIFY(m_folder->writeFile("scenes.ini", kScenesIni + "[Late]\r\nmain=CV 2\r\n"));
        const std::string late = bytesOf(planOf("Late"));
        QTest::keyClick(m_window.get(), Qt::Key_4, Qt::ControlModifier);
        QTRY_COMPARE(m_device->bytes(), morning + night + late);
        // The file now holds four scenes, so 9 is past the end: a message and no string.
        QTest::keyClick(m_window.get(), Qt::Key_9, Qt::ControlModifier);
        QTRY_COMPARE(m_window->paneText(StatusPane::Reason), "no scene 9 in scenes.ini");
        // Gives a string sent by mistake time to arrive before the bytes are compared.
        QTest::qWait(100);
        QCOMPARE(m_device->bytes(), morning + night + late);
    }

    void deviceHangsUpDuringARecall() {
        QVERIFY(m_folder->writeFile("scenes.ini", kScenesIni));
        // The longest gap: the loss is seen long before the second string is due.
        QVERIFY(start(vex::PanelSettings::kMaxRecallGapMs));
        const std::vector<vex::model::RecallStep> plan = planOf("Morning");
        QTest::keyClick(m_window.get(), Qt::Key_1, Qt::ControlModifier);
        // The first string goes out without a pause before it, so the device can hang up while the
        // runner waits to send the second.
        QCOMPARE(m_device->waitForBytes(plan[0].text.size()), plan[0].text);
        QVERIFY(m_window->sceneRunner()->isRunning());
        m_device->closeConnections();
        QTRY_COMPARE(m_window->paneText(StatusPane::Connection), apptest::kLost);
        // Counting starts at index 1, since the string at index 0 has arrived; the message names
        // the parts of all the later ones.
        const QString want = "recall stopped: not sent: " + partKeys(plan, 1);
        QTRY_COMPARE_WITH_TIMEOUT(m_window->paneText(StatusPane::Reason), want, 5000);
        QVERIFY(!m_window->sceneRunner()->isRunning());
        QCOMPARE(m_device->bytes(), plan[0].text);
    }

    void newRecallStopsTheOne() {
        QVERIFY(m_folder->writeFile("scenes.ini", kScenesIni));
        QVERIFY(start(vex::PanelSettings::kMaxRecallGapMs));
        const std::vector<vex::model::RecallStep> morning = planOf("Morning");
        const std::vector<vex::model::RecallStep> night = planOf("Night");
        // The message about the stopped recall is soon replaced by the one about Night, so the
        // pane's texts are logged from before the first key on.
        apptest::PaneLog log(m_window.get());
        QTest::keyClick(m_window.get(), Qt::Key_1, Qt::ControlModifier);
        QCOMPARE(m_device->waitForBytes(morning[0].text.size()), morning[0].text);
        QTest::keyClick(m_window.get(), Qt::Key_2, Qt::ControlModifier);
        const QString stopped =
            "recall of \"Morning\" stopped for \"Night\": not sent: " + partKeys(morning, 1);
        // The time allowed grows with the plan: one longest gap for each string of Night, plus 5
        // seconds to spare.
        QTRY_COMPARE_WITH_TIMEOUT(m_window->paneText(StatusPane::Reason),
                                  QStringLiteral("scene \"Night\" recalled"),
                                  5000 + int(night.size()) * vex::PanelSettings::kMaxRecallGapMs);
        QVERIFY2(log.texts(int(StatusPane::Reason)).contains(stopped),
                 qPrintable(log.texts(int(StatusPane::Reason)).join('\n')));
        // Just the first string of Morning, then all of Night: the rest of the stopped recall must
        // not slip in between or follow.
        QCOMPARE(m_device->bytes(), morning[0].text + bytesOf(night));
    }

private:
    // option.ini for the loopback device, with [Panel] RecallGapMs unless gapMs < 0.
    bool start(int gapMs = -1) {
        std::string ini =
            "[HostSet]\r\nHostIP=127.0.0.1\r\nHostPort=" + m_device->portText() + "\r\n";
        if (gapMs >= 0) ini += "[Panel]\r\nRecallGapMs=" + std::to_string(gapMs) + "\r\n";
        // Has to be written before the panel starts, which takes the device's address and port
        // from it.
        if (!m_folder->writeFile("option.ini", ini)) return false;
        m_window = apptest::startPanel();
        if (!m_window) return false;
        // True only once the status pane reports the connection, so the tests can press and recall
        // at once.
        return QTest::qWaitFor([&] { return m_window->paneText(0) == apptest::kSuccess; });
    }

    // Members are destroyed in reverse order, so the window goes before the device and the folder
    // here too, as in cleanup().
    std::unique_ptr<apptest::ScratchWorkingFolder> m_folder;
    std::unique_ptr<LoopbackListener> m_device;
    std::unique_ptr<MainWindow> m_window;
};

// The class with Q_OBJECT is defined in this .cpp, so its moc output has to be included after it;
// without that the meta-object is missing at link time.
QTEST_MAIN(TestScenes)
#include "tst_scenes.moc"
