/*
 * Checks CGdipButton by sending it mouse and key events and comparing grabbed pixels with colours
 * worked out from the test images. A fresh Owner is made for each test; buttons are added to it
 * first, then ShowOwner exposes the window and brings the pointer in. The Owner's paint event
 * hands its off-screen surface to the listed buttons, which take from it the background for their
 * faces. An expected pixel is therefore an image colour, the background at the button's place in
 * the Owner, or a blend of both.
 */
#include <QKeyEvent>
#include <QSignalSpy>
#include <QWidget>
#include <QtTest>
#include <functional>

#include "MouseDriver.h"
#include "TestImages.h"
#include "skin/GdiPlusBitmap.h"
#include "skin/GdipButton.h"
#include "skin/MemDC.h"
#include "skin/ToolTipCtrl.h"

namespace {

// Red carries x and green carries y, so a background cut from the wrong place shows up as a wrong
// colour. Background(40, 15) is (40, 15, 90); red starts again from 0 at x = 256.
QRgb Background(int x, int y) {
    return qRgb(x & 0xFF, y & 0xFF, 90);
}

QImage BackgroundImage(int w, int h, std::function<QRgb(int, int)> pixel = Background) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            image.setPixel(x, y, pixel(x, y));
        }
    }
    return image;
}

// Stands in for a page: paints its background through an off-screen surface and hands the
// surface to its buttons; records keys that reach it.
class Owner : public QWidget {
public:
    // A null image leaves the surface as CMemDC made it; a test may replace the image before or
    // after the window is shown.
    QImage background;
    // The buttons that get a snapshot at each paint. The list does not own them; they are child
    // widgets of the Owner.
    QList<CGdipButton*> buttons;
    QList<int> keys;
    // Counts paint events, so a test can prove that a repaint really took place.
    int erases = 0;

    Owner() {
        // The paint event covers the whole widget through the surface, so Qt need not fill the
        // background first.
        setAttribute(Qt::WA_OpaquePaintEvent);
        resize(300, 200);
        background = BackgroundImage(300, 200);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        ++erases;
        QPainter painter(this);
        CMemDC mem(&painter, rect());
        if (!background.isNull()) {
            mem.SelectBitmap(&background);
        }
        for (CGdipButton* button : buttons) {
            // Must come after SelectBitmap, or the snapshot would lack the background, and before
            // Close, which gives up the surface.
            button->CaptureBackground(mem);
        }
        // Copies the surface to the widget while the painter is still active.
        mem.Close();
    }
    // Qt passes a key event that the focused button ignores on to its parent, so this list shows
    // which keys the button left alone.
    void keyPressEvent(QKeyEvent* event) override { keys << event->key(); }
};

// A parent that only paints a flat colour and gives no snapshots.
class PlainParent : public QWidget {
public:
    // The same value as `dark` in translucentFaceBlendsWithBackground, so that all its rows expect
    // the same pixels.
    QColor colour{20, 20, 40};

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), colour);
    }
};

// Makes SetGreyed callable from the tests. AddButton creates this type, which is what allows
// hoverAndGreyMatrices to cast its result.
class GreyableButton : public CGdipButton {
public:
    using CGdipButton::CGdipButton;
    using CGdipButton::SetGreyed;
};

// Grabs the widget alone, with no parent under it, so any background seen in a button's shot was
// painted by the button. RGB32 makes alpha 255 in each pixel, which lets shots be compared exactly
// with qRgb values.
QImage Shot(QWidget* widget) {
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Compares channel by channel and ignores alpha.
bool Near(QRgb actual, QRgb expected, int tolerance) {
    return qAbs(qRed(actual) - qRed(expected)) <= tolerance &&
           qAbs(qGreen(actual) - qGreen(expected)) <= tolerance &&
           qAbs(qBlue(actual) - qBlue(expected)) <= tolerance;
}

QString Describe(QRgb c) {
    return QStringLiteral("(%1,%2,%3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
}

#define VERIFY_NEAR(actual, expected, tolerance)      \
    QVERIFY2(Near((actual), (expected), (tolerance)), \
             qPrintable(Describe(actual) + QStringLiteral(" vs ") + Describe(expected)))

// Adding 127 before the division rounds to the nearest value. White over (20, 20, 40) at alpha 77
// gives (255 * 77 + 20 * 178 + 127) / 255 = 91 for red and green, and 105 for blue.
QRgb Blend(QRgb over, QRgb under, int alpha) {
    auto mix = [alpha](int a, int b) { return (a * alpha + b * (255 - alpha) + 127) / 255; };
    return qRgb(mix(qRed(over), qRed(under)), mix(qGreen(over), qGreen(under)),
                mix(qBlue(over), qBlue(under)));
}

}  // namespace

class TestButton : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void hoverAndGreyMatrices();
    void faceCutAtButtonEdgeUnscaled();
    void pressedFaceMovesOverUnmovedBackground();
    void translucentFaceBlendsWithBackground_data();
    void translucentFaceBlendsWithBackground();
    void latchingShowsAlternateUntilUnlatch();
    void latchesWhenReleasedOutside();
    void latching_data();
    void latching();
    void facesKeepFirstSnapshot();
    void pressesReported();
    void doubleClickIsTwoPresses();
    void doubleClickEventOrders_data();
    void doubleClickEventOrders();
    void keyboard();
    void tooltip();
    void noFaceImagePaintsNothing_data();
    void noFaceImagePaintsNothing();

private:
    // An id of 0 means that no image is loaded at all, which differs from an id whose image fails
    // to load.
    CGdipButton* AddButton(const QRect& geometry, int face, int alternate = 0);
    void ShowOwner();

    // Set by init and deleted by cleanup around each test function and each data row, so no state
    // passes between them.
    Owner* m_owner = nullptr;
};

void TestButton::init() {
    m_owner = new Owner;
}

void TestButton::cleanup() {
    // Deletes the child buttons as well, so pointers from AddButton end here.
    delete m_owner;
    m_owner = nullptr;
}

// Call it before ShowOwner: a child made after its parent is shown stays hidden, and the first
// paint must already find the button in the list to give it a background.
CGdipButton* TestButton::AddButton(const QRect& geometry, int face, int alternate) {
    auto* button = new GreyableButton(m_owner);
    button->setGeometry(geometry);
    if (face) {
        button->LoadFaceImage(face);
    }
    if (alternate) {
        button->LoadAlternateFaceImage(alternate);
    }
    m_owner->buttons << button;
    return button;
}

// Waits until the window is exposed, so that the Owner has been asked to paint, then puts the
// pointer in the bottom right corner at (299, 199), clear of the buttons the tests add.
void TestButton::ShowOwner() {
    m_owner->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_owner));
    mouse::Prime(m_owner);
}

void TestButton::hoverAndGreyMatrices() {
    auto* button = static_cast<GreyableButton*>(AddButton(QRect(10, 10, 40, 20), testimg::kColour));
    ShowOwner();
    // The faces exist by now because the Owner's paint event called CaptureBackground.
    QVERIFY(button->FacesReady());

    QImage shot = Shot(button);
    // The left half of this image is opaque, so the colour must match exactly.
    QCOMPARE(shot.pixel(5, 5), qRgb(100, 150, 200));

    mouse::Move(button, QPoint(20, 10));
    // Hovering starts from events that the event loop delivers, so the state is polled, not read
    // once.
    QTRY_VERIFY(button->IsHovering());
    shot = Shot(button);
    // Column 5 is in the opaque half and column 30 in the half with alpha 128. With the button at
    // (10, 10), the latter lies over Owner pixel (40, 15), so (118, 170, 223) over (40, 15, 90)
    // comes to (79, 93, 157).
    VERIFY_NEAR(shot.pixel(5, 5), qRgb(118, 170, 223), 1);
    // Alpha unchanged: the brightened colour at half opacity over the background.
    VERIFY_NEAR(shot.pixel(30, 5), Blend(qRgb(118, 170, 223), Background(40, 15), 128), 2);

    button->SetGreyed(true);
    shot = Shot(button);
    // Greying makes the three channels equal and, as the blended pixel after it shows, keeps the
    // alpha. The pointer is still inside, so grey also wins over hover.
    VERIFY_NEAR(shot.pixel(5, 5), qRgb(140, 140, 140), 1);
    VERIFY_NEAR(shot.pixel(30, 5), Blend(qRgb(140, 140, 140), Background(40, 15), 128), 2);
    mouse::Move(m_owner, QPoint(200, 150));
    QTRY_VERIFY(!button->IsHovering());
    VERIFY_NEAR(Shot(button).pixel(5, 5), qRgb(140, 140, 140), 1);  // grey whatever the pointer

    button->Unlatch();  // clears the greyed state too
    QVERIFY(!button->IsGreyed());
    QCOMPARE(Shot(button).pixel(5, 5), qRgb(100, 150, 200));

    // A disabled button shows its ordinary faces, never a focus rectangle.
    button->setFocus();
    // Reads the corner, where a focus rectangle around the edge would show.
    QCOMPARE(Shot(button).pixel(0, 0), qRgb(100, 150, 200));
    button->setEnabled(false);
    QCOMPARE(Shot(button).pixel(5, 5), qRgb(100, 150, 200));
}

// The button is 96 x 41 and the image 98 x 44, so two columns on the right and three rows at the
// bottom must be cut off. Since each image pixel has its own colour, scaling or shifting would
// show as a mismatch.
void TestButton::faceCutAtButtonEdgeUnscaled() {
    CGdipButton* button = AddButton(QRect(20, 30, 96, 41), testimg::kPattern);
    ShowOwner();
    const QImage shot = Shot(button);
    QCOMPARE(shot.size(), QSize(96, 41));
    for (int y = 0; y < 41; ++y) {
        for (int x = 0; x < 96; ++x) {
            if (shot.pixel(x, y) != testimg::PatternPixel(x, y)) {
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
            }
        }
    }
}

// The 20 x 10 image is smaller than the 50 x 30 button, so one shot holds both the face and the
// background around it. Pressing must move the first by one pixel and leave the second where it
// was.
void TestButton::pressedFaceMovesOverUnmovedBackground() {
    const QPoint at(100, 50);
    CGdipButton* button = AddButton(QRect(at, QSize(50, 30)), testimg::kSmall);
    ShowOwner();

    // Returns an empty string when the whole button matches, else a text naming the first wrong
    // pixel. `dx` is the shift on both axes.
    auto check = [&](const QImage& shot, int dx) {
        for (int y = 0; y < 30; ++y) {
            for (int x = 0; x < 50; ++x) {
                // Goes back from the button pixel to the image pixel. With dx = 1, pixel (0, 0)
                // maps to (-1, -1), which is off the face, so Background(100, 50) is expected;
                // pixel (1, 1) maps to image pixel (0, 0).
                const int fx = x - dx;
                const int fy = y - dx;
                const bool onFace = fx >= 0 && fy >= 0 && fx < 20 && fy < 10;
                const QRgb expected =
                    onFace ? testimg::SmallPixel(fx, fy) : Background(at.x() + x, at.y() + y);
                if (shot.pixel(x, y) != expected) {
                    return QStringLiteral("pixel %1,%2 offset %3").arg(x).arg(y).arg(dx);
                }
            }
        }
        return QString();
    };

    QString failure = check(Shot(button), 0);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    mouse::Press(button, QPoint(25, 15));
    QVERIFY(button->isDown());
    failure = check(Shot(button), 1);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    mouse::Release(button, QPoint(25, 15));
    QVERIFY(!button->isDown());
    // After the release the pointer is still over the button, which would show its hover face, so
    // it has to leave before the normal face can be compared.
    mouse::Move(m_owner, QPoint(250, 180));
    QTRY_VERIFY(!button->IsHovering());
    failure = check(Shot(button), 0);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

// The number picks the way the button gets its background: 0 through CaptureBackground, 1 and 2
// from a parent that never calls it.
void TestButton::translucentFaceBlendsWithBackground_data() {
    QTest::addColumn<int>("how");
    QTest::newRow("snapshot from the owner's surface") << 0;
    QTest::newRow("snapshot taken from the shown parent") << 1;
    QTest::newRow("snapshot taken while the parent is grabbed") << 2;
}

void TestButton::translucentFaceBlendsWithBackground() {
    QFETCH(int, how);
    const QRgb dark = qRgb(20, 20, 40);
    // Declared outside the branch because the parent owns the button, which is still used after
    // it. It stays null for the Owner row.
    std::unique_ptr<QWidget> plain;
    CGdipButton* button;
    if (how == 0) {
        // One flat colour in place of the gradient, so the three rows can share their expected
        // pixels.
        m_owner->background = BackgroundImage(300, 200, [dark](int, int) { return dark; });
        button = AddButton(QRect(30, 40, 40, 20), testimg::kTranslucent);
        ShowOwner();
    } else {
        plain = std::make_unique<PlainParent>();
        plain->resize(200, 100);
        button = new CGdipButton(plain.get());
        button->setGeometry(30, 40, 40, 20);
        button->LoadFaceImage(testimg::kTranslucent);
        if (how == 1) {
            plain->show();
            QVERIFY(QTest::qWaitForWindowExposed(plain.get()));
        } else {
            // The parent is never shown here. Grabbing it renders its children too, so the button
            // has to get its background during that grab.
            const QImage whole = plain->grab().toImage();
            QCOMPARE(whole.size(), QSize(200, 100));
        }
    }
    QVERIFY(button->FacesReady());
    const QImage shot = Shot(button);
    // The image has a clear margin of 2 pixels, so the corners must be the background with no
    // trace of white.
    QCOMPARE(shot.pixel(0, 0), dark);  // clear margin: background alone
    QCOMPARE(shot.pixel(39, 19), dark);
    VERIFY_NEAR(shot.pixel(10, 10), Blend(qRgb(255, 255, 255), dark, 77), 1);
    // (37, 17) is the last translucent pixel before the margin, so this also checks that the face
    // is neither shifted nor scaled.
    VERIFY_NEAR(shot.pixel(37, 17), Blend(qRgb(255, 255, 255), dark, 77), 1);
}

void TestButton::latchingShowsAlternateUntilUnlatch() {
    CGdipButton* button = AddButton(QRect(10, 10, 40, 20), testimg::kColour, testimg::kAlternate);
    // Comes after AddButton has loaded the alternate image; the latching test shows that without
    // one the mode is not taken up.
    button->SetLatching();
    ShowOwner();
    QVERIFY(button->IsLatching());
    QVERIFY(!button->IsLatched());
    QCOMPARE(Shot(button).pixel(5, 5), qRgb(100, 150, 200));

    mouse::Press(button, QPoint(20, 10));
    // Latched by the press alone, before any release.
    QVERIFY(button->IsLatched());
    QImage shot = Shot(button);  // alternate pressed: moved by one pixel
    // The face has moved to (1, 1), so the corner shows the Owner's pixel (10, 10), where the
    // button starts.
    QCOMPARE(shot.pixel(0, 0), Background(10, 10));
    QCOMPARE(shot.pixel(1, 1), qRgb(200, 40, 40));
    mouse::Release(button, QPoint(20, 10));
    QVERIFY(button->IsLatched());

    // The release left the pointer inside, so the alternate face appears in its hover form first.
    QTRY_VERIFY(button->IsHovering());
    VERIFY_NEAR(Shot(button).pixel(0, 0), qRgb(223, 55, 55), 1);  // alternate hover
    mouse::Move(m_owner, QPoint(250, 180));
    QTRY_VERIFY(!button->IsHovering());
    shot = Shot(button);
    QCOMPARE(shot.pixel(0, 0), qRgb(200, 40, 40));  // alternate
    // Both corners show the alternate image, so the shift of the pressed face is gone.
    QCOMPARE(shot.pixel(39, 19), qRgb(200, 40, 40));

    // A second press keeps it latched.
    mouse::Click(button, QPoint(20, 10));
    QVERIFY(button->IsLatched());
    mouse::Move(m_owner, QPoint(250, 180));
    QTRY_VERIFY(!button->IsHovering());

    button->Unlatch();
    QVERIFY(!button->IsLatched());
    QCOMPARE(Shot(button).pixel(5, 5), qRgb(100, 150, 200));
}

// The press latches, so letting go elsewhere must not undo it, even though it does not count as a
// click.
void TestButton::latchesWhenReleasedOutside() {
    CGdipButton* button = AddButton(QRect(10, 10, 40, 20), testimg::kColour, testimg::kAlternate);
    button->SetLatching();
    ShowOwner();
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    mouse::Press(button, QPoint(20, 10));
    // The point is relative to the button and far outside its 40 x 20 area. The grab begun by the
    // press still sends the move and the release to the button.
    mouse::Move(button, QPoint(150, 150));
    mouse::Release(button, QPoint(150, 150));
    QCOMPARE(clicked.count(), 0);
    QVERIFY(button->IsLatched());
    mouse::Move(m_owner, QPoint(250, 180));
    QTRY_VERIFY(!button->IsHovering());
    QCOMPARE(Shot(button).pixel(5, 5), qRgb(200, 40, 40));
}

void TestButton::latching_data() {
    QTest::addColumn<int>("alternate");
    QTest::addColumn<bool>("latches");
    QTest::addColumn<bool>("alternateIsBackground");
    QTest::newRow("with alternate image") << testimg::kAlternate << true << false;
    QTest::newRow("without alternate image") << 0 << false << false;
    // Asking for an alternate image is enough to allow latching. Its face then has nothing to
    // draw, so only the background shows.
    QTest::newRow("alternate image failed to load") << testimg::kMissing << true << true;
}

void TestButton::latching() {
    QFETCH(int, alternate);
    QFETCH(bool, latches);
    QFETCH(bool, alternateIsBackground);
    CGdipButton* button = AddButton(QRect(10, 10, 40, 20), testimg::kColour, alternate);
    button->SetLatching();
    ShowOwner();
    QCOMPARE(button->IsLatching(), latches);
    mouse::Click(button, QPoint(20, 10));
    QCOMPARE(button->IsLatched(), latches);
    mouse::Move(m_owner, QPoint(250, 180));
    QTRY_VERIFY(!button->IsHovering());
    // Pixel (5, 5) of a button at (10, 10) lies over Owner pixel (15, 15).
    const QRgb expected = !latches
                              ? qRgb(100, 150, 200)
                              : (alternateIsBackground ? Background(15, 15) : qRgb(200, 40, 40));
    QCOMPARE(Shot(button).pixel(5, 5), expected);
}

// Faces are built from the first background handed over; later paints of the Owner must not
// rebuild them. The translucent image makes a changed background visible in the button.
void TestButton::facesKeepFirstSnapshot() {
    CGdipButton* button = AddButton(QRect(30, 40, 40, 20), testimg::kTranslucent);
    ShowOwner();
    const QImage before = Shot(button);

    m_owner->background =
        BackgroundImage(300, 200, [](int x, int y) { return qRgb(y, 200, x % 256); });
    // Compared with "greater than", since more than one paint may happen.
    const int erases = m_owner->erases;
    m_owner->repaint();
    QVERIFY(m_owner->erases > erases);
    // The owner shows the new background, the button keeps its faces.
    QCOMPARE(Shot(m_owner).pixel(29, 39), qRgb(39, 200, 29));
    // The Owner pixel checked just before lies diagonally next to the button's corner at (30, 40),
    // so old and new backgrounds meet there.
    QCOMPARE(Shot(button), before);
    QCOMPARE(before.pixel(0, 0), Background(30, 40));
}

void TestButton::pressesReported() {
    CGdipButton* button = AddButton(QRect(10, 10, 40, 20), testimg::kColour);
    ShowOwner();
    QSignalSpy presses(button, &CGdipButton::leftButtonDown);
    // Holds the value of isDown() at the moment of each signal, which fixes the order of the two.
    QList<bool> downAtSignal;
    connect(button, &CGdipButton::leftButtonDown, this, [&] { downAtSignal << button->isDown(); });

    mouse::Press(button, QPoint(5, 5));
    QCOMPARE(presses.count(), 1);
    QCOMPARE(downAtSignal, QList<bool>{false});  // before the pressed face shows
    QVERIFY(button->isDown());
    // Runs the event loop for a while, so a repeated signal would have time to arrive.
    QTest::qWait(20);
    QCOMPARE(presses.count(), 1);  // held: no repeat
    mouse::Release(button, QPoint(5, 5));
    QCOMPARE(presses.count(), 1);  // the release reports nothing

    // Only the left button counts, so the number of presses stays at 1.
    mouse::Press(button, QPoint(5, 5), Qt::RightButton);
    mouse::Release(button, QPoint(5, 5), Qt::RightButton);
    QCOMPARE(presses.count(), 1);
}

void TestButton::doubleClickIsTwoPresses() {
    CGdipButton* button = AddButton(QRect(10, 10, 40, 20), testimg::kColour);
    ShowOwner();
    QSignalSpy presses(button, &CGdipButton::leftButtonDown);
    mouse::DoubleClick(button, QPoint(5, 5));
    QCOMPARE(presses.count(), 2);
}

// A double click can reach a widget in either of these orders. Both stand for two presses, so a
// double-click event right after a press must not be counted again.
void TestButton::doubleClickEventOrders_data() {
    QTest::addColumn<QList<int>>("events");
    const int press = QEvent::MouseButtonPress;
    const int release = QEvent::MouseButtonRelease;
    const int dbl = QEvent::MouseButtonDblClick;
    QTest::newRow("second press delivered as the double click")
        << QList<int>{press, release, dbl, release};
    QTest::newRow("second press delivered before the double click")
        << QList<int>{press, release, press, dbl, release};
}

// Sends the events straight to the button, past the window, so that exactly the order in the row
// is tested.
void TestButton::doubleClickEventOrders() {
    QFETCH(QList<int>, events);
    CGdipButton* button = AddButton(QRect(10, 10, 40, 20), testimg::kColour);
    ShowOwner();
    QSignalSpy presses(button, &CGdipButton::leftButtonDown);
    const QPointF local(5, 5);
    const QPointF global = button->mapToGlobal(local);
    for (int type : events) {
        // This argument lists the buttons down after the event, so a release of the only one
        // leaves none.
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(QEvent::Type(type), local, local, global, Qt::LeftButton, held,
                          Qt::NoModifier);
        // sendEvent returns after the event is handled, so the event may live on the stack and the
        // count is final after the loop.
        QCoreApplication::sendEvent(button, &event);
    }
    QCOMPARE(presses.count(), 2);
}

// Space clicks the button but is no mouse press, so leftButtonDown stays silent. Return, Enter and
// Escape must pass through to the Owner without clicking.
void TestButton::keyboard() {
    CGdipButton* button = AddButton(QRect(10, 10, 40, 20), testimg::kColour);
    ShowOwner();
    QSignalSpy presses(button, &CGdipButton::leftButtonDown);
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Space);
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(presses.count(), 0);
    QTest::keyClick(button, Qt::Key_Return);
    QTest::keyClick(button, Qt::Key_Enter);
    QTest::keyClick(button, Qt::Key_Escape);
    QCOMPARE(m_owner->keys, (QList<int>{Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}));
    QCOMPARE(clicked.count(), 1);
}

void TestButton::tooltip() {
    CGdipButton* plain = AddButton(QRect(10, 10, 40, 20), testimg::kColour);
    CGdipButton* tipped = AddButton(QRect(10, 100, 40, 20), testimg::kColour);
    // Empty text must not create a control, neither here nor later on hover.
    plain->SetTooltip(QString());
    QVERIFY(!plain->HasTooltipControl());
    tipped->SetTooltip(QStringLiteral("Host Settings"));
    QVERIFY(tipped->HasTooltipControl());
    ShowOwner();

    // No text: hover works, and no control ever appears.
    mouse::Move(plain, QPoint(20, 10));
    QTRY_VERIFY(plain->IsHovering());
    VERIFY_NEAR(Shot(plain).pixel(5, 5), qRgb(118, 170, 223), 1);
    QVERIFY(!plain->HasTooltipControl());
    mouse::Move(m_owner, QPoint(250, 180));
    QTRY_VERIFY(!plain->IsHovering());
    QVERIFY(!plain->HasTooltipControl());

    // Used only up to the next SetTooltip. Later checks ask TooltipControl() again, because
    // hovering renews the control.
    const CToolTipCtrl* control = tipped->TooltipControl();
    QCOMPARE(control->Text(), QStringLiteral("Host Settings"));
    QCOMPARE(control->GetToolCount(), 1);
    // The area is in the button's own coordinates: it starts at (0, 0) although the button sits at
    // (10, 100).
    QCOMPARE(control->ToolRect(), QRect(0, 0, 40, 20));
    QCOMPARE(control->InitialDelay(), 2000);
    QCOMPARE(control->AutoPopDelay(), 20000);
    QCOMPARE(control->ReshowDelay(), 400);
    QVERIFY(control->IsActive());

    // The second argument switches the control off but keeps it and its text.
    tipped->SetTooltip(QStringLiteral("Host Settings"), false);
    QVERIFY(!tipped->TooltipControl()->IsActive());
    tipped->SetTooltip(QString(), true);  // empty text changes nothing
    QVERIFY(!tipped->TooltipControl()->IsActive());
    QCOMPARE(tipped->TooltipText(), QStringLiteral("Host Settings"));

    // Hovering renews the control, active again.
    mouse::Move(tipped, QPoint(20, 10));
    QTRY_VERIFY(tipped->IsHovering());
    QVERIFY(tipped->HasTooltipControl());
    QVERIFY(tipped->TooltipControl()->IsActive());
    QCOMPARE(tipped->TooltipControl()->Text(), QStringLiteral("Host Settings"));
}

void TestButton::noFaceImagePaintsNothing_data() {
    QTest::addColumn<int>("face");
    QTest::newRow("no image given") << 0;
    QTest::newRow("image failed to load") << testimg::kMissing;
}

// A button without faces must still report presses.
void TestButton::noFaceImagePaintsNothing() {
    QFETCH(int, face);
    CGdipButton* button = AddButton(QRect(60, 70, 40, 20), face);
    ShowOwner();
    QVERIFY(!button->FacesReady());
    QSignalSpy presses(button, &CGdipButton::leftButtonDown);
    mouse::Click(button, QPoint(5, 5));
    QCOMPARE(presses.count(), 1);
    // What shows under the button is the owner's own painting.
    const QImage whole = Shot(m_owner);
    // (60, 70) and (99, 89) are the first and last pixels under the button. The grab of the Owner
    // includes its children, so anything the button painted there would show.
    QCOMPARE(whole.pixel(60, 70), Background(60, 70));
    QCOMPARE(whole.pixel(99, 89), Background(99, 89));
}

QTEST_MAIN(TestButton)
#include "tst_button.moc"
