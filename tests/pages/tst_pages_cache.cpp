// A page painted from its picture shows the pixels it shows without it: after each change made
// by real input (the pointer on a button, a press, a selection, the focus ring, a slider moved)
// and by the owner (veil, marks, a new background, a resize), the window's own pixels and a grab
// of the page equal a grab of the same page drawn with its picture off, every control painting
// itself.
#include <QScreen>
#include <QtTest>
#include <set>

#include "pages/controlpage.h"
#include "skin/skinbutton.h"
#include "skin/skinslider.h"
#include "tests/pages/pagedriver.h"
#include "tests/pages/pagehost.h"

namespace {

// Gives both sides of a comparison the same 32-bit layout with an opaque alpha byte, so that whole
// pixels can be compared as numbers.
QImage rgb(const QImage& image) {
    return image.convertToFormat(QImage::Format_RGB32);
}

// Empty when the images are the same; else where they first differ.
QString difference(const QImage& a, const QImage& b) {
    // Checked first because the loops below take their bounds from a alone and would read outside
    // b if it were smaller.
    if (a.size() != b.size())
        return QStringLiteral("sizes differ: %1x%2 vs %3x%4")
            .arg(a.width())
            .arg(a.height())
            .arg(b.width())
            .arg(b.height());
    for (int y = 0; y < a.height(); ++y) {
        // The cast holds only for formats of 32 bits a pixel, so images have to pass through rgb()
        // before they come here.
        const auto* la = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* lb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            if (la[x] != lb[x])
                return QStringLiteral("at %1,%2: %3 vs %4")
                    .arg(x)
                    .arg(y)
                    .arg(la[x], 0, 16)
                    .arg(lb[x], 0, 16);
    }
    return QString();
}

// Handling one event can post another, such as a repaint request, so a single round may leave work
// behind. The rounds are limited and don't wait for timers that are not yet due.
void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// What the window shows of the page now: its backing store, as the repaints left it.
QImage onScreen(ControlPage* page) {
    // grabWindow() counts from the window's corner, not the page's, so the page's origin is mapped
    // to the window first.
    const QPoint at = page->mapTo(page->window(), QPoint(0, 0));
    return rgb(
        page->screen()
            ->grabWindow(page->window()->winId(), at.x(), at.y(), page->width(), page->height())
            .toImage());
}

// Empty when the page on screen and grabbed equals the page grabbed with its picture off; else
// what differs. The picture is made anew afterwards, so the next change is drawn into it alone.
QString compareWithoutPicture(ControlPage* page, const QString& what) {
    settle();
    // Read before the grab and before the picture is switched off, so that it holds what the
    // ordinary repaints left on screen and nothing this function caused.
    const QImage screen = onScreen(page);
    const QImage grabbed = rgb(page->grab().toImage());
    page->setCached(false);
    const QImage reference = rgb(page->grab().toImage());
    // Switched back on before the comparisons, so that an early return with a difference still
    // leaves the page cached.
    page->setCached(true);
    // repaint() paints at once, whereas update() would wait for the event loop and could take in
    // the test's next change as well.
    page->repaint();
    if (const QString d = difference(screen, reference); !d.isEmpty())
        return what + QStringLiteral(", on screen ") + d;
    if (const QString d = difference(grabbed, reference); !d.isEmpty())
        return what + QStringLiteral(", grabbed ") + d;
    return QString();
}

// A macro because QVERIFY2 returns from the function it stands in: here that is the test itself,
// and the failure is reported at the test's own line. The do-while makes it a single statement.
#define VERIFY_AS_WITHOUT_PICTURE(page, what)                     \
    do {                                                          \
        const QString d_ = compareWithoutPicture((page), (what)); \
        QVERIFY2(d_.isEmpty(), qPrintable(d_));                   \
    } while (false)

QString label(const vex::ButtonDef& b) {
    return QString::fromUtf8(b.label).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

}  // namespace

class PageCacheTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this slot by its name after each test function and after each data row, failed
    // ones included.
    void cleanup();

    // Qt Test pairs a _data slot with its test by name, so the two have to be renamed together.
    void everyButtonStateDrawsAsWithoutThePicture_data();
    void everyButtonStateDrawsAsWithoutThePicture();
    void focusRingOnEveryControlDrawsAsWithoutThePicture_data();
    void focusRingOnEveryControlDrawsAsWithoutThePicture();
    void marksAndVeilDrawAsWithoutThePicture_data();
    void marksAndVeilDrawAsWithoutThePicture();
    void movedSlidersDrawAsWithoutThePicture_data();
    void movedSlidersDrawAsWithoutThePicture();
    void aResizeDropsThePicture();
    void aNewBackgroundShows();
    void aNewFaceShows();

private:
    // Returns null when the page is unknown or its window doesn't become active, so callers check
    // the result before using it.
    ControlPage* show(const QString& name);
    void pointerAway(ControlPage* page);

    // Made by show() and deleted by cleanup(), so every test and row starts with a fresh window.
    PageHost* m_host = nullptr;
};

void PageCacheTest::cleanup() {
    delete m_host;
    // Without the reset, a row whose show() returns before making a host would have cleanup()
    // delete the previous one a second time.
    m_host = nullptr;
}

ControlPage* PageCacheTest::show(const QString& name) {
    const vex::PageDef* def = vex::findPage(name.toStdString());
    if (!def) return nullptr;
    // The old pointer is overwritten without a delete, so call show() once at most in a test.
    m_host = new PageHost(nullptr, def);
    ControlPage* page = m_host->page(*def);
    m_host->show();
    m_host->showPage(page);
    m_host->activateWindow();
    // Keyboard focus needs an active window. On failure the host stays in m_host for cleanup() to
    // delete.
    if (!QTest::qWaitForWindowActive(m_host)) return nullptr;
    settle();
    return page;
}

void PageCacheTest::pointerAway(ControlPage* page) {
    const QPoint away(3, 3);
    // The spot must be bare page: over a child, the move would enter that control instead of
    // leaving them all.
    QCOMPARE(page->childAt(away), nullptr);
    pagetest::move(page, away);
    // The end of a hover arrives through events, so each button is polled until it has noticed.
    for (const vex::ButtonDef& b : page->def().buttons)
        QTRY_VERIFY(!page->button(b.id)->isHovering());
}

namespace {

void addPageRows(bool withVeil) {
    QTest::addColumn<QString>("page");
    QTest::addColumn<bool>("veiled");
    for (const vex::PageDef* def : vex::allPages())
        for (const bool veiled : {false, true}) {
            // With withVeil set, a page named signal gives two rows, "signal" and "signal veiled";
            // without it, only the first.
            if (veiled && !withVeil) continue;
            QTest::addRow("%s%s", def->name, veiled ? " veiled" : "")
                << QString::fromLatin1(def->name) << veiled;
        }
}

}  // namespace

void PageCacheTest::everyButtonStateDrawsAsWithoutThePicture_data() {
    addPageRows(true);
}

void PageCacheTest::everyButtonStateDrawsAsWithoutThePicture() {
    QFETCH(QString, page);
    QFETCH(bool, veiled);
    ControlPage* p = show(page);
    QVERIFY(p);
    // If the page were not cached, the test would compare two drawings made the same way and prove
    // nothing.
    QVERIFY(p->isCached());
    p->setLinkUp(!veiled);
    pointerAway(p);
    VERIFY_AS_WITHOUT_PICTURE(p, "at rest");

    // Each button: the pointer on it, pressed, released over it, the pointer gone. Presses latch
    // selectors (and let go of the others in their group), move sliders, and mark the groups an
    // incomplete press still needs.
    std::set<SkinButton::Face> seen;
    // Notes whether the page has a selector at all, since the two selected faces are demanded only
    // then.
    bool selectors = false;
    for (const vex::ButtonDef& b : p->def().buttons) {
        SkinButton* button = p->button(b.id);
        selectors |= b.kind == vex::ButtonKind::Selector;
        pagetest::move(button, button->rect().center());
        QTRY_VERIFY(button->isHovering());
        seen.insert(button->face());
        VERIFY_AS_WITHOUT_PICTURE(p, label(b) + " hovered");
        pagetest::press(button);
        // Shows that the press reached the button, so the comparison below really covers the
        // pressed state.
        QVERIFY(button->isDown());
        seen.insert(button->face());
        VERIFY_AS_WITHOUT_PICTURE(p, label(b) + " pressed");
        pagetest::release(button);
        seen.insert(button->face());
        VERIFY_AS_WITHOUT_PICTURE(p, label(b) + " released");
        pointerAway(p);
        // With the pointer gone, a latched selector can show its plain selected face, which the
        // hover hides until now.
        seen.insert(button->face());
        VERIFY_AS_WITHOUT_PICTURE(p, label(b) + " left");
    }
    // Guards against an empty success: the comparisons would also pass if the input had never
    // changed a face.
    for (SkinButton::Face face :
         {SkinButton::Face::Standard, SkinButton::Face::Hover, SkinButton::Face::Pressed})
        QVERIFY(seen.count(face));
    if (selectors) {
        QVERIFY(seen.count(SkinButton::Face::Selected));
        QVERIFY(seen.count(SkinButton::Face::SelectedHover));
    }
    p->setLinkUp(true);
    VERIFY_AS_WITHOUT_PICTURE(p, "veil gone");
}

void PageCacheTest::focusRingOnEveryControlDrawsAsWithoutThePicture_data() {
    addPageRows(true);
}

void PageCacheTest::focusRingOnEveryControlDrawsAsWithoutThePicture() {
    QFETCH(QString, page);
    QFETCH(bool, veiled);
    ControlPage* p = show(page);
    QVERIFY(p);
    p->setLinkUp(!veiled);
    pointerAway(p);
    // Tab from the first control of the page through all of them, and once past the last.
    const int controls = static_cast<int>(p->def().buttons.size() + p->def().sliders.size());
    QWidget* first = p->button(p->def().buttons.front().id);
    // The first button need not come first in the tab order, so this walks back until the widget
    // before is not a direct child of the page or takes no focus.
    while (QWidget* before = first->previousInFocusChain()) {
        if (before->parentWidget() != p || before->focusPolicy() == Qt::NoFocus) break;
        first = before;
    }
    // Focus given as Tab gives it (showing the window may have focused it already).
    if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
    // The focus was cleared above because setting it on a widget that already has it changes
    // nothing, and the Tab reason would be lost.
    first->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(first->hasFocus());
    std::set<QWidget*> ringed;
    for (int i = 0; i < controls; ++i) {
        QWidget* focused = QApplication::focusWidget();
        QVERIFY(focused && focused->parentWidget() == p);
        if (auto* b = qobject_cast<SkinButton*>(focused))
            QVERIFY2(b->showsFocusRing(), qPrintable(focused->accessibleName()));
        if (auto* s = qobject_cast<SkinSlider*>(focused)) QVERIFY(s->showsFocusRing());
        // A set ignores repeats, so if Tab came back to a control too early, the count after the
        // loop would fall short.
        ringed.insert(focused);
        VERIFY_AS_WITHOUT_PICTURE(p, focused->accessibleName() + " focused");
        // Sent to the window and not to the control, so the key finds the focused widget the way a
        // real one does.
        QTest::keyClick(m_host->windowHandle(), Qt::Key_Tab);
    }
    QCOMPARE(static_cast<int>(ringed.size()), controls);
    // The last Tab has moved the focus on from the last control, so its ring has to be gone from
    // the picture too.
    VERIFY_AS_WITHOUT_PICTURE(p, "focus gone on");
    p->setLinkUp(true);
}

void PageCacheTest::marksAndVeilDrawAsWithoutThePicture_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<unsigned>("missing");
    for (const vex::PageDef* def : vex::allPages()) {
        unsigned all = 0;
        for (int slot = 0; slot < 4; ++slot) {
            bool selected = false;
            for (const vex::ButtonDef& b : def->buttons)
                selected |= b.kind == vex::ButtonKind::Selector && b.slot == slot;
            if (!selected) continue;
            // Slot n is bit n of the mask. Selectors in slots 0 and 2 give rows with masks 1 and
            // 4, then the row for every slot with 5. A page without selectors gets no row.
            all |= 1u << slot;
            QTest::addRow("%s slot %d", def->name, slot)
                << QString::fromLatin1(def->name) << (1u << slot);
        }
        if (all != 0)
            QTest::addRow("%s every slot", def->name) << QString::fromLatin1(def->name) << all;
    }
}

void PageCacheTest::marksAndVeilDrawAsWithoutThePicture() {
    QFETCH(QString, page);
    QFETCH(unsigned, missing);
    ControlPage* p = show(page);
    QVERIFY(p);
    pointerAway(p);
    VERIFY_AS_WITHOUT_PICTURE(p, "unmarked");
    p->markMissing(missing);
    QCOMPARE(p->markedSlots(), missing);
    VERIFY_AS_WITHOUT_PICTURE(p, "marked");
    // Marks and veil are laid over each other in both orders: here the veil comes onto marks,
    // further down the marks come under a veil already there.
    p->setLinkUp(false);
    VERIFY_AS_WITHOUT_PICTURE(p, "marked and veiled");
    p->markMissing(0);
    VERIFY_AS_WITHOUT_PICTURE(p, "veiled");
    p->markMissing(missing);
    VERIFY_AS_WITHOUT_PICTURE(p, "veiled and marked again");
    p->setLinkUp(true);
    VERIFY_AS_WITHOUT_PICTURE(p, "marked, veil gone");
    // The marks go by themselves.
    QTRY_COMPARE_WITH_TIMEOUT(p->markedSlots(), 0u, ControlPage::kMissingMarkMs * 4);
    VERIFY_AS_WITHOUT_PICTURE(p, "marks gone");
}

void PageCacheTest::movedSlidersDrawAsWithoutThePicture_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<bool>("veiled");
    for (const vex::PageDef* def : vex::allPages())
        if (!def->sliders.empty())
            for (const bool veiled : {false, true})
                QTest::addRow("%s%s", def->name, veiled ? " veiled" : "")
                    << QString::fromLatin1(def->name) << veiled;
}

void PageCacheTest::movedSlidersDrawAsWithoutThePicture() {
    QFETCH(QString, page);
    QFETCH(bool, veiled);
    ControlPage* p = show(page);
    QVERIFY(p);
    p->setLinkUp(!veiled);
    // Each slider stops at a quarter of its range, then its maximum, then its minimum; a range of
    // 0 to 100 gives 25, 100 and 0. The thumb thus travels both ways, and the place it left has to
    // be redrawn each time.
    for (const vex::SliderDef& s : p->def().sliders) {
        SkinSlider* slider = p->slider(s.id);
        const QString name = QString::fromUtf8(s.meaning);
        // Held in the middle of a drag, then let go at either end.
        QVERIFY(pagetest::dragSlider(slider, s.min + (s.max - s.min) / 4, false));
        VERIFY_AS_WITHOUT_PICTURE(p, name + " held");
        // Let go where the thumb is now, so that the release itself moves nothing.
        pagetest::release(slider, slider->thumbRect().center());
        QVERIFY(pagetest::dragSlider(slider, s.max));
        VERIFY_AS_WITHOUT_PICTURE(p, name + " at its maximum");
        QVERIFY(pagetest::dragSlider(slider, s.min));
        VERIFY_AS_WITHOUT_PICTURE(p, name + " at its minimum");
    }
    p->setLinkUp(true);
}

void PageCacheTest::aResizeDropsThePicture() {
    ControlPage* p = show(QStringLiteral("switch"));
    QVERIFY(p);
    VERIFY_AS_WITHOUT_PICTURE(p, "before");
    const QSize size = p->size();
    p->resize(size.width(), 400);
    VERIFY_AS_WITHOUT_PICTURE(p, "shorter");
    // Back to its height: the rows that came back show the bitmap, the strip below it is black.
    p->resize(size);
    VERIFY_AS_WITHOUT_PICTURE(p, "as tall as before");
    const QImage shown = onScreen(p);
    QCOMPARE(shown.pixel(0, size.height() - 1), qRgb(0, 0, 0));
    const QImage background = p->background();
    if (background.isNull()) QSKIP("the page artwork is not embedded in this build");
    // Row 470 lay outside the page while it was 400 high, so this pixel has to have been drawn
    // again. The alpha byte is set because the screen image is always opaque and only the colours
    // matter.
    QCOMPARE(shown.pixel(3, 470), background.pixel(3, 470) | 0xFF000000u);
}

void PageCacheTest::aNewBackgroundShows() {
    ControlPage* p = show(QStringLiteral("signal"));
    QVERIFY(p);
    const QImage original = p->background();
    VERIFY_AS_WITHOUT_PICTURE(p, "before");
    QImage plain(560, 480, QImage::Format_RGB32);
    plain.fill(qRgb(20, 90, 40));
    p->setBackground(plain);
    VERIFY_AS_WITHOUT_PICTURE(p, "new background");
    // The comparison alone would pass if both ways of drawing kept the old background, so the
    // colour itself is checked, on screen and in the grab.
    QCOMPARE(onScreen(p).pixel(3, 3), qRgb(20, 90, 40));
    QCOMPARE(rgb(p->grab().toImage()).pixel(3, 3), qRgb(20, 90, 40));
    p->setBackground(original);
    VERIFY_AS_WITHOUT_PICTURE(p, "old background");
    // A null image has no pixel to compare with.
    if (!original.isNull()) QCOMPARE(onScreen(p).pixel(3, 3), original.pixel(3, 3));
}

void PageCacheTest::aNewFaceShows() {
    ControlPage* p = show(QStringLiteral("audio"));
    QVERIFY(p);
    pointerAway(p);
    SkinButton* button = p->button(p->def().buttons.front().id);
    const QImage original = button->faceImage();
    // Made at the button's own size, so the plain colour can cover it up to the centre pixel read
    // below.
    QImage plain(button->size(), QImage::Format_ARGB32_Premultiplied);
    plain.fill(qRgb(200, 30, 30));
    button->setFaceImage(plain);
    VERIFY_AS_WITHOUT_PICTURE(p, "new face");
    // The button's geometry is in page coordinates, the same as those of the image onScreen()
    // returns.
    QCOMPARE(onScreen(p).pixel(button->geometry().center()), qRgb(200, 30, 30));
    button->setFaceImage(original);
    VERIFY_AS_WITHOUT_PICTURE(p, "old face");
}

// Supplies main() with an application object. The moc file is included below because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_MAIN(PageCacheTest)
#include "tst_pages_cache.moc"
