/*
 * Shows the panes as a row of sunken labels, laid from left to right at fixed pixel widths.
 * SetIndicators rebuilds the whole row; the other methods take a position in that row, not a pane
 * id.
 */
#include "StatusBar.h"

#include <QLabel>

CStatusBar::CStatusBar(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
}

void CStatusBar::SetIndicators(const std::vector<int>& ids, const std::vector<int>& widths) {
    // Deletes the old labels at once, so pointers taken earlier from Pane() end here.
    for (PaneEntry& p : m_panes) delete p.label;
    m_panes.clear();
    int x = 0;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        auto* label = new QLabel(this);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setLineWidth(1);
        label->setIndent(2);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // A pane without a width gets 0 and takes no room: three ids with widths 100 and 50 put
        // the third pane at x = 150.
        const int w = i < widths.size() ? widths[i] : 0;
        label->setGeometry(x, 1, w, kHeight - 1);
        label->show();
        x += w;
        m_panes.push_back({ids[i], label});
    }
}

int CStatusBar::PaneId(int pane) const {
    return pane >= 0 && pane < PaneCount() ? m_panes[pane].id : 0;
}

int CStatusBar::PaneWidth(int pane) const {
    return pane >= 0 && pane < PaneCount() ? m_panes[pane].label->width() : 0;
}

void CStatusBar::SetPaneText(int pane, const QString& text) {
    if (pane < 0 || pane >= PaneCount()) return;
    m_panes[pane].label->setText(text);
    // Paints now instead of at the next pass through the event loop.
    m_panes[pane].label->repaint();
}

QString CStatusBar::PaneText(int pane) const {
    return pane >= 0 && pane < PaneCount() ? m_panes[pane].label->text() : QString();
}

QLabel* CStatusBar::Pane(int pane) const {
    return pane >= 0 && pane < PaneCount() ? m_panes[pane].label : nullptr;
}
