// The keyboard and the window menu in the real main window: a right click anywhere on a page
// opens the window menu and sends nothing, Tab walks from the navigation through the visible
// page's controls in reading order and back, and Space on a focused page button sends what its
// mouse-down sends. A loopback listener is the device.

#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <map>

#include "app/mainwindow.h"
#include "link/devicelink.h"
#include "pages/controlpage.h"
#include "pages/core/navtable.h"
#include "pages/core/vocabulary.h"
#include "skin/skinbutton.h"
#include "skin/skinslider.h"
#include "tests/app/apptest.h"
#include "tests/support/loopbacklistener.h"

using namespace apptest;

namespace {

// A string no page sends, written through the window's own link after the events under test:
// what arrives before it is everything they sent.
constexpr std::string_view kMarker = "#mark#!";

const vex::NavButtonDef* navFor(const vex::PageDef& page) {
    for (const vex::NavButtonDef& d : vex::navButtons())
        if (d.page == &page) return &d;
    return nullptr;
}

// The navigation buttons in their tab order: top to bottom.
QList<QWidget*> navigation(const MainWindow& window) {
    QList<QWidget*> out;
    for (const vex::NavButtonDef& d : vex::navButtons()) out << window.navButton(d.id);
    return out;
}

QString names(const QList<QWidget*>& widgets) {
    QStringList out;
    for (const QWidget* w : widgets) out << (w ? w->objectName() : QStringLiteral("(none)"));
    return out.join(QLatin1Char(' '));
}

// Reading order computed here on its own: two controls share a row when their vertical extents
// overlap by at least half the lower one's height; rows top to bottom, left to right in a row.
QList<QWidget*> readingOrder(const ControlPage& page) {
    std::vector<QRect> rects;
    std::vector<int> ids;
    for (const vex::ButtonDef& b : page.def().buttons) {
        rects.push_back(QRect(b.px().x, b.px().y, b.px().w, b.px().h));
        ids.push_back(b.id);
    }
    for (const vex::SliderDef& s : page.def().sliders) {
        rects.push_back(QRect(s.px().x, s.px().y, s.px().w, s.px().h));
        ids.push_back(s.id);
    }
    std::vector<size_t> order(rects.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return rects[a].top() < rects[b].top(); });
    std::vector<std::vector<size_t>> rows;
    for (size_t i : order) {
        if (!rows.empty()) {
            const QRect& first = rects[rows.back().front()];
            const QRect& r = rects[i];
            const int overlap = std::min(first.bottom(), r.bottom()) - r.top() + 1;
            if (overlap * 2 >= std::min(first.height(), r.height())) {
                rows.back().push_back(i);
                continue;
            }
        }
        rows.push_back({i});
    }
    QList<QWidget*> out;
    for (std::vector<size_t>& row : rows) {
        std::sort(row.begin(), row.end(),
                  [&](size_t a, size_t b) { return rects[a].left() < rects[b].left(); });
        for (size_t i : row) {
            QWidget* w = page.button(ids[i]);
            if (w == nullptr) w = page.slider(ids[i]);
            out << w;
        }
    }
    return out;
}

QList<QWidget*> byIds(const ControlPage& page, const QList<int>& ids) {
    QList<QWidget*> out;
    for (int id : ids) {
        QWidget* w = page.button(id);
        if (w == nullptr) w = page.slider(id);
        out << w;
    }
    return out;
}

}  // namespace

class TestKeyboard : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_folder = std::make_unique<ScratchWorkingFolder>();
        QVERIFY(m_folder->isValid());
        m_device = std::make_unique<LoopbackListener>();
        QVERIFY(m_device->isListening());
        m_folder->writeOptionIni("127.0.0.1", m_device->port());
        m_seen = 0;
        m_window = startPanel();
        QVERIFY(m_window);
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        QTRY_COMPARE(m_window->paneText(0), kSuccess);
        QVERIFY(m_device->waitForAccepted(1));
    }
    void cleanup() {
        m_window.reset();
        QTRY_COMPARE(m_device->openCount(), 0);
        m_device.reset();
        m_folder.reset();
    }

    void rightClickOverAPageOpensTheWindowMenu_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("where");
        for (const vex::PageDef* def : vex::allPages()) {
            const QString name = QString::fromLatin1(def->name);
            QTest::newRow(qPrintable(name + " button")) << name << "button";
            if (!def->sliders.empty())
                QTest::newRow(qPrintable(name + " slider")) << name << "slider";
            QTest::newRow(qPrintable(name + " background")) << name << "background";
        }
    }
    void rightClickOverAPageOpensTheWindowMenu() {
        QFETCH(QString, page);
        QFETCH(QString, where);
        const vex::PageDef* def = vex::findPage(page.toStdString());
        QVERIFY(def);
        ControlPage* shown = showPage(*def);
        QVERIFY(shown);
        QCOMPARE(sentSinceLast(), std::string());

        QWidget* target = shown;
        QPoint at(3, 3);  // the page's corner, clear of every control
        if (where == "button") {
            target = shown->button(def->buttons.front().id);
            at = target->rect().center();
        } else if (where == "slider") {
            target = shown->slider(def->sliders.front().id);
            at = target->rect().center();
        }
        const QPoint inWindow = target->mapTo(m_window.get(), at);
        QCOMPARE(m_window->childAt(inWindow), target);

        bool menuSeen = false;
        QPoint menuAt;
        whenShown<QMenu>(
            [&](QMenu* menu) {
                menuSeen = true;
                menuAt = menu->pos();
                QCOMPARE(menu->actions().size(), 9);
                QCOMPARE(menu->actions().last(), m_window->aboutAction());
                menu->close();
            },
            3000);  // gives up before the wait below, while its locals still exist
        // Through the window, as the platform delivers them, so Qt makes the context-menu event.
        QTest::mouseClick(m_window->windowHandle(), Qt::RightButton, {}, inWindow);
        QTRY_VERIFY(menuSeen);
        QCOMPARE(menuAt, m_window->mapToGlobal(inWindow));  // at the pointer
        QVERIFY(shown->isVisible());
        QVERIFY(m_window->isVisible());
        if (auto* button = qobject_cast<SkinButton*>(target)) QVERIFY(!button->isDown());
        QCOMPARE(sentSinceLast(), std::string());
    }

    void tabWalksThePageInReadingOrder_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QList<int>>("byHand");  // empty: as readingOrder() computes it
        // The preview page by hand: its rows top to bottom, sliders beside their step buttons.
        QTest::newRow("preview") << "preview"
                                 << QList<int>{1008, 1024, 1009, 1010, 1025, 1011, 1012, 1026, 1013,
                                               1014, 1027, 1015, 1003, 1004, 1005, 1006, 1007};
        for (const vex::PageDef* def : vex::allPages()) {
            if (def == &vex::kPreviewPage) continue;
            QTest::newRow(def->name) << QString::fromLatin1(def->name) << QList<int>{};
        }
    }
    void tabWalksThePageInReadingOrder() {
        QFETCH(QString, page);
        QFETCH(QList<int>, byHand);
        const vex::PageDef* def = vex::findPage(page.toStdString());
        ControlPage* shown = showPage(*def);
        QVERIFY(shown);
        const QList<QWidget*> controls =
            byHand.isEmpty() ? readingOrder(*shown) : byIds(*shown, byHand);
        QVERIFY(!controls.contains(nullptr));

        // From the navigation button that showed the page down the column, into the page, through
        // its controls, and back to the top of the column.
        const QList<QWidget*> nav = navigation(*m_window);
        QWidget* start = m_window->navButton(navFor(*def)->id);
        QCOMPARE(QApplication::focusWidget(), start);  // the click gave it the focus
        QList<QWidget*> expected = nav.mid(nav.indexOf(start) + 1) + controls;
        expected << nav.front();
        QList<QWidget*> visited;
        for (qsizetype i = 0; i < expected.size(); ++i) {
            QTest::keyClick(m_window->windowHandle(), Qt::Key_Tab);
            visited << QApplication::focusWidget();
        }
        QVERIFY2(
            visited == expected,
            qPrintable(
                QStringLiteral("visited %1\nexpected %2").arg(names(visited), names(expected))));
        // And back again with Backtab: into the page from its end.
        QTest::keyClick(m_window->windowHandle(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), controls.last());
        // Every control reached by Tab showed the ring; nothing was sent.
        for (QWidget* w : controls) {
            if (auto* b = qobject_cast<SkinButton*>(w))
                QVERIFY(!b->showsFocusRing() || w == controls.last());
        }
        if (auto* b = qobject_cast<SkinButton*>(controls.last())) QVERIFY(b->showsFocusRing());
        if (auto* s = qobject_cast<SkinSlider*>(controls.last())) QVERIFY(s->showsFocusRing());
        if (qEnvironmentVariableIsSet("VEX_KEYBOARD_GRAB"))
            m_window->grab().save(qEnvironmentVariable("VEX_KEYBOARD_GRAB") + "/" + page + ".png");
        QCOMPARE(sentSinceLast(), std::string());
    }

    void spaceSendsWhatTheMouseDownSends_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<int>("button");
        QTest::addColumn<QList<int>>("selections");  // pressed by mouse first
        QTest::addColumn<QString>("expected");
        // One press of each kind, its string from the vocabulary, which runs the page logic.
        std::map<vex::ButtonKind, const char*> kindNames = {
            {vex::ButtonKind::Command, "command"},
            {vex::ButtonKind::StateDependent, "state-dependent"},
            {vex::ButtonKind::Step, "step"}};
        std::map<vex::ButtonKind, bool> done;
        for (const vex::VocabularyItem& item : vex::vocabulary()) {
            if (item.button == nullptr || done[item.button->kind]) continue;
            done[item.button->kind] = true;
            QList<int> selections;
            for (const vex::ButtonDef* b : item.selections) selections << b->id;
            QTest::newRow(kindNames.at(item.button->kind))
                << QString::fromLatin1(item.page->name) << item.button->id << selections
                << QString::fromStdString(item.command);
        }
        QCOMPARE(done.size(), size_t(3));
        // A selector only stores its value.
        for (const vex::PageDef* def : vex::allPages()) {
            for (const vex::ButtonDef& b : def->buttons) {
                if (b.kind != vex::ButtonKind::Selector || done[b.kind]) continue;
                done[b.kind] = true;
                QTest::newRow("selector")
                    << QString::fromLatin1(def->name) << b.id << QList<int>{} << QString();
            }
        }
    }
    void spaceSendsWhatTheMouseDownSends() {
        QFETCH(QString, page);
        QFETCH(int, button);
        QFETCH(QList<int>, selections);
        QFETCH(QString, expected);
        const vex::PageDef* def = vex::findPage(page.toStdString());
        ControlPage* shown = showPage(*def);
        QVERIFY(shown);
        for (int id : selections) QTest::mouseClick(shown->button(id), Qt::LeftButton);
        QCOMPARE(sentSinceLast(), std::string());

        // Tab to it (no more presses than the page has controls).
        SkinButton* target = shown->button(button);
        for (int i = 0; i < 40 && QApplication::focusWidget() != target; ++i)
            QTest::keyClick(m_window->windowHandle(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), target);
        QVERIFY(target->showsFocusRing());
        QCOMPARE(sentSinceLast(), std::string());

        // Down: the press. Held with auto-repeat, then released: nothing more.
        QTest::keyPress(m_window->windowHandle(), Qt::Key_Space);
        QCOMPARE(sentSinceLast(), expected.toStdString());
        for (int i = 0; i < 3; ++i) {
            QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "),
                             true);
            QCoreApplication::sendEvent(target, &repeat);
        }
        QTest::keyRelease(m_window->windowHandle(), Qt::Key_Space);
        QCOMPARE(sentSinceLast(), std::string());
        // The mouse-down of the same button in the same state sends the same.
        QTest::mouseClick(target, Qt::LeftButton);
        QCOMPARE(sentSinceLast(), expected.toStdString());
        QVERIFY(shown->isVisible());
    }

    void enterAndEscapeOnATabFocusedButtonEndThePage_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Escape") << int(Qt::Key_Escape);
        QTest::newRow("Enter") << int(Qt::Key_Return);
    }
    void enterAndEscapeOnATabFocusedButtonEndThePage() {
        QFETCH(int, key);
        ControlPage* shown = showPage(vex::kOutputPage);
        QVERIFY(shown);
        for (int i = 0; i < 10 && QApplication::focusWidget()->parentWidget() != shown; ++i)
            QTest::keyClick(m_window->windowHandle(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->parentWidget(), shown);
        QTest::keyClick(m_window->windowHandle(), Qt::Key(key));
        QVERIFY(!shown->isVisible());
        QVERIFY(m_window->isVisible());
        QCOMPARE(sentSinceLast(), std::string());
    }

private:
    // Shows the page with its navigation button, by mouse.
    ControlPage* showPage(const vex::PageDef& def) {
        const vex::NavButtonDef* nav = navFor(def);
        if (nav == nullptr) return nullptr;
        QTest::mouseClick(m_window->navButton(nav->id), Qt::LeftButton);
        ControlPage* page = m_window->pageForButton(nav->id);
        return page && page->isVisible() ? page : nullptr;
    }

    // The bytes the device received since the last call, up to a marker written now.
    std::string sentSinceLast() {
        if (m_window->link() == nullptr) return "(no link)";
        m_window->link()->sendCommand(kMarker);
        std::string bytes;
        for (int i = 0; i < 50; ++i) {
            bytes = m_device->waitForBytes(m_seen + kMarker.size(), std::chrono::milliseconds(100));
            if (bytes.find(kMarker, m_seen) != std::string::npos) break;
            QTest::qWait(10);
        }
        const size_t end = bytes.find(kMarker, m_seen);
        if (end == std::string::npos) return "(marker lost)";
        std::string out = bytes.substr(m_seen, end - m_seen);
        m_seen = end + kMarker.size();
        return out;
    }

    std::unique_ptr<ScratchWorkingFolder> m_folder;
    std::unique_ptr<LoopbackListener> m_device;
    std::unique_ptr<MainWindow> m_window;
    size_t m_seen = 0;
};

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
