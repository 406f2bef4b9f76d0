// The web remote's touch layout in headless Chromium at phone viewports, portrait and landscape:
// every target is a fingertip or more, the Signal page's crosspoint cells send what the window's
// selector and input presses send, every other button and slider sends what the window's does
// (a second set of pages driven with real mouse and key events), the keyboard presses a focused
// button once, and every view (tablet, phone, login) passes axe-core's rules. Screenshots go to
// screens/ next to the test.
#include <QDir>
#include <QtTest>
#include <cstring>

#include "pages/controlpage.h"
#include "pages/core/navtable.h"
#include "remote/webremote.h"
#include "skin/skinbutton.h"
#include "skin/skinslider.h"
#include "tests/pages/linkcapture.h"
#include "tests/pages/pagedriver.h"
#include "tests/pages/pagehost.h"
#include "tests/remote/remotetestsupport.h"
#include "tests/remote/webdriver.h"

namespace {

// A null that already has the pointer type the PageHost constructor is given in initTestCase. Both
// sets of pages start without a chosen page; the tests pick one later by its definition, through
// page() and showPage().
const vex::PageDef* const kNoPage = nullptr;

// The name ends up in test row names and screenshot file names, so it has to be usable in both.
// The size and the phone flag go to the browser session together.
struct Viewport {
    const char* name;
    QSize size;
    bool phone;
};
// clang-format off
const Viewport kPhones[] = {
    {"portrait-390x844",  {390, 844}, true},
    {"landscape-844x390", {844, 390}, true},
    {"small-360x640",     {360, 640}, true},
};
// The tests pick entries of both tables by position: turnedAcrossTheLine goes from kPhones[0] to
// kTablets[0] and on to kPhones[1], and crosspointShowsTheRouting writes kPhones[0]'s name into
// its screenshot by hand. Add new viewports at the end of a table.
const Viewport kTablets[] = {
    {"tablet-1024x768", {1024, 768}, false},
    {"tablet-768x1024", {768, 1024}, false},
};
// clang-format on

constexpr double kFingertip = 44.0;  // CSS px

// The rows carry only an index into kPhones. tabletKeepsTheWindow_data uses the same column name
// for indexes into kTablets, so a test has to look its index up in the table its own rows were
// made from.
void addPhoneRows() {
    QTest::addColumn<int>("index");
    for (int i = 0; i < int(std::size(kPhones)); ++i) QTest::newRow(kPhones[i].name) << i;
}

// True only when the table has both kinds of button, as one kind alone makes no grid. The answer
// also splits the press tests: everyOtherButtonAndSlider leaves out the pages for which this
// holds, and the crosspoint test drives vex::kSignalPage.
bool hasCrosspoint(const vex::PageDef& def) {
    bool outputs = false, inputs = false;
    for (const vex::ButtonDef& b : def.buttons) {
        outputs |= b.purpose == vex::Purpose::SelectOutput;
        inputs |= b.purpose == vex::Purpose::SwitchInput;
    }
    return outputs && inputs;
}

// The attribute value stands in double quotes because callers put the selector inside
// single-quoted JavaScript strings. For page "signal" and id 1014 it gives #page-signal
// .btn[data-id="1014"].
QString buttonCss(const QString& page, int id) {
    return QStringLiteral("#page-%1 .btn[data-id=\"%2\"]").arg(page).arg(id);
}

}  // namespace

// Two sets of the same pages stand side by side. The browser works m_window through m_remote and
// its bytes land in m_served; Qt events work m_desktop and its bytes land in m_expected. A
// comparing test empties both captures, makes the same presses on both sides and expects the same
// bytes. The pages live through all the tests, which run in the order declared here, so a position
// or latch changed on one side only is still there for the next test.
class PhoneTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyTargetIsAFingertip_data();
    void everyTargetIsAFingertip();
    void tabletKeepsTheWindow_data();
    void tabletKeepsTheWindow();
    void turnedAcrossTheLine();
    void crosspointCellSendsTheWindowsPresses_data();
    void crosspointCellSendsTheWindowsPresses();
    void crosspointShowsTheRouting();
    void everyOtherButtonAndSlider_data();
    void everyOtherButtonAndSlider();
    void keyboardPressesTheFocusedButtonOnce_data();
    void keyboardPressesTheFocusedButtonOnce();
    void keyboardHoldsAGuardedButton();
    void everyViewPassesAxe_data();
    void everyViewPassesAxe();

private:
    bool open(const Viewport& v, const QString& page = QString());
    bool showPage(const QString& name);
    void saveScreenshot(const QString& name);
    std::string takeServed(std::size_t before, std::size_t count);
    // axe-core's violations of the page as shown now, one line each ("" when none).
    QString axeViolations();

    // The captures are declared before the page hosts and so are destroyed after them: each host
    // is handed a pointer to its capture's link.
    LinkCapture m_served;
    LinkCapture m_expected;
    std::unique_ptr<PageHost> m_window;
    std::unique_ptr<PageHost> m_desktop;
    std::unique_ptr<WebRemote> m_remote;
    std::unique_ptr<WebDriver> m_browser;
    // The directory the screenshots are written to, set and created in initTestCase.
    QString m_screens;
};

void PhoneTest::initTestCase() {
    // A skip here skips every test of the class, so a machine without the browser reports no
    // failures.
    if (!WebDriver::available()) QSKIP("needs the Debian packages chromium and chromium-driver");
    QVERIFY(m_served.open());
    QVERIFY(m_expected.open());
    // The two hosts are built alike and differ only in the link they are given, so any difference
    // in the bytes comes from the way the presses were made.
    m_window = std::make_unique<PageHost>(&m_served.link(), kNoPage);
    m_desktop = std::make_unique<PageHost>(&m_expected.link(), kNoPage);
    m_window->show();
    m_desktop->show();
    m_remote = std::make_unique<WebRemote>();
    // The remote works on m_window's own pages, not on a set of its own. That is why the tests can
    // read the effect of a browser key from m_window->page(), and why m_window has to outlive
    // m_remote.
    m_remote->setPages(m_window->pages());
    m_remote->setStatusText(
        QStringLiteral("Connected to 127.0.0.1:%1").arg(m_served.listener().port()));
    // This is the look of the panel's link, not the browser's connection to the remote. The
    // data-connected mark that open() waits for is expected by everyViewPassesAxe too, from a
    // remote whose link look is never set.
    m_remote->setLinkLook(RemoteSurface::LinkLook::Connected);
    // A scene row, so that its buttons are measured with the rest.
    m_remote->setScenes({QStringLiteral("Lectern"), QStringLiteral("Break")});
    // Port 0 lets the system choose a free port, so runs side by side don't collide; open() gets
    // the address from url().
    QVERIFY(m_remote->start(QHostAddress(QHostAddress::LocalHost), 0));
    m_browser = std::make_unique<WebDriver>();
    QVERIFY2(m_browser->startDriver(), qPrintable(m_browser->error()));
    m_screens = QCoreApplication::applicationDirPath() + "/screens";
    QDir().mkpath(m_screens);
}

// Users go before what they use: the browser before the remote it talks to, the remote before the
// pages it shows. Resetting an empty pointer does nothing, so this also works when initTestCase
// stopped early.
void PhoneTest::cleanupTestCase() {
    m_browser.reset();
    m_remote.reset();
    m_window.reset();
    m_desktop.reset();
}

// Starts a new browser session and loads the remote, with the page name as the URL fragment, or
// none for the start page. Only the browser side starts afresh: latches and slider positions are
// kept by m_window's pages and carry over. On false, the callers report m_browser->error().
bool PhoneTest::open(const Viewport& v, const QString& page) {
    m_browser->endSession();
    if (!m_browser->newSession(v.size, v.phone)) return false;
    if (!m_browser->navigate(m_remote->url().toString() + (page.isEmpty() ? "" : "#" + page)))
        return false;
    // every() is true for an empty list, so the image check alone would pass before anything was
    // built; the count of .page elements rules that out. Waiting for the images keeps measurements
    // and screenshots from catching a half-loaded page.
    return m_browser->waitFor(
        "document.body.dataset.connected === '1' && "
        "document.querySelectorAll('.page').length > 0 && "
        "[...document.images].every(i => i.complete)");
}

// Goes through the tabs of the touch layout, so it is of use only in a phone viewport; the tablet
// layout changes pages with .navbtn buttons instead. It returns once the page is no longer hidden,
// since a hidden page has no sizes to measure and nothing to click.
bool PhoneTest::showPage(const QString& name) {
    if (!m_browser->click(
            m_browser->findElement(QStringLiteral("#tabs button[data-page='%1']").arg(name))))
        return false;
    return m_browser->waitFor(
        QStringLiteral("!document.getElementById('page-%1').hidden").arg(name));
}

// A failing QVERIFY leaves only this function: the test is marked as failed, but the caller
// carries on with its next step.
void PhoneTest::saveScreenshot(const QString& name) {
    const QByteArray png = m_browser->screenshot();
    QFile f(m_screens + "/" + name + ".png");
    QVERIFY(!png.isEmpty());
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(png);
}

// Browser presses arrive some time after the click returns, so this waits for the byte count to
// grow. The caller reads before ahead of its first press: with before 40 and count 12, it waits
// for 52. Running out of time is not reported here; whatever has come is returned, and the
// caller's comparison shows what is missing. Extra bytes that have arrived by then are returned as
// well and fail that comparison too.
std::string PhoneTest::takeServed(std::size_t before, std::size_t count) {
    spinUntil([&] { return m_served.listener().byteCount() >= before + count; }, 10000);
    return m_served.takeBytes();
}

// Loads axe-core into the page by running its source as a script, then runs it on the whole
// document. Each way of failing returns a text of its own, so a check that could not be made is
// not taken for a page without violations.
QString PhoneTest::axeViolations() {
    QFile axe(QStringLiteral(VEX_AXE_JS));
    if (!axe.open(QIODevice::ReadOnly)) return "cannot read " + axe.fileName();
    m_browser->execute(QString::fromUtf8(axe.readAll()));
    // axe.run() gives a promise, so an asynchronous script is needed: WebDriver adds a callback as
    // its last argument and answers when that is called. Each line reads "id (impact): help", a
    // dash, then the nodes at fault, separated by " | ".
    QNetworkReply* r = m_browser->startAsync(
        "const done = arguments[arguments.length - 1];"
        "axe.run(document).then(res => done(res.violations.map(v => v.id + ' (' + v.impact + "
        "'): ' + v.help + ' \\u2014 ' + v.nodes.map(n => n.target.join(' ') + ' ' + "
        "(n.failureSummary || '').replace(/\\s+/g, ' ')).join(' | ')).join('\\n')),"
        " e => done('axe failed: ' + e));");
    if (!spinUntil([r] { return r->isFinished(); }, 30000)) return "axe gave no answer";
    // startAsync returns the bare network reply, so the answer is unpacked here. A WebDriver error
    // puts an object under "value" instead of a string, which ends up as "axe: no result".
    const QJsonValue v = QJsonDocument::fromJson(r->readAll()).object()["value"];
    r->deleteLater();
    return v.isString() ? v.toString() : QStringLiteral("axe: no result");
}

void PhoneTest::everyTargetIsAFingertip_data() {
    addPhoneRows();
}

void PhoneTest::everyTargetIsAFingertip() {
    QFETCH(int, index);
    const Viewport& v = kPhones[index];
    QVERIFY2(open(v), qPrintable(m_browser->error()));
    QVERIFY(m_browser->execute("return document.body.classList.contains('touch');").toBool());
    for (const vex::NavButtonDef& nav : vex::navButtons()) {
        // Navigation buttons that lead to no page have nothing to measure.
        if (!nav.page) continue;
        const QString name = QString::fromLatin1(nav.page->name);
        QVERIFY2(showPage(name), qPrintable(name));
        // Every target of the page and the tabs, measured as laid out; every label's size.
        const QJsonArray small =
            m_browser
                ->execute(QStringLiteral(
                              "const out = [];"
                              "for (const e of document.querySelectorAll('#tabs button, #scenes "
                              "button, #page-%1 "
                              ".btn, #page-%1 .cell, #page-%1 .slider')) {"
                              "  const r = e.getBoundingClientRect();"
                              "  if (r.width < %2 || r.height < %2) out.push((e.dataset.id || "
                              "e.getAttribute('aria-label') || e.textContent) + ' ' + r.width + "
                              "'x' + r.height);"
                              "  const f = parseFloat(getComputedStyle(e.querySelector('.label') "
                              "|| e).fontSize);"
                              "  if ((e.textContent || '').trim() && f < 14) out.push('font ' + f "
                              "+ ' ' + e.textContent);"
                              "}"
                              "return out;")
                              .arg(name)
                              .arg(kFingertip))
                .toArray();
        QVERIFY2(small.isEmpty(), qPrintable(QJsonDocument(small).toJson(QJsonDocument::Compact)));
        // Every button and slider of the table is there, labelled as the table has it.
        for (const vex::ButtonDef& b : nav.page->buttons) {
            // A missing button gives null, which turns into an empty string and so fails against
            // the table's label.
            const QString label =
                m_browser
                    ->execute(QStringLiteral("const e = document.querySelector('%1 .label');"
                                             "return e ? e.textContent : null;")
                                  .arg(buttonCss(name, b.id)))
                    .toString();
            QCOMPARE(label, QString::fromUtf8(b.label));
        }
        QCOMPARE(m_browser->findElements(QStringLiteral("#page-%1 .slider").arg(name)).size(),
                 qsizetype(nav.page->sliders.size()));
        if (hasCrosspoint(*nav.page)) {
            // Each matching button adds one, so 3 outputs and 8 inputs ask for 24 cells, one for
            // each pair.
            int outputs = 0, inputs = 0;
            for (const vex::ButtonDef& b : nav.page->buttons) {
                outputs += b.purpose == vex::Purpose::SelectOutput;
                inputs += b.purpose == vex::Purpose::SwitchInput;
            }
            QCOMPARE(m_browser->findElements(QStringLiteral("#page-%1 .cell").arg(name)).size(),
                     qsizetype(outputs * inputs));
        }
        // The page fills the width, and the routing line and the banner stand above it.
        const QJsonArray box =
            m_browser
                ->execute(QStringLiteral(
                              "const p = document.getElementById('page-%1')"
                              ".getBoundingClientRect(), r = document.getElementById('routing')"
                              ".getBoundingClientRect();"
                              "return [p.left <= 0.5, p.right >= innerWidth - 0.5, r.bottom <= "
                              "p.top + 0.5, p.bottom <= innerHeight + 0.5];")
                              .arg(name))
                .toArray();
        // The extra parentheses keep the preprocessor from splitting the list at its commas into
        // further macro arguments.
        QCOMPARE(box, (QJsonArray{true, true, true, true}));
        saveScreenshot(QStringLiteral("%1-%2").arg(v.name, name));
    }
}

void PhoneTest::tabletKeepsTheWindow_data() {
    QTest::addColumn<int>("index");
    for (int i = 0; i < int(std::size(kTablets)); ++i) QTest::newRow(kTablets[i].name) << i;
}

void PhoneTest::tabletKeepsTheWindow() {
    QFETCH(int, index);
    QVERIFY2(open(kTablets[index]), qPrintable(m_browser->error()));
    // The window's faces, scaled: no touch layout, every button at least a fingertip high.
    QCOMPARE(m_browser->execute("return document.body.classList.contains('touch');").toBool(),
             false);
    // In the tablet layout the buttons carry images, which is also how turnedAcrossTheLine
    // recognises it.
    QVERIFY(m_browser->findElements(".page .btn img").size() > 0);
    // Only the page on show is measured: buttons on a hidden page have a height of 0 and would
    // always be the smallest.
    const double smallest = m_browser
                                ->execute(
                                    "const p = document.querySelector('.page:not([hidden])');"
                                    "return Math.min(...[...p.querySelectorAll('.btn')].map(e => "
                                    "e.getBoundingClientRect().height));")
                                .toDouble();
    QVERIFY2(smallest >= kFingertip, qPrintable(QString::number(smallest)));
}

// Resizes one loaded document across the border between the layouts, without a reload, to show
// that the page on view and the slider's position survive both changes. The slider must not start
// at its lowest position, as the test first moves it down by one.
void PhoneTest::turnedAcrossTheLine() {
    QVERIFY2(open(kPhones[0], "preview"), qPrintable(m_browser->error()));
    const vex::SliderDef& s = vex::kPreviewPage.sliders[0];
    const QString css = QStringLiteral("#page-preview .slider[data-id=\"%1\"]").arg(s.id);
    ControlPage* served = m_window->page(vex::kPreviewPage);
    const int start = served->sliderPosition(s.id);
    QVERIFY(m_browser->sendKeys(m_browser->findElement(css), QString::fromUtf8(WebDriver::kLeft)));
    // The position is read from the served page, which shows that the key went through the remote
    // and did not just move the slider in the browser.
    QVERIFY(spinUntil([&] { return served->sliderPosition(s.id) == start - 1; }));
    // An expression, not a value: it looks the slider up anew each time it is run, so it holds
    // even if a change of layout replaces the element.
    const QString shown = QStringLiteral("document.querySelector('%1').value").arg(css);
    // The screen grows to a tablet's: the window's faces, the slider where it was moved to.
    auto resize = [&](QSize size, bool mobile) {
        // An undefined answer counts as failure. The override changes the size of the running
        // session, whereas open() would start a new one and load the page again.
        return !m_browser
                    ->devTools("Emulation.setDeviceMetricsOverride",
                               {{"width", size.width()},
                                {"height", size.height()},
                                {"deviceScaleFactor", mobile ? 2 : 1},
                                {"mobile", mobile}})
                    .isUndefined();
    };
    QVERIFY2(resize(kTablets[0].size, false), qPrintable(m_browser->error()));
    // The page changes its layout some time after the resize, so both signs of the tablet layout
    // are waited for, not read at once.
    QVERIFY(
        m_browser->waitFor("!document.body.classList.contains('touch') && "
                           "!!document.querySelector('#page-preview .btn img')"));
    // A slider's value is a string in the browser, and toInt() gives 0 for a JSON string, hence
    // the Number().
    QCOMPARE(m_browser->execute("return Number(" + shown + ");").toInt(), start - 1);
    QVERIFY(m_browser->waitFor("!document.getElementById('page-preview').hidden"));
    // And back to the phone's: the touch layout, the same page and position.
    QVERIFY2(resize(kPhones[1].size, true), qPrintable(m_browser->error()));
    // This is the landscape phone, not the portrait one the test began with, so the touch layout
    // is entered in the other orientation.
    QVERIFY(
        m_browser->waitFor("document.body.classList.contains('touch') && "
                           "!document.getElementById('page-preview').hidden"));
    QCOMPARE(m_browser->execute("return Number(" + shown + ");").toInt(), start - 1);
    // Put back for the tests after this one.
    QVERIFY(m_browser->sendKeys(m_browser->findElement(css), QString::fromUtf8(WebDriver::kRight)));
    // m_desktop's slider was never moved, and everyOtherButtonAndSlider expects both sets to reach
    // the same position from the same keys. Left one step down, this slider would fail there.
    QVERIFY(spinUntil([&] { return served->sliderPosition(s.id) == start; }));
}

void PhoneTest::crosspointCellSendsTheWindowsPresses_data() {
    addPhoneRows();
}

// For each mode, every cell is tapped in the browser while the same choice is made with two clicks
// on m_desktop; then the bytes of the whole run are compared at once.
void PhoneTest::crosspointCellSendsTheWindowsPresses() {
    QFETCH(int, index);
    const Viewport& v = kPhones[index];
    QVERIFY2(open(v, "signal"), qPrintable(m_browser->error()));
    ControlPage* desktop = m_desktop->page(vex::kSignalPage);
    // The clicks on m_desktop are real mouse events, so the page they go to has to be the one
    // shown.
    m_desktop->showPage(desktop);
    // Bytes left by earlier tests are dropped before the count is read, or they would be compared
    // with this test's presses.
    m_served.takeBytes();
    m_expected.takeBytes();
    const std::size_t before = m_served.listener().byteCount();
    bool shot = false;
    for (const vex::ButtonDef& mode : vex::kSignalPage.buttons) {
        if (mode.purpose != vex::Purpose::SelectMode) continue;
        QVERIFY(m_browser->click(m_browser->findElement(buttonCss("signal", mode.id))));
        pagetest::click(desktop->button(mode.id));
        // The cells are tapped only once the browser shows the new mode, so that none is sent
        // while the old one still holds.
        QVERIFY(m_browser->waitFor(
            QStringLiteral("document.querySelector('%1').classList.contains('latched')")
                .arg(buttonCss("signal", mode.id))));
        for (const vex::ButtonDef& input : vex::kSignalPage.buttons) {
            if (input.purpose != vex::Purpose::SwitchInput) continue;
            for (const vex::ButtonDef& output : vex::kSignalPage.buttons) {
                if (output.purpose != vex::Purpose::SelectOutput) continue;
                const QString cell = m_browser->findElement(
                    QStringLiteral("#page-signal .cell[data-input=\"%1\"][data-output=\"%2\"]")
                        .arg(input.id)
                        .arg(output.id));
                QVERIFY2(!cell.isEmpty(), input.label);
                QVERIFY2(m_browser->click(cell), qPrintable(m_browser->error()));
                // The output comes first: the input press goes to the output that is selected at
                // that moment.
                pagetest::click(desktop->button(output.id));
                pagetest::click(desktop->button(input.id));
            }
        }
        // One picture for each viewport, taken after the first mode's cells.
        if (!shot) saveScreenshot(QStringLiteral("%1-signal-crosspoint").arg(v.name));
        shot = true;
    }
    // The window's bytes are taken first because their length tells takeServed how much to wait
    // for.
    const std::string expected = m_expected.takeBytes();
    // 3 modes times 8 inputs times 3 outputs make 72 commands, one for each cell tapped. The count
    // also keeps the comparison below from passing on two empty or shortened runs.
    QCOMPARE(splitCommands(expected).size(), std::size_t(3 * 8 * 3));
    QCOMPARE(takeServed(before, expected.size()), expected);
    // The column's selector latches as the window's does after the same presses.
    for (const vex::ButtonDef& b : vex::kSignalPage.buttons) {
        if (b.kind != vex::ButtonKind::Selector) continue;
        // The wanted state is written into the script as true or false, so a selector that is not
        // selected must also lose its latch in the browser.
        QVERIFY(m_browser->waitFor(
            QStringLiteral("document.querySelector('%1').classList.contains('latched') === %2")
                .arg(buttonCss("signal", b.id),
                     m_window->page(vex::kSignalPage)->button(b.id)->isSelected() ? "true"
                                                                                  : "false")));
    }
}

void PhoneTest::crosspointShowsTheRouting() {
    QVERIFY2(open(kPhones[0], "signal"), qPrintable(m_browser->error()));
    // The inputs the routing line names, each in its output's column; the others empty.
    m_remote->setRoutingText(
        QStringLiteral("sent: MAIN DVI (audiovisual) \u00b7 PREVIEW Y/C 2 (video) \u00b7 PIP - "
                       "\u00b7 effect -"));
    // Lists every marked cell as input>output:pressed. Sorting makes the text independent of the
    // order of the cells, and aria-pressed is included so that the visible mark and the state told
    // to screen readers have to agree.
    const QString routed =
        "[...document.querySelectorAll('#page-signal .cell.routed')].map(c => c.dataset.input + "
        "'>' + c.dataset.output + ':' + c.getAttribute('aria-pressed')).sort().join(',')";
    QVERIFY2(m_browser->waitFor(routed + " === '1014>1021:true,1016>1022:true'"),
             qPrintable(m_browser->execute("return " + routed + ";").toString()));
    saveScreenshot("portrait-390x844-signal-routed");
    // "PIP YPbPr 1" becomes 1010>1020, and an output with a dash marks no cell. As the whole list
    // is compared, the two cells marked before have to be cleared as well.
    m_remote->setRoutingText(
        QStringLiteral("sent: MAIN - \u00b7 PREVIEW - \u00b7 PIP YPbPr 1 (audio) \u00b7 effect -"));
    QVERIFY(m_browser->waitFor(routed + " === '1010>1020:true'"));
    // m_remote is shared, so the routing text is emptied for the tests that follow.
    m_remote->setRoutingText(QString());
}

void PhoneTest::everyOtherButtonAndSlider_data() {
    addPhoneRows();
}

// Goes through the pages without a crosspoint and gives both sets the same presses in table order.
// The order counts, because pages keep state and what a press sends may depend on those before it.
void PhoneTest::everyOtherButtonAndSlider() {
    QFETCH(int, index);
    const Viewport& v = kPhones[index];
    QVERIFY2(open(v), qPrintable(m_browser->error()));
    m_served.takeBytes();
    m_expected.takeBytes();
    for (const vex::NavButtonDef& nav : vex::navButtons()) {
        if (!nav.page || hasCrosspoint(*nav.page)) continue;
        const QString name = QString::fromLatin1(nav.page->name);
        QVERIFY2(showPage(name), qPrintable(name));
        ControlPage* desktop = m_desktop->page(*nav.page);
        m_desktop->showPage(desktop);
        const std::size_t before = m_served.listener().byteCount();
        for (const vex::ButtonDef& b : nav.page->buttons) {
            const QString e = m_browser->findElement(buttonCss(name, b.id));
            QVERIFY2(!e.isEmpty(), b.label);
            // A guarded one is held for its second; the second set of pages does not ask.
            QVERIFY2(b.guarded ? m_browser->pressFor(e, 1100, true) : m_browser->click(e),
                     qPrintable(m_browser->error()));
            pagetest::click(desktop->button(b.id));
        }
        for (const vex::SliderDef& s : nav.page->sliders) {
            const QString e = m_browser->findElement(
                QStringLiteral("#page-%1 .slider[data-id=\"%2\"]").arg(name).arg(s.id));
            QVERIFY(!e.isEmpty());
            // Two steps up and one down: from 10 a slider goes to 11, 12 and back to 11, so both
            // directions are tried and the position ends up changed.
            for (const auto& [browserKey, qtKey] : {std::pair{WebDriver::kRight, Qt::Key_Right},
                                                    {WebDriver::kRight, Qt::Key_Right},
                                                    {WebDriver::kLeft, Qt::Key_Left}}) {
                QVERIFY2(m_browser->sendKeys(e, QString::fromUtf8(browserKey)),
                         qPrintable(m_browser->error()));
                pagetest::keyClick(desktop->slider(s.id), qtKey);
            }
            // The value shown beside it is the one the window's slider gives.
            const ControlPage* served = m_window->page(*nav.page);
            // The keys travel through the remote, so the served slider lags behind the window's;
            // the shown value is read only once the two agree.
            QVERIFY(spinUntil(
                [&] { return served->sliderPosition(s.id) == desktop->sliderPosition(s.id); }));
            // The text beside the slider is the position plus the table's offset: position 4 with
            // an offset of 1 has to read 5.
            QCOMPARE(m_browser
                         ->execute(QStringLiteral("return document.querySelector('#page-%1 "
                                                  ".slider[data-id=\"%2\"]').parentNode"
                                                  ".querySelector('output').textContent;")
                                       .arg(name)
                                       .arg(s.id))
                         .toString(),
                     QString::number(desktop->sliderPosition(s.id) + s.valueOffset));
        }
        const std::string expected = m_expected.takeBytes();
        // Without this, a page whose controls sent nothing on either side would pass, as two empty
        // strings are equal.
        QVERIFY2(!expected.empty(), qPrintable(name));
        QCOMPARE(takeServed(before, expected.size()), expected);
    }
}

// In the tablet column -1 stands for the first phone, and any other number is an index into
// kTablets. The from column names the element the Tab key starts at, which differs between the
// layouts.
void PhoneTest::keyboardPressesTheFocusedButtonOnce_data() {
    QTest::addColumn<int>("tablet");
    QTest::addColumn<QString>("from");
    QTest::newRow("phone") << -1 << "#tabs button[data-page='other']";
    QTest::newRow("tablet") << 0 << ".navbtn[data-page='other']";
}

void PhoneTest::keyboardPressesTheFocusedButtonOnce() {
    QFETCH(int, tablet);
    QFETCH(QString, from);
    const Viewport& v = tablet < 0 ? kPhones[0] : kTablets[tablet];
    QVERIFY2(open(v, "other"), qPrintable(m_browser->error()));
    // The loop below stops at the first button of the page to get the focus, and that one has to
    // be this one. So the first button in tab order on this page must be unguarded, as it is
    // pressed here with short keys.
    const vex::ButtonDef* plain = nullptr;
    for (const vex::ButtonDef& b : vex::kOtherPage.buttons)
        if (!b.guarded && !plain) plain = &b;
    QVERIFY(plain);
    // Tab from the page's tab to the first button of the page: it shows the focus ring.
    QVERIFY(m_browser->sendKeys(m_browser->findElement(from), QString::fromUtf8(WebDriver::kTab)));
    // Up to ten more Tabs go to whatever has the focus, to pass the controls that lie between the
    // tab and the page. If no button is reached, the id comparison fails.
    for (int i = 0; i < 10 && !m_browser
                                   ->execute("return document.activeElement.matches('#page-"
                                             "other .btn');")
                                   .toBool();
         ++i)
        QVERIFY(m_browser->holdKey(QString::fromUtf8(WebDriver::kTab), 0));
    QCOMPARE(m_browser->execute("return Number(document.activeElement.dataset.id);").toInt(),
             plain->id);
    // Without :focus-visible the script returns false, which toString() turns into an empty
    // string, so a missing ring fails the same comparison as a wrong outline.
    QCOMPARE(m_browser
                 ->execute("return document.activeElement.matches(':focus-visible') && "
                           "getComputedStyle(document.activeElement).outlineStyle;")
                 .toString(),
             QStringLiteral("solid"));
    saveScreenshot(QStringLiteral("%1-other-focus").arg(v.name));
    m_served.takeBytes();
    // Space held a while, then Enter: one press each, however long the key is down.
    std::size_t before = m_served.listener().byteCount();
    QVERIFY(m_browser->holdKey(" ", 600));
    QCOMPARE(takeServed(before, std::strlen(plain->text)), std::string(plain->text));
    // Counted again after the Space press. A late second press from Space would show up in the
    // bytes compared for Enter.
    before = m_served.listener().byteCount();
    QVERIFY(m_browser->holdKey(QString::fromUtf8(WebDriver::kEnter), 50));
    QCOMPARE(takeServed(before, std::strlen(plain->text)), std::string(plain->text));
    // A key's auto-repeat presses nothing more.
    m_browser->execute(
        "const e = document.activeElement;"
        "e.dispatchEvent(new KeyboardEvent('keydown', {key: ' ', repeat: true, bubbles: true}));"
        "e.dispatchEvent(new KeyboardEvent('keydown', {key: 'Enter', repeat: true, bubbles: "
        "true}));");
    // Silence gives nothing to wait for, so a fixed time has to do. The capture was not emptied
    // after Enter, so a late second press from Enter is caught here too.
    QTest::qWait(300);
    QCOMPARE(m_served.takeBytes(), std::string());
}

void PhoneTest::keyboardHoldsAGuardedButton() {
    QVERIFY2(open(kPhones[0], "other"), qPrintable(m_browser->error()));
    const vex::ButtonDef* guarded = nullptr;
    for (const vex::ButtonDef& b : vex::kOtherPage.buttons)
        if (b.guarded && !guarded) guarded = &b;
    QVERIFY(guarded);
    // The focus is set by script, as the way there by Tab is tested above.
    m_browser->execute(QStringLiteral("document.querySelector('%1').focus();")
                           .arg(buttonCss("other", guarded->id)));
    m_served.takeBytes();
    // A short press of Space sends nothing; held for the second, it sends once.
    QVERIFY(m_browser->holdKey(" ", 100));
    // Longer than the guard's second: a hold timer that kept running after the key was let go
    // would have fired by now.
    QTest::qWait(1300);
    QCOMPARE(m_served.takeBytes(), std::string());
    const std::size_t before = m_served.listener().byteCount();
    QVERIFY(m_browser->holdKey(" ", 1300));
    QCOMPARE(takeServed(before, std::strlen(guarded->text)), std::string(guarded->text));
    // Leaves time for a second send to arrive if the hold were counted twice.
    QTest::qWait(200);
    QCOMPARE(m_served.takeBytes(), std::string());
}

// Every viewport gets one row for each page plus two special ones. "login" and "gone" share the
// column with the page names, so no page may bear either name. The size is stored in the row
// itself because the rows come from two tables.
void PhoneTest::everyViewPassesAxe_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("phone");
    QTest::addColumn<QString>("page");  // "login": the login page; "gone": the panel gone
    auto rows = [](const Viewport& v) {
        for (const vex::NavButtonDef& nav : vex::navButtons()) {
            if (!nav.page) continue;
            QTest::addRow("%s %s", v.name, nav.page->name)
                << v.size << v.phone << QString::fromLatin1(nav.page->name);
        }
        QTest::addRow("%s login", v.name) << v.size << v.phone << "login";
        QTest::addRow("%s panel gone", v.name) << v.size << v.phone << "gone";
    };
    for (const Viewport& v : kTablets) rows(v);
    for (const Viewport& v : kPhones) rows(v);
}

// Works without open(), which leads to m_remote; this test has to stop its remote, and the shared
// one must keep running.
void PhoneTest::everyViewPassesAxe() {
    QFETCH(QSize, size);
    QFETCH(bool, phone);
    QFETCH(QString, page);
    QVERIFY2(m_browser->newSession(size, phone), qPrintable(m_browser->error()));
    // A remote of its own, for the view of a panel that went away.
    WebRemote remote;
    // This second remote shows the same pages as m_remote, on a port of its own.
    remote.setPages(m_window->pages());
    QVERIFY(remote.start(QHostAddress(QHostAddress::LocalHost), 0));
    if (page == "login") {
        QVERIFY(m_browser->navigate(remote.url().toString() + "login"));
        QVERIFY(m_browser->waitFor("!!document.getElementById('code')"));
    } else if (page == "gone") {
        QVERIFY(m_browser->navigate(remote.url().toString()));
        QVERIFY(m_browser->waitFor("document.body.dataset.connected === '1'"));
        // The browser must be connected before the remote stops, as the notice is shown by a page
        // that is already loaded and then loses its remote.
        remote.stop();
        QVERIFY(m_browser->waitFor("!document.getElementById('gone').hidden"));
    } else {
        QVERIFY(m_browser->navigate(remote.url().toString() + "#" + page));
        QVERIFY(m_browser->waitFor(QStringLiteral("document.body.dataset.connected === '1' && "
                                                  "!document.getElementById('page-%1').hidden && "
                                                  "[...document.images].every(i => i.complete)")
                                       .arg(page)));
    }
    const QString violations = axeViolations();
    QVERIFY2(violations.isEmpty(), qPrintable("\n" + violations));
    // The session ends while this test's own remote still exists; the remote goes when the
    // function returns.
    m_browser->endSession();
}

// The .moc file is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_MAIN(PhoneTest)
#include "tst_remote_phone.moc"
