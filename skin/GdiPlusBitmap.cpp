#include "skin/GdiPlusBitmap.h"

#include <QFile>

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

    QImage decoded;
    if (!decoded.loadFromData(bytes, "PNG") || decoded.isNull()) {
        return false;
    }
    decoded = decoded.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (decoded.isNull()) {
        return false;
    }

    m_buffer = std::move(bytes);
    m_image = std::make_unique<QImage>(std::move(decoded));
    return true;
}
