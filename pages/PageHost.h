// A stand-in for the main window's client area, for tests and tools: an 800 x 499 widget that
// creates pages as the main window does (hidden, 560 px wide at the right edge, full height) and
// shows one at a time.
#pragma once

#include <QWidget>
#include <vector>

#include "pages/PageDlg.h"

class CPageHost : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 800;
    static constexpr int kHeight = 499;
    static constexpr int kPageWidth = 560;

    // An empty host; CreatePage or CreateAllPages adds pages.
    explicit CPageHost(QWidget* parent = nullptr);
    // A host with the page of `def` (null: all six).
    explicit CPageHost(const vex::PageDef* def, QWidget* parent = nullptr);

    // Creates the page of `def` once, hidden and placed; returns it (null for an unknown table).
    CPageDlg* CreatePage(const vex::PageDef& def);
    // The six pages in the main window's creation order: Signal, Preview, Switch, Audio, Output,
    // Other.
    void CreateAllPages();

    CPageDlg* Page(const vex::PageDef& def) const;
    const std::vector<CPageDlg*>& Pages() const { return m_pages; }

    // Hides every other page, then shows `page`.
    void ShowPage(CPageDlg* page);

private:
    void Place(CPageDlg* page);

    std::vector<CPageDlg*> m_pages;
};
