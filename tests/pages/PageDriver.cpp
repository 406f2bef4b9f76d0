/*
 * Plays mouse and keyboard input into a page by sending events to its top-level QWindow, so Qt
 * itself picks the widget that receives them. RunActions parses short text actions, finds each
 * control by id and passes it to Click, DoubleClick, DragSlider or KeyClick, which share WindowOf.
 * The "set" action is the exception: it calls the slider directly.
 */
#include "PageDriver.h"

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include "pages/PageDlg.h"
#include "skin/GdipButton.h"
#include "skin/SliderCtrlEx.h"

namespace pagetest {

namespace {

// windowHandle is null until the top-level widget has a native window, so the page must have been
// shown before input is sent.
QWindow* WindowOf(QWidget* w) {
    return w->window()->windowHandle();
}

}  // namespace

QPoint InWindow(QWidget* w, QPoint local) {
    // Qt counts (0, 0) as null, so asking for the top-left pixel gives the centre instead.
    if (local.isNull()) local = w->rect().center();
    return w->mapTo(w->window(), local);
}

void Press(QWidget* w, QPoint local) {
    QTest::mousePress(WindowOf(w), Qt::LeftButton, {}, InWindow(w, local));
}

void Release(QWidget* w, QPoint local) {
    QTest::mouseRelease(WindowOf(w), Qt::LeftButton, {}, InWindow(w, local));
}

void Move(QWidget* w, QPoint local) {
    QTest::mouseMove(WindowOf(w), InWindow(w, local));
}

void Click(QWidget* w, QPoint local) {
    QTest::mouseClick(WindowOf(w), Qt::LeftButton, {}, InWindow(w, local));
}

void DoubleClick(QWidget* w, QPoint local) {
    QTest::mouseDClick(WindowOf(w), Qt::LeftButton, {}, InWindow(w, local));
}

void KeyClick(QWidget* w, int key) {
    // The window hands key events to its focus widget, so the focus has to be set first.
    w->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(WindowOf(w), static_cast<Qt::Key>(key));
}

bool DragSlider(CSliderCtrlEx* slider, int target, bool release, QPoint* end) {
    target = std::clamp(target, slider->minimum(), slider->maximum());
    QPoint at = slider->ThumbRect().center();
    Press(slider, at);
    // Larger positions are taken to lie to the right. If the slider is already at the target, the
    // loop does not run and the thumb is only pressed.
    const int dir = target >= slider->GetPos() ? 1 : -1;
    // Bounded: the whole width and a margin past either end.
    for (int i = 0; i < slider->width() + 40 && slider->GetPos() != target; ++i) {
        at.rx() += dir;
        Move(slider, at);
    }
    const bool reached = slider->GetPos() == target;
    if (release) Release(slider, at);
    if (end) *end = at;
    return reached;
}

bool RunActions(CPageDlg* page, const QStringList& actions, QString* error) {
    for (const QString& action : actions) {
        const QStringList w = action.split(' ', Qt::SkipEmptyParts);
        // Fills `error` and returns false, so each error exit is one statement. The script stops
        // there, and actions already run stay in effect.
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
            CGdipButton* b = page->Button(id);
            if (!b) return fail("no such button");
            if (verb == "click")
                Click(b);
            else
                DoubleClick(b);
            continue;
        }
        CSliderCtrlEx* s = page->Slider(id);
        if (!s || w.size() != 3) return fail("no such slider, or no argument");
        const QString& arg = w[2];
        if (verb == "drag") {
            // For "min" and "max", `ok` is still true from the id; otherwise toInt overwrites it.
            // DragSlider clamps the number, so 250 on a slider that ends at 100 drags to 100 and
            // succeeds.
            const int target = arg == "min"   ? s->minimum()
                               : arg == "max" ? s->maximum()
                                              : arg.toInt(&ok);
            if (!ok && arg != "min" && arg != "max") return fail("bad position");
            if (!DragSlider(s, target)) return fail("the thumb did not get there");
        } else if (verb == "key") {
            const int key = arg == "Left"    ? Qt::Key_Left
                            : arg == "Right" ? Qt::Key_Right
                            : arg == "Home"  ? Qt::Key_Home
                            : arg == "End"   ? Qt::Key_End
                                             : 0;
            // 0 marks a name that is not in the list above.
            if (!key) return fail("bad key");
            KeyClick(s, key);
        } else if (verb == "set") {
            const int pos = arg.toInt(&ok);
            if (!ok) return fail("bad position");
            s->SetPos(pos);
        } else {
            return fail("unknown verb");
        }
    }
    return true;
}

}  // namespace pagetest
