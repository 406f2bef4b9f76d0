// What the page shows of its state, from real mouse events: the chosen selector of each group
// latched, the groups an incomplete press still needs framed for a while, and the dark veil
// while the link is down, under which every control still presses.
#include <QPainter>
#include <QtTest>
#include <map>
#include <set>

#include "pages/controlpage.h"
#include "pages/pageoverlay.h"
#include "skin/skinbutton.h"
#include "tests/pages/linkcapture.h"
#include "tests/pages/pagedriver.h"
#include "tests/pages/pagehost.h"

using pagetest::click;

namespace {

QStringList toList(const std::vector<std::string>& v) {
    QStringList out;
    for (const auto& s : v) out << QString::fromStdString(s);
    return out;
}

// Refuses every string (0 bytes taken), as the link does while it is down; counts the offers.
struct RefusingSink : vex::CommandSink {
    QStringList offered;
    int sendCommand(std::string_view text) override {
        offered << QString::fromLatin1(text.data(), static_cast<int>(text.size()));
        return 0;
    }
};

QImage grabOf(QWidget* w, const QRect& r = QRect()) {
    return w->grab(r.isNull() ? w->rect() : r).toImage().convertToFormat(QImage::Format_RGB32);
}

double meanLuminance(const QImage& image) {
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) sum += qGray(image.pixel(x, y));
    return sum / (image.width() * image.height());
}

// Empty when the images are the same; else where they first differ.
QString difference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return QStringLiteral("sizes differ");
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return QStringLiteral("at %1,%2: %3 vs %4")
                    .arg(x)
                    .arg(y)
                    .arg(a.pixel(x, y), 0, 16)
                    .arg(b.pixel(x, y), 0, 16);
    return QString();
}

#define COMPARE_IMAGES(a, b)                     \
    do {                                         \
        const QString d_ = difference((a), (b)); \
        QVERIFY2(d_.isEmpty(), qPrintable(d_));  \
    } while (false)

int countColour(const QImage& image, QRgb colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) ++n;
    return n;
}

// The selector buttons of `def`, with their slots.
std::vector<const vex::ButtonDef*> selectors(const vex::PageDef& def) {
    std::vector<const vex::ButtonDef*> out;
    for (const vex::ButtonDef& b : def.buttons)
        if (b.kind == vex::ButtonKind::Selector) out.push_back(&b);
    return out;
}

bool amber(QRgb c) {
    return qRed(c) > 200 && qGreen(c) > 130 && qBlue(c) < 90;
}

// The frame round a group shows: amber halfway down its left and right sides and halfway along
// its top and bottom.
bool framed(const QImage& page, const QRect& group) {
    const int m = PageOverlay::kMarkMargin;
    const QPoint c = group.center();
    return amber(page.pixel(group.left() - m, c.y())) &&
           amber(page.pixel(group.right() + m, c.y())) &&
           amber(page.pixel(c.x(), group.top() - m)) &&
           amber(page.pixel(c.x(), group.bottom() + m));
}

}  // namespace

class FeedbackTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_capture.open()); }
    void cleanupTestCase() { m_capture.close(); }
    void init();
    void cleanup();

    void startsWithOnlyTheInitialChoicesLatched();
    void clickLatchesTheChoiceWithinItsGroupOnly_data();
    void clickLatchesTheChoiceWithinItsGroupOnly();
    void incompletePressSendsNothingAndFramesWhatIsMissing_data();
    void incompletePressSendsNothingAndFramesWhatIsMissing();
    void aNewMarkReplacesTheOneShowing();
    void completePressSaysNothingAndMarksNothing();
    void linkDownVeilsThePageWhileItsControlsStillPress();
    void veilTakesNoMouseAndNoFocus();
    void stripBelowTheBitmapIsBlackAndVeiledAlike();

private:
    ControlPage* show(const vex::PageDef& def);
    QStringList sent() { return toList(m_capture.take()); }
    // The pointer somewhere on the page that no control covers.
    void pointerAway(ControlPage* page);

    LinkCapture m_capture;
    PageHost* m_host = nullptr;
};

void FeedbackTest::init() {
    m_host = new PageHost(&m_capture.link());
    m_host->createAllPages();
    m_host->show();
    m_host->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_host));
    QCOMPARE(sent(), QStringList());
}

void FeedbackTest::cleanup() {
    delete m_host;
    m_host = nullptr;
    sent();
}

ControlPage* FeedbackTest::show(const vex::PageDef& def) {
    ControlPage* page = m_host->page(def);
    m_host->showPage(page);
    QCoreApplication::processEvents();
    return page;
}

void FeedbackTest::pointerAway(ControlPage* page) {
    const QPoint away(3, 3);
    QCOMPARE(page->childAt(away), nullptr);
    pagetest::move(page, away);
    for (const vex::ButtonDef& b : page->def().buttons)
        QTRY_VERIFY(!page->button(b.id)->isHovering());
}

void FeedbackTest::startsWithOnlyTheInitialChoicesLatched() {
    // Audio starts on MAIN; Signal with nothing chosen.
    ControlPage* audio = show(vex::kAudioPage);
    pointerAway(audio);
    const QImage shot = grabOf(audio);
    for (const vex::ButtonDef* b : selectors(vex::kAudioPage)) {
        const bool main = b->id == 1019;
        QCOMPARE(audio->button(b->id)->isSelected(), main);
        QCOMPARE(countColour(shot.copy(audio->button(b->id)->geometry()),
                             SkinButton::kSelectedEdgeColour) > 0,
                 main);
    }
    ControlPage* signal = show(vex::kSignalPage);
    pointerAway(signal);
    for (const vex::ButtonDef* b : selectors(vex::kSignalPage))
        QVERIFY(!signal->button(b->id)->isSelected());
    QCOMPARE(countColour(grabOf(signal), SkinButton::kSelectedEdgeColour), 0);
    for (const vex::PageDef* def : vex::allPages())
        for (const vex::ButtonDef& b : def->buttons)
            if (b.kind != vex::ButtonKind::Selector)
                QVERIFY(!m_host->page(*def)->button(b.id)->isSelected());
}

void FeedbackTest::clickLatchesTheChoiceWithinItsGroupOnly_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("id");
    // Every selector of every page.
    for (const vex::PageDef* def : vex::allPages())
        for (const vex::ButtonDef* b : selectors(*def))
            QTest::addRow("%s %s (%s)", def->name, b->label, b->group)
                << QString::fromLatin1(def->name) << b->id;
}

void FeedbackTest::clickLatchesTheChoiceWithinItsGroupOnly() {
    QFETCH(QString, page);
    QFETCH(int, id);
    const vex::PageDef& def = *vex::findPage(page.toStdString());
    const vex::ButtonDef& chosen = *vex::findButton(def, id);
    ControlPage* p = show(def);
    SkinButton* button = p->button(id);
    // Another choice in each group first, so that every group has one and this one is not it.
    std::set<int> slotsChosen;
    for (const vex::ButtonDef* b : selectors(def))
        if (b->id != id && slotsChosen.insert(b->slot).second) click(p->button(b->id));
    pointerAway(p);
    QVERIFY(!button->isSelected());
    const QImage unselected = grabOf(p, button->geometry());
    std::map<int, bool> before;
    for (const vex::ButtonDef* b : selectors(def)) before[b->id] = p->button(b->id)->isSelected();

    QSignalSpy changed(p, &ControlPage::selectionChanged);
    QSignalSpy notices(p, &ControlPage::notice);
    click(button);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(notices.count(), 1);
    QCOMPARE(notices.at(0).at(0).toString(), QString());  // a choice has nothing to tell
    QVERIFY(button->isSelected());
    for (const vex::ButtonDef* b : selectors(def)) {
        if (b->id == id) continue;
        if (b->slot == chosen.slot)
            QVERIFY2(!p->button(b->id)->isSelected(), b->label);  // the rest of its group
        else
            QCOMPARE(p->button(b->id)->isSelected(), before[b->id]);  // other groups kept
    }
    pointerAway(p);
    const QImage selected = grabOf(p, button->geometry());
    QVERIFY(selected != unselected);
    QVERIFY(countColour(selected, SkinButton::kSelectedEdgeColour) > 100);
    QCOMPARE(countColour(unselected, SkinButton::kSelectedEdgeColour), 0);

    // The same choice again changes nothing and says so by not signalling.
    click(button);
    QCOMPARE(changed.count(), 1);
    QVERIFY(button->isSelected());
    pointerAway(p);
    COMPARE_IMAGES(grabOf(p, button->geometry()), selected);
    QCOMPARE(sent(), QStringList());
}

void FeedbackTest::incompletePressSendsNothingAndFramesWhatIsMissing_data() {
    QTest::addColumn<QList<int>>("choices");
    QTest::addColumn<int>("input");
    QTest::addColumn<QString>("says");
    QTest::addColumn<unsigned>("missing");
    QTest::newRow("from start-up, DVI")
        << QList<int>() << 1016 << "choose a control selection and an output source first"
        << 0b011u;
    QTest::newRow("video only, DVI")
        << QList<int>{1018} << 1016 << "choose an output source first" << 0b010u;
    QTest::newRow("MAIN only, YPbPr 1")
        << QList<int>{1022} << 1010 << "choose a control selection first" << 0b001u;
}

void FeedbackTest::incompletePressSendsNothingAndFramesWhatIsMissing() {
    QFETCH(QList<int>, choices);
    QFETCH(int, input);
    QFETCH(QString, says);
    QFETCH(unsigned, missing);
    ControlPage* page = show(vex::kSignalPage);
    for (int id : choices) click(page->button(id));
    pointerAway(page);
    const QImage before = grabOf(page);
    const QRect control = page->selectorGroupRect(0);
    const QRect output = page->selectorGroupRect(1);
    QVERIFY(!control.isEmpty() && !output.isEmpty());
    QVERIFY(!framed(before, control) && !framed(before, output));

    // The text is the logic's own for these missing groups.
    vex::PressOutcome incomplete;
    incomplete.kind = vex::PressOutcome::Kind::Incomplete;
    incomplete.missingSlots = missing;
    QCOMPARE(QString::fromStdString(vex::outcomeText(vex::kSignalPage, incomplete)), says);

    QSignalSpy notices(page, &ControlPage::notice);
    click(page->button(input));
    QCOMPARE(sent(), QStringList());  // nothing reached the listener
    QCOMPARE(notices.count(), 1);
    QCOMPARE(notices.at(0).at(0).toString(), says);
    QCOMPARE(page->markedSlots(), missing);
    pointerAway(page);
    const QImage marked = grabOf(page);
    QCOMPARE(framed(marked, control), bool(missing & 1));
    QCOMPARE(framed(marked, output), bool(missing & 2));
    // Nothing else changed: outside the frames the page is as it was.
    QImage outside = marked;
    QImage outsideBefore = before;
    for (const QRect& g : {control, output}) {
        const QRect around = g.adjusted(-8, -8, 8, 8);
        QPainter(&outside).fillRect(around, Qt::black);
        QPainter(&outsideBefore).fillRect(around, Qt::black);
    }
    COMPARE_IMAGES(outside, outsideBefore);

    // It goes by itself, and the page looks as before.
    QTRY_COMPARE_WITH_TIMEOUT(page->markedSlots(), 0u, ControlPage::kMissingMarkMs * 4);
    QCoreApplication::processEvents();
    COMPARE_IMAGES(grabOf(page), before);
}

void FeedbackTest::aNewMarkReplacesTheOneShowing() {
    ControlPage* page = show(vex::kSignalPage);
    click(page->button(1016));  // DVI with nothing chosen
    QCOMPARE(page->markedSlots(), 0b011u);
    click(page->button(1018));  // video: the choice does not clear the mark
    QCOMPARE(page->markedSlots(), 0b011u);
    click(page->button(1016));
    QCOMPARE(page->markedSlots(), 0b010u);
    pointerAway(page);
    const QImage shot = grabOf(page);
    QVERIFY(!framed(shot, page->selectorGroupRect(0)));
    QVERIFY(framed(shot, page->selectorGroupRect(1)));
    page->markMissing(0);  // cleared at once
    QCOMPARE(page->markedSlots(), 0u);
    QVERIFY(!framed(grabOf(page), page->selectorGroupRect(1)));
    QCOMPARE(sent(), QStringList());
}

void FeedbackTest::completePressSaysNothingAndMarksNothing() {
    ControlPage* page = show(vex::kSignalPage);
    click(page->button(1018));  // video
    click(page->button(1022));  // MAIN
    QSignalSpy notices(page, &ControlPage::notice);
    click(page->button(1016));  // DVI
    QCOMPARE(sent(), QStringList({"18*02!"}));
    QCOMPARE(notices.count(), 1);
    QCOMPARE(notices.at(0).at(0).toString(), QString());
    QCOMPARE(page->markedSlots(), 0u);
}

void FeedbackTest::linkDownVeilsThePageWhileItsControlsStillPress() {
    RefusingSink refusing;
    PageHost host(&refusing);
    ControlPage* page = host.createPage(vex::kAudioPage);
    host.show();
    host.showPage(page);
    host.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&host));
    pointerAway(page);
    const QImage up = grabOf(page);
    QVERIFY(page->linkUp());

    page->setLinkUp(false);
    QVERIFY(!page->linkUp());
    const QImage down = grabOf(page);
    const double lit = meanLuminance(up);
    const double veiled = meanLuminance(down);
    QVERIFY2(veiled < 0.7 * lit, qPrintable(QStringLiteral("%1 -> %2").arg(lit).arg(veiled)));
    // Everything under it, background and controls alike, is darker.
    for (QPoint p : {QPoint(3, 3), QPoint(555, 475), page->button(1019)->geometry().center(),
                     page->button(1026)->geometry().center()})
        QVERIFY(qGray(down.pixel(p)) < qGray(up.pixel(p)));

    // A press under the veil still reaches the logic; the refusing sink makes it "not sent".
    QSignalSpy notices(page, &ControlPage::notice);
    SkinButton* plus = page->button(1023);
    click(plus);
    QCOMPARE(refusing.offered, QStringList({"84*10!"}));
    QCOMPARE(notices.count(), 1);
    QCOMPARE(notices.at(0).at(0).toString(), QString("not sent: no connection"));
    // The pointer on a button still shows its hover face, under the veil.
    SkinButton* enter = page->button(1026);
    pointerAway(page);
    const QImage restingEnter = grabOf(page, enter->geometry());
    pagetest::move(enter, enter->rect().center());
    QTRY_VERIFY(enter->isHovering());
    QVERIFY(grabOf(page, enter->geometry()) != restingEnter);
    // A choice made under the veil latches.
    click(page->button(1021));
    QVERIFY(page->button(1021)->isSelected());
    click(page->button(1019));  // back to MAIN
    QVERIFY(page->button(1019)->isSelected());

    page->setLinkUp(true);
    pointerAway(page);
    COMPARE_IMAGES(grabOf(page), up);
}

void FeedbackTest::veilTakesNoMouseAndNoFocus() {
    ControlPage* page = show(vex::kOtherPage);
    page->setLinkUp(false);
    QCoreApplication::processEvents();
    // Every control is still the widget under its centre, and the keyboard never lands on the
    // veil.
    for (const vex::ButtonDef& b : page->def().buttons)
        QCOMPARE(page->childAt(page->button(b.id)->geometry().center()), page->button(b.id));
    QCOMPARE(page->childAt(QPoint(3, 3)), nullptr);
    page->button(page->def().buttons.front().id)->setFocus(Qt::TabFocusReason);
    for (size_t i = 0; i < page->def().buttons.size() * 2; ++i) {
        QTest::keyClick(m_host->windowHandle(), Qt::Key_Tab);
        QVERIFY(qobject_cast<PageOverlay*>(QApplication::focusWidget()) == nullptr);
    }
    // With a live link the press goes out as ever: the veil is only a look.
    click(page->button(1013));
    QCOMPARE(sent(), QStringList({"02*13!"}));
    page->setLinkUp(true);
}

void FeedbackTest::stripBelowTheBitmapIsBlackAndVeiledAlike() {
    // The page paints every pixel, the strip under its 480 px bitmap black; the veil over it
    // leaves it black, however often the page repaints.
    ControlPage* page = show(vex::kSwitchPage);
    for (int round = 0; round < 3; ++round) {
        page->setLinkUp(round % 2 == 0);
        for (QPoint p : {QPoint(0, 480), QPoint(280, 490), QPoint(559, 498)})
            QCOMPARE(grabOf(page).pixel(p), qRgb(0, 0, 0));
    }
    page->setLinkUp(true);
}

QTEST_MAIN(FeedbackTest)
#include "tst_pages_feedback.moc"
