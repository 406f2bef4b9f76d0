#pragma once

#include <QAbstractButton>
#include <QImage>
#include <QString>
#include <array>
#include <memory>

class CGdiPlusBitmap;
class CMemDC;
class CToolTipCtrl;

// A push button painted entirely from pre-rendered faces: its PNG face image blended over a
// snapshot of the parent's pixels under the button. The faces are rendered once, before the
// first paint; every paint afterwards is one block copy of the face the state selects.
//
// Presses are reported by leftButtonDown() at mouse-button-down, before the button shows its
// pressed face; Space still activates it (clicked()) without a leftButtonDown(), and Enter or
// Escape go on to the dialog.
class CGdipButton : public QAbstractButton {
    Q_OBJECT
public:
    // The face surfaces, in their fixed order.
    enum Face {
        kBackground,
        kStandard,
        kPressed,
        kHover,
        kAlternate,
        kAlternatePressed,
        kAlternateHover,
        kGrey,
        kFaceCount
    };

    explicit CGdipButton(QWidget* parent = nullptr);
    ~CGdipButton() override;

    // A new holder loaded with PNG <pngId> becomes the face image; the load result is ignored
    // (an empty holder paints nothing). Give images before the first paint.
    void LoadFaceImage(int pngId);
    // Sets the has-alternate flag, then loads the alternate face image the same way.
    void LoadAlternateFaceImage(int pngId);
    // The same with a holder the caller made; the button takes ownership (null: no image).
    void SetFaceImage(CGdiPlusBitmap* image);
    void SetAlternateFaceImage(CGdiPlusBitmap* image);

    // Latching needs an alternate face image; without one this does nothing.
    void SetLatching();
    bool IsLatching() const { return m_latching; }

    // Empty text: nothing changes. Otherwise creates the tooltip control when there is none
    // (2000 ms automatic delay), stores the text and activates or deactivates the control.
    void SetTooltip(const QString& text, bool activate = true);
    bool HasTooltipControl() const { return m_tooltip != nullptr; }
    const CToolTipCtrl* TooltipControl() const { return m_tooltip.get(); }
    QString TooltipText() const { return m_tooltipText; }

    // Replaces the background snapshot with the surface's pixels under the button's rectangle,
    // the surface being in the parent's client coordinates. Once the faces are rendered the
    // snapshot no longer matters and this does nothing.
    void CaptureBackground(const CMemDC& surface);

    // Back to the face image (not latched, not greyed) and a repaint.
    void Unlatch();
    bool IsLatched() const { return m_latched; }
    bool IsGreyed() const { return m_greyed; }
    bool IsHovering() const { return m_hovering; }

    // Renders the faces once, with the snapshot present at that moment (taken from the parent
    // when there is none). Runs before every paint; does nothing once the faces are ready or
    // while there is no face image.
    void PrepareFaces();
    bool FacesReady() const { return m_facesReady; }
    // A face surface; null image while not made. kBackground is the snapshot the faces were
    // (or will be) rendered over.
    const QImage& FaceSurface(Face face) const { return m_faces[face]; }

    QSize sizeHint() const override;

signals:
    // Left mouse button went down on the button (each press of a double click counts).
    void leftButtonDown();

protected:
    // Nothing in the panel greys a button; kept for completeness and tests.
    void SetGreyed(bool greyed);

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    const QImage* FaceImage() const;
    const QImage* AlternateImage() const;
    void TakeSnapshotFromParent();
    void HandlePress(QMouseEvent* event);
    QImage ComposeFace(const QImage* image, const QRect& target, const QRect& source) const;

    bool m_hasAlternate = false;
    bool m_facesReady = false;
    bool m_greyed = false;
    bool m_latching = false;
    bool m_hovering = false;
    bool m_latched = false;
    bool m_pressSinceRelease = false;
    bool m_preparing = false;
    std::unique_ptr<CGdiPlusBitmap> m_alternateImage;
    std::unique_ptr<CGdiPlusBitmap> m_image;
    QString m_tooltipText;
    std::unique_ptr<CToolTipCtrl> m_tooltip;
    std::array<QImage, kFaceCount> m_faces;
    const QImage* m_currentFace = nullptr;
};
