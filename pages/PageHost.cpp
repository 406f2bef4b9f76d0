/*
 * Keeps the created control pages in one fixed-size widget and switches between them. Creation
 * runs through CreatePage, which records the page in m_pages and places it; lookup and switching
 * walk that list.
 */
#include "pages/PageHost.h"

#include "pages/Pages.h"

CPageHost::CPageHost(QWidget* parent) : QWidget(parent) {
    setFixedSize(kWidth, kHeight);
}

CPageHost::CPageHost(const vex::PageDef* def, QWidget* parent) : CPageHost(parent) {
    if (def)
        CreatePage(*def);
    else
        CreateAllPages();
}

CPageDlg* CPageHost::CreatePage(const vex::PageDef& def) {
    if (CPageDlg* existing = Page(def)) return existing;
    CPageDlg* page = ::CreatePage(def, this);
    if (!page) return nullptr;
    m_pages.push_back(page);
    Place(page);
    return page;
}

void CPageHost::CreateAllPages() {
    for (const vex::PageDef* def : vex::AllPages()) CreatePage(*def);
}

CPageDlg* CPageHost::Page(const vex::PageDef& def) const {
    // Pages are matched by the address of their table, so a copy with equal contents counts as
    // another page.
    for (CPageDlg* p : m_pages)
        if (&p->Def() == &def) return p;
    return nullptr;
}

void CPageHost::ShowPage(CPageDlg* page) {
    // Place gives the pages the same rectangle, so the others go first; a null page leaves none
    // visible.
    for (CPageDlg* p : m_pages)
        if (p != page) p->hide();
    if (page) page->show();
}

void CPageHost::Place(CPageDlg* page) {
    // With the fixed width of 800 the page starts at x = 240, leaving the left strip free.
    page->setGeometry(width() - kPageWidth, 0, kPageWidth, height());
}
