// A control page: a borderless child dialog that shows its background bitmap, its image buttons
// and its sliders, and turns a press or a slider movement into a command string. One class for
// all six pages: everything that differs between them is in their table (vex::PageDef).
//
// The page keeps a picture of itself: its background, every control as it looks now, and the
// veil and the marks. A paint copies from it; a control whose look changed, or a veil or mark
// that came or went, is drawn into it again over its own rectangle only. The controls keep their
// events (mouse, keys, focus, tips, accessibility) but paint nothing of their own. The picture
// goes with a resize or a new background. Its pixels are those the page and its controls paint
// without it.
#pragma once

#include <QDialog>
#include <QImage>
#include <QRect>
#include <QTimer>
#include <vector>

#include "link/commandsink.h"
#include "pages/core/pagelogic.h"
#include "pages/core/pagetable.h"
#include "skin/skinbutton.h"
#include "skin/skinslider.h"

class PageOverlay;
class QPainter;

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
    // Returns what became of it; a selector press that changes the choice latches its button
    // and emits selectionChanged().
    vex::PressOutcome press(int id);
    // A change notification of the slider `id`; ids that are not sliders of the page do nothing.
    vex::PressOutcome sliderMoved(int id);

    // Whether the link is up, as the owner knows it. While it is down the page is drawn under a
    // dark veil; its controls stay pressable (a press then says "not sent: no connection").
    // Up until the owner says otherwise.
    void setLinkUp(bool up);
    bool linkUp() const { return m_linkUp; }

    // Marks the selector groups of the state slots in `missingSlots` (bits, as
    // vex::PressOutcome::missingSlots) for kMissingMarkMs: a press needed a choice there. An
    // amber frame goes round each group's buttons, above the controls; a new mark replaces the
    // one showing and starts the time again, 0 clears at once.
    void markMissing(unsigned missingSlots);
    unsigned markedSlots() const { return m_markedSlots; }
    static constexpr int kMissingMarkMs = 1500;
    // The rectangle (page coordinates) round the selector buttons that write `slot`; empty when
    // none does.
    QRect selectorGroupRect(int slot) const;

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

    // Replaces the table's bitmap (the artwork is loaded first).
    void setBackground(const QImage& background);
    QImage background() const { return m_background; }

    // Whether the page paints from its picture (on by default). Off, every control and the
    // overlay paint themselves as they would without it; for tests and benchmarks.
    void setCached(bool cached);
    bool isCached() const { return m_cached; }

    // vex::SliderView, on the real slider controls.
    int sliderPosition(int id) const override;
    void setSliderPosition(int id, int position) override;

signals:
    // The chosen button of a selector group changed (whoever pressed).
    void selectionChanged();
    // After each press or slider move made on the page's own controls (mouse, Space, keys): what
    // to tell the operator of it (vex::outcomeText), or "" when it sent or selected. Presses
    // made through press() by others (a browser) are not reported here.
    void notice(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Passed on to the parent: a right click anywhere on the page, its controls included, opens
    // the main window's menu. (QDialog's own handler would take it for "What's This?".)
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // Tab moves through the page's controls in reading order (see the .cpp).
    void setReadingTabOrder();
    // The mouse went down on the button `id`.
    void buttonDown(int id);
    // A press or slider move made on the page's own controls.
    void report(const vex::PressOutcome& outcome);
    // Latches the chosen selector of each group, unlatches the others.
    void showSelections();
    // Asks about the guarded button `def`, then presses it on OK.
    void confirmAndPress(const vex::ButtonDef& def);
    // The page as it paints without its picture: the bitmap, black beyond it.
    void paintBackground(QPainter& painter, const QRegion& area) const;
    // Draws the picture again where it is out of date: everywhere when it is new, `m_stale`, and
    // the buttons whose look or place changed since they were drawn.
    void refreshPicture();
    void compose(const QRegion& area);
    // A change of the page's own that the picture does not show yet.
    void invalidate(const QRegion& area);

    struct ButtonEntry {
        int id;
        SkinButton* button;
        // As the picture shows it; an empty rectangle when it is not drawn there.
        SkinButton::Look drawnLook;
        QRect drawnAt;
    };
    struct SliderEntry {
        int id;
        SkinSlider* slider;
        SkinSlider::Look drawnLook;
        QRect drawnAt;
    };

    const vex::PageDef& m_def;
    vex::PageLogic m_logic;
    bool m_artworkLoaded = false;
    bool m_guarding = false;
    bool m_confirming = false;  // a question is pending or open: further guarded presses wait
    bool m_linkUp = true;
    unsigned m_markedSlots = 0;
    QImage m_background;                 // null when it failed to load
    std::vector<ButtonEntry> m_buttons;  // table order
    std::vector<SliderEntry> m_sliders;  // table order
    PageOverlay* m_overlay = nullptr;    // the veil and the marks, above the controls
    QTimer m_markTime;
    bool m_cached = true;
    QImage m_picture;  // null until the first paint, and after a resize or a new background
    QRegion m_stale;
};
