// What a control page draws above its own controls: the dark veil while the link is down, and
// the frames that mark the selector groups a press still needs. It takes no mouse events and no
// focus, so the controls under it stay pressable and keep their hover looks; it is hidden while
// there is nothing to draw, and the page's pixels are then its own.
//
// A page that keeps a picture of itself draws the veil and the marks into it (draw()); the
// overlay then stays hidden (setComposed).
#pragma once

#include <QColor>
#include <QList>
#include <QRect>
#include <QWidget>

class QPainter;

class PageOverlay : public QWidget {
    Q_OBJECT

public:
    // Black at about 45 %: the page plainly off, its labels still readable.
    static constexpr QColor kVeilColour{0, 0, 0, 115};
    // Amber, as a selected button's band.
    static constexpr QColor kMarkColour{255, 176, 0};
    static constexpr int kMarkPen = 3;     // px
    static constexpr int kMarkMargin = 4;  // px between the group's buttons and the frame

    explicit PageOverlay(QWidget* page);

    void setVeiled(bool veiled);
    bool veiled() const { return m_veiled; }
    // The rectangles (page coordinates) of the groups to frame; empty for none.
    void setMarks(const QList<QRect>& groups);
    const QList<QRect>& marks() const { return m_marks; }
    // Every pixel the mark round `group` may touch.
    static QRect markArea(const QRect& group);

    // The veil and the marks, in the overlay's (the page's) coordinates.
    void draw(QPainter& painter) const;
    // While composed, the page draws the veil and the marks with draw(), and the overlay is
    // hidden.
    void setComposed(bool composed);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showIfNeeded();

    bool m_veiled = false;
    QList<QRect> m_marks;
    bool m_composed = false;
};
