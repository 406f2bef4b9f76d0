// The main window as the operator meets it: layout, status bar texts driven by a loopback
// device, the navigation column and the keys that end the program.

#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <cmath>

#include "app/aboutdialog.h"
#include "app/embeddedimage.h"
#include "app/mainwindow.h"
#include "app/statusbar.h"
#include "link/commandsink.h"
#include "link/devicelink.h"
#include "pages/controlpage.h"
#include "pages/core/navtable.h"
#include "skin/resources.h"
#include "skin/skinbutton.h"
#include "skin/skinslider.h"
#include "tests/app/apptest.h"
#include "tests/support/loopbacklistener.h"
#include "tests/support/refusedport.h"

using namespace apptest;

namespace {

constexpr int kSignal = 1000, kOther = 1001, kPreview = 1002, kOutput = 1003, kSwitch = 1004,
              kAudio = 1005, kHostSet = 1006;
// The Host Settings button is left out because it has no page. visiblePages() uses the page of
// each id without a null check, so an id added here must have one.
constexpr int kPageButtons[] = {kSignal, kOutput, kPreview, kSwitch, kAudio, kOther};

// Pane 1's texts: "Local IP:" from the first show, then the address once its look-up is back.
QStringList localAddressTexts() {
    QStringList texts{statusText(StatusText::LocalAddress, QString())};
    std::string address;
    if (vex::DeviceLink::localAddressText(address))
        texts << statusText(StatusText::LocalAddress, QString::fromStdString(address));
    return texts;
}

// Keeps every command string a page sends.
struct RecordingSink : vex::CommandSink {
    std::string sent;
    int sendCommand(std::string_view command) override {
        sent.append(command);
        return static_cast<int>(command.size());
    }
};

// QImage's equality also compares the format, so both sides of a comparison must pass through the
// same conversion.
QImage rgb(const QImage& i) {
    return i.convertToFormat(QImage::Format_RGB32);
}

// The part of a navigation button no page can cover: pages start 3 px left of the buttons'
// right edge.
QRect uncovered(SkinButton* b) {
    // With a client width of 800 and pages 560 wide, columns 0 to 239 remain. The intersection
    // drops a button's columns from 240 on, so its picture can be compared whether or not a page
    // is on view.
    return b->geometry() & QRect(0, 0, MainWindow::kClientWidth - MainWindow::kPageWidth,
                                 MainWindow::kClientHeight);
}

// What the window shows of the button now, as painted.
QImage shown(SkinButton* b) {
    // Grabs from the window and not from the button, so that the window's picture beneath the face
    // is included, as it is in face().
    return rgb(b->window()->grab(uncovered(b)).toImage());
}

// The window's own picture under the button: the welcome picture, black without one.
QImage background(SkinButton* b) {
    const QImage welcome = loadBitmapResource(vex::kWelcomeBitmap);
    if (welcome.isNull()) {
        QImage black(uncovered(b).size(), QImage::Format_RGB32);
        black.fill(Qt::black);
        return black;
    }
    // The welcome picture is painted from the window's corner (0, 0), so the button's window
    // coordinates serve as picture coordinates without an offset.
    return rgb(welcome.copy(uncovered(b)));
}

// The hover colours: r, g, b -> 1.05 v + 0.05 on un-premultiplied values, alpha unchanged.
QImage brightened(const QImage& image) {
    // ARGB32 holds colours that are not multiplied by alpha, which the formula needs; on
    // premultiplied values the added 0.05 would weigh more the more transparent a pixel is.
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            auto c = [](int v) {
                // For example, 100 becomes 1.05 * 0.392 + 0.05 = 0.462, which is 118 after
                // rounding, and 0 becomes 13. From 231 up the result passes 1.0 and is clamped to
                // 255.
                const float f = 1.05f * (static_cast<float>(v) / 255.0f) + 0.05f;
                return static_cast<int>(std::lround(std::clamp(f, 0.0f, 1.0f) * 255.0f));
            };
            const QRgb p = line[x];
            line[x] = qRgba(c(qRed(p)), c(qGreen(p)), c(qBlue(p)), qAlpha(p));
        }
    }
    return out;
}

// The face a button not held down shows (standard or alternate, hover colours while the pointer
// is over it), drawn from its top-left corner over the window's picture.
QImage face(SkinButton* b, bool latched) {
    QImage out = background(b);
    const QImage image = b->faceImage();
    const QImage alternate = b->alternateFaceImage();
    // The standard face sets the target size for the alternate one as well.
    const QRect at(QPoint(0, 0), image.size());
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The shift is zero while the button's top-left corner lies inside the uncovered area. It only
    // counts when that corner is cut off, and then keeps the face aligned with the cut background.
    painter.translate(b->geometry().topLeft() - uncovered(b).topLeft());
    // With the pointer over the button, the alternate is cut to the standard face's size;
    // otherwise the whole alternate is scaled into that size. The two ways differ only if the
    // images differ in size. Without an alternate, the bare background remains in both cases.
    if (latched) {
        if (b->isHovering())
            painter.drawImage(at, brightened(alternate), at);
        else if (!alternate.isNull())
            painter.drawImage(at, alternate, alternate.rect());
    } else {
        if (b->isHovering())
            painter.drawImage(at, brightened(image), at);
        else
            painter.drawImage(at, image, image.rect());
    }
    painter.end();
    return out;
}

// isVisible() is also false for a page whose window is hidden, so the count says something about
// navigation only while the window is shown.
int visiblePages(MainWindow& window) {
    int n = 0;
    for (int id : kPageButtons) n += window.pageForButton(id)->isVisible() ? 1 : 0;
    return n;
}

}  // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void init() {
        m_folder = std::make_unique<ScratchWorkingFolder>();
        QVERIFY(m_folder->isValid());
        m_device = std::make_unique<LoopbackListener>();
        QVERIFY(m_device->isListening());
        m_folder->writeOptionIni("127.0.0.1", m_device->port());
    }
    void cleanup() {
        // Every window is gone: its link, and so every connection to the device, ended with it.
        QTRY_COMPARE(m_device->openCount(), 0);
        m_device.reset();
        m_folder.reset();
    }

    void windowLayout() {
        auto window = startPanel();
        QVERIFY(window);
        QCOMPARE(window->windowTitle(), QStringLiteral("Tarvok Control System - VEX640"));
        // Grown by the routing line's strip alone.
        QVERIFY(window->routingLine());
        const QSize size(800, 499 + window->routingLine()->height());
        QCOMPARE(window->size(), size);
        QCOMPARE(window->minimumSize(), size);
        QCOMPARE(window->maximumSize(), size);
        const Qt::WindowFlags flags = window->windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QCOMPARE(window->windowIcon().isNull(), appIcon().isNull());
        QVERIFY(window->link() != nullptr);

        for (const vex::NavButtonDef& d : vex::navButtons()) {
            SkinButton* b = window->navButton(d.id);
            QVERIFY(b);
            QCOMPARE(b->parentWidget(), window.get());
            QCOMPARE(b->geometry(), QRect(d.px().x, d.px().y, d.px().w, d.px().h));
            QCOMPARE(b->isLatching(), d.page != nullptr);
        }
        QCOMPARE(window->navButton(kHostSet)->toolTip(), QStringLiteral("Host Settings"));

        for (int id : kPageButtons) {
            ControlPage* page = window->pageForButton(id);
            QVERIFY(page);
            QCOMPARE(page->parentWidget(), window.get());
            QCOMPARE(page->geometry(), QRect(240, 0, 560, 499));
            QVERIFY(!page->isVisible());
        }

        StatusBar* bar = window->statusBar();
        QCOMPARE(bar->geometry(), QRect(0, 499, 800, 19));
        QCOMPARE(bar->paneCount(), 3);
        int x = 0;
        for (int i = 0; i < 3; ++i) {
            // Panes 0 and 1 as wide as their widest texts, pane 2 the rest of the width.
            for (const QString& text : MainWindow::widestPaneTexts(static_cast<StatusPane>(i)))
                QVERIFY(bar->paneWidth(i) >= bar->widthFor(text));
            QCOMPARE(bar->pane(i)->geometry().x(), x);
            x += bar->paneWidth(i);
            QCOMPARE(bar->pane(i)->frameShadow(), QFrame::Sunken);
        }
        QCOMPARE(x, 800);

        // A shown page spans the height above the status bar; the routing line stays on top of
        // its lower strip.
        window->showPage(window->pageForButton(kSignal));
        ControlPage* page = window->pageForButton(kSignal);
        QCOMPARE(page->geometry(), QRect(240, 0, 560, 499));
        for (QPoint p : {QPoint(100, 508), QPoint(260, 508), QPoint(400, 508), QPoint(790, 514)}) {
            QWidget* top = window->childAt(p);
            QVERIFY(top == bar || bar->isAncestorOf(top));
        }
        for (QPoint p : {QPoint(100, 490), QPoint(260, 490), QPoint(400, 490), QPoint(790, 495)})
            QCOMPARE(window->childAt(p), window->routingLine());
        QWidget* above = window->childAt(QPoint(400, 470));
        QVERIFY(above == page || page->isAncestorOf(above));
    }

    void statusTexts_data() {
        QTest::addColumn<bool>("listening");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("reason");
        QTest::newRow("device listens") << true << kSuccess << QString();
        QTest::newRow("connection refused")
            << false << kFailed << QStringLiteral("connection refused");
    }
    void statusTexts() {
        QFETCH(bool, listening);
        QFETCH(QString, result);
        QFETCH(QString, reason);
        if (!listening) m_folder->writeOptionIni("127.0.0.1", refusedPort());
        auto window = std::make_unique<MainWindow>();
        PaneLog log(window.get());
        window->show();
        // The worker's answer is handled by the event loop, so the first text is still there.
        QCOMPARE(window->paneText(0), kConnecting);
        QVERIFY(window->paneText(1).startsWith(QStringLiteral("Local IP:")));
        QCOMPARE(window->paneText(2), QString());
        QTRY_COMPARE(window->paneText(0), result);
        if (listening) QVERIFY(m_device->waitForAccepted(1));
        QCOMPARE(log.texts(0), QStringList({kConnecting, result}));
        // Pane 1: the address follows its look-up on a helper thread.
        QTRY_COMPARE(log.texts(1), localAddressTexts());
        // Pane 2 carries the reason of a failure; a success leaves it empty.
        if (reason.isEmpty())
            QVERIFY(log.texts(2).isEmpty());
        else
            QCOMPARE(log.texts(2), QStringList({reason}));
        QCOMPARE(window->paneText(2), reason);
    }

    // The host's name is resolved on a helper thread: the first show has "Local IP:" alone, the
    // address follows through the event loop, in the pane and its label.
    void localAddressFollowsItsLookUp() {
        auto window = std::make_unique<MainWindow>();
        PaneLog log(window.get());
        window->show();
        const QStringList expected = localAddressTexts();
        QCOMPARE(window->paneText(1), expected.first());
        QTRY_COMPARE(window->paneText(1), expected.last());
        QCOMPARE(window->statusBar()->shownText(1), expected.last());
        QCOMPARE(log.texts(1), expected);
        // The pane was sized for the widest address: the text shows whole.
        QVERIFY(window->statusBar()->pane(1)->toolTip().isEmpty());
    }

    // Each page is there and hidden from the first show, and a press on each of its buttons,
    // shown from its navigation button, sends what a page of the same table sends on its own,
    // to a real listener.
    void pagesSendAsAlone_data() {
        QTest::addColumn<int>("navId");
        for (int id : kPageButtons) QTest::newRow(qPrintable(QString::number(id))) << id;
    }
    void pagesSendAsAlone() {
        QFETCH(int, navId);
        auto window = std::make_unique<MainWindow>();
        window->show();
        ControlPage* page = window->pageForButton(navId);
        QVERIFY(page);
        QVERIFY(!page->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTRY_COMPARE(window->paneText(0), kSuccess);
        QVERIFY(m_device->waitForAccepted(1));
        QTest::mouseClick(window->navButton(navId), Qt::LeftButton);
        QTRY_VERIFY(page->isVisible());
        // The routing line stays over the pages' bottom strip.
        QCOMPARE(window->childAt(MainWindow::kClientWidth - 2, MainWindow::kRoutingLineTop + 2),
                 window->routingLine());

        RecordingSink alone;
        ControlPage reference(page->def(), &alone);
        reference.show();
        QVERIFY(QTest::qWaitForWindowExposed(&reference));
        for (const vex::ButtonDef& b : page->def().buttons) {
            // A guarded button asks first; its press is tested with the guard.
            if (b.guarded) continue;
            QTest::mousePress(page->button(b.id), Qt::LeftButton);
            QTest::mouseRelease(page->button(b.id), Qt::LeftButton);
            QTest::mousePress(reference.button(b.id), Qt::LeftButton);
            QTest::mouseRelease(reference.button(b.id), Qt::LeftButton);
        }
        QVERIFY(!alone.sent.empty());
        QCOMPARE(m_device->waitForBytes(alone.sent.size()), alone.sent);
    }

    void deviceClosingShowsTheLoss() {
        auto window = startPanel();
        QVERIFY(window);
        QVERIFY(m_device->waitForAccepted(1));
        QTRY_COMPARE(window->paneText(0), kSuccess);
        m_device->closeConnections();
        QTRY_COMPARE(m_device->openCount(), 0);
        QTRY_COMPARE(window->paneText(0), kLost);
        QCOMPARE(window->paneText(2), QStringLiteral("closed by the device"));
        // Without AutoReconnect in option.ini nothing tries again.
        QTest::qWait(300);
        QCOMPARE(window->paneText(0), kLost);
        // One accepted connection in total shows that no second attempt reached the device, which
        // the unchanged pane text alone would not prove.
        QCOMPARE(m_device->acceptedCount(), 1);
    }

    void defaultHostWithoutOptionIni() {
        // Without option.ini the default host is the one shown and asked for; offline, so that
        // it is never dialled from here.
        QFile::remove(QStringLiteral("option.ini"));
        auto window = std::make_unique<MainWindow>(nullptr, MainWindow::StartMode::Offline);
        window->show();
        QCOMPARE(window->paneText(0), QStringLiteral("Connecting to host:192.168.1.1..."));
        QTest::qWait(100);
        QCOMPARE(window->paneText(0), QStringLiteral("Connecting to host:192.168.1.1..."));
        QVERIFY(!QFile::exists(QStringLiteral("option.ini")));
    }

    void startsWithWelcomeAndWhiteFaces() {
        auto window = startPanel();
        QVERIFY(window);
        QCOMPARE(visiblePages(*window), 0);
        for (int id : kPageButtons) {
            SkinButton* b = window->navButton(id);
            QVERIFY(!b->isLatched());
            QVERIFY(!b->faceImage().isNull());
            QCOMPARE(shown(b), face(b, false));
            QVERIFY(b->isLatching());
        }
        // The pages are there, hidden, and have decoded none of their artwork yet.
        for (int id : kPageButtons) {
            ControlPage* page = window->pageForButton(id);
            QVERIFY(page->isHidden());
            QVERIFY(!page->artworkLoaded());
        }
        const QImage welcome = loadBitmapResource(vex::kWelcomeBitmap);
        // The checks above hold with or without artwork; those below compare real picture pixels
        // and would mean nothing without it.
        if (welcome.isNull()) QSKIP("the artwork is not embedded in this build");
        // The welcome picture fills the picture area from the first paint on, and the faces
        // are drawn over it.
        const QImage picture = rgb(window->grab().toImage());
        for (QPoint p : {QPoint(5, 5), QPoint(400, 240), QPoint(790, 470), QPoint(250, 30)})
            QCOMPARE(picture.pixel(p), welcome.pixel(p) | 0xFF000000u);
        for (int id : kPageButtons) {
            SkinButton* b = window->navButton(id);
            const QImage under = rgb(welcome.copy(uncovered(b)));
            // Keeps the comparison of shown() with face() from passing on nothing: a face that
            // drew no pixels would equal the bare background.
            QVERIFY(face(b, false) != under);
            QVERIFY(face(b, true) != face(b, false));
        }
        SkinButton* hostSet = window->navButton(kHostSet);
        QVERIFY(shown(hostSet) != rgb(welcome.copy(uncovered(hostSet))));
    }

    // What reaches the screen at the first paint is the whole window as it draws itself: the
    // surface made and written before the first paint holds none of that early writing.
    void firstFrameIsTheWindow() {
        auto window = startPanel();
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QCoreApplication::processEvents();
        const QImage onScreen = rgb(window->screen()->grabWindow(window->winId()).toImage());
        QCOMPARE(onScreen.size(), window->size());
        QVERIFY(onScreen == rgb(window->grab().toImage()));
    }

    // The picture the window shows is built into the program as ready pixels: the same pixels as
    // the bitmap resource decoded.
    void welcomePictureIsTheBitmap() {
        const QImage bitmap = loadBitmapResource(vex::kWelcomeBitmap);
        if (bitmap.isNull()) QSKIP("the artwork is not embedded in this build");
        const QImage embedded = embeddedImage(kEmbeddedWelcomePicture);
        QCOMPARE(embedded.format(), QImage::Format_RGB32);
        QCOMPARE(embedded.size(), bitmap.size());
        // Neither side is converted here, so the bitmap resource must itself decode to RGB32 for
        // the two to be equal.
        QVERIFY(embedded == bitmap);
        // And it is what the window paints: everything beside the navigation column.
        auto window = startPanel();
        QVERIFY(window);
        const QRect area(MainWindow::kClientWidth - MainWindow::kPageWidth, 0,
                         MainWindow::kPageWidth, bitmap.height());
        QVERIFY(rgb(window->grab(area).toImage()) == bitmap.copy(area));
    }

    // The window icon is built in likewise, with its alpha: the same pixels as the icon's PNG
    // decoded, and the window's icon shows them.
    void windowIconIsTheIconPng() {
        QImage decoded(QStringLiteral(":/icon/128.png"));
        if (decoded.isNull()) QSKIP("the artwork is not embedded in this build");
        decoded.convertTo(QImage::Format_ARGB32_Premultiplied);
        const QImage embedded = embeddedImage(kEmbeddedAppIcon);
        QCOMPARE(embedded.format(), QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(embedded.size(), decoded.size());
        QVERIFY(embedded == decoded);
        auto window = startPanel();
        QVERIFY(window);
        const QImage shown = window->windowIcon()
                                 .pixmap(decoded.size())
                                 .toImage()
                                 .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QVERIFY(shown == decoded);
    }

    // The navigation faces are built into the program likewise, with their alpha: every face
    // and alternate face of the table, the same pixels as the PNG resource decoded, and the
    // buttons show them.
    void navigationFacesAreThePngs_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("png");
        QTest::addColumn<bool>("alternate");
        for (const vex::NavButtonDef& d : vex::navButtons()) {
            QTest::addRow("%d face %d", d.id, d.face) << d.id << d.face << false;
            if (d.alternateFace != 0)
                QTest::addRow("%d alternate %d", d.id, d.alternateFace)
                    << d.id << d.alternateFace << true;
        }
    }
    void navigationFacesAreThePngs() {
        QFETCH(int, button);
        QFETCH(int, png);
        QFETCH(bool, alternate);
        const QImage decoded = loadPngResource(png);
        if (decoded.isNull()) QSKIP("the artwork is not embedded in this build");
        const QImage embedded = embeddedFace(png);
        QVERIFY(!embedded.isNull());
        QCOMPARE(embedded.format(), QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(embedded.size(), decoded.size());
        QVERIFY(embedded == decoded);
        QVERIFY(embedded.hasAlphaChannel());
        auto window = startPanel();
        QVERIFY(window);
        SkinButton* b = window->navButton(button);
        QVERIFY(b);
        QVERIFY((alternate ? b->alternateFaceImage() : b->faceImage()) == decoded);
    }

    void navigationLatchesOneButton() {
        auto window = startPanel();
        QVERIFY(window);
        SkinButton* output = window->navButton(kOutput);
        SkinButton* pip = window->navButton(kPreview);
        // Taken before the first click, as the reference for the look the button must return to
        // when another one takes over.
        const QImage outputWhite = shown(output);

        QTest::mouseClick(output, Qt::LeftButton);
        QVERIFY(window->pageForButton(kOutput)->isVisible());
        QVERIFY(output->isLatched());
        QCOMPARE(visiblePages(*window), 1);

        QTest::mouseClick(pip, Qt::LeftButton);
        QVERIFY(!window->pageForButton(kOutput)->isVisible());
        QVERIFY(window->pageForButton(kPreview)->isVisible());
        QCOMPARE(visiblePages(*window), 1);
        QVERIFY(!output->isLatched());
        QVERIFY(pip->isLatched());
        // Grabbed again and again while events are handled, which gives the button time to return
        // to its look before the click.
        QTRY_COMPARE(shown(output), outputWhite);
        QCOMPARE(shown(pip), face(pip, true));
        // If both faces looked alike, the comparison above could not tell a latched button from an
        // unlatched one.
        QVERIFY(shown(pip) != face(pip, false));

        // The button of the page on view changes nothing.
        QTest::mouseClick(pip, Qt::LeftButton);
        QVERIFY(window->pageForButton(kPreview)->isVisible());
        QCOMPARE(visiblePages(*window), 1);
        QVERIFY(pip->isLatched());
    }

    void releaseOutsideLatchesWithoutPage() {
        auto window = startPanel();
        QVERIFY(window);
        QTest::mouseClick(window->navButton(kSignal), Qt::LeftButton);
        SkinButton* audio = window->navButton(kAudio);
        QTest::mousePress(audio, Qt::LeftButton);
        QTest::qWait(20);  // painted held down
        QTest::mouseMove(audio, QPoint(-30, -30));
        QTest::mouseRelease(audio, Qt::LeftButton, {}, QPoint(-30, -30));
        // Latching follows the release even at (-30, -30), outside the button, but the page does
        // not change. Two buttons are therefore latched at once, this one and that of the page
        // still on view.
        QVERIFY(audio->isLatched());
        QVERIFY(window->pageForButton(kSignal)->isVisible());
        QVERIFY(!window->pageForButton(kAudio)->isVisible());
        QVERIFY(window->navButton(kSignal)->isLatched());
        // It stays latched until another button's page is shown.
        QTest::mouseClick(window->navButton(kOther), Qt::LeftButton);
        QVERIFY(!audio->isLatched());
        QVERIFY(!window->navButton(kSignal)->isLatched());
    }

    void keyInPageShowsWelcome_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Escape") << int(Qt::Key_Escape);
        QTest::newRow("Enter") << int(Qt::Key_Return);
    }
    void keyInPageShowsWelcome() {
        QFETCH(int, key);
        auto window = startPanel();
        QVERIFY(window);
        // Key handling and focusWidget() depend on the focus, so the window has to be active
        // before the test goes on.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        SkinButton* pip = window->navButton(kPreview);
        ControlPage* page = window->pageForButton(kPreview);
        QTest::mouseClick(pip, Qt::LeftButton);
        QVERIFY(page->isVisible());

        // A step button moves its slider; the page keeps that while hidden.
        const vex::ButtonDef* step = nullptr;
        // There is no break, so the last step button with a positive step is used. The positive
        // sign fixes the direction, which the check against the maximum at the end relies on.
        for (const vex::ButtonDef& b : page->def().buttons) {
            if (b.kind == vex::ButtonKind::Step && b.step > 0) step = &b;
        }
        QVERIFY(step);
        SkinButton* stepButton = page->button(step->id);
        const int before = page->sliderPosition(step->slot);
        QTest::mouseClick(stepButton, Qt::LeftButton);
        // Read before the page is hidden, so that it can be compared with the position after the
        // page comes back.
        const int moved = page->sliderPosition(step->slot);
        QCOMPARE(window->focusWidget(), stepButton);

        QTest::keyClick(stepButton, Qt::Key(key));
        QVERIFY(!page->isVisible());
        QCOMPARE(visiblePages(*window), 0);
        // The page takes the key and the window stays open, whereas the same keys on a navigation
        // button end the program, as keysEndTheProgram() checks.
        QVERIFY(window->isVisible());
        QVERIFY(pip->isLatched());

        // The button is still latched, yet a click brings its page back: the click goes by whether
        // the page is on view and not by the latch.
        QTest::mouseClick(pip, Qt::LeftButton);
        QVERIFY(page->isVisible());
        QCOMPARE(page->sliderPosition(step->slot), moved);
        // A slider already at its maximum cannot move further up, so an unchanged position is
        // accepted in that case alone.
        QVERIFY(moved != before || before == page->slider(step->slot)->maximum());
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
        // Key 0 stands for no key at all: the test then calls close() on the window.
        QTest::newRow("close box") << kSignal << 0 << int(QDialog::Rejected);
    }
    void keysEndTheProgram() {
        QFETCH(int, focusId);
        QFETCH(int, key);
        QFETCH(int, result);
        auto window = startPanel();
        QVERIFY(window);
        // Waits until both sides are connected, so that the shutdown is tested with an open
        // connection and waitForEnded(1) has one to see ending.
        QTRY_COMPARE(window->paneText(0), kSuccess);
        QVERIFY(m_device->waitForAccepted(1));
        QSignalSpy finished(window.get(), &QDialog::finished);
        SkinButton* b = window->navButton(focusId);
        b->setFocus();
        if (key == 0)
            window->close();
        else
            QTest::keyClick(b, Qt::Key(key),
                            key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        // Exactly one finished signal is expected; a key handled twice on its way through the
        // widgets would give a second.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), result);
        QVERIFY(!window->isVisible());
        // Once back in the event loop the link is closed and deleted.
        QTRY_VERIFY(window->isShutDown());
        QCOMPARE(window->link(), nullptr);
        QVERIFY(m_device->waitForEnded(1));
        QCOMPARE(m_device->openCount(), 0);
    }

    void windowMenuHasAboutLast() {
        auto window = startPanel();
        QVERIFY(window);
        std::unique_ptr<QMenu> menu = window->createWindowMenu();
        const QList<QAction*> actions = menu->actions();
        QVERIFY(actions.size() >= 3);
        QVERIFY(actions.at(actions.size() - 2)->isSeparator());
        QCOMPARE(actions.last()->text(), QStringLiteral("关于 KT-VEX640(&A)..."));
        QCOMPARE(actions.last(), window->aboutAction());
        QCOMPARE(actions.at(0)->text(), QStringLiteral("Mi&nimize"));
        QCOMPARE(actions.at(1)->text(), QStringLiteral("&Close\tAlt+F4"));
        // Then the connection's entries between separators.
        QCOMPARE(actions.size(), 9);
        QVERIFY(actions.at(2)->isSeparator());
        QCOMPARE(actions.at(3), window->reconnectAction());
        QCOMPARE(actions.at(3)->text(), QStringLiteral("&Reconnect"));
        QVERIFY(!actions.at(3)->isCheckable());
        QCOMPARE(actions.at(4), window->autoReconnectAction());
        QCOMPARE(actions.at(4)->text(), QStringLiteral("Reconnect a&utomatically"));
        QVERIFY(actions.at(4)->isCheckable());
        QVERIFY(!actions.at(4)->isChecked());  // option.ini has no AutoReconnect
        QCOMPARE(actions.at(5), window->webRemoteAction());
        QCOMPARE(actions.at(5)->text(), QStringLiteral("&Web remote\u2026"));
        QCOMPARE(actions.at(6), window->scenesAction());
        QCOMPARE(actions.at(6)->text(), QStringLiteral("&Scenes..."));
        QCOMPARE(window->webRemote(), nullptr);  // option.ini has no WebRemote: nothing served
    }

    void aboutBoxFromContextMenu_data() {
        QTest::addColumn<bool>("keyboard");
        QTest::newRow("right mouse button") << false;
        QTest::newRow("menu key") << true;
    }
    void aboutBoxFromContextMenu() {
        QFETCH(bool, keyboard);
        auto window = startPanel();
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        bool menuSeen = false, aboutSeen = false;
        // Both callbacks are set up before the event that opens the menu. A failed QCOMPARE inside
        // one leaves only that callback, so each sets its flag first and the test checks the flags
        // at the end.
        whenShown<QMenu>([&](QMenu* menu) {
            menuSeen = true;
            QCOMPARE(menu->actions().last()->text(), QStringLiteral("关于 KT-VEX640(&A)..."));
            QTest::keyClick(menu, Qt::Key_A);  // the entry's mnemonic
        });
        whenShown<AboutDialog>([&](AboutDialog* about) {
            aboutSeen = true;
            QCOMPARE(about->windowTitle(), QStringLiteral("About KT-VEX640"));
            QCOMPARE(about->size(), QSize(411, 96));
            QCOMPARE(about->iconLabel()->geometry(), QRect(19, 30, 37, 37));
            QCOMPARE(about->versionLabel()->text(), QStringLiteral("KT-VEX640 1.0 "));
            QCOMPARE(about->versionLabel()->geometry().topLeft(), QPoint(70, 18));
            QCOMPARE(about->secondLine()->geometry().topLeft(), QPoint(70, 44));
            QVERIFY(!about->secondLine()->text().isEmpty());
            QCOMPARE(about->okButton()->geometry(), QRect(312, 12, 87, 28));
            QTest::mouseClick(about->okButton(), Qt::LeftButton);
            QVERIFY(!about->isVisible());
        });
        // Through the window, as the platform delivers them, so Qt makes the context-menu event.
        if (keyboard) {
            // The key goes to the widget with the focus, so this row also covers a menu request
            // that starts at a child of the window.
            window->navButton(kSignal)->setFocus();
            QTest::keyClick(window->windowHandle(), Qt::Key_Menu);
        } else {
            // The point (400, 200) lies in the page area, right of column 240. No page is shown
            // yet, so the click meets the window's own picture.
            QTest::mouseClick(window->windowHandle(), Qt::RightButton, {}, QPoint(400, 200));
        }
        // The about box is opened from the menu, so it is the last thing to appear; once it has
        // been seen, menuSeen can be checked without waiting.
        QTRY_VERIFY(aboutSeen);
        QVERIFY(menuSeen);
        QVERIFY(window->isVisible());
        QCOMPARE(visiblePages(*window), 0);
    }

private:
    std::unique_ptr<ScratchWorkingFolder> m_folder;
    std::unique_ptr<LoopbackListener> m_device;
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
