// A control page: a borderless child dialog that shows its background bitmap, its image buttons
// and its sliders, and turns a press or a slider movement into a command string. One class for
// all six pages: everything that differs between them is in their table (vex::PageDef).
#pragma once

#include <QDialog>
#include <QImage>
#include <vector>

#include "link/commandsink.h"
#include "pages/core/pagelogic.h"
#include "pages/core/pagetable.h"

class SkinButton;
class SkinSlider;

class ControlPage : public QDialog, public vex::SliderView {
    Q_OBJECT

public:
    // Created hidden, objectName = def.name; the owner places and shows it. Presses and slider
    // moves send through `sink`; a null sink sends nothing.
    ControlPage(const vex::PageDef& def, vex::CommandSink* sink, QWidget* parent = nullptr);
    ~ControlPage() override;

    const vex::PageDef& def() const { return m_def; }
    vex::PageLogic& logic() { return m_logic; }
    const vex::PageLogic& logic() const { return m_logic; }

    // The press of the image button `id`; ids that are not buttons of the page do nothing.
    void press(int id);
    // A change notification of the slider `id`; ids that are not sliders of the page do nothing.
    void sliderMoved(int id);

    // With guarding on, the mouse going down on a guarded button (vex::ButtonDef::guarded) asks
    // first (GuardConfirmation, opened once the mouse event is done) and presses only on OK;
    // press() itself never asks. Off until the owner turns it on.
    void setGuarding(bool on) { m_guarding = on; }
    bool guarding() const { return m_guarding; }

    // Null when the page has no such control.
    SkinButton* button(int id) const;
    SkinSlider* slider(int id) const;

    // The page's artwork (background, face images, slider bitmaps) is decoded once, just before
    // the page is first shown or painted: a page that stays hidden costs no decoding. Controls,
    // ranges and positions exist from creation.
    void loadArtwork();
    bool artworkLoaded() const { return m_artworkLoaded; }

    void setVisible(bool visible) override;

    // vex::SliderView, on the real slider controls.
    int sliderPosition(int id) const override;
    void setSliderPosition(int id, int position) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Passed on to the parent: a right click anywhere on the page, its controls included, opens
    // the main window's menu. (QDialog's own handler would take it for "What's This?".)
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // Tab moves through the page's controls in reading order (see the .cpp).
    void setReadingTabOrder();
    // The mouse went down on the button `id`.
    void buttonDown(int id);
    // Asks about the guarded button `def`, then presses it on OK.
    void confirmAndPress(const vex::ButtonDef& def);

    struct ButtonEntry {
        int id;
        SkinButton* button;
    };
    struct SliderEntry {
        int id;
        SkinSlider* slider;
    };

    const vex::PageDef& m_def;
    vex::PageLogic m_logic;
    bool m_artworkLoaded = false;
    bool m_guarding = false;
    bool m_confirming = false;  // a question is pending or open: further guarded presses wait
    QImage m_background;        // null when it failed to load
    std::vector<ButtonEntry> m_buttons;  // table order
    std::vector<SliderEntry> m_sliders;  // table order
};
