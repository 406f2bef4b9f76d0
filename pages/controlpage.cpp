#include "pages/controlpage.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <iterator>
#include <map>
#include <utility>

#include "pages/guardconfirmation.h"
#include "pages/pageoverlay.h"
#include "skin/resources.h"
#include "skin/skinbutton.h"
#include "skin/skinslider.h"

namespace {

QRect toQRect(const vex::Rect& r) {
    return QRect(r.x, r.y, r.w, r.h);
}

}  // namespace

ControlPage::ControlPage(const vex::PageDef& def, vex::CommandSink* sink, QWidget* parent)
    : QDialog(parent), m_def(def), m_logic(def, this, sink) {
    // A child of the main window's client area: no caption, no border, not a window of its own.
    setWindowFlags(Qt::Widget);
    setObjectName(QString::fromLatin1(def.name));
    // paintEvent covers the page with its background; showing a page never moves the keyboard
    // focus by itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_ShowWithoutActivating);

    // The template's controls, in table order; the tab order is set after them.
    for (const vex::ButtonDef& b : def.buttons) {
        auto* button = new SkinButton(this);
        button->setObjectName(QString::number(b.id));
        button->setAccessibleName(QString::fromUtf8(b.label));
        button->setGeometry(toQRect(b.px()));
        button->setComposed(m_cached);
        m_buttons.push_back({b.id, button, {}, {}});
        // The press acts when the mouse button goes down, or Space on the focused button;
        // releasing either and the button's own click send nothing.
        const int id = b.id;
        connect(button, &SkinButton::leftButtonDown, this, [this, id] { buttonDown(id); });
        // Space on the focused button is the same press, guarded ones asking first; its
        // release sends nothing.
        connect(button, &SkinButton::spaceDown, this, [this, id] { buttonDown(id); });
    }
    for (const vex::SliderDef& s : def.sliders) {
        auto* slider = new SkinSlider(this);
        slider->setObjectName(QString::number(s.id));
        slider->setAccessibleName(QString::fromUtf8(s.meaning));
        slider->setOrientation(Qt::Horizontal);
        slider->setTickPosition(QSlider::NoTicks);
        slider->setGeometry(toQRect(s.px()));
        slider->setRange(s.min, s.max);
        // A click on the channel moves a fifth of the range.
        slider->setPageStep(std::max(1, (s.max - s.min) / 5));
        slider->setValue(s.initial);
        slider->setComposed(m_cached);
        m_sliders.push_back({s.id, slider, {}, {}});
        // The scroll code does not matter: every notification sends.
        const int id = s.id;
        connect(slider, &SkinSlider::scrolled, this, [this, id](int) { report(sliderMoved(id)); });
    }

    setReadingTabOrder();

    // Made after the controls, so above them.
    m_overlay = new PageOverlay(this);
    m_overlay->setGeometry(rect());
    m_overlay->setComposed(m_cached);
    m_markTime.setSingleShot(true);
    m_markTime.setInterval(kMissingMarkMs);
    connect(&m_markTime, &QTimer::timeout, this, [this] { markMissing(0); });

    // Everything the logic and the layout rely on is there now; the artwork follows at the
    // first show.
    m_logic.init();
    showSelections();
    hide();
}

ControlPage::~ControlPage() = default;

void ControlPage::setReadingTabOrder() {
    // Reading order: by rows from top to bottom, left to right within a row. Two controls are
    // in one row when their tops differ by at most kRowTolerance px from the row's topmost one:
    // the tables set a row's controls up to 8 px apart (a slider beside its step buttons), and
    // rows at least 20 px apart.
    constexpr int kRowTolerance = 12;
    std::vector<QWidget*> controls;
    for (const ButtonEntry& b : m_buttons) controls.push_back(b.button);
    for (const SliderEntry& s : m_sliders) controls.push_back(s.slider);
    std::stable_sort(controls.begin(), controls.end(),
                     [](const QWidget* a, const QWidget* b) { return a->y() < b->y(); });
    std::vector<std::pair<int, QWidget*>> rowed;  // (row's top, control)
    int rowTop = 0;
    for (size_t i = 0; i < controls.size(); ++i) {
        if (i == 0 || controls[i]->y() - rowTop > kRowTolerance) rowTop = controls[i]->y();
        rowed.emplace_back(rowTop, controls[i]);
    }
    std::stable_sort(rowed.begin(), rowed.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second->x() < b.second->x();
    });
    // Moves each control behind the one before it; the page's controls stay together in the
    // window's chain, where the page is, so that Tab comes in from the navigation and goes back.
    for (size_t i = 1; i < rowed.size(); ++i)
        QWidget::setTabOrder(rowed[i - 1].second, rowed[i].second);
}

void ControlPage::loadArtwork() {
    if (m_artworkLoaded) return;
    m_artworkLoaded = true;
    m_background = loadBitmapResource(m_def.background);

    // An image used by several controls of the page is decoded once; the controls share it.
    std::map<int, QImage> faces;
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        const int id = m_def.buttons[i].face;
        auto it = faces.find(id);
        // A face that does not load stays null: the button then paints nothing.
        if (it == faces.end()) it = faces.emplace(id, loadPngResource(id)).first;
        m_buttons[i].button->setFaceImage(it->second);
    }
    std::map<int, QImage> bitmaps;
    auto bitmap = [&bitmaps](int id) -> const QImage& {
        auto it = bitmaps.find(id);
        if (it == bitmaps.end()) it = bitmaps.emplace(id, loadBitmapResource(id)).first;
        return it->second;
    };
    for (size_t i = 0; i < m_sliders.size(); ++i) {
        const vex::SliderDef& s = m_def.sliders[i];
        m_sliders[i].slider->setChannelBitmap(bitmap(s.channel));
        m_sliders[i].slider->setThumbBitmap(bitmap(s.thumb));
    }
}

void ControlPage::setBackground(const QImage& background) {
    loadArtwork();
    m_background = background;
    m_picture = QImage();
    update();
}

void ControlPage::setCached(bool cached) {
    if (cached == m_cached) return;
    m_cached = cached;
    for (ButtonEntry& b : m_buttons) b.button->setComposed(cached);
    for (SliderEntry& s : m_sliders) s.slider->setComposed(cached);
    m_overlay->setComposed(cached);
    m_picture = QImage();
    update();
}

void ControlPage::setVisible(bool visible) {
    // Before the first paint: the controls paint from these images.
    if (visible) loadArtwork();
    QDialog::setVisible(visible);
}

vex::PressOutcome ControlPage::press(int id) {
    vex::PressOutcome outcome = m_logic.press(id);
    if (outcome.kind == vex::PressOutcome::Kind::Selected && outcome.selectionChanged) {
        showSelections();
        emit selectionChanged();
    }
    return outcome;
}

void ControlPage::report(const vex::PressOutcome& outcome) {
    if (outcome.kind == vex::PressOutcome::Kind::Incomplete) markMissing(outcome.missingSlots);
    emit notice(QString::fromStdString(vex::outcomeText(m_def, outcome)));
}

void ControlPage::showSelections() {
    for (std::size_t i = 0; i < m_buttons.size(); ++i) {
        const vex::ButtonDef& b = m_def.buttons[i];
        if (b.kind == vex::ButtonKind::Selector)
            m_buttons[i].button->setSelected(vex::isSelected(m_logic.state(), b));
    }
}

void ControlPage::setLinkUp(bool up) {
    if (up == m_linkUp) return;
    m_linkUp = up;
    m_overlay->setVeiled(!up);
    invalidate(rect());
}

void ControlPage::markMissing(unsigned missingSlots) {
    m_markedSlots = missingSlots;
    QRegion changed;
    for (const QRect& group : m_overlay->marks()) changed += PageOverlay::markArea(group);
    QList<QRect> groups;
    for (int slot = 0; slot < static_cast<int>(std::size(vex::PageState{}.slot)); ++slot) {
        if (!(missingSlots & (1u << slot))) continue;
        const QRect group = selectorGroupRect(slot);
        if (!group.isEmpty()) groups.push_back(group);
        changed += PageOverlay::markArea(group);
    }
    if (groups != m_overlay->marks()) invalidate(changed);
    m_overlay->setMarks(groups);
    if (missingSlots)
        m_markTime.start();
    else
        m_markTime.stop();
}

QRect ControlPage::selectorGroupRect(int slot) const {
    QRect group;
    for (std::size_t i = 0; i < m_buttons.size(); ++i) {
        const vex::ButtonDef& b = m_def.buttons[i];
        if (b.kind == vex::ButtonKind::Selector && b.slot == slot)
            group |= m_buttons[i].button->geometry();
    }
    return group;
}

void ControlPage::buttonDown(int id) {
    const vex::ButtonDef* def = vex::findButton(m_def, id);
    if (!m_guarding || !def || !def->guarded) {
        report(press(id));
        return;
    }
    // One question at a time: a second press (a double click) while it is pending is dropped.
    if (m_confirming) return;
    m_confirming = true;
    // Asked after the mouse event returns, so the button sees its press end normally.
    QTimer::singleShot(0, this, [this, def] { confirmAndPress(*def); });
}

void ControlPage::confirmAndPress(const vex::ButtonDef& def) {
    // The window may go (a signal ends the panel) while the box runs: it is the window's child,
    // and the page is not touched unless both are still there.
    QPointer<ControlPage> self(this);
    QPointer<GuardConfirmation> box = new GuardConfirmation(def, window());
    box->exec();
    if (!self) return;
    m_confirming = false;
    if (!box) return;
    const bool ok = box->confirmed();
    delete box;
    if (ok) report(press(def.id));
}

vex::PressOutcome ControlPage::sliderMoved(int id) {
    return m_logic.sliderMoved(id);
}

SkinButton* ControlPage::button(int id) const {
    for (const ButtonEntry& b : m_buttons)
        if (b.id == id) return b.button;
    return nullptr;
}

SkinSlider* ControlPage::slider(int id) const {
    for (const SliderEntry& s : m_sliders)
        if (s.id == id) return s.slider;
    return nullptr;
}

int ControlPage::sliderPosition(int id) const {
    const SkinSlider* s = slider(id);
    return s ? s->sliderPosition() : 0;
}

void ControlPage::setSliderPosition(int id, int position) {
    if (SkinSlider* s = slider(id)) s->setValue(position);
}

void ControlPage::paintEvent(QPaintEvent* event) {
    loadArtwork();  // painted without being shown (grab, render)
    QPainter painter(this);
    if (!m_cached) {
        paintBackground(painter, event->region());
        return;
    }
    refreshPicture();
    const qreal scale = m_picture.devicePixelRatio();
    for (const QRect& r : event->region())
        painter.drawImage(r, m_picture, QRectF(r.topLeft() * scale, r.size() * scale));
}

void ControlPage::paintBackground(QPainter& painter, const QRegion& area) const {
    // The bitmap 1:1 from the top-left corner; the controls paint over it. Where there is no
    // bitmap (none at all, or the strip below it) the page is black: the page paints all its
    // pixels, so that what is drawn over it (the veil) always has the same pixels under it.
    const QRect bitmap(QPoint(0, 0), m_background.size());
    for (const QRect& r : area.intersected(bitmap)) painter.drawImage(r.topLeft(), m_background, r);
    for (const QRect& rest : area.subtracted(bitmap)) painter.fillRect(rest, Qt::black);
}

namespace {

// Marks the control's old and new places stale when its look or its place changed since the
// picture showed it, and notes what the picture is about to show.
template <typename Control>
void noteChange(const Control* control, typename Control::Look& drawnLook, QRect& drawnAt,
                QRegion& stale) {
    const QRect at = control->isHidden() ? QRect() : control->geometry();
    const typename Control::Look look = control->look();
    if (at == drawnAt && look == drawnLook) return;
    stale += drawnAt;
    stale += at;
    drawnAt = at;
    drawnLook = look;
}

// Draws the control into the page's picture, cut at its edge and at `area`.
template <typename Control>
void drawControl(QPainter& painter, Control* control, const QRect& at, const QRegion& area) {
    if (!area.intersects(at)) return;
    painter.save();
    painter.setClipRegion(area & at);
    painter.translate(at.topLeft());
    control->paint(painter);
    painter.restore();
}

}  // namespace

void ControlPage::refreshPicture() {
    QRegion stale = std::exchange(m_stale, QRegion());
    const qreal scale = devicePixelRatioF();
    if (m_picture.isNull() || m_picture.devicePixelRatio() != scale) {
        m_picture = QImage(size() * scale, QImage::Format_RGB32);
        m_picture.setDevicePixelRatio(scale);
        stale = rect();
    }
    for (ButtonEntry& b : m_buttons) noteChange(b.button, b.drawnLook, b.drawnAt, stale);
    for (SliderEntry& s : m_sliders) noteChange(s.slider, s.drawnLook, s.drawnAt, stale);
    if (!stale.isEmpty()) compose(stale & rect());
}

void ControlPage::compose(const QRegion& area) {
    // In the order the page and its children paint without the picture: the page, the buttons
    // and then the sliders in the order they were made, the overlay above them all.
    QPainter painter(&m_picture);
    paintBackground(painter, area);
    for (const ButtonEntry& b : m_buttons) drawControl(painter, b.button, b.drawnAt, area);
    for (const SliderEntry& s : m_sliders) drawControl(painter, s.slider, s.drawnAt, area);
    if (m_overlay->veiled() || !m_overlay->marks().isEmpty()) {
        painter.setClipRegion(area);
        m_overlay->draw(painter);
    }
}

void ControlPage::invalidate(const QRegion& area) {
    m_stale += area;
    update(area);
}

void ControlPage::resizeEvent(QResizeEvent* event) {
    m_overlay->setGeometry(rect());
    m_picture = QImage();
    QDialog::resizeEvent(event);
}

void ControlPage::keyPressEvent(QKeyEvent* e) {
    // Enter or Escape on a control of the page ends the page as a dialog, which hides it. Qt's
    // dialog would do nothing on Enter without a default push button, so both are handled here,
    // and neither reaches the main window.
    const Qt::KeyboardModifiers chord = e->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    if (chord == Qt::NoModifier) {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            e->accept();
            accept();
            return;
        }
        if (e->key() == Qt::Key_Escape) {
            e->accept();
            reject();
            return;
        }
    }
    e->ignore();
}

void ControlPage::contextMenuEvent(QContextMenuEvent* e) {
    e->ignore();
}
