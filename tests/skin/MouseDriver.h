#pragma once

// Mouse input through the widget's window, the way the platform delivers it: enter and leave
// events, the implicit grab on press, and a double click's second press arriving as the
// double-click event.

#include <QWidget>
#include <QWindow>
#include <QtTest>

namespace mouse {

inline QWindow* WindowOf(QWidget* widget) {
    return widget->window()->windowHandle();
}

inline QPoint InWindow(QWidget* widget, const QPoint& at) {
    return widget->mapTo(widget->window(), at);
}

inline void Move(QWidget* widget, const QPoint& at) {
    QTest::mouseMove(WindowOf(widget), InWindow(widget, at));
}

// The first pointer event a window gets only brings the pointer in; later ones enter widgets.
inline void Prime(QWidget* window) {
    QTest::mouseMove(window->windowHandle(), QPoint(window->width() - 1, window->height() - 1));
}

inline void Press(QWidget* widget, const QPoint& at, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mousePress(WindowOf(widget), button, {}, InWindow(widget, at));
}

inline void Release(QWidget* widget, const QPoint& at, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseRelease(WindowOf(widget), button, {}, InWindow(widget, at));
}

inline void Click(QWidget* widget, const QPoint& at, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseClick(WindowOf(widget), button, {}, InWindow(widget, at));
}

inline void DoubleClick(QWidget* widget, const QPoint& at) {
    QTest::mouseDClick(WindowOf(widget), Qt::LeftButton, {}, InWindow(widget, at));
}

}  // namespace mouse
