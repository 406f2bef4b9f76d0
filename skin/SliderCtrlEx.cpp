/*
 * Paints a slider from two colour-keyed bitmaps and turns user input into scroll codes. Painting
 * asks the parent for its background, then lays the channel and the thumb over it from keyed
 * copies that are rebuilt when a bitmap changes. Input handlers raise m_userInput around the calls
 * that move the slider; the resulting actionTriggered signal reaches OnAction(), which reports
 * nothing while the counter is zero. The release and wheel handlers emit the closing codes
 * themselves.
 */
#include "skin/SliderCtrlEx.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWheelEvent>
#include <algorithm>

#include "skin/Resources.h"
#include "skin/SkinEvents.h"

namespace {

constexpr QRgb kChannelKey = 0xFF00FF;  // RGB(255, 0, 255)
constexpr QRgb kThumbKey = 0x0F99E9;    // RGB(15, 153, 233)

// The bitmap with its key colour made transparent; every other pixel opaque.
QImage Keyed(const QImage& bitmap, QRgb key) {
    if (bitmap.isNull()) {
        return QImage();
    }
    QImage out = bitmap.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            // The keys are written without alpha, so the alpha byte is masked off before comparing
            // and set to 0xFF again for the pixels that stay.
            const QRgb rgb = line[x] & 0xFFFFFF;
            line[x] = rgb == key ? 0 : (rgb | 0xFF000000u);
        }
    }
    return out.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Rebuilds the keyed copy when the bitmap's cacheKey() differs from the remembered one, which Qt
// changes whenever an image is replaced or altered. A null image has key 0, the initial value of
// the remembered keys, so an unloaded bitmap simply yields the empty cache.
const QImage& Cached(const QImage& bitmap, QRgb key, QImage& cache, qint64& cacheKey) {
    if (bitmap.cacheKey() != cacheKey) {
        cache = Keyed(bitmap, key);
        cacheKey = bitmap.cacheKey();
    }
    return cache;
}

}  // namespace

CTransparentHelper::~CTransparentHelper() = default;

bool CTransparentHelper::TransparentBk(QPainter*, QWidget*, const QRect&) {
    return false;
}

CSliderCtrlEx::CSliderCtrlEx(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    setTickPosition(QSlider::NoTicks);
    // The channel bitmap covers the control: nothing is erased under it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);

    // Being non-null is what makes DrawChannel() ask the parent for its background.
    m_transparentWnd = this;
    if (!property(kTransparentTag).isValid()) {
        setProperty(kTransparentTag, QVariant::fromValue(reinterpret_cast<quintptr>(this)));
    }

    m_pageRepeat.setSingleShot(false);
    connect(&m_pageRepeat, &QTimer::timeout, this, [this] {
        // The press starts the timer with the long delay and the first tick shortens it, so a held
        // click steps at 0, 500, 600, 700 ms and so on.
        m_pageRepeat.setInterval(kPageRepeatIntervalMs);
        // A tick arrives outside any input handler; without the raised counter OnAction() would
        // drop the step as programmatic.
        ++m_userInput;
        PageStep();
        --m_userInput;
    });
    connect(this, &QAbstractSlider::actionTriggered, this, &CSliderCtrlEx::OnAction);
}

CSliderCtrlEx::~CSliderCtrlEx() = default;

bool CSliderCtrlEx::LoadChannelBitmap(int bitmapId) {
    return LoadChannelBitmap(LoadBitmapResource(bitmapId));
}

bool CSliderCtrlEx::LoadThumbBitmap(int bitmapId) {
    return LoadThumbBitmap(LoadBitmapResource(bitmapId));
}

bool CSliderCtrlEx::LoadChannelBitmap(const QImage& bitmap) {
    m_channelBitmap = bitmap.isNull() ? QImage() : bitmap.convertToFormat(QImage::Format_RGB32);
    update();
    return !m_channelBitmap.isNull();
}

bool CSliderCtrlEx::LoadThumbBitmap(const QImage& bitmap) {
    m_thumbBitmap = bitmap.isNull() ? QImage() : bitmap.convertToFormat(QImage::Format_RGB32);
    update();
    return !m_thumbBitmap.isNull();
}

void CSliderCtrlEx::SetPos(int pos) {
    // setValue() does not emit actionTriggered, so this path never reaches OnAction().
    setValue(std::clamp(pos, minimum(), maximum()));
    update();
}

// Position and size come from the style, not from the thumb bitmap, which is stretched to fit.
// Painting and mouse hit testing share this rectangle.
QRect CSliderCtrlEx::ThumbRect() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
}

void CSliderCtrlEx::ToggleEnabled() {
    // Toggle the slider's own setting, so that a slider disabled only through its parent is not
    // left disabled for good.
    const bool ownDisabled = testAttribute(Qt::WA_ForceDisabled);
    // The two calls are opposites and end in the starting state: an enabled slider gets
    // setEnabled(false), then setEnabled(true).
    setEnabled(ownDisabled);
    setEnabled(!ownDisabled);
    update();
}

bool CSliderCtrlEx::event(QEvent* event) {
    if (event->type() == WM_TRANSPARENT_REFRESH) {
        ToggleEnabled();
        event->accept();
        return true;
    }
    return QSlider::event(event);
}

void CSliderCtrlEx::paintEvent(QPaintEvent*) {
    QPainter dc(this);
    DrawChannel(rect(), dc);
    DrawThumb(ThumbRect(), dc);
}

void CSliderCtrlEx::DrawChannel(const QRect& rect, QPainter& dc) {
    QWidget* parent = parentWidget();
    if (m_transparentWnd && parent) {
        CDCEvent request(WM_PARENT_BACKGROUND, &dc, this);
        QCoreApplication::sendEvent(parent, &request);
        if (!request.isAccepted()) {
            // The parent's own erase painting, in its client coordinates.
            dc.save();
            // For a slider at (20, 60) in its parent, what the parent paints at (20, 60) lands on
            // the slider's (0, 0).
            dc.translate(-pos());
            CDCEvent erase(kEraseBkgndEvent, &dc, this);
            QCoreApplication::sendEvent(parent, &erase);
            dc.restore();
        }
    }
    const QImage& channel = Cached(m_channelBitmap, kChannelKey, m_channelKeyed, m_channelKey);
    if (!channel.isNull()) {
        dc.drawImage(rect, channel);
    }
}

void CSliderCtrlEx::DrawThumb(const QRect& rect, QPainter& dc) {
    // The same in every state: pressed, hovered or not.
    const QImage& thumb = Cached(m_thumbBitmap, kThumbKey, m_thumbKeyed, m_thumbKey);
    if (!thumb.isNull() && !rect.isEmpty()) {
        dc.drawImage(rect, thumb);
    }
}

// Qt emits actionTriggered after moving sliderPosition() but before updating value(), so a
// receiver of hscroll() must read GetPos() to see the new position.
void CSliderCtrlEx::OnAction(int action) {
    if (m_userInput == 0) {
        return;  // programmatic
    }
    int code;
    switch (action) {
        case SliderSingleStepAdd:
            code = kLineDown;
            break;
        case SliderSingleStepSub:
            code = kLineUp;
            break;
        case SliderPageStepAdd:
            code = kPageDown;
            break;
        case SliderPageStepSub:
            code = kPageUp;
            break;
        case SliderToMinimum:
            code = kTop;
            break;
        case SliderToMaximum:
            code = kBottom;
            break;
        case SliderMove:
            code =
                m_inWheel ? (sliderPosition() < m_wheelStart ? kLineUp : kLineDown) : kThumbTrack;
            break;
        default:
            return;
    }
    emit hscroll(code);
}

namespace {
// Replaces QSlider's own key mapping, in which Up and PageUp raise the value by default.
// SliderNoAction marks keys that are left to the base class.
int KeyAction(int key) {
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

void CSliderCtrlEx::keyPressEvent(QKeyEvent* event) {
    const int action = KeyAction(event->key());
    if (action == SliderNoAction || event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) {
        QSlider::keyPressEvent(event);
        return;
    }
    ++m_userInput;
    triggerAction(static_cast<SliderAction>(action));
    --m_userInput;
    event->accept();
}

void CSliderCtrlEx::keyReleaseEvent(QKeyEvent* event) {
    const int action = KeyAction(event->key());
    if (action == SliderNoAction || event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) {
        QSlider::keyReleaseEvent(event);
        return;
    }
    // Auto-repeat sends release events while the key is still held; skipping them leaves one
    // kEndTrack per key press.
    if (!event->isAutoRepeat()) {
        emit hscroll(kEndTrack);
    }
    event->accept();
}

// Tests the thumb's leading edge in the paging direction. Paging right towards x = 120, a thumb
// spanning 112 to 122 has arrived, since 122 >= 120.
bool CSliderCtrlEx::ThumbReached() const {
    const QRect thumb = ThumbRect();
    return m_pageAction == SliderPageStepAdd ? thumb.right() >= m_pageX : thumb.left() <= m_pageX;
}

void CSliderCtrlEx::PageStep() {
    // Runs for repeats only; the first step is taken in mousePressEvent(), without this check.
    if (m_mouse != Mouse::kPage || ThumbReached()) {
        m_pageRepeat.stop();
        return;
    }
    triggerAction(static_cast<SliderAction>(m_pageAction));
}

void CSliderCtrlEx::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || m_mouse != Mouse::kNone) {
        event->accept();
        return;
    }
    const QPoint at = event->position().toPoint();
    const QRect thumb = ThumbRect();
    ++m_userInput;
    if (thumb.contains(at)) {
        QSlider::mousePressEvent(event);
        // QSlider decides by its own hit test whether the thumb was grabbed, so its answer is
        // taken rather than assumed.
        m_mouse = isSliderDown() ? Mouse::kDrag : Mouse::kNone;
    } else {
        // A click on the channel pages towards the pointer, repeating while held.
        m_mouse = Mouse::kPage;
        // The target stays at the press point; moving the pointer while holding does not change
        // it.
        m_pageX = at.x();
        m_pageAction = at.x() > thumb.center().x() ? SliderPageStepAdd : SliderPageStepSub;
        triggerAction(static_cast<SliderAction>(m_pageAction));
        m_pageRepeat.start(kPageRepeatDelayMs);
    }
    --m_userInput;
    event->accept();
}

void CSliderCtrlEx::mouseMoveEvent(QMouseEvent* event) {
    // A press on the channel never reached QSlider, so its moves are not passed on either.
    if (m_mouse == Mouse::kDrag) {
        ++m_userInput;
        QSlider::mouseMoveEvent(event);
        --m_userInput;
    }
    event->accept();
}

void CSliderCtrlEx::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    const Mouse was = m_mouse;
    // Cleared before the signals below, so a slot that runs during them finds the gesture already
    // over.
    m_mouse = Mouse::kNone;
    if (was == Mouse::kDrag) {
        ++m_userInput;
        QSlider::mouseReleaseEvent(event);
        --m_userInput;
        emit hscroll(kThumbPosition);
        emit hscroll(kEndTrack);
    } else if (was == Mouse::kPage) {
        m_pageRepeat.stop();
        emit hscroll(kEndTrack);
    }
    event->accept();
}

void CSliderCtrlEx::wheelEvent(QWheelEvent* event) {
    ++m_userInput;
    m_inWheel = true;
    // Taken before QSlider moves the position, as OnAction() runs inside the call below and
    // compares against it.
    m_wheelStart = sliderPosition();
    QSlider::wheelEvent(event);
    m_inWheel = false;
    --m_userInput;
    // A turn that QSlider leaves unaccepted, such as one past the end of the range, goes on to the
    // parent without a kEndTrack.
    if (event->isAccepted()) {
        emit hscroll(kEndTrack);
    }
}
