#pragma once

#include <QImage>
#include <QSlider>
#include <QTimer>

class QPainter;

// Stand-in for the transparent-background helper the slider derives from: one hook that
// nothing calls and that always answers false.
class CTransparentHelper {
public:
    virtual ~CTransparentHelper();
    virtual bool TransparentBk(QPainter* dc, QWidget* wnd, const QRect& rect);
};

// A horizontal slider drawn entirely from two bitmaps: the channel bitmap stretched over the
// whole control (RGB 255,0,255 transparent) and the thumb bitmap stretched into the thumb
// rectangle (RGB 15,153,233 transparent). None of the style's drawing, no tick marks, no
// erase of its own. Before the channel it asks the parent for the background under it
// (WM_PARENT_BACKGROUND, then kEraseBkgndEvent; see skin/SkinEvents.h).
//
// hscroll(code) reports every change notification the user causes, with the position already
// applied (read it with GetPos()): during a drag one kThumbTrack per new position, then
// kThumbPosition and kEndTrack at the release; a key (arrows, PageUp/PageDown, Home/End) or a
// click on the channel reports its step at once and kEndTrack when the key or the mouse button
// is released; a wheel turn reports its step and kEndTrack. Programmatic changes (SetPos,
// setValue, setRange) report nothing.
//
// Keys follow the track bar: Left/Up and PageUp move towards the minimum, Right/Down and
// PageDown towards the maximum, Home/End to the ends.
//
// The widget carries the property "###tranparentctrl_tag###" holding its own address
// (quintptr), set once when the slider is made.
class CSliderCtrlEx : public QSlider, public CTransparentHelper {
    Q_OBJECT
public:
    // Notification codes, numbered as the track bar's.
    enum ScrollCode {
        kLineUp = 0,
        kLineDown = 1,
        kPageUp = 2,
        kPageDown = 3,
        kThumbPosition = 4,
        kThumbTrack = 5,
        kTop = 6,
        kBottom = 7,
        kEndTrack = 8
    };

    static constexpr const char* kTransparentTag = "###tranparentctrl_tag###";

    explicit CSliderCtrlEx(QWidget* parent = nullptr);
    ~CSliderCtrlEx() override;

    // Bitmap <id> (24-bit) as channel or thumb; false, and the part stays undrawn, on failure.
    bool LoadChannelBitmap(int bitmapId);
    bool LoadThumbBitmap(int bitmapId);
    bool LoadChannelBitmap(const QImage& bitmap);
    bool LoadThumbBitmap(const QImage& bitmap);

    // Position with clamping and redraw, no notification.
    void SetPos(int pos);
    // The position the user sees (during an action already the new one).
    int GetPos() const { return sliderPosition(); }

    // Where the thumb bitmap goes, in widget coordinates.
    QRect ThumbRect() const;

    // Delay before a held click on the channel repeats its page step, and the repeat interval.
    static constexpr int kPageRepeatDelayMs = 500;
    static constexpr int kPageRepeatIntervalMs = 100;

    QImage m_thumbBitmap;
    QImage m_channelBitmap;
    QWidget* m_transparentWnd = nullptr;

signals:
    void hscroll(int code);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    enum class Mouse { kNone, kDrag, kPage };

    void DrawChannel(const QRect& rect, QPainter& dc);
    void DrawThumb(const QRect& rect, QPainter& dc);
    void OnAction(int action);
    void PageStep();
    bool ThumbReached() const;
    void ToggleEnabled();

    int m_userInput = 0;  // > 0 while a user event is being handled
    bool m_inWheel = false;
    int m_wheelStart = 0;
    Mouse m_mouse = Mouse::kNone;
    int m_pageX = 0;
    int m_pageAction = 0;
    QTimer m_pageRepeat;

    QImage m_channelKeyed;
    qint64 m_channelKey = 0;
    QImage m_thumbKeyed;
    qint64 m_thumbKey = 0;
};
