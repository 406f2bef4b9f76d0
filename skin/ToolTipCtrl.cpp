/*
 * Shows a tooltip for an owner widget by filtering its events and driving QToolTip from a
 * single-shot timer. Entering or moving over the owner arms the timer, and Pop() checks the
 * conditions again when it fires. Leaving, pressing, hiding or deactivating stops the timer and
 * hides the tip. Hide() also starts a clock that Arm() reads to choose a shorter delay soon
 * afterwards.
 */
#include "skin/ToolTipCtrl.h"

#include <QCursor>
#include <QEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <QWidget>

CToolTipCtrl::CToolTipCtrl(QWidget* owner) : QObject(nullptr), m_owner(owner) {
    m_showTimer.setSingleShot(true);
    connect(&m_showTimer, &QTimer::timeout, this, &CToolTipCtrl::Pop);
    if (m_owner) {
        m_owner->installEventFilter(this);
    }
}

CToolTipCtrl::~CToolTipCtrl() {
    if (m_showing) {
        QToolTip::hideText();
    }
    if (m_owner) {
        m_owner->removeEventFilter(this);
    }
}

void CToolTipCtrl::AddTool(const QRect& rect, const QString& text) {
    m_hasTool = true;
    m_rect = rect;
    m_text = text;
}

void CToolTipCtrl::UpdateTipText(const QString& text) {
    m_text = text;
}

// Derives all three times from one: 2000 ms gives a 2000 ms first delay, 20000 ms on screen and a
// 400 ms delay for a tip that follows soon after another.
void CToolTipCtrl::SetDelayTime(int ms) {
    m_initial = ms;
    m_autoPop = ms * 10;
    m_reshow = ms / 5;
}

void CToolTipCtrl::Activate(bool active) {
    m_active = active;
    if (!active) {
        m_showTimer.stop();
        Hide();
    }
}

void CToolTipCtrl::Update() {
    if (m_showing) {
        // Shows the tip again at once, so changed text replaces the old without a new delay.
        Pop();
    } else if (m_owner && m_owner->underMouse()) {
        Arm();
    }
}

void CToolTipCtrl::Arm() {
    if (!m_active || !m_hasTool || m_text.isEmpty() || m_showing) {
        return;
    }
    const bool recent = m_sinceHidden.isValid() && m_sinceHidden.elapsed() < m_initial;
    m_showTimer.start(recent ? m_reshow : m_initial);
}

void CToolTipCtrl::Pop() {
    // The state may have changed while the timer ran, so Arm()'s conditions are tested again.
    if (!m_owner || !m_active || !m_hasTool || m_text.isEmpty() || !m_owner->isVisible()) {
        return;
    }
    const QPoint global = QCursor::pos();
    if (!m_rect.contains(m_owner->mapFromGlobal(global)) && !m_owner->underMouse()) {
        return;
    }
    QToolTip::showText(global, m_text, m_owner, m_rect, m_autoPop);
    m_showing = true;
}

void CToolTipCtrl::Hide() {
    if (m_showing) {
        QToolTip::hideText();
        m_showing = false;
        m_sinceHidden.start();
    }
}

bool CToolTipCtrl::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_owner) {
        return false;
    }
    switch (event->type()) {
        case QEvent::Enter:
            Arm();
            break;
        case QEvent::MouseMove:
            // The pointer has to rest: movement before the tip shows starts the delay again.
            if (!m_showing && m_showTimer.isActive()) {
                // Restarting a running timer begins its count from zero.
                Arm();
            } else if (!m_showing && !m_showTimer.isActive()) {
                // Reached when no delay is running, for example after a press hid the tip while
                // the pointer stayed inside.
                const auto* move = static_cast<QMouseEvent*>(event);
                if (m_rect.contains(move->position().toPoint())) {
                    Arm();
                }
            }
            break;
        case QEvent::Leave:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Hide:
        case QEvent::WindowDeactivate:
            m_showTimer.stop();
            Hide();
            break;
        case QEvent::ToolTip:
            return m_active && m_hasTool;  // our own tip, not the widget's
        default:
            break;
    }
    // Lets the owner handle the event as usual; the filter only observes.
    return false;
}
