/*
 * Joins four line edits and three dot labels into one address box. An event filter on the fields
 * sees each key before the field does: fieldKeyPress() handles digits, dots, pastes and moves
 * between fields, and leaves the rest to the line edit. Typed values are clamped in fieldEdited(),
 * pasted numbers in fieldText() and whole addresses in setText(). m_movedOn carries one fact from
 * a key to the next, so the order in which it is set and cleared matters.
 */
#include "app/ipaddressedit.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStringList>
#include <algorithm>
#include <utility>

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

// Three digits fill a field; a larger value is clamped to 255, as the platform control does.
bool isFull(const QString& s) {
    return s.size() >= 3;
}

// Digits as a field shows them: as they are when they fit, else the number, clamped to 255.
QString fieldText(const QString& digits) {
    // Short text stays as typed, so "007" keeps its zeros and a blank stays blank. The length is
    // tested first because fieldValue() also gives -1 for a number too big for an int.
    if (digits.size() <= 3 && fieldValue(digits) <= kMaxValue) return digits;
    // Leading zeros are dropped, but the last digit stays: "0075" gives "75", "0300" gives 255 and
    // "0000" gives "0".
    qsizetype zeros = 0;
    while (zeros + 1 < digits.size() && digits[zeros] == QLatin1Char('0')) ++zeros;
    const QString significant = digits.mid(zeros);
    // Four significant digits are at least 1000, so this answers without a toInt() that could
    // overflow.
    if (significant.size() > 3) return QString::number(kMaxValue);
    return QString::number(std::min(significant.toInt(), kMaxValue));
}

bool hasCommandModifier(const QKeyEvent* key) {
    // Shift is not in the list, because some keyboard layouts need it to type digits.
    return (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0;
}

// No modifier but the keypad's.
bool isPlain(const QKeyEvent* key) {
    return (key->modifiers() & ~Qt::KeypadModifier) == 0;
}

}  // namespace

IpAddressEdit::IpAddressEdit(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    // The frame and the dots take the colour of the frameless fields, so that the whole looks like
    // one edit box.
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
        // The line edit cuts longer text to three characters, so a value has to be clamped before
        // it is put into a field: "1234" would otherwise show as 123.
        field->setMaxLength(3);
        field->setValidator(validator);
        field->setAlignment(Qt::AlignCenter);
        field->installEventFilter(this);
        // textEdited comes from user edits and insert(), not from setText(), so the correction in
        // fieldEdited() does not call itself again.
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

// Fills all four fields, blanking those without a number and dropping parts after the fourth:
// "1.x.300" gives 1, blank, 255, blank.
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

// A null result makes eventFilter() leave the middle click to the field; other text goes to
// paste().
QString IpAddressEdit::selectionText() const {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard->supportsSelection()) return QString();
    return clipboard->text(QClipboard::Selection);
}

int IpAddressEdit::indexOf(QObject* field) const {
    for (int i = 0; i < kFields; ++i) {
        if (m_fields[i] == field) return i;
    }
    return -1;
}

// Runs inside the insert() call of fieldKeyPress(), which then looks at the corrected text and
// cursor. Typing 9 before "50" gives 950, shown as 255 with the cursor still after the first
// digit, so the control does not move on.
void IpAddressEdit::fieldEdited(int index) {
    QLineEdit* f = m_fields[index];
    if (fieldValue(f->text()) > kMaxValue) {
        // Where the digit went in, so that only a digit typed at the end moves on.
        const int cursor = f->cursorPosition();
        f->setText(QString::number(kMaxValue));
        // setText() put the cursor at the end.
        f->setCursorPosition(cursor);
    }
}

void IpAddressEdit::goToField(int index, Place place) {
    if (index < 0 || index >= kFields) return;
    QLineEdit* f = m_fields[index];
    f->setFocus(Qt::OtherFocusReason);
    if (place == Place::SelectAll) {
        f->selectAll();
    } else {
        f->deselect();
        f->setCursorPosition(place == Place::Start ? 0 : static_cast<int>(f->text().size()));
    }
}

void IpAddressEdit::paste(int index, const QString& text) {
    const QString t = text.trimmed();
    static const QRegularExpression dotted(QStringLiteral("^[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+$"));
    static const QRegularExpression number(QStringLiteral("^[0-9]+$"));
    if (dotted.match(t).hasMatch()) {
        setText(t);
        goToField(kFields - 1, Place::End);
        return;
    }
    if (!number.match(t).hasMatch()) return;  // not an address: the fields stay as they are
    QLineEdit* f = m_fields[index];
    QString digits = f->text();
    // With a selection the cursor may be at either end of it, so the replaced part is counted from
    // the selection's start. Without one, zero characters are replaced and the text is inserted.
    const int start = f->hasSelectedText() ? f->selectionStart() : f->cursorPosition();
    digits.replace(start, static_cast<int>(f->selectedText().size()), t);
    // Pasting "34" into "12" after the 1 makes "1342", shown as 255; the cursor position 1 + 2 = 3
    // still fits. The clamping is done here because setText() does not trigger fieldEdited().
    const QString shown = fieldText(digits);
    f->setText(shown);
    f->setCursorPosition(
        std::min(start + static_cast<int>(t.size()), static_cast<int>(shown.size())));
}

// Returns true when the key is used up, false when the line edit should handle it.
bool IpAddressEdit::fieldKeyPress(int index, QKeyEvent* key) {
    // Reading the flag also clears it, so it holds for the very next key and no longer.
    const bool movedOn = std::exchange(m_movedOn, false);
    QLineEdit* f = m_fields[index];
    const bool noSelection = !f->hasSelectedText();
    const int length = static_cast<int>(f->text().size());
    const QString typed = key->text();

    // Caught before the line edit's own paste, which would confine a dotted address to this one
    // field.
    if (key->matches(QKeySequence::Paste) ||
        (key->key() == Qt::Key_V && key->modifiers() == Qt::ControlModifier) ||
        (key->key() == Qt::Key_Insert && key->modifiers() == Qt::ShiftModifier)) {
        paste(index, QGuiApplication::clipboard()->text(QClipboard::Clipboard));
        return true;
    }
    // isDigit() also accepts digits of other scripts; the 0x80 limit leaves 0 to 9.
    if (typed.size() == 1 && typed[0].isDigit() && typed[0].unicode() < 0x80 &&
        !hasCommandModifier(key)) {
        const QString before = f->text();
        f->insert(typed);  // replaces a selection; the validator and fieldEdited apply
        // The text must have changed: a fourth digit typed at the end of "123" is refused by the
        // field and must not move on.
        if (f->text() != before && index + 1 < kFields && f->cursorPosition() == f->text().size() &&
            isFull(f->text())) {
            goToField(index + 1, Place::SelectAll);
            // Set after goToField(), since the focus change sends FocusOut to the old field and
            // eventFilter() clears the flag on it.
            m_movedOn = true;
        }
        return true;
    }
    // The keypad's decimal key gives "," in some keyboard layouts.
    if ((typed == QLatin1String(".") ||
         (key->key() == Qt::Key_Comma && (key->modifiers() & Qt::KeypadModifier))) &&
        !hasCommandModifier(key)) {
        // Typing "192." moves on at the 2 and ignores the dot; "10." moves on at the dot.
        if (!movedOn && length > 0 && index + 1 < kFields) goToField(index + 1, Place::SelectAll);
        return true;  // never part of a field
    }

    switch (key->key()) {
        case Qt::Key_Backtab: {
            // Back out of the control, not into its own frame.
            QWidget* w = previousInFocusChain();
            // Skips widgets that Tab could not reach: without tab focus, hidden, disabled or in
            // another window. Coming round to this control means there is no other, and the focus
            // stays.
            while (w != nullptr && w != this &&
                   !((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(window()) &&
                     w->isEnabled() && w->window() == window()))
                w = w->previousInFocusChain();
            if (w != nullptr && w != this) w->setFocus(Qt::BacktabFocusReason);
            return true;
        }
        case Qt::Key_Backspace:
        case Qt::Key_Left:
            // With a selection the key stays with the line edit, so Backspace deletes the selected
            // text instead of changing fields.
            if (isPlain(key) && noSelection && f->cursorPosition() == 0 && index > 0) {
                goToField(index - 1, Place::End);
                return true;
            }
            break;
        case Qt::Key_Right:
            if (isPlain(key) && noSelection && f->cursorPosition() == length &&
                index + 1 < kFields) {
                goToField(index + 1, Place::Start);
                return true;
            }
            break;
        case Qt::Key_Home:
        case Qt::Key_End: {
            // Shift+Home and Shift+End are left to the line edit, which selects within the field.
            const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
            if (mods == Qt::NoModifier || mods == Qt::ControlModifier) {
                if (key->key() == Qt::Key_Home)
                    goToField(0, Place::Start);
                else
                    goToField(kFields - 1, Place::End);
                return true;
            }
            break;
        }
        default:
            break;
    }
    return false;
}

bool IpAddressEdit::eventFilter(QObject* watched, QEvent* event) {
    const int index = indexOf(watched);
    if (index < 0) return QFrame::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            // A modifier going down alone (Shift before "!") is no key of its own.
            if (key->key() == Qt::Key_Shift || key->key() == Qt::Key_Control ||
                key->key() == Qt::Key_Alt || key->key() == Qt::Key_Meta ||
                key->key() == Qt::Key_AltGr)
                break;
            if (fieldKeyPress(index, key)) return true;
            break;
        }
        // After a click or a change of focus, a "." counts as a fresh one again.
        case QEvent::MouseButtonPress:
        case QEvent::FocusOut:
            m_movedOn = false;
            break;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton) {
                // The press put the cursor where the click was.
                const QString t = selectionText();
                if (!t.isNull()) {
                    paste(index, t);
                    // Keeps the line edit from pasting the selection a second time.
                    return true;
                }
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

// The frame passes its focus on to a field: the last one when entered backwards by Shift+Tab,
// otherwise the first. The text is selected here because a line edit does that by itself for some
// focus reasons only.
void IpAddressEdit::focusInEvent(QFocusEvent* event) {
    QFrame::focusInEvent(event);
    m_movedOn = false;
    const int target = event->reason() == Qt::BacktabFocusReason ? kFields - 1 : 0;
    m_fields[target]->setFocus(event->reason());
    m_fields[target]->selectAll();
}

void IpAddressEdit::layoutFields() {
    const QRect inner = contentsRect();
    // Three dots take 18 px and the fields share the rest: 152 px inside gives (152 - 18) / 4 = 33
    // each. The division's remainder, here 2 px, stays free at the right.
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
