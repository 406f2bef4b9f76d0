/*
 * Builds embedded-resource paths from numeric ids and decodes images from them, answering a failed
 * load with a null object.
 */
#include "skin/Resources.h"

QString PngResourcePath(int id) {
    return QStringLiteral(":/png/%1.png").arg(id);
}

QString BitmapResourcePath(int id) {
    return QStringLiteral(":/bitmap/%1.png").arg(id);
}

QImage LoadBitmapResource(int id) {
    QImage image;
    if (!image.load(BitmapResourcePath(id)) || image.isNull()) {
        return QImage();
    }
    // Drops any alpha the file had.
    return image.convertToFormat(QImage::Format_RGB32);
}

QIcon AppIcon() {
    const QImage image(QStringLiteral(":/icon/128.png"));
    if (image.isNull()) {
        return QIcon();
    }
    return QIcon(QPixmap::fromImage(image));
}
