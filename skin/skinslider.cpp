/*
 * Draws a horizontal slider from two colour-keyed bitmaps and turns user input into scroll codes.
 * The key, mouse, wheel and repeat-timer handlers raise m_userInput around the calls that move the
 * slider; QAbstractSlider then emits actionTriggered, and handleAction() translates the action
 * only while that counter is above zero. The handlers send EndTrack themselves, since no slider
 * action marks the end of an interaction. m_mouse separates thumb drags, left to QSlider, from
 * channel paging, done here. Painting, hit testing and paging all use thumbRect(), so they agree
 * on where the thumb is.
 */
#include "skin/skinslider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWheelEvent>

#include "skin/skinbutton.h"

namespace {

constexpr QRgb kChannelKey = 0xFF00FF;  // RGB(255, 0, 255)
constexpr QRgb kThumbKey = 0x0F99E9;    // RGB(15, 153, 233)

// Delay before a held click on the channel repeats its page step, and the repeat interval.
constexpr int kPageRepeatDelayMs = 500;
constexpr int kPageRepeatIntervalMs = 100;

// The bitmap with its key colour made transparent; every other pixel opaque.
QImage keyed(const QImage& bitmap, QRgb key) {
    if (bitmap.isNull()) {
        return QImage();
    }
    QImage out = bitmap.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb rgb = line[x] & 0xFFFFFF;
            // Alpha is masked off before the comparison, so 0xFF0F99E9 matches the key 0x0F99E9
            // and becomes 0. The match is exact: 0xFF0F99E8, one shade off, is drawn opaque.
            line[x] = rgb == key ? 0 : (rgb | 0xFF000000u);
        }
    }
    return out.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage opaque(const QImage& bitmap) {
    return bitmap.isNull() ? QImage() : bitmap.convertToFormat(QImage::Format_RGB32);
}

}  // namespace

SkinSlider::SkinSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    setTickPosition(QSlider::NoTicks);
    setAutoFillBackground(false);

    m_pageRepeat.setSingleShot(false);
    connect(&m_pageRepeat, &QTimer::timeout, this, [this] {
        m_pageRepeat.setInterval(kPageRepeatIntervalMs);
        // The timer fires outside the mouse handlers, so the step is marked as user input here;
        // otherwise handleAction() would drop it.
        ++m_userInput;
        repeatPageStep();
        --m_userInput;
    });
    // actionTriggered comes after sliderPosition() has moved but before value() follows, so a slot
    // on scrolled() that read value() could get the old one.
    connect(this, &QAbstractSlider::actionTriggered, this, &SkinSlider::handleAction);
}

SkinSlider::~SkinSlider() = default;

bool SkinSlider::setChannelBitmap(const QImage& bitmap) {
    m_channelBitmap = opaque(bitmap);
    m_channelKeyed = QImage();
    update();
    return !m_channelBitmap.isNull();
}

bool SkinSlider::setThumbBitmap(const QImage& bitmap) {
    m_thumbBitmap = opaque(bitmap);
    m_thumbKeyed = QImage();
    update();
    return !m_thumbBitmap.isNull();
}

QRect SkinSlider::thumbRect() const {
    QStyleOptionSlider option;
    // The option carries the current slider position, so the handle rectangle follows a drag even
    // while value() lags behind.
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
}

SkinSlider::Look SkinSlider::look() const {
    // The cache keys are those of the bitmaps as set, not of the keyed copies: paint() makes
    // those, which would change the look without changing a pixel.
    return {thumbRect(), m_keyboardFocus, size(), m_channelBitmap.cacheKey(),
            m_thumbBitmap.cacheKey()};
}

void SkinSlider::setComposed(bool composed) {
    if (composed == m_composed) return;
    m_composed = composed;
    update();
}

void SkinSlider::paintEvent(QPaintEvent*) {
    if (m_composed) return;
    QPainter painter(this);
    paint(painter);
}

void SkinSlider::paint(QPainter& painter) {
    if (m_channelKeyed.isNull()) {
        m_channelKeyed = keyed(m_channelBitmap, kChannelKey);
    }
    if (m_thumbKeyed.isNull()) {
        m_thumbKeyed = keyed(m_thumbBitmap, kThumbKey);
    }
    if (!m_channelKeyed.isNull()) {
        painter.drawImage(rect(), m_channelKeyed);
    }
    // The thumb is the same in every state: pressed, hovered or not.
    const QRect thumb = thumbRect();
    if (!m_thumbKeyed.isNull() && !thumb.isEmpty()) {
        painter.drawImage(thumb, m_thumbKeyed);
    }
    if (m_keyboardFocus) SkinButton::paintFocusRing(painter, rect());
}

void SkinSlider::focusInEvent(QFocusEvent* event) {
    m_keyboardFocus = SkinButton::isKeyboardFocusReason(event->reason());
    update();
    QSlider::focusInEvent(event);
}

void SkinSlider::focusOutEvent(QFocusEvent* event) {
    clearFocusRing();
    QSlider::focusOutEvent(event);
}

void SkinSlider::clearFocusRing() {
    if (!m_keyboardFocus) return;
    m_keyboardFocus = false;
    update();
}

void SkinSlider::handleAction(int action) {
    if (m_userInput == 0) {
        return;  // programmatic
    }
    int code;
    switch (action) {
        case SliderSingleStepAdd:
            code = LineDown;
            break;
        case SliderSingleStepSub:
            code = LineUp;
            break;
        case SliderPageStepAdd:
            code = PageDown;
            break;
        case SliderPageStepSub:
            code = PageUp;
            break;
        case SliderToMinimum:
            code = Top;
            break;
        case SliderToMaximum:
            code = Bottom;
            break;
        case SliderMove:
            // Drags and wheel turns both arrive as SliderMove. For a wheel turn the direction
            // comes from the position before it: 50 to 47 gives LineUp, 50 to 53 gives LineDown.
            code = m_inWheel ? (sliderPosition() < m_wheelStart ? LineUp : LineDown) : ThumbTrack;
            break;
        default:
            return;
    }
    emit scrolled(code);
}

namespace {
// Shared by key press and release, so the keys that step the slider are the ones that send
// EndTrack. Unlike in QSlider's default handling, Up moves towards the minimum.
int keyAction(int key) {
    switch (key) {
        case Qt::Key_Left:
        case Qt::Key_Up:
            return QAbstractSlider::SliderSingleStepSub;
        case Qt::Key_Right:
        case Qt::Key_Down:
            return QAbstractSlider::SliderSingleStepAdd;
        case Qt::Key_PageUp:
            return QAbstractSlider::SliderPageStepSub;
        case Qt::Key_PageDown:
            return QAbstractSlider::SliderPageStepAdd;
        case Qt::Key_Home:
            return QAbstractSlider::SliderToMinimum;
        case Qt::Key_End:
            return QAbstractSlider::SliderToMaximum;
        default:
            return QAbstractSlider::SliderNoAction;
    }
}
}  // namespace

void SkinSlider::keyPressEvent(QKeyEvent* event) {
    const int action = keyAction(event->key());
    if (action == SliderNoAction || event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) {
        QSlider::keyPressEvent(event);
        return;
    }
    ++m_userInput;
    triggerAction(static_cast<SliderAction>(action));
    --m_userInput;
    event->accept();
}

void SkinSlider::keyReleaseEvent(QKeyEvent* event) {
    const int action = keyAction(event->key());
    if (action == SliderNoAction || event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) {
        QSlider::keyReleaseEvent(event);
        return;
    }
    // A held key can deliver auto-repeat releases between its presses; skipping them leaves one
    // EndTrack for the whole hold.
    if (!event->isAutoRepeat()) {
        emit scrolled(EndTrack);
    }
    event->accept();
}

bool SkinSlider::thumbReached() const {
    const QRect thumb = thumbRect();
    // Tests the thumb's leading edge. With the thumb at x 40 to 59 and a click at 200, paging goes
    // on until right() is at least 200; overshooting also counts as reached.
    return m_pageAction == SliderPageStepAdd ? thumb.right() >= m_pageX : thumb.left() <= m_pageX;
}

void SkinSlider::repeatPageStep() {
    if (m_mouse != Mouse::Page || thumbReached()) {
        m_pageRepeat.stop();
        return;
    }
    triggerAction(static_cast<SliderAction>(m_pageAction));
}

void SkinSlider::mousePressEvent(QMouseEvent* event) {
    clearFocusRing();
    // A further press during a drag or a held page step is swallowed, so it cannot replace the
    // state the left button's release relies on.
    if (event->button() != Qt::LeftButton || m_mouse != Mouse::None) {
        event->accept();
        return;
    }
    const QPoint at = event->position().toPoint();
    const QRect thumb = thumbRect();
    ++m_userInput;
    if (thumb.contains(at)) {
        QSlider::mousePressEvent(event);
        // QSlider can decline the press, for instance when minimum equals maximum. Drag is then
        // not entered, and the release sends neither ThumbPosition nor EndTrack.
        m_mouse = isSliderDown() ? Mouse::Drag : Mouse::None;
    } else {
        // A click on the channel pages towards the pointer, repeating while held.
        m_mouse = Mouse::Page;
        m_pageX = at.x();
        // The direction stays fixed for the whole hold. A thumb at x 40 to 59 has its centre at
        // 49, so a click at 120 pages up in value and one at 10 pages down.
        m_pageAction = at.x() > thumb.center().x() ? SliderPageStepAdd : SliderPageStepSub;
        triggerAction(static_cast<SliderAction>(m_pageAction));
        m_pageRepeat.start(kPageRepeatDelayMs);
    }
    --m_userInput;
    event->accept();
}

void SkinSlider::mouseMoveEvent(QMouseEvent* event) {
    if (m_mouse == Mouse::Drag) {
        ++m_userInput;
        QSlider::mouseMoveEvent(event);
        --m_userInput;
    }
    event->accept();
}

void SkinSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    const Mouse was = m_mouse;
    // Cleared before the signals go out, so a new press that arrives while a slot is still running
    // is not refused as part of this one.
    m_mouse = Mouse::None;
    if (was == Mouse::Drag) {
        ++m_userInput;
        QSlider::mouseReleaseEvent(event);
        --m_userInput;
        emit scrolled(ThumbPosition);
        emit scrolled(EndTrack);
    } else if (was == Mouse::Page) {
        m_pageRepeat.stop();
        emit scrolled(EndTrack);
    }
    event->accept();
}

void SkinSlider::wheelEvent(QWheelEvent* event) {
    ++m_userInput;
    m_inWheel = true;
    m_wheelStart = sliderPosition();
    QSlider::wheelEvent(event);
    m_inWheel = false;
    --m_userInput;
    // A turn that QSlider leaves unaccepted ends without EndTrack.
    if (event->isAccepted()) {
        emit scrolled(EndTrack);
    }
}
