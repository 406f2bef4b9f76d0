/*
 * Builds control pages on demand, at most one per definition, and keeps them in m_pages so that
 * one can be shown while the others are hidden.
 */
#include "tests/pages/pagehost.h"

PageHost::PageHost(vex::CommandSink* sink, QWidget* parent) : QWidget(parent), m_sink(sink) {
    setFixedSize(kWidth, kHeight);
}

PageHost::PageHost(vex::CommandSink* sink, const vex::PageDef* def, QWidget* parent)
    : PageHost(sink, parent) {
    if (def)
        createPage(*def);
    else
        createAllPages();
}

ControlPage* PageHost::createPage(const vex::PageDef& def) {
    if (ControlPage* existing = page(def)) return existing;
    auto* created = new ControlPage(def, m_sink, this);
    m_pages.push_back(created);
    // With the fixed size, x is 800 - 560 = 240.
    created->setGeometry(width() - kPageWidth, 0, kPageWidth, height());
    return created;
}

void PageHost::createAllPages() {
    for (const vex::PageDef* def : vex::allPages()) createPage(*def);
}

ControlPage* PageHost::page(const vex::PageDef& def) const {
    // Matches by address, so a copy of a PageDef counts as another page.
    for (ControlPage* p : m_pages)
        if (&p->def() == &def) return p;
    return nullptr;
}

void PageHost::showPage(ControlPage* page) {
    // A null page hides them all.
    for (ControlPage* p : m_pages)
        if (p != page) p->hide();
    if (page) page->show();
}
