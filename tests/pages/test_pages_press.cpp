// The page framework's rules, from real mouse and key events to the bytes a loopback TCP
// listener receives: when a press sends, what a slider sends, what showing and hiding keep,
// Enter and Escape, the page layout and the background painting.
#include <QtTest>

#include "LoopbackPeer.h"
#include "PageDriver.h"
#include "link/SocketManager.h"
#include "pages/PageHost.h"
#include "pages/Pages.h"
#include "skin/GdipButton.h"
#include "skin/MemDC.h"
#include "skin/Resources.h"
#include "skin/SkinEvents.h"
#include "skin/SliderCtrlEx.h"

using pagetest::Click;
using pagetest::DoubleClick;
using pagetest::Press;
using pagetest::Release;

namespace {

QStringList ToList(const std::vector<std::string>& v) {
    QStringList out;
    for (const auto& s : v) out << QString::fromStdString(s);
    return out;
}

QRect ToQRect(const vex::Rect& r) {
    return QRect(r.x, r.y, r.w, r.h);
}

}  // namespace

class PressTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_peer.Open()); }
    void cleanupTestCase() { m_peer.Close(); }
    void init();
    void cleanup();

    void layoutAsTheMainWindowPlacesIt();
    void doubleClickSendsTwice_data();
    void doubleClickSendsTwice();
    void heldButtonSendsOnce();
    void releaseElsewhereSendsNothing();
    void keyboardActivationSendsNothing();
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
    void eraseAnswersTheSliderInPageCoordinates();
    void artworkWaitsForTheFirstShow();
    void hiddenPagePaintedLoadsItsArtworkFirst();
    void noLinkSendsNothingAndKeepsNothing();

private:
    CPageDlg* Show(const vex::PageDef& def);
    QStringList Sent() { return ToList(m_peer.Take()); }

    LoopbackPeer m_peer;
    CPageHost* m_host = nullptr;
};

void PressTest::init() {
    m_host = new CPageHost;
    m_host->CreateAllPages();
    m_host->show();
    m_host->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_host));
    QCOMPARE(Sent(), QStringList());
}

void PressTest::cleanup() {
    delete m_host;
    m_host = nullptr;
    Sent();  // nothing of one test leaks into the next
}

CPageDlg* PressTest::Show(const vex::PageDef& def) {
    CPageDlg* page = m_host->Page(def);
    m_host->ShowPage(page);
    QCoreApplication::processEvents();
    return page;
}

void PressTest::layoutAsTheMainWindowPlacesIt() {
    const char* classes[] = {"CDlg_Signal", "CDlg_Preview", "CDlg_Switch",
                             "CDlg_Audio",  "CDlg_Output",  "CDlg_Other"};
    QCOMPARE(m_host->Pages().size(), size_t(6));
    for (size_t i = 0; i < 6; ++i) {
        CPageDlg* page = m_host->Pages()[i];
        QCOMPARE(page->metaObject()->className(), classes[i]);
        QVERIFY(!page->isWindow());
        QVERIFY(page->isHidden());  // created hidden
        QCOMPARE(page->geometry(), QRect(240, 0, 560, 499));
    }
    QVERIFY(qobject_cast<CDlg_Signal*>(m_host->Page(vex::kSignalPage)));
    QVERIFY(qobject_cast<CDlg_Other*>(m_host->Page(vex::kOtherPage)));

    for (CPageDlg* page : m_host->Pages()) {
        m_host->ShowPage(page);
        QVERIFY(page->isVisible());
        QCOMPARE(page->geometry(), QRect(240, 0, 560, 499));  // showing does not move it
        for (const auto& b : page->Def().buttons) {
            CGdipButton* button = page->Button(b.id);
            QVERIFY(button);
            QCOMPARE(button->geometry(), ToQRect(b.px));
            // The control under the button's centre is the button itself.
            QCOMPARE(page->childAt(button->geometry().center()), button);
        }
        for (const auto& s : page->Def().sliders) {
            CSliderCtrlEx* slider = page->Slider(s.id);
            QVERIFY(slider);
            QCOMPARE(slider->geometry(), ToQRect(s.px));
            QCOMPARE(slider->orientation(), Qt::Horizontal);
            QCOMPARE(slider->minimum(), s.min);
            QCOMPARE(slider->maximum(), s.max);
            QCOMPARE(slider->GetPos(), s.initial);
        }
        QCOMPARE(page->Button(4242), nullptr);
        QCOMPARE(page->Slider(4242), nullptr);
    }
    QCOMPARE(Sent(), QStringList());  // creating, showing and hiding send nothing
}

void PressTest::doubleClickSendsTwice_data() {
    QTest::addColumn<bool>("throughWindow");
    QTest::newRow("window system double click") << true;
    QTest::newRow("press release double-click release on the button") << false;
}

void PressTest::doubleClickSendsTwice() {
    QFETCH(bool, throughWindow);
    CPageDlg* page = Show(vex::kOutputPage);
    CGdipButton* take = page->Button(1031);
    if (throughWindow) {
        DoubleClick(take);
    } else {
        // A toolkit that reports the second press only as a double-click event.
        const QPoint c = take->rect().center();
        QTest::mousePress(take, Qt::LeftButton, {}, c);
        QTest::mouseRelease(take, Qt::LeftButton, {}, c);
        QTest::mouseDClick(take, Qt::LeftButton, {}, c);
        QTest::mouseRelease(take, Qt::LeftButton, {}, c);
    }
    QCOMPARE(Sent(), QStringList({"10*07!", "10*07!"}));
}

void PressTest::heldButtonSendsOnce() {
    CPageDlg* page = Show(vex::kOutputPage);
    CGdipButton* take = page->Button(1031);
    Press(take);
    QVERIFY(take->isDown());
    QCOMPARE(Sent(), QStringList({"10*07!"}));  // at button-down, before the release
    // Held well past any auto-repeat delay: nothing more.
    QTest::qWait(700);
    QCOMPARE(Sent(), QStringList());
    Release(take);
    QCOMPARE(Sent(), QStringList());
}

void PressTest::releaseElsewhereSendsNothing() {
    CPageDlg* page = Show(vex::kOtherPage);
    CGdipButton* erase = page->Button(1015);
    QSignalSpy clicked(erase, &QAbstractButton::clicked);
    Press(erase);
    pagetest::Move(page, QPoint(10, 10));
    Release(page, QPoint(10, 10));
    QCOMPARE(Sent(), QStringList({"03*13!"}));
    QCOMPARE(clicked.count(), 0);
    // A full click does reach the button as a click, and sends once, at the press.
    Click(erase);
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(Sent(), QStringList({"03*13!"}));
}

void PressTest::keyboardActivationSendsNothing() {
    // Signal with both selections made by mouse, so an input press would send.
    CPageDlg* signal = Show(vex::kSignalPage);
    Click(signal->Button(1018));
    Click(signal->Button(1022));
    QCOMPARE(Sent(), QStringList());

    for (const vex::PageDef* def : {&vex::kSignalPage, &vex::kOutputPage, &vex::kAudioPage}) {
        CPageDlg* page = Show(*def);
        page->Button(def->buttons.front().id)->setFocus(Qt::OtherFocusReason);
        // Tab through every button of the page and activate each with Space.
        for (size_t i = 0; i < def->buttons.size(); ++i) {
            QWidget* focused = QApplication::focusWidget();
            auto* button = qobject_cast<CGdipButton*>(focused);
            QVERIFY2(button && button->parentWidget() == page, def->className);
            QSignalSpy clicked(button, &QAbstractButton::clicked);
            QTest::keyClick(m_host->windowHandle(), Qt::Key_Space);
            QCOMPARE(clicked.count(), 1);  // Space did activate it
            QTest::keyClick(m_host->windowHandle(), Qt::Key_Tab);
        }
        QCOMPARE(Sent(), QStringList());
        QVERIFY(page->isVisible());
    }
    // The mouse still works, with the selections made before.
    Show(vex::kSignalPage);
    Click(signal->Button(1013));
    QCOMPARE(Sent(), QStringList({"14*02!"}));
}

void PressTest::backgroundPressSendsNothing() {
    for (CPageDlg* page : m_host->Pages()) {
        m_host->ShowPage(page);
        // Corners, the space between rows, the strip under the background bitmap.
        for (QPoint p : {QPoint(3, 3), QPoint(550, 10), QPoint(280, 460), QPoint(5, 490),
                         QPoint(540, 300), QPoint(20, 200)}) {
            QCOMPARE(page->childAt(p), nullptr);
            Click(page, p);
            DoubleClick(page, p);
        }
        QCOMPARE(Sent(), QStringList());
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
    CPageDlg* dlg = Show(*vex::FindPage(page.toStdString()));
    CSliderCtrlEx* s = dlg->Slider(slider);
    const QRect thumb = s->ThumbRect();
    const QPoint at = where == "thumb"   ? thumb.center()
                      : where == "right" ? QPoint(thumb.right() + 6, thumb.center().y())
                                         : QPoint(thumb.left() - 6, thumb.center().y());
    Press(s, at);
    QCOMPARE(Sent(), atPress);
    Release(s, at);
    QCOMPARE(Sent(), atRelease);
    QCOMPARE(s->GetPos(), after);
}

void PressTest::dragSendsEachReportedValueAndAgainAtRelease() {
    CPageDlg* page = Show(vex::kSwitchPage);
    CSliderCtrlEx* s = page->Slider(1023);
    QCOMPARE(s->GetPos(), 50);
    QPoint end;
    QVERIFY(pagetest::DragSlider(s, 52, /*release=*/false, &end));
    QCOMPARE(Sent(), QStringList({"51*15!", "52*15!"}));
    // Moving within the same position reports nothing new.
    Release(s, end);
    const QStringList atRelease = Sent();
    QVERIFY(!atRelease.isEmpty());
    for (const QString& c : atRelease) QCOMPARE(c, QString("52*15!"));
    QCOMPARE(s->GetPos(), 52);
}

void PressTest::keyStepSendsAtStepAndAtKeyRelease() {
    CPageDlg* page = Show(vex::kSwitchPage);
    CSliderCtrlEx* s = page->Slider(1023);
    s->setFocus(Qt::OtherFocusReason);
    QTest::keyPress(m_host->windowHandle(), Qt::Key_Right);
    QCOMPARE(Sent(), QStringList({"51*15!"}));
    QTest::keyRelease(m_host->windowHandle(), Qt::Key_Right);
    QCOMPARE(Sent(), QStringList({"51*15!"}));
    QCOMPARE(s->GetPos(), 51);
    // At the left end a step has nowhere to go; the end of the step still reports the value.
    s->SetPos(1);
    QCOMPARE(Sent(), QStringList());
    QTest::keyClick(m_host->windowHandle(), Qt::Key_Left);
    const QStringList sent = Sent();
    QVERIFY(!sent.isEmpty());
    for (const QString& c : sent) QCOMPARE(c, QString("01*15!"));
    QCOMPARE(s->GetPos(), 1);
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
    CPageDlg* page = Show(vex::kPreviewPage);
    CSliderCtrlEx* s = page->Slider(slider);
    // Reach the end with the mouse, as an operator would.
    QVERIFY(pagetest::DragSlider(s, end));
    Sent();
    Click(page->Button(button));
    DoubleClick(page->Button(button));
    QCOMPARE(Sent(), QStringList({sends, sends, sends}));
    QCOMPARE(s->GetPos(), end);
    QCOMPARE(s->value(), end);
}

void PressTest::showHideAndSwitchKeepState() {
    // State made with the mouse on three pages.
    CPageDlg* signal = Show(vex::kSignalPage);
    Click(signal->Button(1019));  // audio
    Click(signal->Button(1020));  // PIP
    CPageDlg* audio = Show(vex::kAudioPage);
    Click(audio->Button(1021));  // MIC
    CPageDlg* preview = Show(vex::kPreviewPage);
    QVERIFY(pagetest::DragSlider(preview->Slider(1024), 20));
    Click(preview->Button(1015));  // V-POS plus: 50
    CPageDlg* sw = Show(vex::kSwitchPage);
    QVERIFY(pagetest::DragSlider(sw->Slider(1023), 77));
    Sent();

    // Every page shown and hidden in turn, twice; hiding all of them too.
    for (int round = 0; round < 2; ++round)
        for (CPageDlg* page : m_host->Pages()) {
            m_host->ShowPage(page);
            QVERIFY(page->isVisible());
            QCoreApplication::processEvents();
        }
    for (CPageDlg* page : m_host->Pages()) page->hide();
    m_host->hide();
    m_host->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_host));
    QCOMPARE(Sent(), QStringList());

    QCOMPARE(preview->Slider(1024)->GetPos(), 20);
    QCOMPARE(preview->Slider(1025)->GetPos(), 49);
    QCOMPARE(preview->Slider(1027)->GetPos(), 50);
    QCOMPARE(sw->Slider(1023)->GetPos(), 77);

    Show(vex::kSignalPage);
    Click(signal->Button(1012));  // CV 1
    Show(vex::kAudioPage);
    Click(audio->Button(1022));  // minus
    Show(vex::kPreviewPage);
    Click(preview->Button(1008));  // H-SIZE minus: 19
    QCOMPARE(Sent(), QStringList({"23*03!", "85*12!", "20*20!"}));
    QCOMPARE(preview->Slider(1024)->GetPos(), 19);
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
    CPageDlg* page = Show(onSlider ? vex::kSwitchPage : vex::kSignalPage);
    if (onSlider) {
        QVERIFY(pagetest::DragSlider(page->Slider(1023), 60));
        QCOMPARE(QApplication::focusWidget(), page->Slider(1023));
    } else {
        Click(page->Button(1018));  // video: a page button takes the focus when clicked
        Click(page->Button(1022));  // MAIN
        QCOMPARE(QApplication::focusWidget(), page->Button(1022));
    }
    Sent();
    QTest::keyClick(m_host->windowHandle(), static_cast<Qt::Key>(key));
    QVERIFY(page->isHidden());
    QVERIFY(m_host->isVisible());  // only the page goes, not the window under it
    QCOMPARE(Sent(), QStringList());

    // Shown again: state as it was.
    m_host->ShowPage(page);
    if (onSlider) {
        QCOMPARE(page->Slider(1023)->GetPos(), 60);
    } else {
        Click(page->Button(1016));  // DVI
        QCOMPARE(Sent(), QStringList({"18*02!"}));
    }
}

void PressTest::eraseAnswersTheSliderInPageCoordinates() {
    CPageDlg* page = Show(vex::kPreviewPage);
    CSliderCtrlEx* slider = page->Slider(1026);
    const QImage background = LoadBitmapResource(vex::kPreviewPage.background);

    // The page does not take part in the transparent-background request...
    QImage canvas(slider->size(), QImage::Format_RGB32);
    canvas.fill(Qt::red);
    {
        QPainter dc(&canvas);
        CDCEvent request(WM_PARENT_BACKGROUND, &dc, slider);
        QCoreApplication::sendEvent(page, &request);
        QVERIFY(!request.isAccepted());
        // ...and answers the erase, in its own coordinates.
        dc.translate(-slider->pos());
        CDCEvent erase(kEraseBkgndEvent, &dc, slider);
        QCoreApplication::sendEvent(page, &erase);
        QVERIFY(erase.isAccepted());
    }
    QVERIFY(canvas.pixel(0, 0) != QColor(Qt::red).rgb());
    QCOMPARE(Sent(), QStringList());
    if (background.isNull()) QSKIP("the page artwork is not embedded in this build");

    const QPoint at = slider->pos();
    for (QPoint p : {QPoint(0, 0), QPoint(100, 10), QPoint(269, 26)})
        QCOMPARE(canvas.pixel(p) & 0xFFFFFF, background.pixel(at + p) & 0xFFFFFF);
    // Every button now holds the background under it as its snapshot.
    CGdipButton* black = page->Button(1007);
    const QImage& snapshot = black->FaceSurface(CGdipButton::kBackground);
    QCOMPARE(snapshot.size(), black->size());
    QCOMPARE(snapshot.pixel(5, 5) & 0xFFFFFF,
             background.pixel(black->pos() + QPoint(5, 5)) & 0xFFFFFF);
    // And the page on screen shows it 1:1 from its top-left corner.
    const QImage shown = page->grab().toImage();
    for (QPoint p : {QPoint(3, 3), QPoint(300, 60), QPoint(555, 475)})
        QCOMPARE(shown.pixel(p) & 0xFFFFFF, background.pixel(p) & 0xFFFFFF);
}

void PressTest::artworkWaitsForTheFirstShow() {
    // Hidden pages have decoded nothing, but their controls are all there, in place, with their
    // ranges and initial positions, and work.
    for (CPageDlg* page : m_host->Pages()) {
        QVERIFY(page->isHidden());
        QVERIFY(!page->ArtworkLoaded());
        for (const auto& b : page->Def().buttons) {
            CGdipButton* button = page->Button(b.id);
            QVERIFY(button);
            QCOMPARE(button->geometry(), ToQRect(b.px));
            QVERIFY(!button->FacesReady());
        }
        for (const auto& s : page->Def().sliders) {
            CSliderCtrlEx* slider = page->Slider(s.id);
            QVERIFY(slider);
            QCOMPARE(slider->minimum(), s.min);
            QCOMPARE(slider->maximum(), s.max);
            QCOMPARE(slider->GetPos(), s.initial);
            QVERIFY(slider->m_channelBitmap.isNull());
        }
    }
    CPageDlg* preview = m_host->Page(vex::kPreviewPage);
    preview->OnPress(1009);  // H-SIZE plus, as a press would do it
    QCOMPARE(preview->Slider(1024)->GetPos(), 50);
    QCOMPARE(Sent(), QStringList({"21*20!"}));

    // Shown: the artwork is there before the first paint, and every face is made over the page
    // background.
    const QImage background = LoadBitmapResource(vex::kPreviewPage.background);
    CPageDlg* page = Show(vex::kPreviewPage);
    QVERIFY(page->ArtworkLoaded());
    for (const auto& b : page->Def().buttons) QTRY_VERIFY(page->Button(b.id)->FacesReady());
    if (background.isNull()) QSKIP("the page artwork is not embedded in this build");
    for (const auto& s : page->Def().sliders)
        QCOMPARE(page->Slider(s.id)->m_channelBitmap.size(), LoadBitmapResource(s.channel).size());
    // A face shared by four buttons (minus) is drawn on each of them.
    for (int id : {1008, 1010, 1012, 1014}) {
        CGdipButton* minus = page->Button(id);
        QVERIFY(minus->FaceSurface(CGdipButton::kStandard) !=
                minus->FaceSurface(CGdipButton::kBackground));
    }
    CGdipButton* black = page->Button(1007);
    QCOMPARE(black->FaceSurface(CGdipButton::kBackground).pixel(5, 5) & 0xFFFFFF,
             background.pixel(black->pos() + QPoint(5, 5)) & 0xFFFFFF);
    const QImage shown = page->grab().toImage();
    for (QPoint p : {QPoint(3, 3), QPoint(300, 60), QPoint(555, 475)})
        QCOMPARE(shown.pixel(p) & 0xFFFFFF, background.pixel(p) & 0xFFFFFF);

    // The other pages still wait; showing and hiding them later sends nothing.
    for (CPageDlg* other : m_host->Pages())
        if (other != page) QVERIFY(!other->ArtworkLoaded());
    for (CPageDlg* other : m_host->Pages()) Show(other->Def());
    for (CPageDlg* other : m_host->Pages()) QVERIFY(other->ArtworkLoaded());
    QCOMPARE(Sent(), QStringList());
}

void PressTest::hiddenPagePaintedLoadsItsArtworkFirst() {
    // Painting a page that was never shown (a grab) paints it with its artwork all the same.
    CPageDlg* page = m_host->Page(vex::kOtherPage);
    QVERIFY(page->isHidden());
    const QImage shot = page->grab().toImage();
    QVERIFY(page->ArtworkLoaded());
    QVERIFY(page->isHidden());
    const QImage background = LoadBitmapResource(vex::kOtherPage.background);
    if (background.isNull()) QSKIP("the page artwork is not embedded in this build");
    for (QPoint p : {QPoint(3, 3), QPoint(555, 475)})
        QCOMPARE(shot.pixel(p) & 0xFFFFFF, background.pixel(p) & 0xFFFFFF);
    QCOMPARE(Sent(), QStringList());
}

void PressTest::noLinkSendsNothingAndKeepsNothing() {
    CPageDlg* page = Show(vex::kOtherPage);
    CSocketManager* link = g_pDeviceLink;
    g_pDeviceLink = nullptr;
    Click(page->Button(1016));  // current status, with no link
    g_pDeviceLink = link;
    QCOMPARE(Sent(), QStringList());  // dropped, not kept for later
    Click(page->Button(1013));
    QCOMPARE(Sent(), QStringList({"02*13!"}));
}

QTEST_MAIN(PressTest)
#include "test_pages_press.moc"
