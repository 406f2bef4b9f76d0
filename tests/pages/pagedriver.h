// Real input for page tests: mouse and key events go in through the top-level window (as the
// window system would deliver them), so the widget under the pointer is found by position.
#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>

class ControlPage;
class SkinSlider;
class QWidget;

namespace pagetest {

// A point of `w` in its top-level window; a null `local` means the centre of `w`.
QPoint inWindow(QWidget* w, QPoint local = QPoint());

void press(QWidget* w, QPoint local = QPoint());
void release(QWidget* w, QPoint local = QPoint());
void move(QWidget* w, QPoint local);
void click(QWidget* w, QPoint local = QPoint());
// Press, release, press, release within the double-click time: Qt turns the second press
// into a double-click event.
void doubleClick(QWidget* w, QPoint local = QPoint());

// Gives `w` the keyboard focus and types `key` (press and release) into the window.
void keyClick(QWidget* w, int key);

// Presses the thumb and moves the pointer one pixel at a time until the slider reaches
// `target` (clamped to its range). Releases unless `release` is false. True when the slider
// got there. `end` receives the last pointer position (slider coordinates).
bool dragSlider(SkinSlider* slider, int target, bool release = true, QPoint* end = nullptr);

// Runs a small script on a page, one action per entry:
//   "click ID", "dclick ID"       a button at its centre
//   "drag ID min|max|N"           a slider's thumb to a position
//   "key ID Left|Right|Home|End"  a key on a slider (focus given to it first)
//   "set ID N"                    set a slider position directly (sends nothing)
// False, with `error` set, on a malformed action or a control the page does not have.
bool runActions(ControlPage* page, const QStringList& actions, QString* error);

}  // namespace pagetest
