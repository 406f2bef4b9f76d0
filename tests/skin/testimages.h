#pragma once

// Images the skin tests embed under the production resource paths (":/png/<id>.png",
// ":/bitmap/<id>.png"), with ids far from the panel's own artwork. make_test_images writes them
// at build time; the tests compare rendered pixels against the same functions.

#include <QColor>
#include <QImage>

namespace testimg {

inline constexpr int kPattern = 9001;      // 98 x 44 opaque, every pixel different
inline constexpr int kColour = 9002;       // 40 x 20: (100,150,200) opaque left, alpha 128 right
inline constexpr int kTranslucent = 9003;  // 40 x 20: white at alpha 77, 2 px clear margin
inline constexpr int kAlternate = 9004;    // 40 x 20 opaque (200,40,40)
inline constexpr int kSmall = 9005;        // 20 x 10 opaque pattern
inline constexpr int kCorrupt = 9050;      // bytes that are not a PNG
inline constexpr int kEmpty = 9051;        // a zero-length resource
inline constexpr int kMissing = 8999;      // no such resource

inline constexpr int kChannel = 9101;  // bitmap 300 x 28: three vertical bands
inline constexpr int kThumb = 9102;    // bitmap 13 x 25: key colour around a pale core

inline QRgb patternPixel(int x, int y) {
    return qRgb(10 + x * 2, 10 + y * 5, 30 + (x * 3 + y * 7) % 200);
}

inline QImage pattern() {
    QImage image(98, 44, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            image.setPixel(x, y, patternPixel(x, y));
        }
    }
    return image;
}

inline QImage colour() {
    QImage image(40, 20, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            image.setPixel(x, y, qRgba(100, 150, 200, x < 20 ? 255 : 128));
        }
    }
    return image;
}

inline QImage translucent() {
    QImage image(40, 20, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 2; y < 18; ++y) {
        for (int x = 2; x < 38; ++x) {
            image.setPixel(x, y, qRgba(255, 255, 255, 77));
        }
    }
    return image;
}

inline QImage alternate() {
    QImage image(40, 20, QImage::Format_ARGB32);
    image.fill(qRgb(200, 40, 40));
    return image;
}

inline QRgb smallPixel(int x, int y) {
    return qRgb(10 + x * 10, 10 + y * 20, 128);
}

inline QImage smallPattern() {
    QImage image(20, 10, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            image.setPixel(x, y, smallPixel(x, y));
        }
    }
    return image;
}

inline QRgb bandColour(int x) {
    return x < 100 ? qRgb(200, 30, 30) : (x < 200 ? qRgb(30, 200, 30) : qRgb(30, 30, 200));
}

inline QImage channel() {
    QImage image(300, 28, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            image.setPixel(x, y, bandColour(x));
        }
    }
    return image;
}

inline constexpr QRgb kThumbCore = 0xFFC8DCFF;  // (200, 220, 255)

inline QImage thumb() {
    QImage image(13, 25, QImage::Format_RGB32);
    image.fill(qRgb(15, 153, 233));
    for (int y = 4; y < 21; ++y) {
        for (int x = 3; x < 10; ++x) {
            image.setPixel(x, y, kThumbCore);
        }
    }
    return image;
}

}  // namespace testimg
