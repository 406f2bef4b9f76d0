// A four-field IPv4 address control: each field takes up to three digits, 0 to 255.
//
// Typing: a value above 255 is clamped to 255; a third digit or "." (in a field that is not
// empty) moves on to the next field; Backspace, or Left, at the start of a field goes back to
// the end of the previous one, Right at the end of a field on to the next.
//
// Text: the four fields as decimal numbers joined by dots. A blank field is reported as 0 as
// long as another field holds a value; with all four blank the text is empty, which the device
// link refuses, so an untouched control never names the "any" address 0.0.0.0.
#pragma once

#include <QFrame>
#include <QString>
#include <array>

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

private:
    int indexOf(QObject* field) const;
    void fieldEdited(int index);
    void goToField(int index, bool atEnd);
    void layoutFields();

    std::array<QLineEdit*, kFields> m_fields{};
    std::array<QLabel*, kFields - 1> m_dots{};
};
