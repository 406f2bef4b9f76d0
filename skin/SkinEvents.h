#pragma once

#include <QEvent>

class QPainter;
class QWidget;

// Event types of the transparent-background protocol between a skinned control and its parent.
// The numbers keep the values of the original window messages; all lie in Qt's user range.

// Skinned control -> parent, synchronously (QCoreApplication::sendEvent): "paint the background
// under me into this painter". A parent that takes part accepts the event.
inline constexpr QEvent::Type WM_PARENT_BACKGROUND = static_cast<QEvent::Type>(0x07FD);

// Any widget -> skinned slider: toggle the enabled state twice (state kept) and repaint.
// The slider accepts it.
inline constexpr QEvent::Type WM_TRANSPARENT_REFRESH = static_cast<QEvent::Type>(0x1095);

// Skinned control -> parent, synchronously, when the parent did not accept WM_PARENT_BACKGROUND:
// "run your ordinary background (erase) painting into this painter". The painter is already
// translated so that the parent paints in its own client coordinates. The value is
// QEvent::User + 0x14 (0x14 being the erase-background message number).
inline constexpr QEvent::Type kEraseBkgndEvent = static_cast<QEvent::Type>(QEvent::User + 0x14);

// Carries the painter to draw into and the control that asks. Starts NOT accepted: a receiver
// answers "done" by calling accept().
class CDCEvent : public QEvent {
public:
    CDCEvent(Type type, QPainter* painter, QWidget* from)
        : QEvent(type), dc(painter), sender(from) {
        setAccepted(false);
    }

    QPainter* dc;
    QWidget* sender;
};
