// The Host Settings dialog: edits the device address and port stored in option.ini.
//
// Only its OK button saves. Enter in a field, Escape and the close box end the dialog without
// saving (outcome None); Enter on a focused button is that button. A save that fails keeps the
// dialog open with the typed values and says why under the buttons: the panel never connects
// to an address that option.ini does not hold, since Reconnect and every retry read the file.
#pragma once

#include <QDialog>

class IpAddressEdit;
class QLabel;
class QLineEdit;
class QPushButton;

class HostSettingsDialog : public QDialog {
    Q_OBJECT
public:
    // How the dialog ended: neither button (None), the Cancel button, or the OK button, which
    // saved the fields.
    enum class Outcome { None, Cancelled, Saved };

    explicit HostSettingsDialog(QWidget* parent = nullptr);

    Outcome outcome() const { return m_outcome; }

    IpAddressEdit* addressEdit() const { return m_address; }
    QLineEdit* portEdit() const { return m_port; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }
    // Why the last OK could not save; null until an OK could not.
    QLabel* saveErrorLabel() const { return m_saveError; }

    void setVisible(bool visible) override;

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    // The stored values, read when the dialog is first shown.
    void loadFields();
    void save();
    void showSaveError(const QString& text);
    void cancel();

    Outcome m_outcome = Outcome::None;
    IpAddressEdit* m_address = nullptr;
    QLineEdit* m_port = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_ok = nullptr;
    QLabel* m_saveError = nullptr;
    bool m_fieldsLoaded = false;
};
