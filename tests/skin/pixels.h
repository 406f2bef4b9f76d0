#pragma once

// Pixel helpers shared by the skin tests.

#include <QImage>
#include <QString>
#include <QWidget>
#include <QtTest>

namespace pixels {

// What the widget shows on screen: its rectangle cut out of its whole window, parent's pixels
// included (a child's own grab() has nothing under it).
inline QImage shot(QWidget* widget) {
    QWidget* top = widget->window();
    const QRect area(widget->mapTo(top, QPoint(0, 0)), widget->size());
    return top->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
}

inline bool near(QRgb actual, QRgb expected, int tolerance) {
    return qAbs(qRed(actual) - qRed(expected)) <= tolerance &&
           qAbs(qGreen(actual) - qGreen(expected)) <= tolerance &&
           qAbs(qBlue(actual) - qBlue(expected)) <= tolerance;
}

inline QString describe(QRgb c) {
    return QStringLiteral("(%1,%2,%3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
}

// Over `under`, `over` at alpha/255, rounded.
inline QRgb blend(QRgb over, QRgb under, int alpha) {
    auto mix = [alpha](int a, int b) { return (a * alpha + b * (255 - alpha) + 127) / 255; };
    return qRgb(mix(qRed(over), qRed(under)), mix(qGreen(over), qGreen(under)),
                mix(qBlue(over), qBlue(under)));
}

// Empty when no channel of any pixel differs by more than `tolerance`; else the first
// difference.
inline QString compare(const QImage& actual, const QImage& expected, int tolerance) {
    if (actual.size() != expected.size()) {
        return QStringLiteral("size %1x%2 vs %3x%4")
            .arg(actual.width())
            .arg(actual.height())
            .arg(expected.width())
            .arg(expected.height());
    }
    for (int y = 0; y < actual.height(); ++y) {
        for (int x = 0; x < actual.width(); ++x) {
            if (!near(actual.pixel(x, y), expected.pixel(x, y), tolerance)) {
                return QStringLiteral("pixel %1,%2: %3 vs %4")
                    .arg(x)
                    .arg(y)
                    .arg(describe(actual.pixel(x, y)), describe(expected.pixel(x, y)));
            }
        }
    }
    return QString();
}

}  // namespace pixels

#define VERIFY_NEAR(actual, expected, tolerance)                            \
    QVERIFY2(pixels::near((actual), (expected), (tolerance)),               \
             qPrintable(pixels::describe(actual) + QStringLiteral(" vs ") + \
                        pixels::describe(expected)))

#define VERIFY_SAME_PIXELS(actual, expected, tolerance)                                 \
    do {                                                                                \
        const QString difference_ = pixels::compare((actual), (expected), (tolerance)); \
        QVERIFY2(difference_.isEmpty(), qPrintable(difference_));                       \
    } while (false)
