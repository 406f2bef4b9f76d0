#include "pages/pageoverlay.h"

#include <QPainter>

PageOverlay::PageOverlay(QWidget* page) : QWidget(page) {
    setObjectName(QStringLiteral("overlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Translucent: what is under it shows through, drawn by the page and its controls.
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
    hide();
}

void PageOverlay::setVeiled(bool veiled) {
    if (veiled == m_veiled) return;
    m_veiled = veiled;
    update();
    showIfNeeded();
}

void PageOverlay::setMarks(const QList<QRect>& groups) {
    if (groups == m_marks) return;
    m_marks = groups;
    update();
    showIfNeeded();
}

QRect PageOverlay::markArea(const QRect& group) {
    // The frame lies kMarkMargin outside the group; its pen and the antialiasing reach at most
    // kMarkPen further.
    const int reach = kMarkMargin + kMarkPen;
    return group.adjusted(-reach, -reach, reach, reach);
}

void PageOverlay::setComposed(bool composed) {
    m_composed = composed;
    showIfNeeded();
}

void PageOverlay::showIfNeeded() {
    const bool needed = !m_composed && (m_veiled || !m_marks.isEmpty());
    if (needed) raise();  // above any control made after it
    setVisible(needed);
}

void PageOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    draw(painter);
}

void PageOverlay::draw(QPainter& painter) const {
    if (m_veiled) painter.fillRect(rect(), kVeilColour);
    // Over the veil, so that a mark made while the link is down still reads.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kMarkColour, kMarkPen));
    painter.setBrush(Qt::NoBrush);
    for (const QRect& group : m_marks) {
        const QRectF frame =
            QRectF(group).adjusted(-kMarkMargin, -kMarkMargin, kMarkMargin, kMarkMargin);
        painter.drawRoundedRect(frame, 6, 6);
    }
}
