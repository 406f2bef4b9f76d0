// The main window's status bar: a row of fixed-width panes with sunken borders that never
// stretch, each showing one line of plain text.
#pragma once

#include <QString>
#include <QWidget>
#include <vector>

class QLabel;

class StatusBar : public QWidget {
    Q_OBJECT
public:
    explicit StatusBar(QWidget* parent = nullptr);

    // Replaces the panes, left to right, widths in pixels; every pane starts with empty text.
    void setPaneWidths(const std::vector<int>& widths);
    int paneCount() const { return static_cast<int>(m_panes.size()); }
    int paneWidth(int pane) const;
    // Out-of-range panes are ignored (set) or empty (read).
    void setPaneText(int pane, const QString& text);
    QString paneText(int pane) const;
    QLabel* pane(int pane) const;

    // Height the bar takes at the bottom of its parent.
    static constexpr int kHeight = 19;

private:
    std::vector<QLabel*> m_panes;
};
