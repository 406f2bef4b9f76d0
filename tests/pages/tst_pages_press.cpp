// The page framework's rules, from real mouse and key events to the bytes a loopback TCP
// listener receives: when a press sends, what a slider sends, what showing and hiding keep,
// Enter and Escape, the page layout and the background painting.
#include <QtTest>

#include "pages/controlpage.h"
#include "skin/resources.h"
#include "skin/skinbutton.h"
#include "skin/skinslider.h"
#include "tests/pages/linkcapture.h"
#include "tests/pages/pagedriver.h"
#include "tests/pages/pagehost.h"

using pagetest::click;
using pagetest::doubleClick;
using pagetest::press;
using pagetest::release;

namespace {

QStringList toList(const std::vector<std::string>& v) {
    QStringList out;
    for (const auto& s : v) out << QString::fromStdString(s);
    return out;
}

QRect toQRect(const vex::Rect& r) {
    return QRect(r.x, r.y, r.w, r.h);
}

// Where the button's face is transparent (with a pixel's margin, for the pressed face drawn one
// pixel lower right) the page shows its background through it; false when there is no such pixel
// or one differs.
bool showsBackgroundThrough(const QImage& shown, const QImage& background, SkinButton* button) {
    const QImage face = button->faceImage();
    int checked = 0;
    for (int y = 0; y < button->height(); ++y)
        for (int x = 0; x < button->width(); ++x) {
            bool clear = true;
            for (int dy = -1; dy <= 1 && clear; ++dy)
                for (int dx = -1; dx <= 1 && clear; ++dx) {
                    const QPoint f(x + dx, y + dy);
                    if (face.rect().contains(f) && qAlpha(face.pixel(f)) != 0) clear = false;
                }
            if (!clear) continue;
            const QPoint at = button->pos() + QPoint(x, y);
            if ((shown.pixel(at) & 0xFFFFFF) != (background.pixel(at) & 0xFFFFFF)) return false;
            ++checked;
        }
    return checked > 0;
}

}  // namespace

class PressTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_capture.open()); }
    void cleanupTestCase() { m_capture.close(); }
    void init();
    void cleanup();

    void layoutAsTheMainWindowPlacesIt();
    void doubleClickSendsTwice_data();
    void doubleClickSendsTwice();
    void heldButtonSendsOnce();
    void releaseElsewhereSendsNothing();
    void keyboardSpaceSendsAsMouseDown();
    void backgroundPressSendsNothing();
    void sliderPressSendsOnlyItsValue_data();
    void sliderPressSendsOnlyItsValue();
    void dragSendsEachReportedValueAndAgainAtRelease();
    void keyStepSendsAtStepAndAtKeyRelease();
    void stepAtRangeEndStillSends_data();
    void stepAtRangeEndStillSends();
    void showHideAndSwitchKeepState();
    void enterOrEscapeHidesThePage_data();
    void enterOrEscapeHidesThePage();
    void backgroundUnderTheSliderInPageCoordinates();
    void artworkWaitsForTheFirstShow();
    void hiddenPagePaintedLoadsItsArtworkFirst();
    void noLinkSendsNothingAndKeepsNothing();

private:
    ControlPage* show(const vex::PageDef& def);
    QStringList sent() { return toList(m_capture.take()); }

    LinkCapture m_capture;
    PageHost* m_host = nullptr;
};

void PressTest::init() {
    m_host = new PageHost(&m_capture.link());
    m_host->createAllPages();
    m_host->show();
    m_host->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_host));
    QCOMPARE(sent(), QStringList());
}

void PressTest::cleanup() {
    delete m_host;
    m_host = nullptr;
    sent();  // nothing of one test leaks into the next
}

ControlPage* PressTest::show(const vex::PageDef& def) {
    ControlPage* page = m_host->page(def);
    m_host->showPage(page);
    QCoreApplication::processEvents();
    return page;
}

void PressTest::layoutAsTheMainWindowPlacesIt() {
    const char* names[] = {"signal", "preview", "switch", "audio", "output", "other"};
    const vex::PageDef* defs[] = {&vex::kSignalPage, &vex::kPreviewPage, &vex::kSwitchPage,
                                  &vex::kAudioPage,  &vex::kOutputPage,  &vex::kOtherPage};
    QCOMPARE(m_host->pages().size(), size_t(6));
    for (size_t i = 0; i < 6; ++i) {
        ControlPage* page = m_host->pages()[i];
        QCOMPARE(page->objectName(), QString::fromLatin1(names[i]));
        QCOMPARE(&page->def(), defs[i]);
        QVERIFY(!page->isWindow());
        QVERIFY(page->isHidden());  // created hidden
        QCOMPARE(page->geometry(), QRect(240, 0, 560, 499));
    }
    QCOMPARE(&m_host->page(vex::kSignalPage)->def(), &vex::kSignalPage);
    QCOMPARE(&m_host->page(vex::kOtherPage)->def(), &vex::kOtherPage);

    for (ControlPage* page : m_host->pages()) {
        m_host->showPage(page);
        QVERIFY(page->isVisible());
        QCOMPARE(page->geometry(), QRect(240, 0, 560, 499));  // showing does not move it
        for (const auto& b : page->def().buttons) {
            SkinButton* button = page->button(b.id);
            QVERIFY(button);
            QCOMPARE(button->geometry(), toQRect(b.px()));
            // The control under the button's centre is the button itself.
            QCOMPARE(page->childAt(button->geometry().center()), button);
        }
        for (const auto& s : page->def().sliders) {
            SkinSlider* slider = page->slider(s.id);
            QVERIFY(slider);
            QCOMPARE(slider->geometry(), toQRect(s.px()));
            QCOMPARE(slider->orientation(), Qt::Horizontal);
            QCOMPARE(slider->minimum(), s.min);
            QCOMPARE(slider->maximum(), s.max);
            QCOMPARE(slider->sliderPosition(), s.initial);
        }
        QCOMPARE(page->button(4242), nullptr);
        QCOMPARE(page->slider(4242), nullptr);
    }
    QCOMPARE(sent(), QStringList());  // creating, showing and hiding send nothing
}

void PressTest::doubleClickSendsTwice_data() {
    QTest::addColumn<bool>("throughWindow");
    QTest::newRow("window system double click") << true;
    QTest::newRow("press release double-click release on the button") << false;
}

void PressTest::doubleClickSendsTwice() {
    QFETCH(bool, throughWindow);
    ControlPage* page = show(vex::kOutputPage);
    SkinButton* take = page->button(1031);
    if (throughWindow) {
        doubleClick(take);
    } else {
        // A toolkit that reports the second press only as a double-click event.
        const QPoint c = take->rect().center();
        QTest::mousePress(take, Qt::LeftButton, {}, c);
        QTest::mouseRelease(take, Qt::LeftButton, {}, c);
        QTest::mouseDClick(take, Qt::LeftButton, {}, c);
        QTest::mouseRelease(take, Qt::LeftButton, {}, c);
    }
    QCOMPARE(sent(), QStringList({"10*07!", "10*07!"}));
}

void PressTest::heldButtonSendsOnce() {
    ControlPage* page = show(vex::kOutputPage);
    SkinButton* take = page->button(1031);
    press(take);
    QVERIFY(take->isDown());
    QCOMPARE(sent(), QStringList({"10*07!"}));  // at button-down, before the release
    // Held well past any auto-repeat delay: nothing more.
    QTest::qWait(700);
    QCOMPARE(sent(), QStringList());
    release(take);
    QCOMPARE(sent(), QStringList());
}

void PressTest::releaseElsewhereSendsNothing() {
    ControlPage* page = show(vex::kOtherPage);
    SkinButton* erase = page->button(1015);
    QSignalSpy clicked(erase, &QAbstractButton::clicked);
    press(erase);
    pagetest::move(page, QPoint(10, 10));
    release(page, QPoint(10, 10));
    QCOMPARE(sent(), QStringList({"03*13!"}));
    QCOMPARE(clicked.count(), 0);
    // A full click does reach the button as a click, and sends once, at the press.
    click(erase);
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(sent(), QStringList({"03*13!"}));
}

void PressTest::keyboardSpaceSendsAsMouseDown() {
    // Signal with both selections made by mouse, so an input press sends.
    ControlPage* signal = show(vex::kSignalPage);
    click(signal->button(1018));
    click(signal->button(1022));
    QCOMPARE(sent(), QStringList());

    for (const vex::PageDef* def : {&vex::kSignalPage, &vex::kOutputPage, &vex::kAudioPage}) {
        ControlPage* page = show(*def);
        page->button(def->buttons.front().id)->setFocus(Qt::OtherFocusReason);
        // Tab through every button of the page; Space on each sends what its mouse-down then
        // sends, in the same state.
        for (size_t i = 0; i < def->buttons.size(); ++i) {
            QWidget* focused = QApplication::focusWidget();
            auto* button = qobject_cast<SkinButton*>(focused);
            QVERIFY2(button && button->parentWidget() == page, def->name);
            QSignalSpy clicked(button, &QAbstractButton::clicked);
            QTest::keyClick(m_host->windowHandle(), Qt::Key_Space);
            QCOMPARE(clicked.count(), 1);  // Space did activate it
            const QStringList bySpace = sent();
            QVERIFY2(bySpace.size() <= 1, def->name);
            press(button);
            release(button);
            QCOMPARE(sent(), bySpace);
            QTest::keyClick(m_host->windowHandle(), Qt::Key_Tab);
        }
        QVERIFY(page->isVisible());
    }
    // The mouse still works; Space pressed the selectors too, so they are made again first.
    show(vex::kSignalPage);
    click(signal->button(1018));
    click(signal->button(1022));
    click(signal->button(1013));
    QCOMPARE(sent(), QStringList({"14*02!"}));
}

void PressTest::backgroundPressSendsNothing() {
    for (ControlPage* page : m_host->pages()) {
        m_host->showPage(page);
        // Corners, the space between rows, the strip under the background bitmap.
        for (QPoint p : {QPoint(3, 3), QPoint(550, 10), QPoint(280, 460), QPoint(5, 490),
                         QPoint(540, 300), QPoint(20, 200)}) {
            QCOMPARE(page->childAt(p), nullptr);
            click(page, p);
            doubleClick(page, p);
        }
        QCOMPARE(sent(), QStringList());
    }
}

void PressTest::sliderPressSendsOnlyItsValue_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("slider");
    QTest::addColumn<QString>("where");
    QTest::addColumn<QStringList>("atPress");
    QTest::addColumn<QStringList>("atRelease");
    QTest::addColumn<int>("after");
    // The thumb, pressed and released without a move: the drag's end, twice (thumb position and
    // end of tracking), with the value it has.
    QTest::newRow("switch thumb") << "switch" << 1023 << "thumb" << QStringList()
                                  << QStringList({"50*15!", "50*15!"}) << 50;
    QTest::newRow("preview H-SIZE thumb")
        << "preview" << 1024 << "thumb" << QStringList() << QStringList({"50*18!", "50*18!"}) << 49;
    // The channel beside the thumb: one page step (a fifth of the range) towards the pointer at
    // the press, and its end at the release.
    QTest::newRow("switch channel right")
        << "switch" << 1023 << "right" << QStringList({"69*15!"}) << QStringList({"69*15!"}) << 69;
    QTest::newRow("preview H-POS channel left")
        << "preview" << 1026 << "left" << QStringList({"30*16!"}) << QStringList({"30*16!"}) << 30;
}

void PressTest::sliderPressSendsOnlyItsValue() {
    QFETCH(QString, page);
    QFETCH(int, slider);
    QFETCH(QString, where);
    QFETCH(QStringList, atPress);
    QFETCH(QStringList, atRelease);
    QFETCH(int, after);
    ControlPage* controlPage = show(*vex::findPage(page.toStdString()));
    SkinSlider* s = controlPage->slider(slider);
    const QRect thumb = s->thumbRect();
    const QPoint at = where == "thumb"   ? thumb.center()
                      : where == "right" ? QPoint(thumb.right() + 6, thumb.center().y())
                                         : QPoint(thumb.left() - 6, thumb.center().y());
    press(s, at);
    QCOMPARE(sent(), atPress);
    release(s, at);
    QCOMPARE(sent(), atRelease);
    QCOMPARE(s->sliderPosition(), after);
}

void PressTest::dragSendsEachReportedValueAndAgainAtRelease() {
    ControlPage* page = show(vex::kSwitchPage);
    SkinSlider* s = page->slider(1023);
    QCOMPARE(s->sliderPosition(), 50);
    QPoint end;
    QVERIFY(pagetest::dragSlider(s, 52, /*release=*/false, &end));
    QCOMPARE(sent(), QStringList({"51*15!", "52*15!"}));
    // Moving within the same position reports nothing new.
    release(s, end);
    const QStringList atRelease = sent();
    QVERIFY(!atRelease.isEmpty());
    for (const QString& c : atRelease) QCOMPARE(c, QString("52*15!"));
    QCOMPARE(s->sliderPosition(), 52);
}

void PressTest::keyStepSendsAtStepAndAtKeyRelease() {
    ControlPage* page = show(vex::kSwitchPage);
    SkinSlider* s = page->slider(1023);
    s->setFocus(Qt::OtherFocusReason);
    QTest::keyPress(m_host->windowHandle(), Qt::Key_Right);
    QCOMPARE(sent(), QStringList({"51*15!"}));
    QTest::keyRelease(m_host->windowHandle(), Qt::Key_Right);
    QCOMPARE(sent(), QStringList({"51*15!"}));
    QCOMPARE(s->sliderPosition(), 51);
    // At the left end a step has nowhere to go; the end of the step still reports the value.
    s->setValue(1);
    QCOMPARE(sent(), QStringList());
    QTest::keyClick(m_host->windowHandle(), Qt::Key_Left);
    const QStringList atLeftEnd = sent();
    QVERIFY(!atLeftEnd.isEmpty());
    for (const QString& c : atLeftEnd) QCOMPARE(c, QString("01*15!"));
    QCOMPARE(s->sliderPosition(), 1);
}

void PressTest::stepAtRangeEndStillSends_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("slider");
    QTest::addColumn<int>("end");
    QTest::addColumn<QString>("sends");
    QTest::newRow("V-POS minus at 0") << 1014 << 1027 << 0 << "10*20!";
    QTest::newRow("H-SIZE plus at 99") << 1009 << 1024 << 99 << "21*20!";
    QTest::newRow("V-SIZE minus at 0") << 1010 << 1025 << 0 << "30*20!";
    QTest::newRow("H-POS plus at 99") << 1013 << 1026 << 99 << "01*20!";
}

void PressTest::stepAtRangeEndStillSends() {
    QFETCH(int, button);
    QFETCH(int, slider);
    QFETCH(int, end);
    QFETCH(QString, sends);
    ControlPage* page = show(vex::kPreviewPage);
    SkinSlider* s = page->slider(slider);
    // Reach the end with the mouse, as an operator would.
    QVERIFY(pagetest::dragSlider(s, end));
    sent();
    click(page->button(button));
    doubleClick(page->button(button));
    QCOMPARE(sent(), QStringList({sends, sends, sends}));
    QCOMPARE(s->sliderPosition(), end);
    QCOMPARE(s->value(), end);
}

void PressTest::showHideAndSwitchKeepState() {
    // State made with the mouse on three pages.
    ControlPage* signal = show(vex::kSignalPage);
    click(signal->button(1019));  // audio
    click(signal->button(1020));  // PIP
    ControlPage* audio = show(vex::kAudioPage);
    click(audio->button(1021));  // MIC
    ControlPage* preview = show(vex::kPreviewPage);
    QVERIFY(pagetest::dragSlider(preview->slider(1024), 20));
    click(preview->button(1015));  // V-POS plus: 50
    ControlPage* sw = show(vex::kSwitchPage);
    QVERIFY(pagetest::dragSlider(sw->slider(1023), 77));
    sent();

    // Every page shown and hidden in turn, twice; hiding all of them too.
    for (int round = 0; round < 2; ++round)
        for (ControlPage* page : m_host->pages()) {
            m_host->showPage(page);
            QVERIFY(page->isVisible());
            QCoreApplication::processEvents();
        }
    for (ControlPage* page : m_host->pages()) page->hide();
    m_host->hide();
    m_host->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_host));
    QCOMPARE(sent(), QStringList());

    QCOMPARE(preview->slider(1024)->sliderPosition(), 20);
    QCOMPARE(preview->slider(1025)->sliderPosition(), 49);
    QCOMPARE(preview->slider(1027)->sliderPosition(), 50);
    QCOMPARE(sw->slider(1023)->sliderPosition(), 77);

    show(vex::kSignalPage);
    click(signal->button(1012));  // CV 1
    show(vex::kAudioPage);
    click(audio->button(1022));  // minus
    show(vex::kPreviewPage);
    click(preview->button(1008));  // H-SIZE minus: 19
    QCOMPARE(sent(), QStringList({"23*03!", "85*12!", "20*20!"}));
    QCOMPARE(preview->slider(1024)->sliderPosition(), 19);
}

void PressTest::enterOrEscapeHidesThePage_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("onSlider");
    QTest::newRow("Escape on a button") << int(Qt::Key_Escape) << false;
    QTest::newRow("Return on a button") << int(Qt::Key_Return) << false;
    QTest::newRow("Enter on a button") << int(Qt::Key_Enter) << false;
    QTest::newRow("Escape on a slider") << int(Qt::Key_Escape) << true;
    QTest::newRow("Return on a slider") << int(Qt::Key_Return) << true;
}

void PressTest::enterOrEscapeHidesThePage() {
    QFETCH(int, key);
    QFETCH(bool, onSlider);
    ControlPage* page = show(onSlider ? vex::kSwitchPage : vex::kSignalPage);
    if (onSlider) {
        QVERIFY(pagetest::dragSlider(page->slider(1023), 60));
        QCOMPARE(QApplication::focusWidget(), page->slider(1023));
    } else {
        click(page->button(1018));  // video: a page button takes the focus when clicked
        click(page->button(1022));  // MAIN
        QCOMPARE(QApplication::focusWidget(), page->button(1022));
    }
    sent();
    QTest::keyClick(m_host->windowHandle(), static_cast<Qt::Key>(key));
    QVERIFY(page->isHidden());
    QVERIFY(m_host->isVisible());  // only the page goes, not the window under it
    QCOMPARE(sent(), QStringList());

    // Shown again: state as it was.
    m_host->showPage(page);
    if (onSlider) {
        QCOMPARE(page->slider(1023)->sliderPosition(), 60);
    } else {
        click(page->button(1016));  // DVI
        QCOMPARE(sent(), QStringList({"18*02!"}));
    }
}

void PressTest::backgroundUnderTheSliderInPageCoordinates() {
    ControlPage* page = show(vex::kPreviewPage);
    SkinSlider* slider = page->slider(1026);
    const QImage background = loadBitmapResource(vex::kPreviewPage.background);

    // What the page itself paints under the slider (its children left out), which is what the
    // slider paints over: the page background, in the page's own coordinates. (With its picture
    // on, the page paints its controls itself; without it, only its background.)
    QImage canvas(slider->size(), QImage::Format_RGB32);
    canvas.fill(Qt::red);
    page->setCached(false);
    page->render(&canvas, QPoint(), QRegion(slider->geometry()), QWidget::DrawWindowBackground);
    page->setCached(true);
    QVERIFY(canvas.pixel(0, 0) != QColor(Qt::red).rgb());
    QCOMPARE(sent(), QStringList());
    if (background.isNull()) QSKIP("the page artwork is not embedded in this build");

    const QPoint at = slider->pos();
    for (QPoint p : {QPoint(0, 0), QPoint(100, 10), QPoint(269, 26)})
        QCOMPARE(canvas.pixel(p) & 0xFFFFFF, background.pixel(at + p) & 0xFFFFFF);
    // The page on screen shows the background where a button's face is transparent...
    const QImage shown = page->grab().toImage();
    SkinButton* black = page->button(1007);
    QVERIFY(showsBackgroundThrough(shown, background, black));
    QCOMPARE(shown.pixel(black->pos() + QPoint(5, 5)) & 0xFFFFFF,
             background.pixel(black->pos() + QPoint(5, 5)) & 0xFFFFFF);
    // ...and everywhere else 1:1 from its top-left corner.
    for (QPoint p : {QPoint(3, 3), QPoint(300, 60), QPoint(555, 475)})
        QCOMPARE(shown.pixel(p) & 0xFFFFFF, background.pixel(p) & 0xFFFFFF);
}

void PressTest::artworkWaitsForTheFirstShow() {
    // Hidden pages have decoded nothing, but their controls are all there, in place, with their
    // ranges and initial positions, and work.
    for (ControlPage* page : m_host->pages()) {
        QVERIFY(page->isHidden());
        QVERIFY(!page->artworkLoaded());
        for (const auto& b : page->def().buttons) {
            SkinButton* button = page->button(b.id);
            QVERIFY(button);
            QCOMPARE(button->geometry(), toQRect(b.px()));
            QVERIFY(button->faceImage().isNull());
        }
        for (const auto& s : page->def().sliders) {
            SkinSlider* slider = page->slider(s.id);
            QVERIFY(slider);
            QCOMPARE(slider->minimum(), s.min);
            QCOMPARE(slider->maximum(), s.max);
            QCOMPARE(slider->sliderPosition(), s.initial);
            QVERIFY(slider->channelBitmap().isNull());
            QVERIFY(slider->thumbBitmap().isNull());
        }
    }
    ControlPage* preview = m_host->page(vex::kPreviewPage);
    preview->press(1009);  // H-SIZE plus, as a press would do it
    QCOMPARE(preview->slider(1024)->sliderPosition(), 50);
    QCOMPARE(sent(), QStringList({"21*20!"}));

    // Shown: the artwork is there before the first paint, every face is painted over the page
    // background.
    const QImage background = loadBitmapResource(vex::kPreviewPage.background);
    ControlPage* page = show(vex::kPreviewPage);
    QVERIFY(page->artworkLoaded());
    for (const auto& b : page->def().buttons) {
        QVERIFY(!page->button(b.id)->faceImage().isNull());
        QCOMPARE(page->button(b.id)->faceImage(), loadPngResource(b.face));
    }
    if (background.isNull()) QSKIP("the page artwork is not embedded in this build");
    for (const auto& s : page->def().sliders) {
        QCOMPARE(page->slider(s.id)->channelBitmap().size(), loadBitmapResource(s.channel).size());
        QCOMPARE(page->slider(s.id)->thumbBitmap().size(), loadBitmapResource(s.thumb).size());
    }
    const QImage shown = page->grab().toImage();
    // A face shared by four buttons (minus) is decoded once and drawn on each of them.
    const QImage minusFace = page->button(1008)->faceImage();
    for (int id : {1008, 1010, 1012, 1014}) {
        SkinButton* minus = page->button(id);
        QCOMPARE(minus->faceImage().cacheKey(), minusFace.cacheKey());
        QVERIFY(shown.copy(minus->geometry()).convertToFormat(QImage::Format_RGB32) !=
                background.copy(minus->geometry()).convertToFormat(QImage::Format_RGB32));
        QVERIFY(showsBackgroundThrough(shown, background, minus));
    }
    SkinButton* black = page->button(1007);
    QCOMPARE(shown.pixel(black->pos() + QPoint(5, 5)) & 0xFFFFFF,
             background.pixel(black->pos() + QPoint(5, 5)) & 0xFFFFFF);
    for (QPoint p : {QPoint(3, 3), QPoint(300, 60), QPoint(555, 475)})
        QCOMPARE(shown.pixel(p) & 0xFFFFFF, background.pixel(p) & 0xFFFFFF);

    // The other pages still wait; showing and hiding them later sends nothing.
    for (ControlPage* other : m_host->pages())
        if (other != page) QVERIFY(!other->artworkLoaded());
    for (ControlPage* other : m_host->pages()) show(other->def());
    for (ControlPage* other : m_host->pages()) QVERIFY(other->artworkLoaded());
    QCOMPARE(sent(), QStringList());
}

void PressTest::hiddenPagePaintedLoadsItsArtworkFirst() {
    // Painting a page that was never shown (a grab) paints it with its artwork all the same.
    ControlPage* page = m_host->page(vex::kOtherPage);
    QVERIFY(page->isHidden());
    const QImage shot = page->grab().toImage();
    QVERIFY(page->artworkLoaded());
    QVERIFY(page->isHidden());
    const QImage background = loadBitmapResource(vex::kOtherPage.background);
    if (background.isNull()) QSKIP("the page artwork is not embedded in this build");
    for (QPoint p : {QPoint(3, 3), QPoint(555, 475)})
        QCOMPARE(shot.pixel(p) & 0xFFFFFF, background.pixel(p) & 0xFFFFFF);
    QCOMPARE(sent(), QStringList());
}

void PressTest::noLinkSendsNothingAndKeepsNothing() {
    // A page given no sink (the main window without a device link) drops its presses.
    PageHost unlinked(nullptr, &vex::kOtherPage);
    unlinked.show();
    ControlPage* alone = unlinked.page(vex::kOtherPage);
    unlinked.showPage(alone);
    unlinked.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&unlinked));
    click(alone->button(1016));       // current status, with no link
    QCOMPARE(sent(), QStringList());  // dropped, not kept for later
    // The linked page sends its own press, and only that.
    ControlPage* page = show(vex::kOtherPage);
    m_host->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_host));
    click(page->button(1013));
    QCOMPARE(sent(), QStringList({"02*13!"}));
}

QTEST_MAIN(PressTest)
#include "tst_pages_press.moc"
