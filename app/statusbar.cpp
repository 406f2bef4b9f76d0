/*
 * Shows a row of sunken text panes, one QLabel each, laid side by side and addressed by index from
 * 0. An index outside the row is tolerated: reads give 0, an empty string or null, and setPaneText
 * does nothing.
 */
#include "app/statusbar.h"

#include <QLabel>

StatusBar::StatusBar(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
}

void StatusBar::setPaneWidths(const std::vector<int>& widths) {
    // The old labels are destroyed with their texts, so pointers obtained from pane() earlier must
    // not be used afterwards.
    qDeleteAll(m_panes);
    m_panes.clear();
    int x = 0;
    for (int w : widths) {
        auto* label = new QLabel(this);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setLineWidth(1);
        label->setIndent(2);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setGeometry(x, 1, w, kHeight - 1);
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        label->show();
        x += w;
        m_panes.push_back(label);
    }
}

int StatusBar::paneWidth(int pane) const {
    return pane >= 0 && pane < paneCount() ? m_panes[pane]->width() : 0;
}

void StatusBar::setPaneText(int pane, const QString& text) {
    if (pane < 0 || pane >= paneCount()) return;
    m_panes[pane]->setText(text);
    // Shown at once: the text may change again before the next paint.
    m_panes[pane]->repaint();
}

QString StatusBar::paneText(int pane) const {
    return pane >= 0 && pane < paneCount() ? m_panes[pane]->text() : QString();
}

QLabel* StatusBar::pane(int pane) const {
    return pane >= 0 && pane < paneCount() ? m_panes[pane] : nullptr;
}
