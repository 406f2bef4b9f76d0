#include "skin/skinbutton.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QToolTip>
#include <algorithm>
#include <array>
#include <cmath>

#include "skin/resources.h"

namespace {

// v on the 0 to 1 scale to 0 to 255, rounded half away from zero.
inline int channel(float v) {
    return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

// Colour matrices on un-premultiplied pixels, alpha unchanged:
// brightening r, g, b -> 1.05 * v + 0.05; grey r, g, b -> 0.3 r + 0.59 g + 0.11 b.
enum class Matrix { Brighten, Grey };

// Per channel value: the brightened value, and each channel's grey term as the formula above
// computes it, so that a pixel costs three look-ups.
struct MatrixTables {
    std::array<uchar, 256> bright{};
    std::array<float, 256> greyR{}, greyG{}, greyB{};
    MatrixTables() {
        for (int v = 0; v < 256; ++v) {
            const float unit = static_cast<float>(v) / 255.0f;
            bright[v] = static_cast<uchar>(channel(1.05f * unit + 0.05f));
            greyR[v] = 0.3f * unit;
            greyG[v] = 0.59f * unit;
            greyB[v] = 0.11f * unit;
        }
    }
};

const MatrixTables& tables() {
    static const MatrixTables tables;
    return tables;
}

QImage applyMatrix(const QImage& image, Matrix matrix) {
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    const MatrixTables& t = tables();
    const int width = out.width();
    const int height = out.height();
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        if (matrix == Matrix::Brighten) {
            for (int x = 0; x < width; ++x) {
                const QRgb p = line[x];
                line[x] =
                    qRgba(t.bright[qRed(p)], t.bright[qGreen(p)], t.bright[qBlue(p)], qAlpha(p));
            }
        } else {
            for (int x = 0; x < width; ++x) {
                const QRgb p = line[x];
                const int g = channel(t.greyR[qRed(p)] + t.greyG[qGreen(p)] + t.greyB[qBlue(p)]);
                line[x] = qRgba(g, g, g, qAlpha(p));
            }
        }
    }
    return out;
}

// A tip shows once the pointer has rested this long on the button, and stays up this long.
constexpr int kToolTipDelayMs = 2000;
constexpr int kToolTipShowMs = 20000;

// A colour variant ready to blend: the matrix result premultiplied once, not at every paint.
QImage variant(const QImage& image, Matrix matrix) {
    if (image.isNull()) {
        return QImage();
    }
    return applyMatrix(image, matrix).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// `image` into `target`: as it is when the sizes agree (the fast, unscaled blend), else scaled
// smoothly.
void drawFitted(QPainter& painter, const QRect& target, const QImage& image) {
    if (image.isNull()) {
        return;
    }
    if (image.size() == target.size()) {
        painter.drawImage(target.topLeft(), image);
    } else {
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, image, image.rect());
        painter.restore();
    }
}

// The selected face: RGB scaled by this percentage where the face is clear, less where it is
// more opaque, not at all where it is opaque: the translucent fill sinks darker while the opaque
// label and rim stay as bright as they are, so the chosen button never reads as greyed.
// (Premultiplied pixels stay valid.)
constexpr int kDarkenPercent = 60;
// Face pixels at least this opaque are inside the edge the band follows; the panel's faces are
// translucent inside (alpha about 73) and fade out over their outermost pixel or two.
constexpr int kEdgeAlpha = 48;
// The band's inner pixel: the amber at this alpha over the face.
constexpr int kInnerBandAlpha = 170;

QImage darkened(const QImage& image) {
    QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = line[x];
            const int a = qAlpha(p);
            // Per mille: kDarkenPercent at alpha 0 up to all of it at alpha 255.
            const int keep = (kDarkenPercent * 10 * (255 - a) + 1000 * a + 127) / 255;
            auto scale = [keep](int v) { return (v * keep + 500) / 1000; };
            line[x] = qRgba(scale(qRed(p)), scale(qGreen(p)), scale(qBlue(p)), a);
        }
    }
    return out;
}

// How far (1 or 2, Chebyshev) the inside pixel x, y of `image` lies from the outside (a pixel
// under kEdgeAlpha, or past the image's edge); 0 when farther or outside itself.
int edgeDistance(const QImage& image, int x, int y) {
    auto inside = [&image](int px, int py) {
        return image.rect().contains(px, py) && qAlpha(image.pixel(px, py)) >= kEdgeAlpha;
    };
    if (!inside(x, y)) return 0;
    for (int d = 1; d <= 2; ++d)
        for (int dy = -d; dy <= d; ++dy)
            for (int dx = -d; dx <= d; ++dx)
                if (!inside(x + dx, y + dy)) return d;
    return 0;
}

// `face` (a variant of the face image) drawn one pixel lower right on a transparent image of
// `size`, as the pressed face shows, and a 2 px amber band laid inside its visible edge: the
// face's own alpha edge, and the button's edge where that cuts the face.
QImage selectedLook(const QImage& face, QSize size) {
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    {
        QPainter painter(&out);
        painter.drawImage(QPoint(1, 1), face);
    }
    const QImage shape = out.copy();
    const QRgb edge = SkinButton::kSelectedEdgeColour;
    const QRgb inner = qPremultiply(qRgba(qRed(edge), qGreen(edge), qBlue(edge), kInnerBandAlpha));
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const int d = edgeDistance(shape, x, y);
            if (d == 1) {
                line[x] = edge;
            } else if (d == 2) {
                const QRgb p = line[x];
                const int keep = 255 - kInnerBandAlpha;
                auto over = [keep](int a, int b) { return a + (b * keep + 127) / 255; };
                line[x] = qRgba(over(qRed(inner), qRed(p)), over(qGreen(inner), qGreen(p)),
                                over(qBlue(inner), qBlue(p)), over(qAlpha(inner), qAlpha(p)));
            }
        }
    }
    return out;
}

QImage premultiplied(const QImage& image) {
    return image.isNull() ? QImage() : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace

SkinButton::SkinButton(QWidget* parent) : QAbstractButton(parent) {
    // No background and no focus rectangle: only the face is drawn, the parent shows elsewhere.
    setAutoFillBackground(false);
    setToolTipDuration(kToolTipShowMs);
    // Pointer moves restart the rest that a tip waits for.
    setMouseTracking(true);
    m_tipDelay.setSingleShot(true);
    connect(&m_tipDelay, &QTimer::timeout, this, [this] {
        if (m_hovering && !toolTip().isEmpty())
            QToolTip::showText(m_tipPos, toolTip(), this, rect(), toolTipDuration());
    });
}

SkinButton::~SkinButton() = default;

void SkinButton::setFaceImage(const QImage& image) {
    m_image = premultiplied(image);
    m_hoverImage = QImage();
    m_greyImage = QImage();
    m_selectedImage = QImage();
    m_selectedHoverImage = QImage();
    updateGeometry();
    update();
}

void SkinButton::setAlternateFaceImage(const QImage& image) {
    m_hasAlternate = true;
    m_alternateImage = premultiplied(image);
    m_alternateHoverImage = QImage();
    update();
}

void SkinButton::loadFaceImage(int pngId) {
    setFaceImage(loadPngResource(pngId));
}

void SkinButton::loadAlternateFaceImage(int pngId) {
    setAlternateFaceImage(loadPngResource(pngId));
}

void SkinButton::setLatching() {
    if (m_hasAlternate) {
        m_latching = true;
    }
}

void SkinButton::setSelected(bool selected) {
    if (selected == m_selected) return;
    m_selected = selected;
    update();
}

void SkinButton::unlatch() {
    m_latched = false;
    m_greyed = false;
    update();
}

void SkinButton::setGreyed(bool greyed) {
    m_greyed = greyed;
    update();
}

SkinButton::Face SkinButton::face() const {
    if (m_greyed) {
        return Face::Grey;
    }
    const bool pressed = isDown();
    if (m_selected) {
        return m_hovering && !pressed ? Face::SelectedHover : Face::Selected;
    }
    // Drawn held down: latched from then on (paintEvent records it).
    const bool latched = m_latched || (m_latching && pressed);
    if (pressed) {
        return latched ? Face::AlternatePressed : Face::Pressed;
    }
    if (m_hovering) {
        return latched ? Face::AlternateHover : Face::Hover;
    }
    return latched ? Face::Alternate : Face::Standard;
}

const QImage& SkinButton::hoverImage() {
    if (m_hoverImage.isNull()) {
        m_hoverImage = variant(m_image, Matrix::Brighten);
    }
    return m_hoverImage;
}

const QImage& SkinButton::greyImage() {
    if (m_greyImage.isNull()) {
        m_greyImage = variant(m_image, Matrix::Grey);
    }
    return m_greyImage;
}

const QImage& SkinButton::alternateHoverImage() {
    if (m_alternateHoverImage.isNull()) {
        m_alternateHoverImage = variant(m_alternateImage, Matrix::Brighten);
    }
    return m_alternateHoverImage;
}

const QImage& SkinButton::selectedImage(bool hover) {
    QImage& look = hover ? m_selectedHoverImage : m_selectedImage;
    if (look.isNull() || look.size() != size()) {
        look = selectedLook(hover ? hoverImage() : darkened(m_image), size());
    }
    return look;
}

QSize SkinButton::sizeHint() const {
    return m_image.isNull() ? QSize() : m_image.size();
}

bool SkinButton::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        // Qt asks after its own, shorter rest; the tip waits until the pointer has rested for
        // kToolTipDelayMs, then covers the button and goes when the pointer does.
        if (toolTip().isEmpty()) {
            event->ignore();
        } else {
            const auto* help = static_cast<QHelpEvent*>(event);
            m_tipPos = help->globalPos();
            const qint64 rested = m_restClock.isValid() ? m_restClock.elapsed() : kToolTipDelayMs;
            if (rested >= kToolTipDelayMs)
                QToolTip::showText(m_tipPos, toolTip(), this, rect(), toolTipDuration());
            else
                m_tipDelay.start(static_cast<int>(kToolTipDelayMs - rested));
        }
        return true;
    }
    return QAbstractButton::event(event);
}

void SkinButton::mouseMoveEvent(QMouseEvent* event) {
    m_restClock.start();
    m_tipDelay.stop();
    QAbstractButton::mouseMoveEvent(event);
}

bool SkinButton::isKeyboardFocusReason(Qt::FocusReason reason) {
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
           reason == Qt::ShortcutFocusReason;
}

void SkinButton::paintFocusRing(QPainter& painter, const QRect& r) {
    if (r.width() < 4 || r.height() < 4) return;
    // Two 1 px rectangles on the outermost pixels: white outside, black inside, so that one of
    // them contrasts with any face or background.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 1));
    painter.drawRect(r.adjusted(0, 0, -1, -1));
    painter.setPen(QPen(Qt::black, 1));
    painter.drawRect(r.adjusted(1, 1, -2, -2));
    painter.restore();
}

SkinButton::Look SkinButton::look() const {
    return {face(), m_keyboardFocus, size(), m_image.cacheKey(), m_alternateImage.cacheKey()};
}

void SkinButton::setComposed(bool composed) {
    if (composed == m_composed) return;
    m_composed = composed;
    update();
}

void SkinButton::paintEvent(QPaintEvent*) {
    if (m_composed) return;
    QPainter painter(this);
    paint(painter);
}

void SkinButton::paint(QPainter& painter) {
    if (size().isEmpty()) return;
    if (!m_image.isNull()) paintFace(painter);  // no face image: leave whatever is under it
    if (m_keyboardFocus) paintFocusRing(painter, rect());
}

void SkinButton::paintFace(QPainter& painter) {
    const Face shown = face();
    if (shown == Face::AlternatePressed) {
        m_latched = true;
    }

    // Every variant is drawn at the face image's size from the top-left corner (moved by one
    // pixel while pressed); the alternate image is fitted to that size.
    const QRect at(QPoint(0, 0), m_image.size());
    switch (shown) {
        case Face::Standard:
            painter.drawImage(QPoint(0, 0), m_image);
            break;
        case Face::Pressed:
            painter.drawImage(QPoint(1, 1), m_image);
            break;
        case Face::Hover:
            painter.drawImage(QPoint(0, 0), hoverImage());
            break;
        case Face::Grey:
            painter.drawImage(QPoint(0, 0), greyImage());
            break;
        case Face::Alternate:
            drawFitted(painter, at, m_alternateImage);
            break;
        case Face::AlternatePressed:
            drawFitted(painter, at.translated(1, 1), m_alternateImage);
            break;
        case Face::AlternateHover:
            // Brightened at its own size, cut at the face's.
            if (!m_alternateImage.isNull()) {
                const QImage& bright = alternateHoverImage();
                painter.drawImage(QPoint(0, 0), bright, at & bright.rect());
            }
            break;
        case Face::Selected:
            painter.drawImage(QPoint(0, 0), selectedImage(false));
            break;
        case Face::SelectedHover:
            painter.drawImage(QPoint(0, 0), selectedImage(true));
            break;
    }
}

void SkinButton::handlePress(QMouseEvent* event) {
    m_pressSinceRelease = true;
    clearFocusRing();
    m_tipDelay.stop();
    QPointer<SkinButton> self(this);
    emit leftButtonDown();  // before the button itself sees the press
    if (!self) {
        return;
    }
    QAbstractButton::mousePressEvent(event);
    if (m_latching && !m_greyed && isDown()) {
        m_latched = true;  // drawn held down: latched, wherever the button is released
    }
}

void SkinButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        handlePress(event);
    } else {
        // Other buttons (the right one opens the window's menu) go on to the parent.
        QAbstractButton::mousePressEvent(event);
    }
}

void SkinButton::mouseDoubleClickEvent(QMouseEvent* event) {
    // A double click counts as one more press. Qt delivers the second press as its own press
    // event before the double-click event; only when it did not is this the press.
    if (event->button() == Qt::LeftButton && !m_pressSinceRelease) {
        handlePress(event);
    } else {
        event->accept();
    }
}

void SkinButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_pressSinceRelease = false;
    }
    QAbstractButton::mouseReleaseEvent(event);
}

void SkinButton::enterEvent(QEnterEvent* event) {
    m_hovering = true;
    m_restClock.start();
    update();
    QAbstractButton::enterEvent(event);
}

void SkinButton::leaveEvent(QEvent* event) {
    m_hovering = false;
    m_tipDelay.stop();
    update();
    QAbstractButton::leaveEvent(event);
}

void SkinButton::keyPressEvent(QKeyEvent* event) {
    // Enter belongs to the dialog (default button behaviour is not this button's).
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->ignore();
        return;
    }
    // Space presses as the left mouse button does, once per key press; the button's own
    // handling then shows it down and clicks at the release.
    const bool press = event->key() == Qt::Key_Space && !event->isAutoRepeat() && !isDown();
    if (press) {
        QPointer<SkinButton> self(this);
        emit spaceDown();
        if (!self) return;
    }
    QAbstractButton::keyPressEvent(event);
}

void SkinButton::focusInEvent(QFocusEvent* event) {
    m_keyboardFocus = isKeyboardFocusReason(event->reason());
    update();
    QAbstractButton::focusInEvent(event);
}

void SkinButton::focusOutEvent(QFocusEvent* event) {
    clearFocusRing();
    QAbstractButton::focusOutEvent(event);
}

void SkinButton::clearFocusRing() {
    if (!m_keyboardFocus) return;
    m_keyboardFocus = false;
    update();
}
