#include "pages/PageDlg.h"

#include <QKeyEvent>
#include <QPainter>
#include <algorithm>
#include <map>
#include <memory>

#include "skin/GdiPlusBitmap.h"
#include "skin/GdipButton.h"
#include "skin/MemDC.h"
#include "skin/Resources.h"
#include "skin/SkinEvents.h"
#include "skin/SliderCtrlEx.h"

namespace {

QRect ToQRect(const vex::Rect& r) {
    return QRect(r.x, r.y, r.w, r.h);
}

}  // namespace

CPageDlg::CPageDlg(const vex::PageDef& def, QWidget* parent)
    : QDialog(parent), m_def(def), m_logic(def, this) {
    // A child of the main window's client area: no caption, no border, not a window of its own.
    setWindowFlags(Qt::Widget);
    setObjectName(QString::fromLatin1(def.className));
    // The erase paints every pixel; showing a page never moves the keyboard focus by itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_ShowWithoutActivating);

    // The template's controls, in table order (which is also the tab order).
    for (const vex::ButtonDef& b : def.buttons) {
        auto* button = new CGdipButton(this);
        button->setObjectName(QString::number(b.id));
        button->setAccessibleName(QString::fromUtf8(b.label));
        button->setGeometry(ToQRect(b.px));
        m_buttons.push_back({b.id, button});
        // The press acts when the mouse button goes down; releasing it and the keyboard's
        // activation send nothing.
        const int id = b.id;
        connect(button, &CGdipButton::leftButtonDown, this, [this, id] { OnPress(id); });
    }
    for (const vex::SliderDef& s : def.sliders) {
        auto* slider = new CSliderCtrlEx(this);
        slider->setObjectName(QString::number(s.id));
        slider->setAccessibleName(QString::fromUtf8(s.meaning));
        slider->setOrientation(Qt::Horizontal);
        slider->setTickPosition(QSlider::NoTicks);
        slider->setGeometry(ToQRect(s.px));
        m_sliders.push_back({s.id, slider});
        // The scroll code does not matter: every notification sends.
        const int id = s.id;
        connect(slider, &CSliderCtrlEx::hscroll, this, [this, id](int) { OnSliderNotify(id); });
    }

    OnInitDialog();
    hide();
}

CPageDlg::~CPageDlg() = default;

void CPageDlg::OnInitDialog() {
    // Everything the logic and the layout rely on; the artwork follows at the first show.
    for (size_t i = 0; i < m_sliders.size(); ++i) {
        const vex::SliderDef& s = m_def.sliders[i];
        CSliderCtrlEx* slider = m_sliders[i].slider;
        slider->setRange(s.min, s.max);
        // The track bar's own page size follows its range: a fifth of it.
        slider->setPageStep(std::max(1, (s.max - s.min) / 5));
        slider->SetPos(s.initial);
    }
    m_logic.Init();
}

void CPageDlg::LoadArtwork() {
    if (m_artworkLoaded) return;
    m_artworkLoaded = true;
    m_background = LoadBitmapResource(m_def.background);

    // A face or bitmap used by several controls of the page is decoded once and shared.
    std::map<int, std::unique_ptr<CGdiPlusBitmapResource>> faces;
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        const int id = m_def.buttons[i].face;
        auto it = faces.find(id);
        if (it == faces.end()) {
            auto decoded = std::make_unique<CGdiPlusBitmapResource>();
            decoded->Load(id);  // the result is not checked: an empty holder paints nothing
            it = faces.emplace(id, std::move(decoded)).first;
        }
        auto* holder = new CGdiPlusBitmapResource;
        holder->ShareFrom(*it->second);
        m_buttons[i].button->SetFaceImage(holder);
    }
    std::map<int, QImage> bitmaps;
    auto bitmap = [&bitmaps](int id) -> const QImage& {
        auto it = bitmaps.find(id);
        if (it == bitmaps.end()) it = bitmaps.emplace(id, LoadBitmapResource(id)).first;
        return it->second;
    };
    for (size_t i = 0; i < m_sliders.size(); ++i) {
        const vex::SliderDef& s = m_def.sliders[i];
        m_sliders[i].slider->LoadChannelBitmap(bitmap(s.channel));
        m_sliders[i].slider->LoadThumbBitmap(bitmap(s.thumb));
    }
}

void CPageDlg::setVisible(bool visible) {
    // Before the first paint: the buttons render their faces from these images.
    if (visible) LoadArtwork();
    QDialog::setVisible(visible);
}

void CPageDlg::OnPress(int id) {
    m_logic.OnPress(id);
}

void CPageDlg::OnSliderNotify(int id) {
    m_logic.OnSliderNotify(id);
}

CGdipButton* CPageDlg::Button(int id) const {
    for (const ButtonEntry& b : m_buttons)
        if (b.id == id) return b.button;
    return nullptr;
}

CSliderCtrlEx* CPageDlg::Slider(int id) const {
    for (const SliderEntry& s : m_sliders)
        if (s.id == id) return s.slider;
    return nullptr;
}

int CPageDlg::GetSliderPos(int id) const {
    const CSliderCtrlEx* slider = Slider(id);
    return slider ? slider->GetPos() : 0;
}

void CPageDlg::SetSliderPos(int id, int pos) {
    if (CSliderCtrlEx* slider = Slider(id)) slider->SetPos(pos);
}

void CPageDlg::OnEraseBkgnd(QPainter& dc) {
    LoadArtwork();  // painted without being shown (grab, render)
    CMemDC mem(&dc, rect());
    if (!m_background.isNull()) mem.SelectBitmap(&m_background);
    // Each button keeps the page as last painted under it, for its faces.
    for (const ButtonEntry& b : m_buttons) b.button->CaptureBackground(mem);
    mem.Close();
}

void CPageDlg::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    OnEraseBkgnd(painter);
}

bool CPageDlg::event(QEvent* e) {
    if (e->type() == WM_PARENT_BACKGROUND) {
        // The page does not take part; the slider falls back to asking for the erase.
        e->ignore();
        return true;
    }
    if (e->type() == kEraseBkgndEvent) {
        auto* request = static_cast<CDCEvent*>(e);
        if (request->dc) OnEraseBkgnd(*request->dc);
        e->accept();
        return true;
    }
    return QDialog::event(e);
}

void CPageDlg::keyPressEvent(QKeyEvent* e) {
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
