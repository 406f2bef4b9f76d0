// The "Web remote" dialog of the window menu: switch the web remote on or off, choose the
// address (loopback or one of the PC's IPv4 addresses) and port to serve, and read the address
// to open on the tablet and the access code to type there. Apply starts or stops the remote and
// stores the choice (never the code) in option.ini. Below, the browsers paired so far (from
// remote-pairings.ini beside option.ini), which Forget and Forget all unpair at once.
#pragma once

#include <QDialog>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class WebRemote;

class WebRemoteDialog : public QDialog {
    Q_OBJECT

public:
    WebRemoteDialog(WebRemote* remote, std::string settingsPath = "option.ini",
                    QWidget* parent = nullptr);

    // Starts or stops the remote as the controls say and stores the choice; false when the
    // remote could not start or the settings were not written (the state line says which).
    bool apply();

    QCheckBox* enabledBox() const { return m_enabled; }
    QComboBox* addressBox() const { return m_address; }
    QSpinBox* portBox() const { return m_port; }
    QLineEdit* urlField() const { return m_url; }
    QLineEdit* codeField() const { return m_code; }
    QString stateText() const;
    QListWidget* pairingList() const { return m_pairings; }
    QPushButton* forgetButton() const { return m_forget; }
    QPushButton* forgetAllButton() const { return m_forgetAll; }
    QString pairingStateText() const;

private:
    void refresh();
    void refreshPairings();
    void forgetSelected();
    void forgetAll();
    void updateForgetButtons();

    WebRemote* m_remote;
    std::string m_settingsPath;
    QCheckBox* m_enabled = nullptr;
    QComboBox* m_address = nullptr;
    QSpinBox* m_port = nullptr;
    QLineEdit* m_url = nullptr;
    QLineEdit* m_code = nullptr;
    QLabel* m_state = nullptr;
    QListWidget* m_pairings = nullptr;
    QPushButton* m_forget = nullptr;
    QPushButton* m_forgetAll = nullptr;
    QLabel* m_pairingState = nullptr;
    QString m_problem;
};
