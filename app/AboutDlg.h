// The About box of the main window's window menu.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);

    QLabel* IconLabel() const { return m_icon; }
    QLabel* VersionLabel() const { return m_version; }
    QLabel* SecondLine() const { return m_second; }
    QPushButton* OkButton() const { return m_ok; }

private:
    // The four pointers start as null and the accessors return them unchecked, so a caller gets
    // null for a label or button that has not been created.
    QLabel* m_icon = nullptr;
    QLabel* m_version = nullptr;
    QLabel* m_second = nullptr;
    QPushButton* m_ok = nullptr;
};
