// The About box, opened from the main window's window menu: the icon, the version line, a second
// line and an OK button.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent = nullptr);

    QLabel* iconLabel() const { return m_icon; }
    QLabel* versionLabel() const { return m_version; }
    QLabel* secondLine() const { return m_second; }
    QPushButton* okButton() const { return m_ok; }

private:
    QLabel* m_icon = nullptr;
    QLabel* m_version = nullptr;
    QLabel* m_second = nullptr;
    QPushButton* m_ok = nullptr;
};
