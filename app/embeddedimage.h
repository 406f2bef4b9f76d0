// Pictures converted to ready pixels at build time, from their PNG in res/ (which stays the file
// to edit): the program shows them without decoding anything.
#pragma once

#include <QImage>
#include <cstdint>
#include <span>

struct EmbeddedImage {
    int width;
    int height;
    // width * height 32-bit pixels by rows: opaque (0xffRRGGBB) for Format_RGB32, premultiplied
    // for Format_ARGB32_Premultiplied.
    const std::uint32_t* pixels;
    QImage::Format format;
};

// The image over the embedded pixels, without a copy (read-only data: drawing on it detaches).
// Null when the build found no picture.
inline QImage embeddedImage(const EmbeddedImage& image) {
    if (image.width <= 0 || image.height <= 0) return QImage();
    return QImage(reinterpret_cast<const uchar*>(image.pixels), image.width, image.height,
                  static_cast<qsizetype>(image.width) * 4, image.format);
}

// The welcome picture, bitmap vex::kWelcomeBitmap, as loadBitmapResource gives it.
extern const EmbeddedImage kEmbeddedWelcomePicture;

// The window icon, res/icon/128.png, with its alpha (premultiplied).
extern const EmbeddedImage kEmbeddedAppIcon;

struct EmbeddedFace {
    int id;  // PNG number
    EmbeddedImage image;
};

// The navigation buttons' faces and alternate faces, as loadPngResource gives them.
extern const std::span<const EmbeddedFace> kEmbeddedFaces;

// Face <id> from kEmbeddedFaces; null when it is not among them.
inline QImage embeddedFace(int id) {
    for (const EmbeddedFace& face : kEmbeddedFaces)
        if (face.id == id) return embeddedImage(face.image);
    return QImage();
}
