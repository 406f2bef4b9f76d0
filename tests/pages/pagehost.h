// A stand-in for the main window's client area in page tests and benchmarks: an 800 x 499 widget
// that creates pages as the main window does (hidden, 560 px wide at the right edge, full height,
// sending to the one sink it was given) and shows one at a time.
#pragma once

#include <QWidget>
#include <vector>

#include "link/commandsink.h"
#include "pages/controlpage.h"
#include "pages/core/pagetable.h"

class PageHost : public QWidget {
public:
    static constexpr int kWidth = 800;
    static constexpr int kHeight = 499;
    static constexpr int kPageWidth = 560;

    // An empty host; createPage or createAllPages adds pages. `sink` may be null.
    explicit PageHost(vex::CommandSink* sink, QWidget* parent = nullptr);
    // A host with the page of `def` (null: all six).
    PageHost(vex::CommandSink* sink, const vex::PageDef* def, QWidget* parent = nullptr);

    // Creates the page of `def` once, hidden and placed; returns it.
    ControlPage* createPage(const vex::PageDef& def);
    // The six pages in the main window's creation order: Signal, Preview, Switch, Audio, Output,
    // Other.
    void createAllPages();

    ControlPage* page(const vex::PageDef& def) const;
    const std::vector<ControlPage*>& pages() const { return m_pages; }

    // Hides every other page, then shows `page`.
    void showPage(ControlPage* page);

private:
    vex::CommandSink* m_sink;
    std::vector<ControlPage*> m_pages;
};
