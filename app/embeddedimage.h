// Pictures converted to ready pixels at build time, from their PNG in res/ (which stays the file
// to edit): the program shows them without decoding anything.
#pragma once

#include <QImage>
#include <cstdint>

struct EmbeddedImage {
    int width;
    int height;
    const std::uint32_t* pixels;  // width * height opaque 32-bit pixels (0xffRRGGBB), by rows
};

// The image over the embedded pixels, without a copy (read-only data: drawing on it detaches);
// QImage::Format_RGB32. Null when the build found no picture.
inline QImage embeddedImage(const EmbeddedImage& image) {
    if (image.width <= 0 || image.height <= 0) return QImage();
    return QImage(reinterpret_cast<const uchar*>(image.pixels), image.width, image.height,
                  static_cast<qsizetype>(image.width) * 4, QImage::Format_RGB32);
}

// The welcome picture, bitmap vex::kWelcomeBitmap.
extern const EmbeddedImage kEmbeddedWelcomePicture;
