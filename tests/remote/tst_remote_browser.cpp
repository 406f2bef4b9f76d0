// The web remote in a real browser: headless Chromium, driven over WebDriver on loopback, at a
// tablet's and a phone's viewport. Every button of every page is pressed and every slider moved
// in the browser; the device behind the served pages must receive exactly the bytes that a
// second set of pages sends for the same presses made with real mouse and key events. Then the
// window and the browser press at once (whole commands only), the chosen selectors latch alike
// wherever they were chosen, the routing line and the link's banner follow the window, a press
// that sent nothing says why, and the panel goes away (the browser says so, and reconnects when
// it is back). Screenshots go to screens/ next to the test.
#include <QDir>
#include <QNetworkReply>
#include <QtTest>
#include <cstring>
#include <map>

#include "model/routingline.h"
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
#include "tests/support/isolatedhost.h"

namespace {

const vex::PageDef* const kNoPage = nullptr;

struct Viewport {
    const char* name;
    QSize size;
    bool phone;
};
// clang-format off
const Viewport kViewports[] = {
    {"tablet", {1024, 768}, false},
    {"phone",  {390, 844},  true},
};
// clang-format on

// Keys a slider gets in both surfaces; none of them runs into an end that the previous one
// reached (the browser reports no change there, the window's slider still notifies).
const std::vector<std::pair<const char*, int>> kSliderKeys = {
    {WebDriver::kRight, Qt::Key_Right}, {WebDriver::kRight, Qt::Key_Right},
    {WebDriver::kLeft, Qt::Key_Left},   {WebDriver::kHome, Qt::Key_Home},
    {WebDriver::kRight, Qt::Key_Right}, {WebDriver::kEnd, Qt::Key_End},
    {WebDriver::kLeft, Qt::Key_Left},
};

}  // namespace

class BrowserTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyControlAtEachViewport_data();
    void everyControlAtEachViewport();
    void pressedFaceWhileHeld();
    void guardedButtonNeedsAHold_data();
    void guardedButtonNeedsAHold();
    void windowAndBrowserPressAtOnce();
    void latchedSelectorFollowsEveryPress();
    void routingLineFollowsTheWindow();
    void bannerFollowsTheLink_data();
    void bannerFollowsTheLink();
    void noticeForAPressThatSentNothing_data();
    void noticeForAPressThatSentNothing();
    void loginFromAnotherAddress();
    void panelGoneAndBack();

private:
    bool openViewport(const Viewport& v);
    void saveScreenshot(const QString& name);
    // Waits until the served side's device has `count` more bytes than `before`, then takes them.
    std::string takeServed(std::size_t before, std::size_t count);

    LinkCapture m_served;    // the device behind the window's pages and the remote
    LinkCapture m_expected;  // the device behind the second set of pages
    std::unique_ptr<PageHost> m_window;
    std::unique_ptr<PageHost> m_desktop;
    std::unique_ptr<WebRemote> m_remote;
    std::unique_ptr<WebDriver> m_browser;
    QString m_screens;
};

void BrowserTest::initTestCase() {
    if (!WebDriver::available()) QSKIP("needs the Debian packages chromium and chromium-driver");
    QVERIFY(m_served.open());
    QVERIFY(m_expected.open());
    m_window = std::make_unique<PageHost>(&m_served.link(), kNoPage);
    m_desktop = std::make_unique<PageHost>(&m_expected.link(), kNoPage);
    m_window->show();
    m_desktop->show();
    m_remote = std::make_unique<WebRemote>();
    m_remote->setPages(m_window->pages());
    m_remote->setStatusText(
        QStringLiteral("Connected to 127.0.0.1:%1").arg(m_served.listener().port()));
    m_remote->setLinkLook(RemoteSurface::LinkLook::Connected);
    QVERIFY(m_remote->start(QHostAddress(QHostAddress::LocalHost), 0));
    m_browser = std::make_unique<WebDriver>();
    QVERIFY2(m_browser->startDriver(), qPrintable(m_browser->error()));
    m_screens = QCoreApplication::applicationDirPath() + "/screens";
    QDir().mkpath(m_screens);
}

void BrowserTest::cleanupTestCase() {
    m_browser.reset();
    m_remote.reset();
    m_window.reset();
    m_desktop.reset();
}

bool BrowserTest::openViewport(const Viewport& v) {
    m_browser->endSession();
    if (!m_browser->newSession(v.size, v.phone)) return false;
    if (!m_browser->navigate(m_remote->url().toString())) return false;
    return m_browser->waitFor(
        "document.body.dataset.connected === '1' && "
        "document.querySelectorAll('.page').length > 0 && "
        "[...document.images].every(i => i.complete)");
}

void BrowserTest::saveScreenshot(const QString& name) {
    const QByteArray png = m_browser->screenshot();
    QFile f(m_screens + "/" + name + ".png");
    QVERIFY(!png.isEmpty());
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(png);
}

std::string BrowserTest::takeServed(std::size_t before, std::size_t count) {
    spinUntil([&] { return m_served.listener().byteCount() >= before + count; }, 10000);
    return m_served.takeBytes();
}

void BrowserTest::everyControlAtEachViewport_data() {
    QTest::addColumn<int>("index");
    for (int i = 0; i < int(std::size(kViewports)); ++i) QTest::newRow(kViewports[i].name) << i;
}

void BrowserTest::everyControlAtEachViewport() {
    QFETCH(int, index);
    const Viewport& v = kViewports[index];
    QVERIFY2(openViewport(v), qPrintable(m_browser->error()));
    const QJsonArray inner = m_browser->execute("return [innerWidth, innerHeight];").toArray();
    QCOMPARE(QSize(inner[0].toInt(), inner[1].toInt()), v.size);
    m_served.takeBytes();
    m_expected.takeBytes();

    for (const vex::NavButtonDef& nav : vex::navButtons()) {
        if (!nav.page) continue;
        const QString name = QString::fromLatin1(nav.page->name);
        // The page's tab (a face of the navigation column, or a tab above the page).
        const QString tab =
            m_browser->findElement(QString::fromLatin1(v.phone ? "#tabs button[data-page='%1']"
                                                               : ".navbtn[data-page='%1']")
                                       .arg(name));
        QVERIFY2(!tab.isEmpty(), qPrintable(name));
        QVERIFY2(m_browser->click(tab), qPrintable(m_browser->error()));
        QVERIFY(m_browser->waitFor(
            QStringLiteral("!document.getElementById('page-%1').hidden").arg(name)));
        // The whole page is on the screen, as large as fits.
        const QJsonArray box =
            m_browser
                ->execute(
                    QStringLiteral(
                        "const r = document.getElementById('page-%1').getBoundingClientRect();"
                        "return [r.left, r.top, r.right, r.bottom];")
                        .arg(name))
                .toArray();
        QVERIFY2(box[0].toDouble() >= -0.5 && box[1].toDouble() >= -0.5 &&
                     box[2].toDouble() <= v.size.width() + 0.5 &&
                     box[3].toDouble() <= v.size.height() + 0.5,
                 qPrintable(name));
        QVERIFY(box[2].toDouble() - box[0].toDouble() >=
                0.9 * v.size.width() * (v.phone ? 1.0 : 0.6));
        saveScreenshot(QStringLiteral("%1-%2").arg(v.name, name));

        ControlPage* desktop = m_desktop->page(*nav.page);
        m_desktop->showPage(desktop);
        // The window's page next to it, for comparing by eye.
        if (!v.phone) desktop->grab().save(QStringLiteral("%1/window-%2.png").arg(m_screens, name));
        const std::size_t before = m_served.listener().byteCount();
        const QStringList buttons =
            m_browser->findElements(QStringLiteral("#page-%1 .btn").arg(name));
        QCOMPARE(buttons.size(), qsizetype(nav.page->buttons.size()));
        for (qsizetype i = 0; i < buttons.size(); ++i) {
            // A guarded button sends after a hold of a second; the second set of pages does not
            // ask.
            const bool guarded = nav.page->buttons[i].guarded;
            // Found by id: the touch layout puts the Signal page's columns in the window's order.
            const QString button =
                m_browser->findElement(QStringLiteral("#page-%1 .btn[data-id=\"%2\"]")
                                           .arg(name)
                                           .arg(nav.page->buttons[i].id));
            QVERIFY2(
                guarded ? m_browser->pressFor(button, 1100, v.phone) : m_browser->click(button),
                qPrintable(m_browser->error()));
            pagetest::click(desktop->button(nav.page->buttons[i].id));
        }
        const QStringList sliders =
            m_browser->findElements(QStringLiteral("#page-%1 .slider").arg(name));
        QCOMPARE(sliders.size(), qsizetype(nav.page->sliders.size()));
        for (qsizetype i = 0; i < sliders.size(); ++i) {
            SkinSlider* slider = desktop->slider(nav.page->sliders[i].id);
            for (const auto& [browserKey, qtKey] : kSliderKeys) {
                QVERIFY2(m_browser->sendKeys(sliders[i], QString::fromUtf8(browserKey)),
                         qPrintable(m_browser->error()));
                pagetest::keyClick(slider, qtKey);
            }
        }
        const std::string expected = m_expected.takeBytes();
        QVERIFY(!expected.empty());
        QCOMPARE(takeServed(before, expected.size()), expected);

        // A finger (or the mouse) drags each slider: every value sent is that slider's, the last
        // one the position both the browser and the window's page show.
        for (qsizetype i = 0; i < sliders.size(); ++i) {
            const vex::SliderDef& s = nav.page->sliders[i];
            ControlPage* served = m_window->page(*nav.page);
            const int start = served->sliderPosition(s.id);
            QVERIFY2(m_browser->drag(sliders[i], -120, v.phone), qPrintable(m_browser->error()));
            const int shown =
                m_browser
                    ->execute(QStringLiteral("return Number(document.querySelector('#page-%1 "
                                             ".slider[data-id=\"%2\"]').value);")
                                  .arg(name)
                                  .arg(s.id))
                    .toInt();
            QVERIFY(shown < start);
            QVERIFY(spinUntil([&] { return served->sliderPosition(s.id) == shown; }));
            const std::vector<std::string> sent = splitCommands(m_served.takeBytes());
            QVERIFY(!sent.empty());
            for (const std::string& c : sent) {
                const std::string suffix = c.substr(c.find('*'));
                QCOMPARE(suffix, std::string(s.suffix));
            }
            QCOMPARE(sent.back(), vex::valueCommand(shown + s.valueOffset, s.suffix));
            // The second set of pages follows, without sending, so both start the next round alike.
            desktop->setSliderPosition(s.id, shown);
        }
    }
    if (v.phone) {
        QVERIFY(m_browser->navigate(m_remote->url().toString() + "login"));
        saveScreenshot(QStringLiteral("%1-login").arg(v.name));
    }
}

void BrowserTest::pressedFaceWhileHeld() {
    QVERIFY2(openViewport(kViewports[1]), qPrintable(m_browser->error()));
    QVERIFY(m_browser->click(m_browser->findElement("#tabs button[data-page='other']")));
    const vex::ButtonDef& def = vex::kOtherPage.buttons[0];
    const QString css = QStringLiteral("#page-other .btn[data-id=\"%1\"]").arg(def.id);
    const QString button = m_browser->findElement(css);
    QVERIFY(!button.isEmpty());
    m_served.takeBytes();
    // A finger down and held: the press is sent at once, the face shows pressed.
    QVERIFY2(m_browser->hold(button, true), qPrintable(m_browser->error()));
    // The face, or in the touch layout the label.
    const QString face =
        QStringLiteral("getComputedStyle(document.querySelector('%1 img, %1 .label'))").arg(css);
    QVERIFY(m_browser->waitFor(
        QStringLiteral("document.querySelector('%1').classList.contains('down')").arg(css)));
    QCOMPARE(m_browser->execute("return " + face + ".transform;").toString(),
             QStringLiteral("matrix(1, 0, 0, 1, 1, 1)"));
    QVERIFY(m_browser->execute("return " + face + ".filter;").toString().startsWith("brightness("));
    QVERIFY(spinUntil([&] { return m_served.listener().byteCount() > 0; }));
    QCOMPARE(m_served.takeBytes(), std::string(def.text));
    saveScreenshot("phone-other-held");
    // Lifted: the face is back, nothing more is sent.
    QVERIFY(m_browser->release());
    QVERIFY(m_browser->waitFor(
        QStringLiteral("!document.querySelector('%1').classList.contains('down')").arg(css)));
    QCOMPARE(m_served.takeBytes(), std::string());
}

void BrowserTest::guardedButtonNeedsAHold_data() {
    QTest::addColumn<int>("viewport");
    QTest::addColumn<bool>("touch");
    QTest::newRow("phone, a finger") << 1 << true;
    QTest::newRow("tablet, the mouse") << 0 << false;
}

void BrowserTest::guardedButtonNeedsAHold() {
    QFETCH(int, viewport);
    QFETCH(bool, touch);
    const Viewport& v = kViewports[viewport];
    QVERIFY2(openViewport(v), qPrintable(m_browser->error()));
    QVERIFY(m_browser->click(m_browser->findElement(v.phone ? "#tabs button[data-page='other']"
                                                            : ".navbtn[data-page='other']")));
    QVERIFY(m_browser->waitFor("!document.getElementById('page-other').hidden"));
    m_served.takeBytes();
    bool shot = false;
    for (const vex::ButtonDef& def : vex::kOtherPage.buttons) {
        if (!def.guarded) continue;
        const QString css = QStringLiteral("#page-other .btn[data-id=\"%1\"]").arg(def.id);
        const QString button = m_browser->findElement(css);
        QVERIFY(!button.isEmpty());
        QVERIFY(m_browser
                    ->execute(QStringLiteral("return document.querySelector('%1')"
                                             ".classList.contains('guarded');")
                                  .arg(css))
                    .toBool());
        // A short touch sends nothing, not even later.
        QVERIFY2(m_browser->pressFor(button, 100, touch), qPrintable(m_browser->error()));
        QTest::qWait(1300);
        QCOMPARE(m_served.takeBytes(), std::string());

        // Held: the fill runs across the button while nothing is sent yet, then the press goes
        // out once and the fill stays full until the button is let go.
        const std::size_t before = m_served.listener().byteCount();
        QVERIFY2(m_browser->hold(button, touch), qPrintable(m_browser->error()));
        const QString fill =
            QStringLiteral(
                "new DOMMatrix(getComputedStyle(document.querySelector('%1 .fill'))"
                ".transform).a")
                .arg(css);
        QTest::qWait(400);
        const double midway = m_browser->execute("return " + fill + ";").toDouble();
        QVERIFY2(midway > 0.05, qPrintable(QString::number(midway)));
        if (!shot) saveScreenshot(QStringLiteral("%1-other-holding").arg(v.name));
        shot = true;
        QVERIFY(m_browser->waitFor(
            QStringLiteral("document.querySelector('%1').classList.contains('sent')").arg(css)));
        QVERIFY(m_browser->execute("return " + fill + ";").toDouble() > 0.99);
        QCOMPARE(takeServed(before, std::strlen(def.text)), std::string(def.text));
        QTest::qWait(300);
        QVERIFY(m_browser->release());
        QVERIFY(m_browser->waitFor(
            QStringLiteral("!document.querySelector('%1').classList.contains('down')").arg(css)));
        QTest::qWait(200);
        QCOMPARE(m_served.takeBytes(), std::string());
    }
}

void BrowserTest::windowAndBrowserPressAtOnce() {
    QVERIFY2(openViewport(kViewports[0]), qPrintable(m_browser->error()));
    // Fixed-string buttons only, so that every string counts, and none that needs a hold: the
    // browser on one page, the window's own pages (the served ones, with real mouse events) on
    // another.
    auto commandButtons = [](const vex::PageDef& def) {
        std::vector<const vex::ButtonDef*> out;
        for (const vex::ButtonDef& b : def.buttons)
            if (b.kind == vex::ButtonKind::Command && !b.guarded) out.push_back(&b);
        return out;
    };
    const auto browserButtons = commandButtons(vex::kOtherPage);
    const auto windowButtons = commandButtons(vex::kOutputPage);
    QVERIFY(!browserButtons.empty() && !windowButtons.empty());
    QJsonArray ids;
    for (const vex::ButtonDef* b : browserButtons) ids.append(b->id);
    constexpr int kBrowserPresses = 300;
    m_served.takeBytes();

    ControlPage* windowPage = m_window->page(vex::kOutputPage);
    m_window->showPage(windowPage);
    QNetworkReply* running = m_browser->startAsync(
        "const [ids, n, done] = arguments; let i = 0;"
        "const buttons = ids.map(id => document.querySelector(`#page-other "
        ".btn[data-id=\"${id}\"]`));"
        "function burst() {"
        "  for (let k = 0; k < 3 && i < n; ++k, ++i) {"
        "    const b = buttons[i % buttons.length];"
        "    b.dispatchEvent(new PointerEvent('pointerdown', {bubbles: true, pointerType: 'touch', "
        "isPrimary: true, button: 0}));"
        "    b.dispatchEvent(new PointerEvent('pointerup', {bubbles: true, pointerType: 'touch'}));"
        "  }"
        "  if (i < n) setTimeout(burst, 1); else done(i);"
        "}"
        "burst();",
        QJsonArray{ids, kBrowserPresses});
    std::map<std::string, int> expected;
    int windowPresses = 0;
    while (!running->isFinished()) {
        const vex::ButtonDef* b = windowButtons[windowPresses % windowButtons.size()];
        pagetest::click(windowPage->button(b->id));
        ++expected[b->text];
        ++windowPresses;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    const QJsonObject answer = QJsonDocument::fromJson(running->readAll()).object();
    running->deleteLater();
    QCOMPARE(answer["value"].toInt(), kBrowserPresses);
    for (int i = 0; i < kBrowserPresses; ++i)
        ++expected[browserButtons[i % browserButtons.size()]->text];
    std::size_t total = 0;
    for (const auto& [text, count] : expected) total += text.size() * count;
    spinUntil([&] { return m_served.listener().byteCount() >= total; }, 10000);
    const std::vector<std::string> stream = splitCommands(m_served.takeBytes());
    std::map<std::string, int> received;
    int switches = 0;
    bool lastFromWindow = false;
    for (std::size_t i = 0; i < stream.size(); ++i) {
        ++received[stream[i]];
        bool fromWindow = false;
        for (const vex::ButtonDef* b : windowButtons) fromWindow |= stream[i] == b->text;
        if (i > 0 && fromWindow != lastFromWindow) ++switches;
        lastFromWindow = fromWindow;
    }
    QCOMPARE(received, expected);  // nothing lost, nothing cut, nothing added
    // They did press at once: the stream goes back and forth between the two.
    QVERIFY2(
        windowPresses > 10 && switches > 10,
        qPrintable(
            QStringLiteral("%1 window presses, %2 switches").arg(windowPresses).arg(switches)));
}

namespace {

// The ids of the latched buttons of a page in the browser, in document order.
QString latchedIds(const QString& page) {
    return QStringLiteral(
               "[...document.querySelectorAll('#page-%1 .btn.latched')]"
               ".map(e => Number(e.dataset.id)).join(',')")
        .arg(page);
}

}  // namespace

void BrowserTest::latchedSelectorFollowsEveryPress() {
    QVERIFY2(openViewport(kViewports[0]), qPrintable(m_browser->error()));
    QVERIFY(m_browser->click(m_browser->findElement(".navbtn[data-page='signal']")));
    ControlPage* signal = m_window->page(vex::kSignalPage);
    m_window->showPage(signal);
    RemoteClient other(m_remote->url().toString(QUrl::RemovePath));
    QUrl ws = m_remote->url();
    ws.setScheme("ws");
    ws.setPath("/ws");
    QVERIFY(other.open(ws));
    // The window chooses video and MAIN with the mouse; the browser latches the same two.
    pagetest::click(signal->button(1018));
    pagetest::click(signal->button(1022));
    QVERIFY2(m_browser->waitFor(latchedIds("signal") + " === '1018,1022'"),
             qPrintable(m_browser->execute("return " + latchedIds("signal") + ";").toString()));
    QVERIFY(signal->button(1018)->isSelected() && signal->button(1022)->isSelected());
    // The latched look: held pressed, darker, a 2 px amber ring; the others plain.
    const QString latched = "document.querySelector('#page-signal .btn[data-id=\"1018\"]')";
    const QString plain = "document.querySelector('#page-signal .btn[data-id=\"1002\"]')";
    QCOMPARE(m_browser
                 ->execute("return getComputedStyle(" + latched +
                           ".querySelector('img'))"
                           ".transform;")
                 .toString(),
             QStringLiteral("matrix(1, 0, 0, 1, 1, 1)"));
    QCOMPARE(m_browser
                 ->execute("return getComputedStyle(" + latched +
                           ".querySelector('img'))"
                           ".filter;")
                 .toString(),
             QStringLiteral("brightness(0.85)"));
    const QJsonArray ring =
        m_browser
            ->execute("const r = getComputedStyle(" + latched +
                      ".querySelector('.ring')); return [r.display, r.borderTopColor, "
                      "r.borderTopWidth, parseFloat(r.borderTopLeftRadius) > 5];")
            .toArray();
    QCOMPARE(ring, (QJsonArray{"block", "rgb(255, 176, 0)", "2px", true}));
    QCOMPARE(m_browser
                 ->execute("return getComputedStyle(" + plain +
                           ".querySelector('.ring'))"
                           ".display;")
                 .toString(),
             QStringLiteral("none"));
    QCOMPARE(m_browser->execute("return " + latched + ".getAttribute('aria-pressed');").toString(),
             QStringLiteral("true"));
    QCOMPARE(m_browser->execute("return " + plain + ".getAttribute('aria-pressed');").toString(),
             QStringLiteral("false"));
    saveScreenshot("tablet-signal-latched");

    // Another client chooses audiovisual: the browser and the window follow.
    other.sendJson(R"({"type":"press","page":"signal","id":1002})");
    QVERIFY(other.sync());
    QVERIFY(m_browser->waitFor(latchedIds("signal") + " === '1002,1022'"));
    QVERIFY(signal->button(1002)->isSelected() && !signal->button(1018)->isSelected());
    // The browser chooses PIP: the window's page has it, and so does the other client.
    QVERIFY(m_browser->click(m_browser->findElement("#page-signal .btn[data-id=\"1020\"]")));
    QVERIFY(m_browser->waitFor(latchedIds("signal") + " === '1002,1020'"));
    QVERIFY(spinUntil([&] { return signal->button(1020)->isSelected(); }));
    QVERIFY(!signal->button(1022)->isSelected());
    QVERIFY(other.waitFor(R"({"ids":[1002,1020],"page":"signal","type":"selection"})"));
    // A page loaded now shows the same choice at once (from its hello).
    QVERIFY(m_browser->navigate(m_remote->url().toString() + "#audio"));
    QVERIFY(m_browser->waitFor("document.body.dataset.connected === '1'"));
    ControlPage* audio = m_window->page(vex::kAudioPage);
    m_window->showPage(audio);
    pagetest::click(audio->button(1020));
    QVERIFY(m_browser->waitFor(latchedIds("audio") + " === '1020'"));
    QVERIFY(m_browser->waitFor(latchedIds("signal") + " === '1002,1020'"));
    m_served.takeBytes();
}

void BrowserTest::routingLineFollowsTheWindow() {
    for (const Viewport& v : kViewports) {
        QVERIFY2(openViewport(v), qPrintable(m_browser->error()));
        const QString samples[] = {
            QStringLiteral("sent: MAIN DVI (audiovisual) \u00b7 PREVIEW - \u00b7 PIP - \u00b7 "
                           "effect -"),
            QString::fromStdString(vex::model::longestRoutingLine())};
        for (const QString& text : samples) {
            m_remote->setRoutingText(text);
            QVERIFY(m_browser->waitFor(
                "document.getElementById('routing').textContent === " +
                QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact))
                    .mid(1)
                    .chopped(1)));
            // In view, above the status line, nothing of it cut; the pages still fit, above it
            // (the window) or below it (the touch layout).
            const QJsonArray box =
                m_browser
                    ->execute(
                        "const e = document.getElementById('routing'), r = "
                        "e.getBoundingClientRect(), s = "
                        "document.getElementById('status').getBoundingClientRect(), p = "
                        "document.querySelector('.page:not([hidden])').getBoundingClientRect();"
                        "return [r.top >= 0, r.bottom <= s.top + 0.5, e.scrollWidth <= "
                        "e.clientWidth, e.scrollHeight <= e.clientHeight + 1, p.bottom <= r.top "
                        "+ 0.5 || p.top >= r.bottom - 0.5, getComputedStyle(e).textOverflow !== "
                        "'ellipsis'];")
                    .toArray();
            QCOMPARE(box, (QJsonArray{true, true, true, true, true, true}));
        }
        saveScreenshot(QStringLiteral("%1-routing-longest").arg(v.name));
    }
    QCOMPARE(m_browser->execute("return document.getElementById('routing').getAttribute('role');")
                 .toString(),
             QStringLiteral("status"));
}

void BrowserTest::bannerFollowsTheLink_data() {
    QTest::addColumn<int>("look");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("colourClass");
    QTest::addColumn<QString>("background");
    QTest::newRow("down") << int(RemoteSurface::LinkLook::Down)
                          << "Connection to host:127.0.0.1 lost!"
                          << "down"
                          << "rgb(192, 57, 43)";
    QTest::newRow("connecting") << int(RemoteSurface::LinkLook::Connecting)
                                << "Connecting to host:127.0.0.1... (attempt 2)"
                                << "connecting"
                                << "rgb(255, 176, 0)";
}

void BrowserTest::bannerFollowsTheLink() {
    QFETCH(int, look);
    QFETCH(QString, status);
    QFETCH(QString, colourClass);
    QFETCH(QString, background);
    QVERIFY2(openViewport(kViewports[0]), qPrintable(m_browser->error()));
    QVERIFY(m_browser->waitFor("document.getElementById('banner').hidden"));
    const QString before = m_remote->statusText();
    m_remote->setStatusText(status);
    m_remote->setLinkLook(RemoteSurface::LinkLook(look));
    QVERIFY(m_browser->waitFor(
        QStringLiteral("!document.getElementById('banner').hidden && "
                       "document.getElementById('banner').classList.contains('%1')")
            .arg(colourClass)));
    const QJsonArray shown = m_browser
                                 ->execute(
                                     "const b = document.getElementById('banner'), v = "
                                     "document.getElementById('veil'); return [b.textContent, "
                                     "getComputedStyle(b).backgroundColor, b.getAttribute('role'), "
                                     "b.getAttribute('aria-live') !== null, v.hidden, "
                                     "getComputedStyle(v).pointerEvents];")
                                 .toArray();
    QCOMPARE(shown, (QJsonArray{status, background, "status", true, false, "none"}));
    saveScreenshot(QStringLiteral("tablet-link-%1").arg(colourClass));
    // Under the veil the controls still press: a click reaches the window's page.
    m_served.takeBytes();
    QVERIFY(m_browser->click(m_browser->findElement(".navbtn[data-page='other']")));
    const vex::ButtonDef& def = vex::kOtherPage.buttons[0];
    QVERIFY2(m_browser->click(m_browser->findElement(
                 QStringLiteral("#page-other .btn[data-id=\"%1\"]").arg(def.id))),
             qPrintable(m_browser->error()));
    QVERIFY(spinUntil([&] { return m_served.listener().byteCount() >= std::strlen(def.text); }));
    QCOMPARE(m_served.takeBytes(), std::string(def.text));
    // Connected again: banner and veil gone.
    m_remote->setLinkLook(RemoteSurface::LinkLook::Connected);
    m_remote->setStatusText(before);
    QVERIFY(
        m_browser->waitFor("document.getElementById('banner').hidden && "
                           "document.getElementById('veil').hidden"));
}

void BrowserTest::noticeForAPressThatSentNothing_data() {
    QTest::addColumn<int>("viewport");
    QTest::addColumn<bool>("linked");
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("marked");
    QTest::newRow("a selection missing")
        << 0 << true << "signal" << 1013 << "choose a control selection and an output source first"
        << "1002,1018,1019,1020,1021,1022";
    QTest::newRow("a selection missing, phone")
        << 1 << true << "signal" << 1013 << "choose a control selection and an output source first"
        << "1002,1018,1019,1020,1021,1022";
    QTest::newRow("no connection")
        << 0 << false << "other" << int(vex::kOtherPage.buttons[0].id) << "not sent: no connection"
        << "";
}

void BrowserTest::noticeForAPressThatSentNothing() {
    QFETCH(int, viewport);
    QFETCH(bool, linked);
    QFETCH(QString, page);
    QFETCH(int, id);
    QFETCH(QString, text);
    QFETCH(QString, marked);
    // New pages, nothing chosen yet; behind the link or behind one never opened.
    vex::DeviceLink offline;
    PageHost window(linked ? static_cast<vex::CommandSink*>(&m_served.link()) : &offline, kNoPage);
    window.show();
    WebRemote remote;
    remote.setPages(window.pages());
    remote.setStatusText(QStringLiteral("Connected to 127.0.0.1"));
    remote.setLinkLook(linked ? RemoteSurface::LinkLook::Connected : RemoteSurface::LinkLook::Down);
    QVERIFY(remote.start(QHostAddress(QHostAddress::LocalHost), 0));
    const Viewport& v = kViewports[viewport];
    QVERIFY2(m_browser->newSession(v.size, v.phone), qPrintable(m_browser->error()));
    QVERIFY(m_browser->navigate(remote.url().toString() + "#" + page));
    QVERIFY(
        m_browser->waitFor("document.body.dataset.connected === '1' && "
                           "[...document.images].every(i => i.complete)"));
    m_served.takeBytes();
    QVERIFY(m_browser->click(
        m_browser->findElement(QStringLiteral("#page-%1 .btn[data-id=\"%2\"]").arg(page).arg(id))));
    QVERIFY(m_browser->waitFor("document.getElementById('status').classList.contains('notice')"));
    const QString missing = QStringLiteral(
                                "[...document.querySelectorAll('#page-%1 .btn.missing')]"
                                ".map(e => Number(e.dataset.id)).sort((a, b) => a - b)"
                                ".join(',')")
                                .arg(page);
    // The whole text, however narrow the screen.
    QCOMPARE(m_browser
                 ->execute("const s = document.getElementById('status'); return [s.textContent, " +
                           missing +
                           ", s.scrollWidth <= s.clientWidth, s.scrollHeight <= "
                           "s.clientHeight + 1];")
                 .toArray(),
             (QJsonArray{text, marked, true, true}));
    if (!marked.isEmpty()) {
        QCOMPARE(m_browser
                     ->execute("return getComputedStyle(document.querySelector('#page-" + page +
                               " .btn.missing .ring')).borderTopColor;")
                     .toString(),
                 QStringLiteral("rgb(255, 176, 0)"));
    }
    saveScreenshot(QStringLiteral("%1-%2-notice%3").arg(v.name, page, linked ? "" : "-offline"));
    // Nothing went to the device; the frame goes, then the notice, and the status is back.
    QCOMPARE(m_served.takeBytes(), std::string());
    QVERIFY(m_browser->waitFor(missing + " === ''"));
    QVERIFY(
        m_browser->waitFor("!document.getElementById('status').classList.contains('notice') "
                           "&& document.getElementById('status').textContent === "
                           "'Connected to 127.0.0.1'"));
    m_browser->endSession();
}

void BrowserTest::loginFromAnotherAddress() {
    IsolatedHost host;
    if (!host.isValid()) QSKIP("needs root inside scripts/netns-run for a second address");
    // Served on the test link's address. The browser runs on this PC, whose own addresses need
    // no code, so it opens the login page itself; typing the code there works as on a phone.
    WebRemote remote;
    remote.setPages(m_window->pages());
    QVERIFY(remote.start(QHostAddress(QString::fromStdString(host.localAddress())), 0));
    QVERIFY2(m_browser->newSession(kViewports[1].size, true), qPrintable(m_browser->error()));
    QVERIFY(m_browser->navigate(remote.url().resolved(QUrl(QStringLiteral("/login"))).toString()));
    QVERIFY(
        m_browser->waitFor("location.pathname === '/login' && !!document.getElementById('code')"));
    // A wrong code first.
    QVERIFY(m_browser->sendKeys(m_browser->findElement("#code"), "WRONGCODE\n"));
    QVERIFY(m_browser->waitFor("!!document.querySelector('.message')"));
    saveScreenshot("phone-login-wrong");
    QVERIFY(
        m_browser->sendKeys(m_browser->findElement("#code"), remote.accessCode().toLower() + "\n"));
    QVERIFY2(m_browser->waitFor("document.body.dataset.connected === '1'"),
             qPrintable(m_browser->error()));
    // The session cookie is not readable by the page's script.
    QCOMPARE(m_browser->execute("return document.cookie;").toString(), QString());
    m_served.takeBytes();
    QVERIFY(m_browser->click(m_browser->findElement("#tabs button[data-page='other']")));
    const vex::ButtonDef& def = vex::kOtherPage.buttons[0];
    QVERIFY(m_browser->click(
        m_browser->findElement(QStringLiteral("#page-other .btn[data-id=\"%1\"]").arg(def.id))));
    QVERIFY(spinUntil([&] { return m_served.listener().byteCount() >= std::strlen(def.text); }));
    QCOMPARE(m_served.takeBytes(), std::string(def.text));
    m_browser->endSession();
}

void BrowserTest::panelGoneAndBack() {
    QVERIFY2(openViewport(kViewports[0]), qPrintable(m_browser->error()));
    const quint16 port = m_remote->serverPort();
    m_remote->stop();
    QVERIFY(m_browser->waitFor("!document.getElementById('gone').hidden"));
    QCOMPARE(
        m_browser->execute("return document.getElementById('goneTitle').textContent;").toString(),
        QStringLiteral("The panel is not running"));
    saveScreenshot("tablet-panel-gone");
    // Back on the same port: the page reconnects by itself and shows the status again.
    QVERIFY(m_remote->start(QHostAddress(QHostAddress::LocalHost), port));
    m_remote->setStatusText(QStringLiteral("Connection lost: closed by the device"));
    QVERIFY(
        m_browser->waitFor("document.getElementById('gone').hidden && "
                           "document.body.dataset.connected === '1'",
                           15000));
    QVERIFY(
        m_browser->waitFor("document.getElementById('status').textContent === "
                           "'Connection lost: closed by the device'"));
    m_browser->endSession();
}

QTEST_MAIN(BrowserTest)
#include "tst_remote_browser.moc"
