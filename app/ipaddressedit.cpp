#include "app/ipaddressedit.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStringList>

namespace {

constexpr int kMaxValue = 255;
constexpr int kDotWidth = 6;

// Decimal value of a field's text; -1 when blank.
int fieldValue(const QString& s) {
    if (s.isEmpty()) return -1;
    bool ok = false;
    const int v = s.toInt(&ok, 10);
    return ok ? v : -1;
}

}  // namespace

IpAddressEdit::IpAddressEdit(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    auto* validator =
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), this);
    for (int i = 0; i < kFields; ++i) {
        auto* field = new QLineEdit(this);
        field->setFrame(false);
        // Tab leaves the control as a whole; the fields take focus by click or from the frame.
        field->setFocusPolicy(Qt::ClickFocus);
        field->setMaxLength(3);
        field->setValidator(validator);
        field->setAlignment(Qt::AlignCenter);
        field->installEventFilter(this);
        connect(field, &QLineEdit::textEdited, this, [this, i] { fieldEdited(i); });
        m_fields[i] = field;
        if (i + 1 < kFields) {
            auto* dot = new QLabel(QStringLiteral("."), this);
            dot->setAlignment(Qt::AlignCenter);
            dot->setBackgroundRole(QPalette::Base);
            m_dots[i] = dot;
        }
    }
    layoutFields();
}

void IpAddressEdit::setText(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('.'));
    for (int i = 0; i < kFields; ++i) {
        QString shown;
        if (i < parts.size()) {
            const QString part = parts[i].trimmed();
            static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
            if (digits.match(part).hasMatch()) {
                // Long digit strings are still above 255.
                const int v = part.size() > 3 ? kMaxValue : std::min(part.toInt(), kMaxValue);
                shown = QString::number(v);
            }
        }
        m_fields[i]->setText(shown);
    }
}

QString IpAddressEdit::text() const {
    if (isBlank()) return QString();
    QStringList parts;
    for (QLineEdit* f : m_fields) {
        const int v = fieldValue(f->text());
        parts << QString::number(v < 0 ? 0 : std::min(v, kMaxValue));
    }
    return parts.join(QLatin1Char('.'));
}

bool IpAddressEdit::isBlank() const {
    for (QLineEdit* f : m_fields) {
        if (!f->text().isEmpty()) return false;
    }
    return true;
}

int IpAddressEdit::indexOf(QObject* field) const {
    for (int i = 0; i < kFields; ++i) {
        if (m_fields[i] == field) return i;
    }
    return -1;
}

void IpAddressEdit::fieldEdited(int index) {
    QLineEdit* f = m_fields[index];
    if (fieldValue(f->text()) > kMaxValue) f->setText(QString::number(kMaxValue));
    if (f->text().size() == 3 && f->cursorPosition() == 3 && index + 1 < kFields)
        goToField(index + 1, false);
}

void IpAddressEdit::goToField(int index, bool atEnd) {
    if (index < 0 || index >= kFields) return;
    QLineEdit* f = m_fields[index];
    f->setFocus(Qt::OtherFocusReason);
    if (atEnd) {
        f->deselect();
        f->setCursorPosition(static_cast<int>(f->text().size()));
    } else {
        f->selectAll();
    }
}

bool IpAddressEdit::eventFilter(QObject* watched, QEvent* event) {
    const int index = indexOf(watched);
    if (index < 0 || event->type() != QEvent::KeyPress) return QFrame::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    QLineEdit* f = m_fields[index];
    const bool noSelection = !f->hasSelectedText();
    switch (key->key()) {
        case Qt::Key_Backtab: {
            // Back out of the control, not into its own frame.
            QWidget* w = previousInFocusChain();
            while (w != nullptr && w != this &&
                   !((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(window()) &&
                     w->isEnabled() && w->window() == window()))
                w = w->previousInFocusChain();
            if (w != nullptr && w != this) w->setFocus(Qt::BacktabFocusReason);
            return true;
        }
        case Qt::Key_Period:
            if (!f->text().isEmpty() && index + 1 < kFields) goToField(index + 1, false);
            return true;  // never part of a field
        case Qt::Key_Backspace:
        case Qt::Key_Left:
            if (noSelection && f->cursorPosition() == 0 && index > 0) {
                goToField(index - 1, true);
                return true;
            }
            break;
        case Qt::Key_Right:
            if (noSelection && f->cursorPosition() == f->text().size() && index + 1 < kFields) {
                goToField(index + 1, false);
                m_fields[index + 1]->deselect();
                m_fields[index + 1]->setCursorPosition(0);
                return true;
            }
            break;
        default:
            break;
    }
    return QFrame::eventFilter(watched, event);
}

void IpAddressEdit::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    layoutFields();
}

void IpAddressEdit::focusInEvent(QFocusEvent* event) {
    QFrame::focusInEvent(event);
    const int target = event->reason() == Qt::BacktabFocusReason ? kFields - 1 : 0;
    m_fields[target]->setFocus(event->reason());
    m_fields[target]->selectAll();
}

void IpAddressEdit::layoutFields() {
    const QRect inner = contentsRect();
    const int fieldWidth = (inner.width() - kDotWidth * (kFields - 1)) / kFields;
    int x = inner.left();
    for (int i = 0; i < kFields; ++i) {
        m_fields[i]->setGeometry(x, inner.top(), fieldWidth, inner.height());
        x += fieldWidth;
        if (i + 1 < kFields) {
            m_dots[i]->setGeometry(x, inner.top(), kDotWidth, inner.height());
            x += kDotWidth;
        }
    }
}
