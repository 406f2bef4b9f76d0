// Host Settings dialog: edits the device address and port stored in option.ini.
//
// Only its OK button saves. Enter in a field, Escape and the close box end the dialog without
// saving and leave the result flag at -1; Enter on a focused button is that button.
#pragma once

#include <QDialog>

class CIPAddressCtrl;
class QLabel;
class QLineEdit;
class QPushButton;

class CDlg_HostSet : public QDialog {
    Q_OBJECT
public:
    static constexpr int kAddressId = 1025;
    static constexpr int kPortId = 1026;
    static constexpr int kCancelId = 1027;
    static constexpr int kOkId = 1028;

    explicit CDlg_HostSet(QWidget* parent = nullptr);

    // -1 after construction, 0 after the Cancel button, 1 after the OK button.
    int ResultFlag() const { return m_result; }

    CIPAddressCtrl* AddressCtrl() const { return m_address; }
    QLineEdit* PortEdit() const { return m_port; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }

    void setVisible(bool visible) override;

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void OnInitDialog();
    void OnOK();
    void OnCancel();

    int m_result = -1;
    CIPAddressCtrl* m_address = nullptr;
    QLineEdit* m_port = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_ok = nullptr;
    bool m_initialised = false;
};
