#include "app/statusbar.h"

#include <QLabel>
#include <algorithm>

namespace {

// Width the label gives its text: inside the frame, after the indent, before the free room.
int textRoom(const QLabel* label) {
    return label->contentsRect().width() - StatusBar::kIndent - StatusBar::kTextRoom;
}

}  // namespace

int StatusBar::inkWidth(const QFontMetrics& metrics, const QString& text) {
    if (text.isEmpty()) return 0;
    return std::max(metrics.horizontalAdvance(text), metrics.boundingRect(text).right() + 1);
}

bool StatusBar::inkFits(const QFontMetrics& metrics, const QString& text, int width) {
    const int advance = text.isEmpty() ? 0 : metrics.horizontalAdvance(text);
    if (advance > width) return false;
    // No glyph's ink reaches further past its advance than the font's smallest right bearing
    // allows (a pixel more for rounding): within that room the glyphs' boxes, a second shaping of
    // the text, are not needed.
    if (advance + std::max(0, -metrics.minRightBearing()) + 1 <= width) return true;
    return inkWidth(metrics, text) <= width;
}

StatusBar::StatusBar(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
}

void StatusBar::setPaneWidths(const std::vector<int>& widths) {
    for (Pane& p : m_panes) delete p.label;
    m_panes.clear();
    int x = 0;
    for (int w : widths) {
        auto* label = new QLabel(this);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setLineWidth(1);
        label->setIndent(kIndent);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setGeometry(x, 1, w, kHeight - 1);
        label->show();
        x += w;
        m_panes.push_back({label, QString()});
    }
}

int StatusBar::paneWidth(int pane) const {
    return pane >= 0 && pane < paneCount() ? m_panes[pane].label->width() : 0;
}

int StatusBar::widthFor(const QString& text) const {
    // The frame on both sides, as the labels draw it.
    constexpr int kFrame = 1;
    return 2 * kFrame + kIndent + inkWidth(fontMetrics(), text) + kTextRoom;
}

void StatusBar::setPaneText(int pane, const QString& text) {
    if (pane < 0 || pane >= paneCount()) return;
    m_panes[pane].text = text;
    showText(m_panes[pane]);
    // Shown at once: the text may change again before the next paint.
    m_panes[pane].label->repaint();
}

void StatusBar::showText(Pane& pane) {
    QLabel* label = pane.label;
    const QFontMetrics metrics = label->fontMetrics();
    const int room = textRoom(label);
    const bool fits = inkFits(metrics, pane.text, room);
    QString shown = fits ? pane.text : metrics.elidedText(pane.text, Qt::ElideRight, room);
    // The ellipsis's own ink may reach a little past its advance.
    for (int width = room; !fits && width > 0 && inkWidth(metrics, shown) > room;) {
        width -= std::max(1, inkWidth(metrics, shown) - room);
        shown = metrics.elidedText(pane.text, Qt::ElideRight, width);
    }
    label->setText(shown);
    label->setToolTip(fits ? QString() : pane.text);
}

QString StatusBar::paneText(int pane) const {
    return pane >= 0 && pane < paneCount() ? m_panes[pane].text : QString();
}

QString StatusBar::shownText(int pane) const {
    return pane >= 0 && pane < paneCount() ? m_panes[pane].label->text() : QString();
}

QLabel* StatusBar::pane(int pane) const {
    return pane >= 0 && pane < paneCount() ? m_panes[pane].label : nullptr;
}

void StatusBar::setPaneTone(int pane, Tone tone) {
    if (pane < 0 || pane >= paneCount() || m_panes[pane].tone == tone) return;
    m_panes[pane].tone = tone;
    QLabel* label = m_panes[pane].label;
    if (tone == Tone::Normal) {
        label->setAutoFillBackground(false);
        label->setPalette(QPalette());
    } else {
        // Dark red under white, amber under black: both well above 4.5:1.
        QPalette palette = label->palette();
        palette.setColor(QPalette::Window,
                         tone == Tone::Alarm ? QColor(0xb0, 0x1c, 0x1c) : QColor(0xff, 0xbf, 0x00));
        palette.setColor(QPalette::WindowText, tone == Tone::Alarm ? Qt::white : Qt::black);
        label->setPalette(palette);
        label->setAutoFillBackground(true);
    }
    label->repaint();
}

StatusBar::Tone StatusBar::paneTone(int pane) const {
    return pane >= 0 && pane < paneCount() ? m_panes[pane].tone : Tone::Normal;
}
