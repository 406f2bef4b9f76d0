// A control page: a borderless child dialog that shows its background, its image buttons and its
// sliders, and turns a press or a slider movement into a command string.
#pragma once

#include <QDialog>
#include <QImage>
#include <vector>

#include "pages/core/PageLogic.h"
#include "pages/core/PageTable.h"

class CGdipButton;
class CSliderCtrlEx;
class QPainter;

class CPageDlg : public QDialog, public vex::ISliderView {
    Q_OBJECT

public:
    // Created hidden; the owner places and shows it.
    explicit CPageDlg(const vex::PageDef& def, QWidget* parent = nullptr);
    ~CPageDlg() override;

    const vex::PageDef& Def() const { return m_def; }
    vex::PageLogic& Logic() { return m_logic; }
    const vex::PageLogic& Logic() const { return m_logic; }

    // The press of the image button `id`; ids that are not buttons of the page do nothing.
    void OnPress(int id);
    // A change notification of the slider `id`; ids that are not sliders of the page do nothing.
    void OnSliderNotify(int id);

    // Null when the page has no such control.
    CGdipButton* Button(int id) const;
    CSliderCtrlEx* Slider(int id) const;

    // Paints the page background into `dc` (page client coordinates) and hands it to every
    // button as its background snapshot.
    void OnEraseBkgnd(QPainter& dc);

    // The page's artwork (background, face images, slider bitmaps) is decoded once, just before
    // the page is first shown or painted: a page that stays hidden costs no decoding. Controls,
    // ranges and positions exist from creation.
    void LoadArtwork();
    bool ArtworkLoaded() const { return m_artworkLoaded; }

    void setVisible(bool visible) override;

    // vex::ISliderView, on the real slider controls.
    int GetSliderPos(int id) const override;
    void SetSliderPos(int id, int pos) override;

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void OnInitDialog();

    struct ButtonEntry {
        int id;
        CGdipButton* button;
    };
    struct SliderEntry {
        int id;
        CSliderCtrlEx* slider;
    };

    const vex::PageDef& m_def;
    vex::PageLogic m_logic;
    bool m_artworkLoaded = false;
    QImage m_background;                 // null when it failed to load
    std::vector<ButtonEntry> m_buttons;  // table order
    std::vector<SliderEntry> m_sliders;  // table order
};
