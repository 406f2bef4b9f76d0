/*
 * Buffers a paint pass: what is drawn through dc() lands in an image covering one rectangle, and
 * Close() copies that image onto the target painter. The constructor picks the mode: off-screen,
 * straight through for a printer, or closed from the start when the target is missing or inactive.
 * Current() supplies the image that dc(), Surface() and Close() share, either the selected bitmap
 * or one made on demand. SelectBitmap() and Close() end the painter before they replace or copy
 * that image.
 */
#include "skin/MemDC.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <algorithm>

namespace {
const QImage& NullImage() {
    static const QImage null;
    return null;
}
}  // namespace

CMemDC::CMemDC(QPainter* target, const QRect& rect, bool printing) : m_target(target) {
    const bool targetOk = target && target->isActive();
    const bool printer = printing || (targetOk && target->device() &&
                                      target->device()->devType() == QInternal::Printer);
    m_offScreen = targetOk && !printer;
    if (!targetOk) {
        m_closed = true;  // nothing to stand in for
        m_rect = rect.isNull() ? QRect() : rect.normalized();
        return;
    }
    m_rect = rect.isNull() ? ClipBox(target) : rect.normalized();
}

CMemDC::~CMemDC() {
    Close();
}

QRect CMemDC::ClipBox(QPainter* target) {
    QRectF box;
    const QPaintEngine* engine = target->paintEngine();
    const QRegion system = engine ? engine->systemClip() : QRegion();
    // deviceTransform() includes the redirection offset, which combinedTransform() in the other
    // branch leaves out.
    if (!system.isEmpty()) {
        // The system clip is in engine device coordinates (redirection included).
        box = target->deviceTransform().inverted().mapRect(QRectF(system.boundingRect()));
    } else {
        const QPaintDevice* device = target->device();
        const QRectF deviceRect(0, 0, device->width(), device->height());
        box = target->combinedTransform().inverted().mapRect(deviceRect);
    }
    if (target->hasClipping()) {
        box &= target->clipBoundingRect();
    }
    // Rounds outwards, so partly covered pixels stay inside: a span from 0.5 to 10.5 becomes 0 to
    // 11.
    return box.toAlignedRect();
}

QImage& CMemDC::Current() const {
    if (m_hasSelected) {
        return m_selected;
    }
    // An empty rectangle gets no bitmap, so the result can be a null image; dc() and Close() both
    // test for that.
    if (m_own.isNull() && m_offScreen && !m_rect.isEmpty()) {
        m_own = QImage(m_rect.size(), QImage::Format_RGB32);
        // A new QImage holds uninitialised memory, and Close() copies it even if nothing was
        // drawn.
        m_own.fill(Qt::black);
    }
    return m_own;
}

QPainter& CMemDC::dc() {
    if (!m_offScreen && m_target) {
        return *m_target;
    }
    if (!m_painter) {
        m_painter.emplace();
    }
    if (m_offScreen && !m_painter->isActive() && !m_closed) {
        QImage& image = Current();
        if (!image.isNull() && m_painter->begin(&image)) {
            // With the rectangle at (30, 40), logical point (35, 42) lands on pixel (5, 2).
            m_painter->translate(-m_rect.topLeft());
        }
    }
    return *m_painter;
}

void CMemDC::SelectBitmap(const QImage* bitmap) {
    if (!m_offScreen || m_closed) {
        return;
    }
    if (m_painter && m_painter->isActive()) {
        m_painter->end();
    }
    if (bitmap && !bitmap->isNull()) {
        m_selected = *bitmap;
        m_hasSelected = true;
    } else {
        m_selected = QImage();
        m_hasSelected = false;
    }
}

const QImage& CMemDC::Surface() const {
    if (!m_offScreen || m_closed) {
        return NullImage();
    }
    return Current();
}

void CMemDC::Close() {
    if (m_closed) {
        return;
    }
    m_closed = true;
    if (!m_offScreen) {
        return;  // drew straight on the target
    }
    m_painter.reset();
    // Opened and closed with nothing drawn: the blank bitmap is copied all the same.
    const QImage& source = Current();
    if (!source.isNull() && !m_rect.isEmpty()) {
        // The smaller extent wins: a 100 by 50 rectangle with an 80 by 60 bitmap copies 80 by 50
        // and leaves the remaining target pixels untouched.
        const QRect part(0, 0, std::min(m_rect.width(), source.width()),
                         std::min(m_rect.height(), source.height()));
        if (source.hasAlphaChannel() ||
            m_target->compositionMode() != QPainter::CompositionMode_SourceOver ||
            m_target->opacity() != 1.0) {
            // A block copy: source pixels replace the target's, alpha included.
            m_target->save();
            m_target->setCompositionMode(QPainter::CompositionMode_Source);
            m_target->setOpacity(1.0);
            m_target->drawImage(m_rect.topLeft(), source, part);
            m_target->restore();
        } else {
            m_target->drawImage(m_rect.topLeft(), source, part);
        }
    }
    m_selected = QImage();
    m_hasSelected = false;
    m_own = QImage();
}
