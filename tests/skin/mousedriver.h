#pragma once

// Mouse input through the widget's window, the way the platform delivers it: enter and leave
// events, the implicit grab on press, and a double click's second press arriving as the
// double-click event.

#include <QWidget>
#include <QWindow>
#include <QtTest>

namespace mouse {

inline QWindow* windowOf(QWidget* widget) {
    return widget->window()->windowHandle();
}

inline QPoint inWindow(QWidget* widget, const QPoint& at) {
    return widget->mapTo(widget->window(), at);
}

inline void move(QWidget* widget, const QPoint& at) {
    QTest::mouseMove(windowOf(widget), inWindow(widget, at));
}

// The first pointer event a window gets only brings the pointer in; later ones enter widgets.
inline void prime(QWidget* window) {
    QTest::mouseMove(window->windowHandle(), QPoint(window->width() - 1, window->height() - 1));
}

inline void press(QWidget* widget, const QPoint& at, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mousePress(windowOf(widget), button, {}, inWindow(widget, at));
}

inline void release(QWidget* widget, const QPoint& at, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseRelease(windowOf(widget), button, {}, inWindow(widget, at));
}

inline void click(QWidget* widget, const QPoint& at, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseClick(windowOf(widget), button, {}, inWindow(widget, at));
}

inline void doubleClick(QWidget* widget, const QPoint& at) {
    QTest::mouseDClick(windowOf(widget), Qt::LeftButton, {}, inWindow(widget, at));
}

}  // namespace mouse
