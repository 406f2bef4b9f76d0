// Draws the resources of ArtTable with QPainter on images; no window system needed.
#pragma once

#include <QImage>
#include <QMap>
#include <QRawFont>
#include <QString>

#include "ArtTable.h"

namespace artgen {

// The faces of the artwork, read straight from their files so that the output does not depend
// on the machine's font configuration.
class Fonts {
public:
    bool Load(const QString& dir, QString* error);
    QRawFont Bold(qreal px) const { return Make(bold_, px); }
    QRawFont Condensed(qreal px) const { return Make(condensed_, px); }
    QRawFont BoldItalic(qreal px) const { return Make(boldItalic_, px); }

private:
    static QRawFont Make(const QByteArray& data, qreal px);
    QByteArray bold_, condensed_, boldItalic_;
};

// Renders one resource. Channels need their page background among `done` (keyed by bitmap id).
QImage Render(const Resource& r, const Fonts& fonts, const QMap<int, QImage>& doneBitmaps);

// The format a resource is stored in: faces and icon with alpha, bitmaps opaque 24-bit.
QImage ForStorage(const Resource& r, const QImage& image);

// Previews for checking the artwork by eye: a page with its faces and sliders in place, the main
// window with its navigation column and, optionally, a page.
QImage PreviewPage(const PageArt& art, const QMap<int, QImage>& faces,
                   const QMap<int, QImage>& bitmaps);
QImage PreviewMain(const QMap<int, QImage>& faces, const QMap<int, QImage>& bitmaps,
                   const PageArt* shown);
// Images magnified on a page-coloured ground, each under its number.
QImage PreviewSheet(const QList<QImage>& images, const QList<int>& ids, int zoom, int cols);

}  // namespace artgen
