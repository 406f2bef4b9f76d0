#pragma once

#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <optional>

// Off-screen surface standing in for a target painter over one rectangle. Draw on it in the
// target's logical coordinates; Close() (or the destructor) copies the rectangle to the target
// in one block. Over a printer the surface is the target itself: drawing goes straight through
// and nothing is copied.
//
// Lives on the caller's stack for one paint handler; close it before the target painter ends.
class CMemDC {
public:
    // A null rectangle (QRect() or QRect(0, 0, 0, 0)) means the target's clip box: the bounding
    // rectangle of the painter's clip (user clip and the paint event's system clip), or the
    // whole device when unclipped. `printing` marks the target as a printer; a target painting
    // on a QPrinter (QInternal::Printer device) is one anyway.
    explicit CMemDC(QPainter* target, const QRect& rect = QRect(), bool printing = false);
    ~CMemDC();

    CMemDC(const CMemDC&) = delete;
    CMemDC& operator=(const CMemDC&) = delete;

    // The painter to draw with. Off screen it paints on the current content (the surface's own
    // bitmap, or the caller's selected one) with the window origin at the rectangle's top-left.
    QPainter& dc();
    QPainter* operator->() { return &dc(); }

    // Makes the caller's bitmap the surface content, shown 1:1 from the rectangle's top-left.
    // The bitmap is shared, not copied; drawing afterwards works on a private copy and never
    // changes the caller's image. After Close() the surface holds no reference to it.
    // A null pointer returns to the surface's own bitmap. Ignored over a printer. The painter
    // from dc() starts afresh (default state) after a selection.
    void SelectBitmap(const QImage* bitmap);

    // The current content (own or selected bitmap); pixel (0, 0) is logical point Origin().
    // A null image over a printer or after Close().
    const QImage& Surface() const;
    QPoint Origin() const { return m_rect.topLeft(); }
    QRect Rect() const { return m_rect; }

    bool IsOffScreen() const { return m_offScreen; }
    bool IsClosed() const { return m_closed; }

    // Copies the rectangle to the target once and releases the surface; later calls do nothing.
    void Close();

private:
    QImage& Current() const;
    static QRect ClipBox(QPainter* target);

    QPainter* m_target;
    QRect m_rect;
    bool m_offScreen;
    bool m_closed = false;
    bool m_hasSelected = false;
    mutable QImage m_own;  // made on first use: a selected bitmap usually replaces it unseen
    mutable QImage m_selected;
    std::optional<QPainter> m_painter;  // made when first drawn on
};
