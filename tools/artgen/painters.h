// The painters of vex640-artgen: each resource of the art table drawn with QPainter on an image,
// no window system needed, plus previews that compose the drawn images as the panel shows them.
#pragma once

#include <QImage>
#include <QList>
#include <QMap>

#include "tools/artgen/arttable.h"
#include "tools/artgen/fonts.h"

namespace vex::artgen {

// Renders one resource. Channels need their page background among `doneBitmaps` (keyed by id).
QImage render(const Resource& r, const Fonts& fonts, const QMap<int, QImage>& doneBitmaps);

// The format a resource is stored in: faces and icon with alpha, bitmaps opaque 24-bit.
QImage forStorage(const Resource& r, const QImage& image);

// Previews for checking the artwork by eye: a page with its faces and sliders in place, the main
// window with its navigation column and, optionally, a page.
QImage previewPage(const PageArt& art, const QMap<int, QImage>& faces,
                   const QMap<int, QImage>& bitmaps);
QImage previewMain(const QMap<int, QImage>& faces, const QMap<int, QImage>& bitmaps,
                   const PageArt* shown);
// Images magnified on a page-coloured ground, each under its number.
QImage previewSheet(const QList<QImage>& images, const QList<int>& ids, int zoom, int cols);

}  // namespace vex::artgen
