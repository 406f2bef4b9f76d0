#include "skin/resources.h"

#include <QFile>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>

QString pngResourcePath(int id) {
    return QStringLiteral(":/png/%1.png").arg(id);
}

QString bitmapResourcePath(int id) {
    return QStringLiteral(":/bitmap/%1.png").arg(id);
}

namespace {

// Straight to the PNG reader: no probing of other formats. Null image on any failure.
QImage decodePng(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QImage();
    }
    QImageReader reader(&file, "PNG");
    reader.setAutoDetectImageFormat(false);
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        return QImage();
    }
    return image;
}

}  // namespace

QImage loadPngResource(int id) {
    // In place: the reader's image is not shared with anyone.
    return decodePng(pngResourcePath(id)).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage loadBitmapResource(int id) {
    // 24-bit bitmaps decode as RGB32 already; anything else is converted in place.
    return decodePng(bitmapResourcePath(id)).convertToFormat(QImage::Format_RGB32);
}

namespace {

// An icon over one image resource that is decoded when the icon is first drawn or measured, not
// when it is made: a window icon that the platform never asks for costs nothing. Once decoded it
// is the same icon as one made from the image directly.
class ResourceIconEngine : public QIconEngine {
public:
    explicit ResourceIconEngine(QString path) : m_path(std::move(path)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        // One image for every mode and state: its own size, scaled down to fit.
        (void)mode;
        (void)state;
        if (icon().isNull()) return QSize();
        QSize actual = m_size;
        if (actual.width() > size.width() || actual.height() > size.height())
            actual.scale(size, Qt::KeepAspectRatio);
        return actual;
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        // Device pixels already: no second scaling by the application's pixel ratio.
        return icon().pixmap(size, 1.0, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return icon().availableSizes(mode, state);
    }
    // Asked when the icon is set: answered without decoding (the resource exists).
    bool isNull() override { return m_decoded && m_icon.isNull(); }
    QString key() const override { return QStringLiteral("ResourceIconEngine"); }
    QIconEngine* clone() const override { return new ResourceIconEngine(*this); }

private:
    ResourceIconEngine(const ResourceIconEngine&) = default;

    const QIcon& icon() {
        if (!m_decoded) {
            m_decoded = true;
            const QImage image(m_path);
            if (!image.isNull()) {
                m_icon = QIcon(QPixmap::fromImage(image));
                m_size = image.size();
            }
        }
        return m_icon;
    }

    QString m_path;
    bool m_decoded = false;
    QIcon m_icon;
    QSize m_size;
};

}  // namespace

QIcon appIcon() {
    const QString path = QStringLiteral(":/icon/128.png");
    if (!QFile::exists(path)) {
        return QIcon();
    }
    return QIcon(new ResourceIconEngine(path));
}
