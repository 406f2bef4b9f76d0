#include "skin/GdiPlusBitmap.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include "skin/Resources.h"

CGdiPlusBitmap::CGdiPlusBitmap(const QImage& image) {
    if (!image.isNull()) {
        m_image =
            std::make_unique<QImage>(image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
}

CGdiPlusBitmap::~CGdiPlusBitmap() = default;

void CGdiPlusBitmap::Clear() {
    m_image.reset();
}

CGdiPlusBitmapResource::~CGdiPlusBitmapResource() {
    Clear();
}

void CGdiPlusBitmapResource::Clear() {
    // The image goes before the bytes it came from.
    CGdiPlusBitmap::Clear();
    m_buffer = QByteArray();
}

bool CGdiPlusBitmapResource::Load(int id) {
    Clear();

    QFile file(PngResourcePath(id));
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    QByteArray bytes = file.readAll();
    if (bytes.isEmpty()) {
        return false;
    }

    // Straight from the bytes with the PNG reader: no format probing, no extra image copies.
    QBuffer stream(&bytes);
    stream.open(QIODevice::ReadOnly);
    QImageReader reader(&stream, "PNG");
    reader.setAutoDetectImageFormat(false);
    QImage decoded;
    if (!reader.read(&decoded) || decoded.isNull()) {
        return false;
    }
    // In place: the reader's image is not shared with anyone.
    decoded = std::move(decoded).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (decoded.isNull()) {
        return false;
    }

    m_buffer = std::move(bytes);
    m_image = std::make_unique<QImage>(std::move(decoded));
    return true;
}

bool CGdiPlusBitmapResource::ShareFrom(const CGdiPlusBitmapResource& other) {
    if (&other == this) {
        return !IsEmpty();
    }
    Clear();
    if (other.IsEmpty()) {
        return false;
    }
    m_buffer = other.m_buffer;
    m_image = std::make_unique<QImage>(*other.m_image);
    return true;
}
