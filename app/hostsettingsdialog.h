// The Host Settings dialog: edits the device address and port stored in option.ini.
//
// OK saves, and so does Enter in a field: a typed address is never thrown away. Escape and the
// close box end the dialog without saving (outcome None); Enter on a focused button is that
// button. The port must be a number from 1 to 65535: anything else is refused beside the field
// and nothing is saved. A save that fails keeps the dialog open with the typed values and says
// why under the buttons: the panel never connects to an address that option.ini does not hold,
// since Reconnect and every retry read the file.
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
    // Why the last OK refused the port; null until an OK did.
    QLabel* portErrorLabel() const { return m_portError; }

    // A port the dialog stores: decimal digits only, 1 to 65535.
    static bool isValidPort(const QString& text);

    void setVisible(bool visible) override;

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    // The stored values, read when the dialog is first shown.
    void loadFields();
    void save();
    void showSaveError(const QString& text);
    void showPortError(bool shown);
    void cancel();

    Outcome m_outcome = Outcome::None;
    IpAddressEdit* m_address = nullptr;
    QLineEdit* m_port = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_ok = nullptr;
    QLabel* m_saveError = nullptr;
    QLabel* m_portError = nullptr;
    bool m_fieldsLoaded = false;
};
