#include "skin/GdipButton.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "skin/GdiPlusBitmap.h"
#include "skin/MemDC.h"
#include "skin/ToolTipCtrl.h"

namespace {

// v on the 0 to 1 scale to 0 to 255, rounded half away from zero.
inline int Channel(float v) {
    return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

// Colour matrices on un-premultiplied pixels, alpha unchanged:
// brightening r, g, b -> 1.05 * v + 0.05; grey r, g, b -> 0.3 r + 0.59 g + 0.11 b.
enum class Matrix { kBrighten, kGrey };

// Per channel value: the brightened value, and each channel's grey term as the formula above
// computes it, so that a pixel costs three look-ups.
struct MatrixTables {
    std::array<uchar, 256> bright{};
    std::array<float, 256> greyR{}, greyG{}, greyB{};
    MatrixTables() {
        for (int v = 0; v < 256; ++v) {
            const float unit = static_cast<float>(v) / 255.0f;
            bright[v] = static_cast<uchar>(Channel(1.05f * unit + 0.05f));
            greyR[v] = 0.3f * unit;
            greyG[v] = 0.59f * unit;
            greyB[v] = 0.11f * unit;
        }
    }
};

const MatrixTables& Tables() {
    static const MatrixTables tables;
    return tables;
}

QImage ApplyMatrix(const QImage& image, Matrix matrix) {
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    const MatrixTables& t = Tables();
    const int width = out.width();
    const int height = out.height();
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        if (matrix == Matrix::kBrighten) {
            for (int x = 0; x < width; ++x) {
                const QRgb p = line[x];
                line[x] =
                    qRgba(t.bright[qRed(p)], t.bright[qGreen(p)], t.bright[qBlue(p)], qAlpha(p));
            }
        } else {
            for (int x = 0; x < width; ++x) {
                const QRgb p = line[x];
                const int g = Channel(t.greyR[qRed(p)] + t.greyG[qGreen(p)] + t.greyB[qBlue(p)]);
                line[x] = qRgba(g, g, g, qAlpha(p));
            }
        }
    }
    return out;
}

}  // namespace

CGdipButton::CGdipButton(QWidget* parent) : QAbstractButton(parent) {
    // Faces cover the whole button: no erase, no auto-fill, no focus rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
}

CGdipButton::~CGdipButton() = default;

void CGdipButton::LoadFaceImage(int pngId) {
    auto* holder = new CGdiPlusBitmapResource;
    holder->Load(pngId);
    SetFaceImage(holder);
}

void CGdipButton::LoadAlternateFaceImage(int pngId) {
    auto* holder = new CGdiPlusBitmapResource;
    holder->Load(pngId);
    SetAlternateFaceImage(holder);
}

void CGdipButton::SetFaceImage(CGdiPlusBitmap* image) {
    m_image.reset(image);
}

void CGdipButton::SetAlternateFaceImage(CGdiPlusBitmap* image) {
    m_hasAlternate = true;
    m_alternateImage.reset(image);
}

void CGdipButton::SetLatching() {
    if (m_hasAlternate) {
        m_latching = true;
    }
}

void CGdipButton::SetTooltip(const QString& text, bool activate) {
    if (text.isEmpty()) {
        return;
    }
    if (!m_tooltip) {
        m_tooltip = std::make_unique<CToolTipCtrl>(this);
        m_tooltip->Activate(true);
    }
    m_tooltipText = text;
    if (m_tooltip->GetToolCount() == 0) {
        m_tooltip->AddTool(rect(), text);
    }
    m_tooltip->UpdateTipText(text);
    m_tooltip->SetDelayTime(2000);
    m_tooltip->Activate(activate);
}

void CGdipButton::CaptureBackground(const CMemDC& surface) {
    // Faces are rendered once; a snapshot taken after that could never show, so owners that
    // capture on every erase pay nothing for it.
    if (m_facesReady) {
        return;
    }
    const QImage& source = surface.Surface();
    if (source.isNull()) {
        return;
    }
    const QSize size = this->size();
    if (size.isEmpty()) {
        m_faces[kBackground] = QImage();
        return;
    }
    const QRect from = geometry().translated(-surface.Origin());

    QImage& snapshot = m_faces[kBackground];
    // Reuse the old snapshot's memory when nobody else shares it; pages capture on every erase.
    if (snapshot.size() != size || snapshot.format() != QImage::Format_RGB32 ||
        !snapshot.isDetached()) {
        snapshot = QImage(size, QImage::Format_RGB32);
    }
    const QRect inside = from & source.rect();
    if (inside != from) {
        snapshot.fill(Qt::black);  // what lies outside the surface
    }
    if (inside.isEmpty()) {
        return;
    }
    const QPoint to = inside.topLeft() - from.topLeft();
    if (source.format() == QImage::Format_RGB32) {
        const qsizetype bytes = qsizetype(inside.width()) * 4;
        for (int y = 0; y < inside.height(); ++y) {
            const uchar* src =
                source.constScanLine(inside.top() + y) + qsizetype(inside.left()) * 4;
            uchar* dst = snapshot.scanLine(to.y() + y) + qsizetype(to.x()) * 4;
            std::memcpy(dst, src, bytes);
        }
    } else {
        if (inside == from) {
            snapshot.fill(Qt::black);
        }
        QPainter painter(&snapshot);
        painter.drawImage(to, source, inside);
    }
}

void CGdipButton::Unlatch() {
    m_latched = false;
    m_greyed = false;
    update();
}

void CGdipButton::SetGreyed(bool greyed) {
    m_greyed = greyed;
    update();
}

const QImage* CGdipButton::FaceImage() const {
    return m_image ? m_image->Image() : nullptr;
}

const QImage* CGdipButton::AlternateImage() const {
    return m_alternateImage ? m_alternateImage->Image() : nullptr;
}

void CGdipButton::TakeSnapshotFromParent() {
    QImage snapshot(size(), QImage::Format_RGB32);
    snapshot.fill(Qt::black);
    if (QWidget* parent = parentWidget()) {
        // The parent's own painting under the button, without its children (this one included).
        m_preparing = true;
        parent->render(&snapshot, QPoint(), QRegion(geometry()), QWidget::DrawWindowBackground);
        m_preparing = false;
    }
    m_faces[kBackground] = snapshot;
}

QImage CGdipButton::ComposeFace(const QImage* image, const QRect& target,
                                const QRect& source) const {
    QImage face(size(), QImage::Format_RGB32);
    face.fill(Qt::black);
    QPainter painter(&face);
    painter.drawImage(QPoint(0, 0), m_faces[kBackground]);
    if (image) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, *image, source);
    }
    return face;
}

void CGdipButton::PrepareFaces() {
    if (m_facesReady || m_preparing) {
        return;
    }
    const QImage* image = FaceImage();
    if (!image || size().isEmpty()) {
        return;
    }
    if (m_faces[kBackground].isNull()) {
        TakeSnapshotFromParent();
    }

    // Drawn at the face image's own size from the top-left corner; the button's edge cuts it.
    const QRect at(0, 0, image->width(), image->height());
    const QRect pressedAt = at.translated(1, 1);
    if (m_faces[kStandard].isNull()) {
        m_faces[kStandard] = ComposeFace(image, at, image->rect());
        if (m_faces[kPressed].isNull()) {
            m_faces[kPressed] = ComposeFace(image, pressedAt, image->rect());
        }
        if (m_faces[kHover].isNull()) {
            const QImage bright = ApplyMatrix(*image, Matrix::kBrighten);
            m_faces[kHover] = ComposeFace(&bright, at, at);
        }
        if (m_faces[kGrey].isNull()) {
            const QImage grey = ApplyMatrix(*image, Matrix::kGrey);
            m_faces[kGrey] = ComposeFace(&grey, at, at);
        }
    }
    if (m_hasAlternate && m_faces[kAlternate].isNull()) {
        // The alternate image is fitted to the face image's size.
        const QImage* alternate = AlternateImage();
        const QRect all = alternate ? alternate->rect() : QRect();
        m_faces[kAlternate] = ComposeFace(alternate, at, all);
        m_faces[kAlternatePressed] = ComposeFace(alternate, pressedAt, all);
        if (alternate) {
            const QImage bright = ApplyMatrix(*alternate, Matrix::kBrighten);
            m_faces[kAlternateHover] = ComposeFace(&bright, at, at);
        } else {
            m_faces[kAlternateHover] = ComposeFace(nullptr, at, at);
        }
    }
    m_facesReady = true;
}

QSize CGdipButton::sizeHint() const {
    const QImage* image = FaceImage();
    return image ? image->size() : QSize();
}

void CGdipButton::paintEvent(QPaintEvent*) {
    PrepareFaces();
    if (!m_facesReady || m_preparing) {
        return;  // no face image: leave whatever is under the button
    }
    Face face;
    if (m_greyed) {
        face = kGrey;
    } else {
        const bool pressed = isDown();
        if (m_latching && pressed) {
            m_latched = true;
        }
        if (pressed) {
            face = m_latched ? kAlternatePressed : kPressed;
        } else if (m_hovering) {
            face = m_latched ? kAlternateHover : kHover;
        } else {
            face = m_latched ? kAlternate : kStandard;
        }
    }
    m_currentFace = &m_faces[face];
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), *m_currentFace);
}

void CGdipButton::HandlePress(QMouseEvent* event) {
    m_pressSinceRelease = true;
    QPointer<CGdipButton> self(this);
    emit leftButtonDown();  // before the button itself sees the press
    if (!self) {
        return;
    }
    QAbstractButton::mousePressEvent(event);
    if (m_latching && !m_greyed && isDown()) {
        m_latched = true;  // drawn held down: latched, wherever the button is released
    }
}

void CGdipButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        HandlePress(event);
    } else {
        QAbstractButton::mousePressEvent(event);
    }
}

void CGdipButton::mouseDoubleClickEvent(QMouseEvent* event) {
    // A double click counts as one more press. Qt delivers the second press as its own press
    // event before the double-click event; only when it did not is this the press.
    if (event->button() == Qt::LeftButton && !m_pressSinceRelease) {
        HandlePress(event);
    } else {
        event->accept();
    }
}

void CGdipButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_pressSinceRelease = false;
    }
    QAbstractButton::mouseReleaseEvent(event);
}

void CGdipButton::enterEvent(QEnterEvent* event) {
    m_hovering = true;
    update();
    if (m_tooltip || !m_tooltipText.isEmpty()) {
        // A fresh control whose tool covers the button as it is now.
        m_tooltip.reset();
        SetTooltip(m_tooltipText, true);
        if (m_tooltip) {
            m_tooltip->Update();
        }
    }
    QAbstractButton::enterEvent(event);
}

void CGdipButton::leaveEvent(QEvent* event) {
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void CGdipButton::keyPressEvent(QKeyEvent* event) {
    // Enter belongs to the dialog (default button behaviour is not this button's).
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->ignore();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}
