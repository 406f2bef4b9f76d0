#pragma once

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>

class QPainter;

// A push button drawn entirely from a PNG face image with alpha. It has no background of its
// own: the face is painted straight over the parent's pixels, which show through wherever the
// face is translucent or absent. The pointer states use colour variants of the face (brighter
// while hovering, moved by one pixel while pressed); a latching button shows its alternate face
// from the first press until unlatch(). A selected button (the chosen one of a selector group)
// holds its pressed face with its translucent fill darkened (label and rim kept bright) and a 2 px
// amber band along the inside of the face's visible edge; under the pointer that face is
// brightened instead, band kept.
//
// Presses are reported by leftButtonDown() at mouse-button-down, before the button shows its
// pressed face, and by spaceDown() when Space goes down on the focused button (once per key
// press, not on auto-repeat); Space also activates it (clicked()) at its release, and Enter or
// Escape go on to the dialog. Focus given by the keyboard (Tab, Backtab, a shortcut) shows a
// 2 px ring inside the button's edge, white outside and black inside so that it shows on any
// face; focus given by the mouse or the program shows none. Tooltips are Qt's own (setToolTip):
// shown once the pointer has rested on the button for 2 s, for 20 s.
//
// A parent that keeps a picture of its own may draw the button into it (setComposed, paint):
// the button then paints nothing itself, and look() tells the parent when to draw it again.
class SkinButton : public QAbstractButton {
    Q_OBJECT
public:
    // What the button shows; the pointer and latch state select one.
    enum class Face {
        Standard,
        Pressed,
        Hover,
        Alternate,
        AlternatePressed,
        AlternateHover,
        Grey,
        Selected,
        SelectedHover,
    };

    explicit SkinButton(QWidget* parent = nullptr);
    ~SkinButton() override;

    // The face, drawn at its own size from the top-left corner; the button's edge cuts it.
    // A null image paints nothing.
    void setFaceImage(const QImage& image);
    // The face shown while latched, fitted to the face image's size. Even a null image makes
    // the button able to latch (it then shows nothing while latched).
    void setAlternateFaceImage(const QImage& image);
    // loadPngResource(pngId), then setFaceImage / setAlternateFaceImage.
    void loadFaceImage(int pngId);
    void loadAlternateFaceImage(int pngId);
    // The images given, as ARGB32_Premultiplied.
    QImage faceImage() const { return m_image; }
    QImage alternateFaceImage() const { return m_alternateImage; }

    // Latching needs an alternate face image; without one this does nothing.
    void setLatching();
    bool isLatching() const { return m_latching; }
    // Back to the face image (not latched, not greyed) and a repaint.
    void unlatch();
    bool isLatched() const { return m_latched; }
    bool isHovering() const { return m_hovering; }
    // A selector's chosen look, held until setSelected(false). It replaces the pointer and latch
    // faces (pressing a selected button shows Selected); only greying goes before it.
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    // The selected band's colour: amber, which reads on the pale-blue faces and the dark veil.
    static constexpr QRgb kSelectedEdgeColour = 0xFFFFB000;

    // The focus ring shows: focused by the keyboard, and no mouse press since.
    bool showsFocusRing() const { return m_keyboardFocus; }

    // The face the present state selects (painted only when there is a face image).
    Face face() const;

    // Everything paint() draws from: equal looks paint equal pixels. Every change of it updates
    // the button, so its parent repaints there too.
    struct Look {
        Face face = Face::Standard;
        bool focusRing = false;
        QSize size;
        qint64 image = 0;  // cache keys of the face images
        qint64 alternateImage = 0;
        bool operator==(const Look&) const = default;
    };
    Look look() const;
    // Draws the face and the focus ring in the button's coordinates, as its paint event does; the
    // painter is expected to clip to the button's rectangle.
    void paint(QPainter& painter);
    // While composed, the parent draws the button with paint() and the button's own paint event
    // draws nothing; the button keeps its mouse, keys, focus, tips and accessibility.
    void setComposed(bool composed);
    bool isComposed() const { return m_composed; }

    QSize sizeHint() const override;

    // The focus ring: focus reasons that come from the keyboard, and the ring itself drawn
    // inside `r` (shared with SkinSlider).
    static bool isKeyboardFocusReason(Qt::FocusReason reason);
    static void paintFocusRing(QPainter& painter, const QRect& r);

signals:
    // Left mouse button went down on the button (each press of a double click counts).
    void leftButtonDown();
    // Space went down while the button had the focus (auto-repeat excluded).
    void spaceDown();

protected:
    // Nothing in the panel greys a button; kept for completeness and tests.
    void setGreyed(bool greyed);
    bool isGreyed() const { return m_greyed; }

    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void handlePress(QMouseEvent* event);
    void paintFace(QPainter& painter);
    void clearFocusRing();
    const QImage& hoverImage();
    const QImage& greyImage();
    const QImage& alternateHoverImage();
    const QImage& selectedImage(bool hover);

    QImage m_image;
    QImage m_alternateImage;
    // Colour variants, made when first shown and dropped with their image.
    QImage m_hoverImage;
    QImage m_greyImage;
    QImage m_alternateHoverImage;
    // The selected looks at the button's size (the band follows where the button cuts the face).
    QImage m_selectedImage;
    QImage m_selectedHoverImage;
    bool m_hasAlternate = false;
    bool m_greyed = false;
    bool m_latching = false;
    bool m_hovering = false;
    bool m_latched = false;
    bool m_pressSinceRelease = false;
    bool m_keyboardFocus = false;
    bool m_selected = false;
    bool m_composed = false;
    QElapsedTimer m_restClock;  // since the pointer last moved on the button
    QTimer m_tipDelay;
    QPoint m_tipPos;
};
