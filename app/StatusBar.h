// The main window's status bar: fixed panes with sunken borders and no stretching.
#pragma once

#include <QString>
#include <QWidget>
#include <vector>

class QLabel;

class CStatusBar : public QWidget {
    Q_OBJECT
public:
    explicit CStatusBar(QWidget* parent = nullptr);

    // Replaces the panes; every pane starts with empty text. ids are the pane ids, widths in px.
    void SetIndicators(const std::vector<int>& ids, const std::vector<int>& widths);
    int PaneCount() const { return static_cast<int>(m_panes.size()); }
    int PaneId(int pane) const;
    int PaneWidth(int pane) const;
    // Out-of-range panes are ignored (set) or empty (read).
    void SetPaneText(int pane, const QString& text);
    QString PaneText(int pane) const;
    QLabel* Pane(int pane) const;

    // Height the bar takes at the bottom of its parent.
    static constexpr int kHeight = 19;

private:
    struct PaneEntry {
        int id;
        QLabel* label;
    };
    std::vector<PaneEntry> m_panes;
};
