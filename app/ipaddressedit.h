// A four-field IPv4 address control: each field takes up to three digits, 0 to 255. It types
// like the platforms' address controls.
//
// Typing: a digit replaces a field's selected text; moving into a field by keyboard selects its
// text. A third digit moves on to the next field; a "." right after such a move does nothing,
// otherwise "." (in a field that is not empty) moves on. A value above 255 is clamped to 255.
// Backspace, or Left, at the start of a field goes back to the end of the previous one without
// deleting there, Right at the end of a field on to the next; Delete deletes forward within the
// field; Home and End go to the start of the first field and the end of the last. A paste (the
// paste keys, or the middle button from the X11 selection) of a whole dotted address fills all four
// fields; a number goes into the field at the cursor; anything else is refused.
//
// Text: the four fields as decimal numbers joined by dots. A blank field is reported as 0 as
// long as another field holds a value; with all four blank the text is empty, which the device
// link refuses, so an untouched control never names the "any" address 0.0.0.0.
#pragma once

#include <QFrame>
#include <QString>
#include <array>

class QKeyEvent;
class QLabel;
class QLineEdit;

class IpAddressEdit : public QFrame {
    Q_OBJECT
public:
    static constexpr int kFields = 4;

    explicit IpAddressEdit(QWidget* parent = nullptr);

    // Dotted text; fields that are not numbers stay blank, values above 255 show 255.
    void setText(const QString& text);
    QString text() const;
    bool isBlank() const;

    QLineEdit* field(int index) const { return m_fields[index]; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    // The text a middle click pastes: the X11 selection; null where the platform has none.
    virtual QString selectionText() const;

private:
    // Where the cursor goes in a field the control moves to.
    enum class Place { SelectAll, Start, End };

    int indexOf(QObject* field) const;
    bool fieldKeyPress(int index, QKeyEvent* key);
    void fieldEdited(int index);
    void goToField(int index, Place place);
    void paste(int index, const QString& text);
    void layoutFields();

    std::array<QLineEdit*, kFields> m_fields{};
    std::array<QLabel*, kFields - 1> m_dots{};
    // The last key was a digit that moved on by itself: a "." now would move on a second time.
    bool m_movedOn = false;
};
