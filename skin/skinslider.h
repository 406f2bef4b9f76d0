#pragma once

#include <QImage>
#include <QSlider>
#include <QTimer>

// A horizontal slider drawn entirely from two bitmaps: the channel bitmap stretched over the
// whole control (RGB 255,0,255 transparent) and the thumb bitmap stretched into the thumb
// rectangle (RGB 15,153,233 transparent). None of the style's drawing, no tick marks, no
// background of its own: the parent's pixels show through the channel's key colour.
//
// scrolled(code) reports every change the user causes, with the position already applied
// (read it with sliderPosition()): during a drag one ThumbTrack per new position, then
// ThumbPosition and EndTrack at the release; a key (arrows, PageUp/PageDown, Home/End) or a
// click on the channel reports its step at once and EndTrack when the key or the mouse button
// is released (a held click repeats its page step until the thumb reaches the pointer); a wheel
// turn reports its step and EndTrack. Programmatic changes (setValue, setSliderPosition,
// setRange) report nothing.
//
// Keys: Left/Up and PageUp move towards the minimum, Right/Down and PageDown towards the
// maximum, Home/End to the ends. Focus given by the keyboard shows SkinButton's focus ring
// inside the control's edge; focus given by the mouse or the program shows none.
//
// As SkinButton, it may be drawn by its parent into a picture of the parent's (setComposed,
// paint, look).
class SkinSlider : public QSlider {
    Q_OBJECT
public:
    // Notification codes; the values 0 to 8 are fixed.
    enum ScrollCode {
        LineUp = 0,
        LineDown,
        PageUp,
        PageDown,
        ThumbPosition,
        ThumbTrack,
        Top,
        Bottom,
        EndTrack
    };

    explicit SkinSlider(QWidget* parent = nullptr);
    ~SkinSlider() override;

    // The channel or thumb bitmap (kept as RGB32); false, and the part stays undrawn, for a
    // null image.
    bool setChannelBitmap(const QImage& bitmap);
    bool setThumbBitmap(const QImage& bitmap);
    QImage channelBitmap() const { return m_channelBitmap; }
    QImage thumbBitmap() const { return m_thumbBitmap; }

    // Where the thumb bitmap goes, in widget coordinates.
    QRect thumbRect() const;
    // Focused by the keyboard, and no mouse press since.
    bool showsFocusRing() const { return m_keyboardFocus; }

    // Everything paint() draws from: equal looks paint equal pixels. Every change of it updates
    // the slider, so its parent repaints there too.
    struct Look {
        QRect thumb;
        bool focusRing = false;
        QSize size;
        qint64 channelBitmap = 0;  // cache keys
        qint64 thumbBitmap = 0;
        bool operator==(const Look&) const = default;
    };
    Look look() const;
    // Draws the slider in its own coordinates, as its paint event does; the painter is expected
    // to clip to the slider's rectangle.
    void paint(QPainter& painter);
    // While composed, the parent draws the slider with paint() and the slider's own paint event
    // draws nothing; the slider keeps its mouse, keys, focus and accessibility.
    void setComposed(bool composed);
    bool isComposed() const { return m_composed; }

signals:
    void scrolled(int code);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    enum class Mouse { None, Drag, Page };

    void handleAction(int action);
    void repeatPageStep();
    bool thumbReached() const;
    void clearFocusRing();

    QImage m_channelBitmap;
    QImage m_thumbBitmap;
    // The bitmaps with their key colour made transparent, made when first drawn.
    QImage m_channelKeyed;
    QImage m_thumbKeyed;

    int m_userInput = 0;  // > 0 while a user event is being handled
    bool m_inWheel = false;
    bool m_keyboardFocus = false;
    bool m_composed = false;
    int m_wheelStart = 0;
    Mouse m_mouse = Mouse::None;
    int m_pageX = 0;
    int m_pageAction = 0;
    QTimer m_pageRepeat;
};
