/*
 * Drives a page as a user would: events enter at the top-level QWindow, and Qt routes them to the
 * widget by position or focus. runActions is the text front end; it looks up a button or slider by
 * id and hands it to click, doubleClick, dragSlider or keyClick. dragSlider is built from press,
 * move and release and reads the slider's position after each step to decide when to stop.
 */
#include "tests/pages/pagedriver.h"

#include <QTest>
#include <QWidget>
#include <QWindow>
#include <algorithm>

#include "pages/controlpage.h"
#include "skin/skinbutton.h"
#include "skin/skinslider.h"

namespace pagetest {

namespace {

// Needs a page that has been shown: before the native window exists, windowHandle returns null.
QWindow* windowOf(QWidget* w) {
    return w->window()->windowHandle();
}

}  // namespace

QPoint inWindow(QWidget* w, QPoint local) {
    // QPoint(0, 0) is null to Qt, so the top-left pixel cannot be addressed this way; use (1, 0)
    // or (0, 1) to get next to it.
    if (local.isNull()) local = w->rect().center();
    return w->mapTo(w->window(), local);
}

void press(QWidget* w, QPoint local) {
    QTest::mousePress(windowOf(w), Qt::LeftButton, {}, inWindow(w, local));
}

void release(QWidget* w, QPoint local) {
    QTest::mouseRelease(windowOf(w), Qt::LeftButton, {}, inWindow(w, local));
}

void move(QWidget* w, QPoint local) {
    QTest::mouseMove(windowOf(w), inWindow(w, local));
}

void click(QWidget* w, QPoint local) {
    QTest::mouseClick(windowOf(w), Qt::LeftButton, {}, inWindow(w, local));
}

void doubleClick(QWidget* w, QPoint local) {
    QTest::mouseDClick(windowOf(w), Qt::LeftButton, {}, inWindow(w, local));
}

void keyClick(QWidget* w, int key) {
    // Without the focus, the window would pass the key to whichever widget holds it at the time.
    w->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(windowOf(w), static_cast<Qt::Key>(key));
}

bool dragSlider(SkinSlider* slider, int target, bool release, QPoint* end) {
    target = std::clamp(target, slider->minimum(), slider->maximum());
    QPoint at = slider->thumbRect().center();
    press(slider, at);
    // Assumes that positions grow to the right; a target equal to the current position needs no
    // move at all.
    const int dir = target >= slider->sliderPosition() ? 1 : -1;
    // Bounded: the whole width and a margin past either end.
    for (int i = 0; i < slider->width() + 40 && slider->sliderPosition() != target; ++i) {
        at.rx() += dir;
        // One pixel per step, so the drag ends at the first pixel that yields the target. If a
        // pixel jumps over that value, the loop runs to its bound and the result is false.
        move(slider, at);
    }
    const bool reached = slider->sliderPosition() == target;
    // The bool parameter hides the function of the same name, hence the qualified call.
    if (release) pagetest::release(slider, at);
    if (end) *end = at;
    return reached;
}

bool runActions(ControlPage* page, const QStringList& actions, QString* error) {
    for (const QString& action : actions) {
        const QStringList w = action.split(' ', Qt::SkipEmptyParts);
        // Puts the action's text before the reason, as in "click 5: no such button". Nothing after
        // the failing action runs, and earlier ones are not undone.
        auto fail = [&](const char* why) {
            if (error) *error = QStringLiteral("%1: %2").arg(action, QLatin1String(why));
            return false;
        };
        if (w.size() < 2) return fail("malformed");
        bool ok = false;
        const int id = w[1].toInt(&ok);
        if (!ok) return fail("no control id");
        const QString& verb = w[0];
        if (verb == "click" || verb == "dclick") {
            SkinButton* b = page->button(id);
            if (!b) return fail("no such button");
            if (verb == "click")
                click(b);
            else
                doubleClick(b);
            continue;
        }
        SkinSlider* s = page->slider(id);
        if (!s || w.size() != 3) return fail("no such slider, or no argument");
        const QString& arg = w[2];
        if (verb == "drag") {
            // `ok` keeps its true value from the id for "min" and "max", and toInt sets it for
            // anything else, so "drag 5 abc" fails as a bad position.
            const int target = arg == "min"   ? s->minimum()
                               : arg == "max" ? s->maximum()
                                              : arg.toInt(&ok);
            if (!ok && arg != "min" && arg != "max") return fail("bad position");
            if (!dragSlider(s, target)) return fail("the thumb did not get there");
        } else if (verb == "key") {
            const int key = arg == "Left"    ? Qt::Key_Left
                            : arg == "Right" ? Qt::Key_Right
                            : arg == "Home"  ? Qt::Key_Home
                            : arg == "End"   ? Qt::Key_End
                                             : 0;
            // No listed key has the value 0, so 0 can stand for an unrecognised name.
            if (!key) return fail("bad key");
            keyClick(s, key);
        } else if (verb == "set") {
            const int position = arg.toInt(&ok);
            if (!ok) return fail("bad position");
            s->setValue(position);
        } else {
            return fail("unknown verb");
        }
    }
    return true;
}

}  // namespace pagetest
