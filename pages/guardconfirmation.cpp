/*
 * Builds a warning box from a guarded button's table row and keeps both button pointers, so that
 * the caller can tell afterwards whether OK ended it.
 */
#include "pages/guardconfirmation.h"

#include <QPushButton>

#include "pages/core/labels.h"

GuardConfirmation::GuardConfirmation(const vex::ButtonDef& button, QWidget* parent)
    : QMessageBox(parent) {
    setObjectName(QStringLiteral("guard-%1").arg(button.id));
    setWindowTitle(parent ? parent->window()->windowTitle() : QString());
    setWindowModality(Qt::ApplicationModal);
    setIcon(QMessageBox::Warning);
    setText(question(button));
    m_ok = addButton(QMessageBox::Ok);
    m_cancel = addButton(QMessageBox::Cancel);
    // The cast holds because addButton() with a standard button creates a QPushButton; the member
    // only stores it as its base class.
    setDefaultButton(static_cast<QPushButton*>(m_cancel));
    setEscapeButton(m_cancel);
    // The focus is on Cancel when the box shows, so a stray Enter or Space cancels.
    m_cancel->setFocus();
}

QString GuardConfirmation::question(const vex::ButtonDef& button) {
    QString text = QStringLiteral("Send \"%1\" to the device?")
                       .arg(QString::fromStdString(vex::oneLine(button.label)));
    if (button.warning) text += QLatin1Char(' ') + QString::fromUtf8(button.warning);
    return text;
}
