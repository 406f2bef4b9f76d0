// The main window as the operator meets it: layout, status bar texts driven by a loopback
// device, the navigation column and the keys that end the program.

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "AboutDlg.h"
#include "AppTestSupport.h"
#include "KTVEX640Dlg.h"
#include "StatusBar.h"
#include "link/SocketManager.h"
#include "pages/PageDlg.h"
#include "pages/core/NavTable.h"
#include "skin/GdipButton.h"
#include "skin/Resources.h"
#include "skin/SliderCtrlEx.h"

using namespace apptest;

namespace {

// Button ids the tests hand to NavButton() and PageForButton(). kHostSet stays out of kPageButtons
// because a click on it opens a dialog, not a page.
constexpr int kSignal = 1000, kOther = 1001, kPreview = 1002, kOutput = 1003, kSwitch = 1004,
              kAudio = 1005, kHostSet = 1006;
// An id added here must have a page: VisiblePages() and several tests use the result of
// PageForButton() without a null check.
constexpr int kPageButtons[] = {kSignal, kOutput, kPreview, kSwitch, kAudio, kOther};

// Brings pictures to one format before they are compared, since QImage's comparison also looks at
// the format. RGB32 pixels read back with alpha 0xFF, which is why expected pixels below are ORed
// with 0xFF000000.
QImage Rgb(const QImage& i) {
    return i.convertToFormat(QImage::Format_RGB32);
}

// What the button shows now, as painted.
QImage Shown(CGdipButton* b) {
    return Rgb(b->grab().toImage());
}

// The surface the button ought to be showing. The latch state comes from the caller, so a button
// in the wrong state fails the comparison, while hover is read from the button because a click can
// leave the pointer over it. Example: latched and hovering gives kAlternateHover.
QImage Face(CGdipButton* b, bool latched) {
    using F = CGdipButton::Face;
    const F face = latched ? (b->IsHovering() ? F::kAlternateHover : F::kAlternate)
                           : (b->IsHovering() ? F::kHover : F::kStandard);
    return Rgb(b->FaceSurface(face));
}

// Relies on isVisible(), which is also false for a page inside a hidden window, so the count says
// something about the pages only while the main window is shown.
int VisiblePages(CKTVEX640Dlg& dlg) {
    int n = 0;
    for (int id : kPageButtons) n += dlg.PageForButton(id)->isVisible() ? 1 : 0;
    return n;
}

}  // namespace

// Qt Test calls init() and cleanup() around each test function and each data row. So a row starts
// with a new scratch folder and an option.ini naming the loopback device, while m_device is one
// listener that keeps its port for the whole run.
class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_cwd = std::make_unique<TempCwd>();
        QVERIFY(m_cwd->IsValid());
        QVERIFY(m_device.IsListening());
        // Must follow the creation of the TempCwd: option.ini is used by its relative name, so it
        // has to land in the scratch folder. Tests that need another host or no file replace or
        // remove it before they create a window.
        WriteOptionIni(QStringLiteral("127.0.0.1"), m_device.Port());
    }
    void cleanup() {
        m_cwd.reset();
        // The test function's locals, its window included, are destroyed by now, so a link still
        // registered here was left behind by that test.
        QCOMPARE(g_pDeviceLink, nullptr);
    }

    void windowLayout() {
        auto dlg = StartPanel();
        QVERIFY(dlg);
        QCOMPARE(dlg->windowTitle(), QStringLiteral("Tarvok Control System - VEX640"));
        QCOMPARE(dlg->size(), QSize(800, 499));
        // Equal minimum and maximum sizes are what keep the operator from resizing the window.
        QCOMPARE(dlg->minimumSize(), QSize(800, 499));
        QCOMPARE(dlg->maximumSize(), QSize(800, 499));
        const Qt::WindowFlags flags = dlg->windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        // Compared with AppIcon() instead of being required, so the check also holds where
        // AppIcon() gives a null icon.
        QCOMPARE(dlg->windowIcon().isNull(), AppIcon().isNull());

        // The table is the reference for the whole column: a button sits where its entry puts it
        // and latches exactly when the entry names a page.
        for (const vex::NavButtonDef& d : vex::NavButtons()) {
            CGdipButton* b = dlg->NavButton(d.id);
            QVERIFY(b);
            QCOMPARE(b->geometry(), QRect(d.px.x, d.px.y, d.px.w, d.px.h));
            QCOMPARE(b->IsLatching(), d.page != nullptr);
        }
        QCOMPARE(dlg->NavButton(kHostSet)->TooltipText(), QStringLiteral("Host Settings"));
        QVERIFY(dlg->NavButton(kHostSet)->HasTooltipControl());

        for (int id : kPageButtons) {
            CPageDlg* page = dlg->PageForButton(id);
            QVERIFY(page);
            QCOMPARE(page->parentWidget(), dlg.get());
            QCOMPARE(page->geometry(), QRect(240, 0, 560, 499));
            QVERIFY(!page->isVisible());
        }

        CStatusBar* bar = dlg->StatusBar();
        // 480 + 19 = 499 puts the bar on the window's bottom edge, and the pane widths 300 + 200 +
        // 300 = 800 fill its length.
        QCOMPARE(bar->geometry(), QRect(0, 480, 800, 19));
        QCOMPARE(bar->PaneCount(), 3);
        const int ids[] = {10001, 10002, 10003};
        const int widths[] = {300, 200, 300};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(bar->PaneId(i), ids[i]);
            QCOMPARE(bar->PaneWidth(i), widths[i]);
            QCOMPARE(bar->Pane(i)->frameShadow(), QFrame::Sunken);
        }

        // A shown page spans the full client height, but the status bar stays on top of its
        // lower strip so every pane can be read.
        dlg->ShowPage(dlg->PageForButton(kSignal));
        CPageDlg* page = dlg->PageForButton(kSignal);
        QCOMPARE(page->geometry(), QRect(240, 0, 560, 499));
        // The first point lies left of the page, the other three over it. By pane, x = 100 and 260
        // fall in the first (0 to 299), 400 in the second and 790 in the third. childAt() returns
        // the innermost child, so a widget inside the bar counts as well.
        for (QPoint p : {QPoint(100, 490), QPoint(260, 490), QPoint(400, 490), QPoint(790, 495)}) {
            QWidget* top = dlg->childAt(p);
            QVERIFY(top == bar || bar->isAncestorOf(top));
        }
        // Ten pixels above the bar's top edge at y = 480 the page itself must be on top.
        QWidget* above = dlg->childAt(QPoint(400, 470));
        QVERIFY(above == page || page->isAncestorOf(above));
    }

    void statusTexts_data() {
        QTest::addColumn<bool>("listening");
        QTest::addColumn<QString>("result");
        QTest::newRow("device listens") << true << kSuccess;
        QTest::newRow("connection refused") << false << kFailed;
    }
    void statusTexts() {
        QFETCH(bool, listening);
        QFETCH(QString, result);
        // Overwrites the file from init() before the window is created, so the connection attempt
        // goes to a port that refuses it.
        if (!listening) WriteOptionIni(QStringLiteral("127.0.0.1"), RefusedPort());
        auto dlg = std::make_unique<CKTVEX640Dlg>();
        // The log is attached between construction and show() so that it catches the first text
        // too; the exact list compared at the end depends on that.
        PaneLog log(dlg.get());
        dlg->show();
        // The worker's answer is handled by the event loop, so the first text is still there.
        QCOMPARE(dlg->PaneText(0), kConnecting);
        QVERIFY(dlg->PaneText(1).startsWith(QStringLiteral("Local IP:")));
        QCOMPARE(dlg->PaneText(2), QString());
        QTRY_COMPARE(dlg->PaneText(0), result);
        if (listening) QVERIFY(m_device.Wait());
        // Comparing the full history catches a repeated or passing text that a look at the final
        // text would miss.
        QCOMPARE(log.Texts(0), QStringList({kConnecting, result}));
        QCOMPARE(log.Texts(1).size(), 1);
        QVERIFY(log.Texts(2).isEmpty());
        QCOMPARE(dlg->PaneText(2), QString());
    }

    void deviceClosingKeepsStatus() {
        auto dlg = StartPanel();
        QVERIFY(dlg);
        QTcpSocket* s = m_device.Wait();
        QVERIFY(s);
        QTRY_COMPARE(dlg->PaneText(0), kSuccess);
        s->disconnectFromHost();
        // First the device's own socket must have finished closing. After that only a fixed wait
        // is possible, because a text that stays the same gives nothing to wait for.
        QTRY_VERIFY(s->state() == QAbstractSocket::UnconnectedState);
        QTest::qWait(300);  // time for the reader to see the end of the connection
        QCOMPARE(dlg->PaneText(0), kSuccess);
    }

    void defaultHostWithoutOptionIni() {
        // Without option.ini the worker tries 192.168.1.1: only where that cannot leave.
        if (qgetenv("VEX_NETNS") != "1") QSKIP("needs the private network namespace");
        // Takes away the file that init() wrote. The last check then shows that the run did not
        // create a new one.
        QFile::remove(QStringLiteral("option.ini"));
        auto dlg = std::make_unique<CKTVEX640Dlg>();
        dlg->show();
        QCOMPARE(dlg->PaneText(0), QStringLiteral("Connecting to host:192.168.1.1..."));
        QTRY_COMPARE(dlg->PaneText(0), QStringLiteral("Connect to host:192.168.1.1 failed!"));
        QVERIFY(!QFile::exists(QStringLiteral("option.ini")));
    }

    void startsWithWelcomeAndWhiteFaces() {
        auto dlg = StartPanel();
        QVERIFY(dlg);
        QCOMPARE(VisiblePages(*dlg), 0);
        for (int id : kPageButtons) {
            CGdipButton* b = dlg->NavButton(id);
            QVERIFY(!b->IsLatched());
            // The faces are not promised right after start, so the loop lets events run until they
            // are ready. Reading a surface earlier would compare unfinished pictures.
            QTRY_VERIFY(b->FacesReady());
            QCOMPARE(Shown(b), Face(b, false));
            QVERIFY(b->IsLatching());
        }
        // The pages are there, hidden, and have decoded none of their artwork yet.
        for (int id : kPageButtons) {
            CPageDlg* page = dlg->PageForButton(id);
            QVERIFY(page->isHidden());
            QVERIFY(!page->ArtworkLoaded());
        }
        // The checks above need no artwork and have run by now; those below read pixels of the
        // welcome picture and are skipped without it.
        const QImage welcome = LoadBitmapResource(vex::kWelcomeBitmap);
        if (welcome.isNull()) QSKIP("the artwork is not embedded in this build");
        // The welcome picture fills the picture area from the first paint on, and the faces
        // were made over it.
        QTRY_VERIFY(dlg->NavButton(kHostSet)->FacesReady());
        const QImage shown = Rgb(dlg->grab().toImage());
        // The sample points all stay above y = 480, where the status bar would cover the picture.
        for (QPoint p : {QPoint(5, 5), QPoint(400, 240), QPoint(790, 470), QPoint(250, 30)})
            QCOMPARE(shown.pixel(p), welcome.pixel(p) | 0xFF000000u);
        for (int id : kPageButtons) {
            CGdipButton* b = dlg->NavButton(id);
            // The button's background surface is the piece of the welcome picture beneath it, so
            // its pixel (1, 1) must equal the window pixel at the button's position plus (1, 1).
            // The two checks that follow make sure that something is drawn over it and that
            // latching changes the look.
            const QImage snapshot = Rgb(b->FaceSurface(CGdipButton::kBackground));
            QCOMPARE(snapshot.pixel(1, 1), welcome.pixel(b->pos() + QPoint(1, 1)) | 0xFF000000u);
            QVERIFY(Face(b, false) != snapshot);
            QVERIFY(Rgb(b->FaceSurface(CGdipButton::kAlternate)) != Face(b, false));
        }
        QVERIFY(Shown(dlg->NavButton(kHostSet)) !=
                Rgb(dlg->NavButton(kHostSet)->FaceSurface(CGdipButton::kBackground)));
    }

    void navigationLatchesOneButton() {
        auto dlg = StartPanel();
        QVERIFY(dlg);
        CGdipButton* output = dlg->NavButton(kOutput);
        CGdipButton* pip = dlg->NavButton(kPreview);
        QTRY_VERIFY(output->FacesReady());
        // Kept from before the first click, as the look the button has to return to once another
        // page is shown.
        const QImage outputWhite = Shown(output);

        QTest::mouseClick(output, Qt::LeftButton);
        QVERIFY(dlg->PageForButton(kOutput)->isVisible());
        QVERIFY(output->IsLatched());
        QCOMPARE(VisiblePages(*dlg), 1);

        QTest::mouseClick(pip, Qt::LeftButton);
        QVERIFY(!dlg->PageForButton(kOutput)->isVisible());
        QVERIFY(dlg->PageForButton(kPreview)->isVisible());
        QCOMPARE(VisiblePages(*dlg), 1);
        QVERIFY(!output->IsLatched());
        QVERIFY(pip->IsLatched());
        // Retried, because the repaint to the unlatched face may need the event loop.
        QTRY_COMPARE(Shown(output), outputWhite);
        QCOMPARE(Shown(pip), Face(pip, true));
        // Guards the line above: if the latched and standard faces were the same picture, that
        // comparison would prove nothing.
        QVERIFY(Shown(pip) != Rgb(pip->FaceSurface(CGdipButton::kStandard)));

        // The button of the page on view changes nothing.
        QTest::mouseClick(pip, Qt::LeftButton);
        QVERIFY(dlg->PageForButton(kPreview)->isVisible());
        QCOMPARE(VisiblePages(*dlg), 1);
        QVERIFY(pip->IsLatched());
    }

    void releaseOutsideLatchesWithoutPage() {
        auto dlg = StartPanel();
        QVERIFY(dlg);
        QTest::mouseClick(dlg->NavButton(kSignal), Qt::LeftButton);
        CGdipButton* audio = dlg->NavButton(kAudio);
        QTest::mousePress(audio, Qt::LeftButton);
        QTest::qWait(20);  // painted held down
        QTest::mouseMove(audio, QPoint(-30, -30));
        QTest::mouseRelease(audio, Qt::LeftButton, {}, QPoint(-30, -30));
        // The latch follows the press, but the page needs a real click, so two buttons are latched
        // here: the one of the page on view and the one that was let go outside.
        QVERIFY(audio->IsLatched());
        QVERIFY(dlg->PageForButton(kSignal)->isVisible());
        QVERIFY(!dlg->PageForButton(kAudio)->isVisible());
        QVERIFY(dlg->NavButton(kSignal)->IsLatched());
        // It stays latched until another button's page is shown.
        QTest::mouseClick(dlg->NavButton(kOther), Qt::LeftButton);
        QVERIFY(!audio->IsLatched());
        QVERIFY(!dlg->NavButton(kSignal)->IsLatched());
    }

    void keyInPageShowsWelcome_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Escape") << int(Qt::Key_Escape);
        QTest::newRow("Enter") << int(Qt::Key_Return);
    }
    void keyInPageShowsWelcome() {
        QFETCH(int, key);
        auto dlg = StartPanel();
        QVERIFY(dlg);
        // Without an active window the step button would not get the keyboard focus that is
        // checked below.
        QVERIFY(QTest::qWaitForWindowActive(dlg.get()));
        CGdipButton* pip = dlg->NavButton(kPreview);
        CPageDlg* page = dlg->PageForButton(kPreview);
        QTest::mouseClick(pip, Qt::LeftButton);
        QVERIFY(page->isVisible());

        // A step button moves its slider; the page keeps that while hidden.
        const vex::ButtonDef* step = nullptr;
        // There is no break, so step ends up at the last button that raises a slider. It points
        // into the page's own table.
        for (const vex::ButtonDef& b : page->Def().buttons) {
            if (b.kind == vex::ButtonKind::Step && b.step > 0) step = &b;
        }
        QVERIFY(step);
        CGdipButton* stepButton = page->Button(step->id);
        const int before = page->GetSliderPos(step->slot);
        QTest::mouseClick(stepButton, Qt::LeftButton);
        const int moved = page->GetSliderPos(step->slot);
        // The key must come from a control inside the page: there it only hides the page, whereas
        // on a navigation button with no page on view it ends the program.
        QCOMPARE(dlg->focusWidget(), stepButton);

        QTest::keyClick(stepButton, Qt::Key(key));
        QVERIFY(!page->isVisible());
        QCOMPARE(VisiblePages(*dlg), 0);
        QVERIFY(dlg->isVisible());
        // Hiding the page by key leaves the latch alone, and a click on the still latched button
        // must bring the page back.
        QVERIFY(pip->IsLatched());

        QTest::mouseClick(pip, Qt::LeftButton);
        QVERIFY(page->isVisible());
        QCOMPARE(page->GetSliderPos(step->slot), moved);
        // A step up cannot move a slider that already stands at its maximum, so an unchanged
        // position is accepted only there.
        QVERIFY(moved != before || before == page->Slider(step->slot)->maximum());
    }

    void keysEndTheProgram_data() {
        QTest::addColumn<int>("focusId");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("result");
        QTest::newRow("Escape") << kSignal << int(Qt::Key_Escape) << int(QDialog::Rejected);
        QTest::newRow("Enter on navigation button")
            << kOutput << int(Qt::Key_Return) << int(QDialog::Accepted);
        QTest::newRow("keypad Enter on Host Settings button")
            << kHostSet << int(Qt::Key_Enter) << int(QDialog::Accepted);
        // Key 0 stands for no key: the test then calls close(), which must give the same result as
        // Escape.
        QTest::newRow("close box") << kSignal << 0 << int(QDialog::Rejected);
    }
    void keysEndTheProgram() {
        QFETCH(int, focusId);
        QFETCH(int, key);
        QFETCH(int, result);
        auto dlg = StartPanel();
        QVERIFY(dlg);
        // Waits for the connection so that the window is closed with a live link, whose end the
        // device can then observe.
        QTRY_COMPARE(dlg->PaneText(0), kSuccess);
        QTcpSocket* device = m_device.Wait();
        QVERIFY(device);
        QSignalSpy finished(dlg.get(), &QDialog::finished);
        CGdipButton* b = dlg->NavButton(focusId);
        b->setFocus();
        if (key == 0)
            dlg->close();
        else
            QTest::keyClick(b, Qt::Key(key),
                            key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        // Exactly one signal, already delivered when the key or close call returns; a second one
        // would mean the dialog had finished twice.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), result);
        QVERIFY(!dlg->isVisible());
        // Once back in the event loop the link is closed and deleted.
        QTRY_VERIFY(dlg->IsDestroyed());
        QCOMPARE(g_pDeviceLink, nullptr);
        QTRY_VERIFY(device->state() == QAbstractSocket::UnconnectedState);
    }

    void windowMenuHasAboutLast() {
        auto dlg = StartPanel();
        QVERIFY(dlg);
        std::unique_ptr<QMenu> menu = dlg->CreateWindowMenu();
        const QList<QAction*> actions = menu->actions();
        // Needed before at(size - 2) is read, and it also asks for at least one entry ahead of the
        // separator and the about entry.
        QVERIFY(actions.size() >= 3);
        QVERIFY(actions.at(actions.size() - 2)->isSeparator());
        QCOMPARE(actions.last()->text(), QStringLiteral("关于 KT-VEX640(&A)..."));
        QCOMPARE(actions.last()->data().toInt(), CKTVEX640Dlg::kAboutCommand);
    }

    void aboutBoxFromContextMenu_data() {
        QTest::addColumn<bool>("keyboard");
        QTest::newRow("right mouse button") << false;
        QTest::newRow("menu key") << true;
    }
    void aboutBoxFromContextMenu() {
        QFETCH(bool, keyboard);
        auto dlg = StartPanel();
        QVERIFY(dlg);
        QVERIFY(QTest::qWaitForWindowActive(dlg.get()));
        bool menuSeen = false, aboutSeen = false;
        // Both handlers are set up before the input, because the menu's handler itself triggers
        // the about box. A check that fails inside a lambda returns only from the lambda, so the
        // flags are tested again outside.
        WhenShown<QMenu>([&](QMenu* menu) {
            menuSeen = true;
            QCOMPARE(menu->actions().last()->text(), QStringLiteral("关于 KT-VEX640(&A)..."));
            QTest::keyClick(menu, Qt::Key_A);  // the entry's mnemonic
        });
        WhenShown<CAboutDlg>([&](CAboutDlg* about) {
            aboutSeen = true;
            QCOMPARE(about->windowTitle(), QStringLiteral("About KT-VEX640"));
            QCOMPARE(about->size(), QSize(411, 96));
            QCOMPARE(about->IconLabel()->geometry(), QRect(19, 30, 37, 37));
            QCOMPARE(about->VersionLabel()->text(), QStringLiteral("KT-VEX640 1.0 "));
            QCOMPARE(about->VersionLabel()->geometry().topLeft(), QPoint(70, 18));
            QCOMPARE(about->SecondLine()->geometry().topLeft(), QPoint(70, 44));
            QVERIFY(!about->SecondLine()->text().isEmpty());
            QCOMPARE(about->OkButton()->geometry(), QRect(312, 12, 87, 28));
            QTest::mouseClick(about->OkButton(), Qt::LeftButton);
            QVERIFY(!about->isVisible());
        });
        // Through the window, as the platform delivers them, so Qt makes the context-menu event.
        if (keyboard) {
            // The keyboard's context-menu event goes to the widget with the focus, so this row
            // shows that the menu also opens when a navigation button has it.
            dlg->NavButton(kSignal)->setFocus();
            QTest::keyClick(dlg->windowHandle(), Qt::Key_Menu);
        } else {
            QTest::mouseClick(dlg->windowHandle(), Qt::RightButton, {}, QPoint(400, 200));
        }
        QTRY_VERIFY(aboutSeen);
        QVERIFY(menuSeen);
        QVERIFY(dlg->isVisible());
        QCOMPARE(VisiblePages(*dlg), 0);
    }

private:
    std::unique_ptr<TempCwd> m_cwd;
    Listener m_device;
};

QTEST_MAIN(TestMainWindow)
#include "tst_app_mainwindow.moc"
