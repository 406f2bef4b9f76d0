// The simulator's window: the PIP window drawn where the state puts it, in its border colour.
#include <QtTest>

#include "tools/sim/simparser.h"
#include "tools/sim/simviewwidget.h"

using vex::sim::SimState;
using vex::sim::SimViewWidget;
using vex::sim::ViewModel;

namespace {

// Decodes each string as one whole command, with no parser in between, so every entry must be
// exactly one command.
SimState apply(std::initializer_list<const char*> commands) {
    SimState s;
    for (const char* c : commands) s.apply(vex::sim::SimDecoder::instance().decode(c));
    return s;
}

// Only the state varies. The other texts are fixed samples and do not follow the commands that
// were applied.
ViewModel modelOf(const SimState& s) {
    ViewModel m;
    m.state = s;
    m.address = "listening on 127.0.0.1:8889";
    m.connection = "client 1 (port 40000)";
    m.lastString = "34*14!";
    m.lastMeaning = "PIP border colour black";
    return m;
}

}  // namespace

// Qt Test pairs each slot with the one of the same name ending in _data and runs it once for every
// row added there.
class TestSimView : public QObject {
    Q_OBJECT
private slots:
    void pipWindowAtItsSizePositionAndColour_data();
    void pipWindowAtItsSizePositionAndColour();
    void noWindowWhenClosedOrSingle();
    void widgetShowsUpdates();
    void summaryCountsInTheRightNumber_data();
    void summaryCountsInTheRightNumber();
};

void TestSimView::pipWindowAtItsSizePositionAndColour_data() {
    // The column names and types must match the QFETCH lines in the test, which look them up by
    // name at run time.
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QColor>("border");
    QTest::newRow("black top left")
        << QStringList{"40*18!", "30*19!", "00*16!", "00*17!", "34*14!"} << QColor(Qt::black);
    QTest::newRow("grey bottom right")
        << QStringList{"25*18!", "25*19!", "99*16!", "99*17!", "35*14!"} << QColor(128, 128, 128);
    QTest::newRow("white centre") << QStringList{"50*18!", "50*19!", "49*16!", "49*17!", "36*14!"}
                                  << QColor(Qt::white);
}

void TestSimView::pipWindowAtItsSizePositionAndColour() {
    QFETCH(QStringList, commands);
    QFETCH(QColor, border);
    SimState s;
    for (const QString& c : commands)
        s.apply(vex::sim::SimDecoder::instance().decode(c.toStdString()));
    s.apply(vex::sim::SimDecoder::instance().decode("05*02!"));  // MAIN shows Y/C 1
    s.apply(vex::sim::SimDecoder::instance().decode("08*03!"));  // PIP shows DVI
    const QSize size(960, 600);
    // Drawn straight into an image, so this test needs no window on screen.
    const QImage img = SimViewWidget::renderImage(modelOf(s), size);
    const QRect pic = SimViewWidget::mainPictureRect(size);
    const QRect win = SimViewWidget::pipRect(pic, s);
    // The size settings are percentages of the main picture: at 25, a picture 800 px wide gives a
    // window of 200 px.
    QCOMPARE(win.width(), qRound(pic.width() * s.param[vex::sim::kHSize] / 100.0));
    QCOMPARE(win.height(), qRound(pic.height() * s.param[vex::sim::kVSize] / 100.0));
    // The bottom right row puts a window of a quarter of the width at position 99 and it must
    // still fit, so a position cannot be a plain offset in percent of the picture.
    QVERIFY(pic.contains(win));
    // The border runs along the window's edges, 1 px inside.
    const QPoint edge(win.center().x(), win.top() + 1);
    // Building a QColor from a pixel value ignores its alpha, so only red, green and blue are
    // compared.
    QCOMPARE(QColor(img.pixel(edge)).rgb(), border.rgb());
    QCOMPARE(QColor(img.pixel(win.left() + 1, win.center().y())).rgb(), border.rgb());
    // Outside the window, MAIN's own picture.
    if (win.left() > pic.left() + 10)
        QVERIFY(QColor(img.pixel(win.left() - 5, win.center().y())).rgb() != border.rgb());
    // The variable's value is used as a prefix: the row's name and ".png" are added to it, giving
    // one image for each row.
    if (qEnvironmentVariableIsSet("VEX_SIM_VIEW_PNG"))
        img.save(qEnvironmentVariable("VEX_SIM_VIEW_PNG") + QTest::currentDataTag() + ".png");
}

void TestSimView::noWindowWhenClosedOrSingle() {
    const QSize size(960, 600);
    const QRect pic = SimViewWidget::mainPictureRect(size);
    const SimState open = apply({"34*14!", "40*18!", "40*19!", "00*16!", "00*17!"});
    // The point to test is worked out once, from the open window, and used again after each
    // command, when there may be no window to measure.
    const QRect win = SimViewWidget::pipRect(pic, open);
    const QPoint edge(win.center().x(), win.top() + 1);
    // Shows that the pixel is black to begin with. Without this, the "not black" checks below
    // could pass for a wrong point.
    QCOMPARE(QColor(SimViewWidget::renderImage(modelOf(open), size).pixel(edge)).rgb(),
             QColor(Qt::black).rgb());
    for (const char* off : {"03*07!", "02*06!", "32*14!"}) {
        // Each command starts from a new copy of the open state, so each one alone has to remove
        // the border.
        SimState s = open;
        s.apply(vex::sim::SimDecoder::instance().decode(off));
        const QImage img = SimViewWidget::renderImage(modelOf(s), size);
        QVERIFY2(QColor(img.pixel(edge)).rgb() != QColor(Qt::black).rgb(), off);
    }
}

void TestSimView::widgetShowsUpdates() {
    SimViewWidget w;
    w.resize(960, 600);
    w.show();
    // Waits for the window system to show the widget, and fails the test if that does not happen
    // in time.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.setModel(modelOf(apply({"86*10!", "21*14!"})));
    QVERIFY(w.model().state.audio[0].muted);
    const QImage grab = w.grab().toImage();
    // grab() gives device pixels, so this size holds at a scale factor of 1.
    QCOMPARE(grab.size(), QSize(960, 600));
}

void TestSimView::summaryCountsInTheRightNumber_data() {
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QString>("line");
    QTest::newRow("none") << QStringList{}
                          << "OSD - (0 presses)   buttons unlocked   EDID -   background -   |   "
                             "0 commands, 0 unknown, 0 malformed, 0 takes";
    // The unknown and the malformed command are both part of the total of four. Each count of one
    // also checks the singular word, as in "1 press" and "1 take".
    QTest::newRow("one each") << QStringList{"01*08!", "10*07!", "999*99!", "1*!"}
                              << "OSD enter (1 press)   buttons unlocked   EDID -   background -   "
                                 "|   4 commands, 1 unknown, 1 malformed, 1 take";
    QTest::newRow("two") << QStringList{"02*08!", "02*08!", "10*07!", "10*07!"}
                         << "OSD left (2 presses)   buttons unlocked   EDID -   background -   |   "
                            "4 commands, 0 unknown, 0 malformed, 2 takes";
}

void TestSimView::summaryCountsInTheRightNumber() {
    QFETCH(QStringList, commands);
    QFETCH(QString, line);
    SimState s;
    for (const QString& c : commands)
        s.apply(vex::sim::SimDecoder::instance().decode(c.toStdString()));
    // The whole line is compared, so the runs of spaces and the "-" for a value not yet set are
    // part of what is checked.
    QCOMPARE(SimViewWidget::summaryLine(s), line);
}

// Supplies main() with the application object that widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestSimView)
#include "tst_sim_view.moc"
