// SkinButton on a page-like parent that paints its own background: the faces over the
// parent's pixels, the pointer and latch states, presses, keys and the tooltip.
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QStyle>
#include <QToolTip>
#include <QWidget>
#include <QtTest>
#include <cmath>
#include <functional>

#include "skin/resources.h"
#include "skin/skinbutton.h"
#include "tests/skin/mousedriver.h"
#include "tests/skin/pixels.h"
#include "tests/skin/testimages.h"

using pixels::blend;
using pixels::shot;

namespace {

// Encodes the position in the colour: (40, 15) gives (40, 15, 90), so a parent pixel drawn one
// place off shows as a wrong value. Red repeats from x = 256 on, green does not within the owner's
// 200 rows.
QRgb background(int x, int y) {
    return qRgb(x & 0xFF, y & 0xFF, 90);
}

// Calls pixel once per position, with the parent's coordinates when the image serves as the
// owner's backdrop. RGB32 has no alpha, so the result is opaque; QImage's == also compares
// formats, which matters where a copy of it is compared with a whole shot.
QImage backgroundImage(int w, int h, std::function<QRgb(int, int)> pixel = background) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            image.setPixel(x, y, pixel(x, y));
        }
    }
    return image;
}

// Stands in for a page: paints its background image in its own paint event; records keys that
// reach it.
class Owner : public QWidget {
public:
    // Tests may replace this before the first paint; later a repaint is needed for it to show. It
    // should stay 300 x 200, the widget's size, since paintEvent draws nothing beyond it.
    QImage backdrop;
    // Keys end up here only when the focused button ignores them, because Qt then passes a key
    // event on to the parent.
    QList<int> keys;
    int paints = 0;

    Owner() {
        // Tells Qt not to erase the widget before paintEvent, so paintEvent must cover every pixel
        // itself. The backdrop does so because it has the widget's size.
        setAttribute(Qt::WA_OpaquePaintEvent);
        resize(300, 200);
        backdrop = backgroundImage(300, 200);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        ++paints;
        QPainter painter(this);
        painter.drawImage(0, 0, backdrop);
    }
    void keyPressEvent(QKeyEvent* event) override { keys << event->key(); }
};

// A parent that only paints a flat colour.
class PlainParent : public QWidget {
public:
    // The same colour as dark in translucentFaceBlendsWithBackground, so that test can expect the
    // same pixels over either kind of parent.
    QColor colour{20, 20, 40};

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), colour);
    }
};

// Makes the greying calls public for the tests. addButton and addPillButton create this type but
// return SkinButton*, which is why the static_casts back to GreyableButton are valid.
class GreyableButton : public SkinButton {
public:
    using SkinButton::isGreyed;
    using SkinButton::setGreyed;
    using SkinButton::SkinButton;
};

// The faces as they were composed before the button drew over its parent: a black RGB32
// surface of the button's size, the parent's pixels under the button, then the face image
// with smooth scaling. The colour variants use the matrices below on un-premultiplied pixels.
QImage composed(const QImage& under, const QImage* image, const QRect& target,
                const QRect& source) {
    // The target may reach past this surface and is then cut, not shrunk: a 98 x 44 face on a 96 x
    // 41 button loses two columns and three rows.
    QImage face(under.size(), QImage::Format_RGB32);
    face.fill(Qt::black);
    QPainter painter(&face);
    painter.drawImage(QPoint(0, 0), under);
    // A null image leaves the parent's pixels alone, as for a button without a face.
    if (image) {
        // Smoothing matters only when target and source differ in size, such as the 90 x 38
        // alternate stretched to 98 x 44; at equal sizes the pixels are blended unscaled.
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, *image, source);
    }
    return face;
}

// Clamps before rounding, so brightening cannot overflow a channel: 255 becomes 1.1 of full scale
// and stays 255, while 200 gives 222.75 and rounds to 223.
int unitTo255(float v) {
    return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

// r, g, b -> 1.05 v + 0.05 (brighten) or 0.3 r + 0.59 g + 0.11 b (grey); alpha unchanged.
QImage matrixVariant(const QImage& image, bool grey) {
    // Un-premultiplied pixels are needed because the added 0.05 and the clamping must act on the
    // true colour, not on one already scaled by alpha. A clear pixel becomes (13, 13, 13) at alpha
    // 0, which still draws nothing.
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = out.pixel(x, y);
            const float r = static_cast<float>(qRed(p)) / 255.0f;
            const float g = static_cast<float>(qGreen(p)) / 255.0f;
            const float b = static_cast<float>(qBlue(p)) / 255.0f;
            if (grey) {
                const int v = unitTo255(0.3f * r + 0.59f * g + 0.11f * b);
                out.setPixel(x, y, qRgba(v, v, v, qAlpha(p)));
            } else {
                out.setPixel(x, y,
                             qRgba(unitTo255(1.05f * r + 0.05f), unitTo255(1.05f * g + 0.05f),
                                   unitTo255(1.05f * b + 0.05f), qAlpha(p)));
            }
        }
    }
    return out;
}

// A pill-shaped translucent face with coloured, anti-aliased edges, like the panel's.
QImage pillFace(QSize size, QColor fill, QColor edge) {
    // Starts fully clear, so the corners outside the pill let the parent through; the tests rely
    // on that when they check corner pixels.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(edge, 2));
    painter.setBrush(fill);
    // For a 98 x 44 image this is x from 2.5 to 94.5 and y from 2.5 to 40.5. The two-pixel pen
    // adds one on each side, so the outline starts 1.5 pixels in and its lower edge is cut by a
    // button 41 high.
    const QRectF r = QRectF(image.rect()).adjusted(2.5, 2.5, -3.5, -3.5);
    painter.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    // A slanted line across the face breaks its symmetry, so a face that is shifted or scaled
    // wrongly differs inside the pill too and not only along its edge.
    painter.setPen(QColor(250, 240, 30, 200));
    painter.drawLine(QPointF(12, size.height() / 2.0), QPointF(size.width() - 12, 8));
    // Finishes painting before the image is handed back, as it should not be used while a painter
    // is still active on it.
    painter.end();
    return image;
}

// RGB of premultiplied pixels scaled by `percent` where alpha is 0, by nothing where it is 255,
// in proportion between; alpha unchanged.
QImage darkenedVariant(const QImage& image, int percent) {
    // Works on premultiplied values, so only the face's own share of the blend is darkened, not
    // the parent's. A fully clear pixel has zero colour here and stays zero, leaving the parent as
    // it is.
    QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < out.height(); ++y) {
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = out.pixel(x, y);
            // At 60 percent, alpha 0 keeps 0.6, alpha 255 keeps 1 and alpha 80 keeps about 0.725,
            // so premultiplied white at alpha 80 goes from 80 to 58. The factor never exceeds 1,
            // so no channel can rise above its alpha.
            const double keep = (percent + (100 - percent) * qAlpha(p) / 255.0) / 100.0;
            auto scale = [keep](int v) { return static_cast<int>(std::lround(v * keep)); };
            out.setPixel(x, y, qRgba(scale(qRed(p)), scale(qGreen(p)), scale(qBlue(p)), qAlpha(p)));
        }
    }
    return out;
}

// The weights add up to 1000, so the result stays within 0 to 255; the integer division drops the
// fraction.
int luminance(QRgb c) {
    return (299 * qRed(c) + 587 * qGreen(c) + 114 * qBlue(c)) / 1000;
}

// Compares only the colour bits, so the alpha byte of either the image or the wanted colour has no
// influence on the count.
int countColour(const QImage& image, QRgb colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) ++n;
    return n;
}

}  // namespace

// QtTest runs each private slot as a test, once for every row its _data slot adds, with init
// before and cleanup after each run. The helpers below are ordinary private methods because as
// slots they would be run as tests. A typical test adds a button, shows the owner, drives the
// pointer or keys and compares rendered pixels.
class TestSkinButton : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void everyFaceAsComposedOverTheParent_data();
    void everyFaceAsComposedOverTheParent();
    void hoverAndGreyMatrices();
    void faceCutAtButtonEdgeUnscaled();
    void pressedFaceMovesOverUnmovedBackground();
    void translucentFaceBlendsWithBackground_data();
    void translucentFaceBlendsWithBackground();
    void faceFollowsTheParentsBackground();
    void latchingShowsAlternateUntilUnlatch();
    void latchesWhenReleasedOutside();
    void latching_data();
    void latching();
    void pressesReported();
    void doubleClickIsTwoPresses();
    void doubleClickEventOrders_data();
    void doubleClickEventOrders();
    void keyboard();
    void spaceIsAPressOncePerKeyPress();
    void focusRingOnlyForKeyboardFocus();
    void tooltip();
    void tooltipShownAfterRest();
    void tooltipWaitsForTwoSecondsOfRest();
    void noFaceImagePaintsNothing_data();
    void noFaceImagePaintsNothing();
    void imagesAsGiven();
    void selectedHoldsThePressedFaceInsideAnAmberBand_data();
    void selectedHoldsThePressedFaceInsideAnAmberBand();
    void selectedLooksDifferFromThePointerLooks();
    void otherFacesUnchangedBySelection_data();
    void otherFacesUnchangedBySelection();

private:
    // The pill face on the page-like gradient, 96 x 41 at (37, 61), as on the panel.
    SkinButton* addPillButton();
    // An id of 0 means that the image is not given at all, which differs from an id that fails to
    // load: see latching_data.
    SkinButton* addButton(const QRect& geometry, int face, int alternate = 0);
    void showOwner();

    // New for each run and owner of the buttons added to it, so button pointers are valid only
    // until cleanup.
    Owner* m_owner = nullptr;
};

void TestSkinButton::init() {
    m_owner = new Owner;
}

void TestSkinButton::cleanup() {
    // The tooltip belongs to the application, not to the owner, so it could outlast the deletion
    // below and be seen by the next test.
    QToolTip::hideText();
    // Deletes the buttons as well, since they are its children. This runs even when a failed check
    // has left the test early.
    delete m_owner;
    m_owner = nullptr;
}

SkinButton* TestSkinButton::addButton(const QRect& geometry, int face, int alternate) {
    // Created as a child of the owner, which deletes it. Buttons are added before showOwner
    // because a child is shown along with its parent, but one added to a visible parent stays
    // hidden until it is shown itself.
    auto* button = new GreyableButton(m_owner);
    button->setGeometry(geometry);
    // Skipping the call for 0 keeps the button in the state of never having been given a face,
    // apart from the failed load that a missing id causes.
    if (face) {
        button->loadFaceImage(face);
    }
    if (alternate) {
        button->loadAlternateFaceImage(alternate);
    }
    return button;
}

void TestSkinButton::showOwner() {
    // Waiting for the window to be exposed comes before any pointer work, so that the events and
    // shots that follow deal with a window that is really up.
    m_owner->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_owner));
    mouse::prime(m_owner);
}

void TestSkinButton::everyFaceAsComposedOverTheParent_data() {
    // Face values pass through the table as int and are cast back in the test. The two selected
    // looks are left out; the test's switch fails on them.
    QTest::addColumn<int>("face");
    QTest::newRow("standard") << int(SkinButton::Face::Standard);
    QTest::newRow("pressed") << int(SkinButton::Face::Pressed);
    QTest::newRow("hover") << int(SkinButton::Face::Hover);
    QTest::newRow("alternate") << int(SkinButton::Face::Alternate);
    QTest::newRow("alternate pressed") << int(SkinButton::Face::AlternatePressed);
    QTest::newRow("alternate hover") << int(SkinButton::Face::AlternateHover);
    QTest::newRow("grey") << int(SkinButton::Face::Grey);
}

// Brings the button into the wanted state through real input, confirms the state with face(), and
// only then compares the shot with a face put together independently by composed.
void TestSkinButton::everyFaceAsComposedOverTheParent() {
    using Face = SkinButton::Face;
    QFETCH(int, face);
    const auto wanted = static_cast<Face>(face);
    // A page-like gradient, a translucent face cut by the button's edge, and an alternate face
    // of another size, fitted to the face's.
    m_owner->backdrop = backgroundImage(300, 200, [](int x, int y) {
        // The gradient varies in both directions and stays in range: blue is at most 255 + 7 - 7 =
        // 255 on the top row. At (37, 61), the button's corner, it is (104, 171, 233).
        return qRgb(116 - y / 5, 190 - y / 3 + (x & 3), 255 - y / 3 + (x & 7) - 7);
    });
    const QImage faceImage = pillFace(QSize(98, 44), QColor(255, 255, 255, 80), Qt::white);
    const QImage alternateImage =
        pillFace(QSize(90, 38), QColor(230, 60, 40, 170), QColor(255, 200, 0));
    // Two columns and three rows smaller than the 98 x 44 face, so the right and lower edges cut
    // it.
    const QRect geometry(37, 61, 96, 41);
    auto* button = new GreyableButton(m_owner);
    button->setGeometry(geometry);
    button->setFaceImage(faceImage);
    button->setAlternateFaceImage(alternateImage);
    const bool alternate = wanted == Face::Alternate || wanted == Face::AlternatePressed ||
                           wanted == Face::AlternateHover;
    if (alternate) {
        button->setLatching();  // else the alternate face never shows
    }
    showOwner();

    const QPoint inside(48, 20);
    if (alternate) {
        // The click latches the button and leaves the pointer on it, so the plain alternate look
        // needs the move away further down, or the hover variant would show.
        mouse::click(button, inside);
        QVERIFY(button->isLatched());
    }
    if (wanted == Face::Grey) {
        button->setGreyed(true);
    }
    if (wanted == Face::Pressed || wanted == Face::AlternatePressed) {
        mouse::press(button, inside);
        QVERIFY(button->isDown());
    } else if (wanted == Face::Hover || wanted == Face::AlternateHover) {
        mouse::move(button, inside);
        // Waits instead of checking once, since entering and leaving are noticed through events
        // that may still be on their way.
        QTRY_VERIFY(button->isHovering());
    } else {
        mouse::move(m_owner, QPoint(290, 190));
        QTRY_VERIFY(!button->isHovering());
    }
    // Checks the state before the pixels, so that a wrong state is reported as such and not as a
    // picture that differs.
    QCOMPARE(int(button->face()), face);

    const QImage under = m_owner->backdrop.copy(geometry);
    const QImage* image = alternate ? &alternateImage : &faceImage;
    // The target is the standard face's rectangle for the alternate image as well; that is what
    // stretches 90 x 38 to 98 x 44 in the plain and pressed looks.
    const QRect at = faceImage.rect();
    QImage variant;
    QImage expected;
    switch (wanted) {
        case Face::Standard:
        case Face::Alternate:
            expected = composed(under, image, at, image->rect());
            break;
        case Face::Pressed:
        case Face::AlternatePressed:
            // Only the face moves, one pixel right and down; the parent's pixels in under stay
            // where they are.
            expected = composed(under, image, at.translated(1, 1), image->rect());
            break;
        case Face::Hover:
        case Face::AlternateHover:
            variant = matrixVariant(*image, false);
            // The source is the standard face's rectangle here, not the image's own. QPainter
            // trims source and target alike where the source goes past the image, so the 90 x 38
            // alternate appears at its own size at the top left, unlike the stretched plain and
            // pressed looks.
            expected = composed(under, &variant, at, at);
            break;
        case Face::Grey:
            variant = matrixVariant(*image, true);
            expected = composed(under, &variant, at, at);
            break;
        case Face::Selected:
        case Face::SelectedHover:
            QFAIL("the selected looks have their own test");
    }
    const QImage actual = shot(button);
    VERIFY_SAME_PIXELS(actual, expected, 1);
    QVERIFY(actual != under);  // the face shows
    // Around the button the parent is untouched.
    const QImage whole = shot(m_owner);
    QCOMPARE(whole.pixel(geometry.left() - 1, geometry.top()),
             m_owner->backdrop.pixel(geometry.left() - 1, geometry.top()));
    // QRect's right() and bottom() are the last pixels inside, here 132 and 101, so adding 1 gives
    // the first one outside. The uncut face would reach column 134, so a missing clip could show
    // here.
    QCOMPARE(whole.pixel(geometry.right() + 1, geometry.bottom()),
             m_owner->backdrop.pixel(geometry.right() + 1, geometry.bottom()));
    QCOMPARE(whole.pixel(geometry.left(), geometry.bottom() + 1),
             m_owner->backdrop.pixel(geometry.left(), geometry.bottom() + 1));
    // Ends the press while the button still exists, before cleanup deletes it.
    if (button->isDown()) {
        mouse::release(button, inside);
    }
}

void TestSkinButton::hoverAndGreyMatrices() {
    auto* button = static_cast<GreyableButton*>(addButton(QRect(10, 10, 40, 20), testimg::kColour));
    showOwner();

    QImage image = shot(button);
    // The left half of this face is opaque, so the parent has no part in the value.
    QCOMPARE(image.pixel(5, 5), qRgb(100, 150, 200));

    mouse::move(button, QPoint(20, 10));
    QTRY_VERIFY(button->isHovering());
    image = shot(button);
    // From (100, 150, 200): 1.05 times each channel plus 12.75 gives 117.75, 170.25 and 222.75,
    // which round to these values.
    VERIFY_NEAR(image.pixel(5, 5), qRgb(118, 170, 223), 1);
    // Alpha unchanged: the brightened colour at half opacity over the background.
    VERIFY_NEAR(image.pixel(30, 5), blend(qRgb(118, 170, 223), background(40, 15), 128), 2);

    button->setGreyed(true);
    image = shot(button);
    // 0.3 x 100 + 0.59 x 150 + 0.11 x 200 is 140.5, so rounding may end on either side of the
    // half.
    VERIFY_NEAR(image.pixel(5, 5), qRgb(140, 140, 140), 1);
    VERIFY_NEAR(image.pixel(30, 5), blend(qRgb(140, 140, 140), background(40, 15), 128), 2);
    mouse::move(m_owner, QPoint(200, 150));
    QTRY_VERIFY(!button->isHovering());
    VERIFY_NEAR(shot(button).pixel(5, 5), qRgb(140, 140, 140), 1);  // grey whatever the pointer

    button->unlatch();  // clears the greyed state too
    QVERIFY(!button->isGreyed());
    QCOMPARE(shot(button).pixel(5, 5), qRgb(100, 150, 200));

    // A disabled button shows its ordinary faces, never a focus rectangle.
    button->setFocus();
    // The corner is where a focus ring would be white. setFocus without a reason counts as focus
    // set by the program, which brings no ring.
    QCOMPARE(shot(button).pixel(0, 0), qRgb(100, 150, 200));
    button->setEnabled(false);
    QCOMPARE(shot(button).pixel(5, 5), qRgb(100, 150, 200));
}

void TestSkinButton::faceCutAtButtonEdgeUnscaled() {
    SkinButton* button = addButton(QRect(20, 30, 96, 41), testimg::kPattern);
    showOwner();
    const QImage image = shot(button);
    QCOMPARE(image.size(), QSize(96, 41));
    for (int y = 0; y < 41; ++y) {
        for (int x = 0; x < 96; ++x) {
            // The comparison is exact, without tolerance. In this pattern red follows the column
            // and green the row, so any scaling or shift changes some pixel.
            if (image.pixel(x, y) != testimg::patternPixel(x, y)) {
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
            }
        }
    }
    // The face's last columns and rows, beyond the button, are not drawn on the parent.
    const QImage whole = shot(m_owner);
    // The button covers columns 20 to 115 and rows 30 to 70. The uncut face would go on to column
    // 117 and row 73, so both points would show it.
    QCOMPARE(whole.pixel(116, 35), background(116, 35));
    QCOMPARE(whole.pixel(30, 71), background(30, 71));
}

void TestSkinButton::pressedFaceMovesOverUnmovedBackground() {
    const QPoint at(100, 50);
    // The button is larger than its 20 x 10 face, so the shot also contains background that must
    // stay still while the face moves.
    SkinButton* button = addButton(QRect(at, QSize(50, 30)), testimg::kSmall);
    showOwner();

    // Returns a text for the first wrong pixel, or an empty string; QtTest's checking macros
    // return without a value and so cannot be used inside a lambda that returns one.
    auto check = [&](const QImage& image, int dx) {
        for (int y = 0; y < 30; ++y) {
            for (int x = 0; x < 50; ++x) {
                const int fx = x - dx;
                const int fy = y - dx;
                // With offset 1, pixel (0, 0) maps to (-1, -1), off the face, and must show
                // background(100, 50), while pixel (1, 1) must show the face's own (0, 0).
                const bool onFace = fx >= 0 && fy >= 0 && fx < 20 && fy < 10;
                const QRgb expected =
                    onFace ? testimg::smallPixel(fx, fy) : background(at.x() + x, at.y() + y);
                if (image.pixel(x, y) != expected) {
                    return QStringLiteral("pixel %1,%2 offset %3").arg(x).arg(y).arg(dx);
                }
            }
        }
        return QString();
    };

    QString failure = check(shot(button), 0);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    // The point lies beyond the 20 x 10 face but within the button: a press counts on the whole
    // widget, not just on the image.
    mouse::press(button, QPoint(25, 15));
    QVERIFY(button->isDown());
    failure = check(shot(button), 1);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    mouse::release(button, QPoint(25, 15));
    QVERIFY(!button->isDown());
    // After the release the pointer is still on the button, and the hover face would not match the
    // exact colours checked next.
    mouse::move(m_owner, QPoint(250, 180));
    QTRY_VERIFY(!button->isHovering());
    failure = check(shot(button), 0);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

void TestSkinButton::translucentFaceBlendsWithBackground_data() {
    QTest::addColumn<int>("how");
    QTest::newRow("over the owner's background") << 0;
    QTest::newRow("over a shown plain parent") << 1;
    QTest::newRow("over a plain parent grabbed without being shown") << 2;
}

void TestSkinButton::translucentFaceBlendsWithBackground() {
    QFETCH(int, how);
    const QRgb dark = qRgb(20, 20, 40);
    // Declared outside the branches so that the parent, and with it the button it owns, lasts
    // until the shots at the end.
    std::unique_ptr<QWidget> plain;
    SkinButton* button;
    if (how == 0) {
        // A flat backdrop in PlainParent's colour lets all three rows share the expectations
        // below.
        m_owner->backdrop = backgroundImage(300, 200, [dark](int, int) { return dark; });
        button = addButton(QRect(30, 40, 40, 20), testimg::kTranslucent);
        showOwner();
    } else {
        plain = std::make_unique<PlainParent>();
        plain->resize(200, 100);
        button = new SkinButton(plain.get());
        button->setGeometry(30, 40, 40, 20);
        button->loadFaceImage(testimg::kTranslucent);
        if (how == 1) {
            plain->show();
            QVERIFY(QTest::qWaitForWindowExposed(plain.get()));
        } else {
            // grab renders a widget that has never been shown, so this row covers painting without
            // a window on the screen.
            const QImage whole = plain->grab().toImage();
            QCOMPARE(whole.size(), QSize(200, 100));
        }
    }
    const QImage image = shot(button);
    QCOMPARE(image.pixel(0, 0), dark);  // clear margin: background alone
    QCOMPARE(image.pixel(39, 19), dark);
    // White at alpha 77 over (20, 20, 40) gives about (91, 91, 105): 77 from the white plus
    // 178/255 of the parent.
    VERIFY_NEAR(image.pixel(10, 10), blend(qRgb(255, 255, 255), dark, 77), 1);
    // The last translucent pixel before the clear margin, as the face is filled only up to column
    // 37 and row 17.
    VERIFY_NEAR(image.pixel(37, 17), blend(qRgb(255, 255, 255), dark, 77), 1);
}

void TestSkinButton::faceFollowsTheParentsBackground() {
    // The button keeps nothing of the parent: a new background shows under the same face.
    SkinButton* button = addButton(QRect(30, 40, 40, 20), testimg::kTranslucent);
    showOwner();
    const QImage before = shot(button);
    QCOMPARE(before.pixel(0, 0), background(30, 40));
    VERIFY_NEAR(before.pixel(10, 10), blend(qRgb(255, 255, 255), background(40, 50), 77), 1);

    // Swaps the roles of x and y and fixes green at 200, so old and new background differ clearly
    // at the checked points: next(30, 40) is (40, 200, 30), where background gave (30, 40, 90).
    const auto next = [](int x, int y) { return qRgb(y, 200, x % 256); };
    m_owner->backdrop = backgroundImage(300, 200, next);
    // Counting paint events shows that the owner really painted again, so the shots after it test
    // the button over new pixels.
    const int paints = m_owner->paints;
    m_owner->repaint();
    QVERIFY(m_owner->paints > paints);
    // This point lies diagonally outside the button's corner at (30, 40), so it shows the owner's
    // new backdrop alone.
    QCOMPARE(shot(m_owner).pixel(29, 39), qRgb(39, 200, 29));
    const QImage after = shot(button);
    QCOMPARE(after.pixel(0, 0), next(30, 40));
    QCOMPARE(after.pixel(39, 19), next(69, 59));
    VERIFY_NEAR(after.pixel(10, 10), blend(qRgb(255, 255, 255), next(40, 50), 77), 1);
}

void TestSkinButton::latchingShowsAlternateUntilUnlatch() {
    SkinButton* button = addButton(QRect(10, 10, 40, 20), testimg::kColour, testimg::kAlternate);
    button->setLatching();
    showOwner();
    QVERIFY(button->isLatching());
    QVERIFY(!button->isLatched());
    QCOMPARE(shot(button).pixel(5, 5), qRgb(100, 150, 200));

    mouse::press(button, QPoint(20, 10));
    // Latching happens on the press itself, not on the click that the release completes;
    // latchesWhenReleasedOutside depends on this.
    QVERIFY(button->isLatched());
    QImage image = shot(button);  // alternate pressed: moved by one pixel
    // The pressed look is moved by one pixel, so the button's first row and column show the
    // parent.
    QCOMPARE(image.pixel(0, 0), background(10, 10));
    QCOMPARE(image.pixel(1, 1), qRgb(200, 40, 40));
    mouse::release(button, QPoint(20, 10));
    QVERIFY(button->isLatched());

    QTRY_VERIFY(button->isHovering());
    // 200 and 40 brightened are 222.75 and 54.75, which round to 223 and 55.
    VERIFY_NEAR(shot(button).pixel(0, 0), qRgb(223, 55, 55), 1);  // alternate hover
    mouse::move(m_owner, QPoint(250, 180));
    QTRY_VERIFY(!button->isHovering());
    image = shot(button);
    QCOMPARE(image.pixel(0, 0), qRgb(200, 40, 40));  // alternate
    // In this corner the standard face is half transparent, so the full colour shows that the
    // alternate replaces that face and is not drawn over it.
    QCOMPARE(image.pixel(39, 19), qRgb(200, 40, 40));

    // A second press keeps it latched.
    mouse::click(button, QPoint(20, 10));
    QVERIFY(button->isLatched());
    mouse::move(m_owner, QPoint(250, 180));
    QTRY_VERIFY(!button->isHovering());

    button->unlatch();
    QVERIFY(!button->isLatched());
    QCOMPARE(shot(button).pixel(5, 5), qRgb(100, 150, 200));
}

void TestSkinButton::latchesWhenReleasedOutside() {
    SkinButton* button = addButton(QRect(10, 10, 40, 20), testimg::kColour, testimg::kAlternate);
    button->setLatching();
    showOwner();
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    mouse::press(button, QPoint(20, 10));
    // The point is in the button's coordinates, far outside its 40 x 20 area, so the release does
    // not count as a click.
    mouse::move(button, QPoint(150, 150));
    mouse::release(button, QPoint(150, 150));
    QCOMPARE(clicked.count(), 0);
    QVERIFY(button->isLatched());
    mouse::move(m_owner, QPoint(250, 180));
    QTRY_VERIFY(!button->isHovering());
    QCOMPARE(shot(button).pixel(5, 5), qRgb(200, 40, 40));
}

void TestSkinButton::latching_data() {
    QTest::addColumn<int>("alternate");
    QTest::addColumn<bool>("latches");
    QTest::addColumn<bool>("alternateIsBackground");
    // The rows separate an alternate that was never given from one that was given but failed to
    // load. Only the first keeps setLatching from taking effect; the second latches and then has
    // no face to draw.
    QTest::newRow("with alternate image") << testimg::kAlternate << true << false;
    QTest::newRow("without alternate image") << 0 << false << false;
    QTest::newRow("alternate image failed to load") << testimg::kMissing << true << true;
}

void TestSkinButton::latching() {
    QFETCH(int, alternate);
    QFETCH(bool, latches);
    QFETCH(bool, alternateIsBackground);
    SkinButton* button = addButton(QRect(10, 10, 40, 20), testimg::kColour, alternate);
    button->setLatching();
    showOwner();
    QCOMPARE(button->isLatching(), latches);
    mouse::click(button, QPoint(20, 10));
    QCOMPARE(button->isLatched(), latches);
    mouse::move(m_owner, QPoint(250, 180));
    QTRY_VERIFY(!button->isHovering());
    // With the failed alternate nothing is painted, so pixel (5, 5) of the button at (10, 10)
    // shows the parent's (15, 15).
    const QRgb expected = !latches
                              ? qRgb(100, 150, 200)
                              : (alternateIsBackground ? background(15, 15) : qRgb(200, 40, 40));
    QCOMPARE(shot(button).pixel(5, 5), expected);
}

void TestSkinButton::pressesReported() {
    SkinButton* button = addButton(QRect(10, 10, 40, 20), testimg::kColour);
    showOwner();
    QSignalSpy presses(button, &SkinButton::leftButtonDown);
    QList<bool> downAtSignal;
    // Records the button's state at the moment of the signal; the spy only counts and could not
    // show whether the signal comes before or after the button goes down.
    connect(button, &SkinButton::leftButtonDown, this, [&] { downAtSignal << button->isDown(); });

    mouse::press(button, QPoint(5, 5));
    QCOMPARE(presses.count(), 1);
    QCOMPARE(downAtSignal, QList<bool>{false});  // before the pressed face shows
    QVERIFY(button->isDown());
    QTest::qWait(20);
    QCOMPARE(presses.count(), 1);  // held: no repeat
    mouse::release(button, QPoint(5, 5));
    QCOMPARE(presses.count(), 1);  // the release reports nothing

    mouse::press(button, QPoint(5, 5), Qt::RightButton);
    mouse::release(button, QPoint(5, 5), Qt::RightButton);
    QCOMPARE(presses.count(), 1);
}

void TestSkinButton::doubleClickIsTwoPresses() {
    SkinButton* button = addButton(QRect(10, 10, 40, 20), testimg::kColour);
    showOwner();
    QSignalSpy presses(button, &SkinButton::leftButtonDown);
    mouse::doubleClick(button, QPoint(5, 5));
    // The second press of a double click counts like the first, so fast clicking loses no press.
    QCOMPARE(presses.count(), 2);
}

void TestSkinButton::doubleClickEventOrders_data() {
    QTest::addColumn<QList<int>>("events");
    const int press = QEvent::MouseButtonPress;
    const int release = QEvent::MouseButtonRelease;
    const int dbl = QEvent::MouseButtonDblClick;
    // In the first order the double-click event must count as a press, because no other event
    // announces it. In the second order it follows a press already counted and must add nothing.
    // Both come to two.
    QTest::newRow("second press delivered as the double click")
        << QList<int>{press, release, dbl, release};
    QTest::newRow("second press delivered before the double click")
        << QList<int>{press, release, press, dbl, release};
}

void TestSkinButton::doubleClickEventOrders() {
    QFETCH(QList<int>, events);
    SkinButton* button = addButton(QRect(10, 10, 40, 20), testimg::kColour);
    showOwner();
    QSignalSpy presses(button, &SkinButton::leftButtonDown);
    const QPointF local(5, 5);
    const QPointF global = button->mapToGlobal(local);
    for (int type : events) {
        // The held buttons describe the state after the event, so a release of the left button
        // reports none.
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(QEvent::Type(type), local, local, global, Qt::LeftButton, held,
                          Qt::NoModifier);
        // Sent straight to the button, so the order is exactly that of the row and does not depend
        // on how Qt recognises double clicks by timing.
        QCoreApplication::sendEvent(button, &event);
    }
    QCOMPARE(presses.count(), 2);
}

void TestSkinButton::keyboard() {
    SkinButton* button = addButton(QRect(10, 10, 40, 20), testimg::kColour);
    showOwner();
    QSignalSpy presses(button, &SkinButton::leftButtonDown);
    QSignalSpy clicked(button, &QAbstractButton::clicked);
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Space);
    QCOMPARE(clicked.count(), 1);
    // Space clicks the button without the mouse's press signal, so code listening only to
    // leftButtonDown does not hear the keyboard.
    QCOMPARE(presses.count(), 0);
    QTest::keyClick(button, Qt::Key_Return);
    QTest::keyClick(button, Qt::Key_Enter);
    QTest::keyClick(button, Qt::Key_Escape);
    // The button leaves these keys unhandled and they reach the parent, in the order typed. A
    // button that took Return or Escape would keep them from the page.
    QCOMPARE(m_owner->keys, (QList<int>{Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}));
    QCOMPARE(clicked.count(), 1);
}

void TestSkinButton::spaceIsAPressOncePerKeyPress() {
    SkinButton* button = addButton(QRect(10, 10, 40, 20), testimg::kColour);
    showOwner();
    QSignalSpy spaces(button, &SkinButton::spaceDown);
    QSignalSpy presses(button, &SkinButton::leftButtonDown);
    button->setFocus();
    // A press without its release, so the button is down while the repeated event below is
    // delivered.
    QTest::keyPress(button, Qt::Key_Space);
    QCOMPARE(spaces.count(), 1);
    QVERIFY(button->isDown());
    // Held: the auto-repeated presses are not presses.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
    QCoreApplication::sendEvent(button, &repeat);
    QCOMPARE(spaces.count(), 1);
    QTest::keyRelease(button, Qt::Key_Space);
    QCOMPARE(spaces.count(), 1);
    QTest::keyClick(button, Qt::Key_Space);
    QCOMPARE(spaces.count(), 2);
    // Other keys are not presses; the mouse's are its own signal.
    QTest::keyClick(button, Qt::Key_A);
    QTest::keyClick(button, Qt::Key_Return);
    QCOMPARE(spaces.count(), 2);
    QCOMPARE(presses.count(), 0);
}

void TestSkinButton::focusRingOnlyForKeyboardFocus() {
    // The order of creation gives the tab order, so Tab goes from the first button to the second.
    SkinButton* first = addButton(QRect(10, 10, 40, 20), testimg::kColour);
    SkinButton* second = addButton(QRect(10, 100, 40, 20), testimg::kColour);
    showOwner();
    // Keyboard focus moves only within an active window, so the Tab key below depends on this
    // wait.
    QApplication::setActiveWindow(m_owner);
    QVERIFY(QTest::qWaitForWindowActive(m_owner));
    first->setFocus(Qt::OtherFocusReason);
    QVERIFY(!first->showsFocusRing());  // focus by the program
    const QImage firstPlain = shot(first);
    const QImage secondPlain = shot(second);

    // Tab: the second button is focused by the keyboard and shows the ring on its edge, white
    // outside, black one pixel in; inside the ring it shows what it showed.
    QTest::keyClick(mouse::windowOf(m_owner), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), second);
    QVERIFY(second->showsFocusRing());
    const QImage ringed = shot(second);
    QVERIFY(ringed != secondPlain);
    const QRect r = ringed.rect();
    for (int x = 0; x < r.width(); ++x) {
        for (int y : {0, r.height() - 1}) QCOMPARE(ringed.pixel(x, y), qRgb(255, 255, 255));
        // Columns 0 and 39 belong to the white outer ring, so the black rows 1 and 18 are checked
        // from column 1 to 38 only.
        if (x >= 1 && x < r.width() - 1) {
            for (int y : {1, r.height() - 2}) QCOMPARE(ringed.pixel(x, y), qRgb(0, 0, 0));
        }
    }
    for (int y = 0; y < r.height(); ++y) {
        for (int x : {0, r.width() - 1}) QCOMPARE(ringed.pixel(x, y), qRgb(255, 255, 255));
    }
    // Leaves out the two ring pixels on each side: for a 40 x 20 button the 36 x 16 area from (2,
    // 2).
    const QRect inside = r.adjusted(2, 2, -2, -2);
    QCOMPARE(ringed.copy(inside), secondPlain.copy(inside));
    // The first button, left by the focus, shows what it showed.
    QCOMPARE(shot(first), firstPlain);

    // A mouse press focuses the first button without a ring; the second loses its ring.
    mouse::click(first, QPoint(5, 5));
    QCOMPARE(QApplication::focusWidget(), first);
    QVERIFY(!first->showsFocusRing());
    QVERIFY(!second->showsFocusRing());
    // A button under the pointer shows the brighter hover face, so the pointer has to leave before
    // the plain shots can match.
    mouse::move(m_owner, QPoint(250, 180));
    QTRY_VERIFY(!first->isHovering());
    QCOMPARE(shot(first), firstPlain);
    QCOMPARE(shot(second), secondPlain);

    // Backtab rings it; a mouse press on the ringed button itself takes the ring away.
    QTest::keyClick(mouse::windowOf(m_owner), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), second);
    QVERIFY(second->showsFocusRing());
    // The button already has the focus, so no focus change occurs here: the press itself has to
    // remove the ring.
    mouse::click(second, QPoint(5, 5));
    QCOMPARE(QApplication::focusWidget(), second);
    QVERIFY(!second->showsFocusRing());
    mouse::move(m_owner, QPoint(250, 180));
    QTRY_VERIFY(!second->isHovering());
    QCOMPARE(shot(second), secondPlain);
}

void TestSkinButton::tooltip() {
    SkinButton* plain = addButton(QRect(10, 10, 40, 20), testimg::kColour);
    SkinButton* tipped = addButton(QRect(10, 100, 40, 20), testimg::kColour);
    tipped->setToolTip(QStringLiteral("Host Settings"));
    showOwner();
    QVERIFY(plain->toolTip().isEmpty());
    QCOMPARE(tipped->toolTip(), QStringLiteral("Host Settings"));
    QCOMPARE(tipped->toolTipDuration(), 20000);  // shown for 20 s

    // No text: hover works, and asking for a tip shows none.
    mouse::move(plain, QPoint(20, 10));
    QTRY_VERIFY(plain->isHovering());
    VERIFY_NEAR(shot(plain).pixel(5, 5), qRgb(118, 170, 223), 1);
    QHelpEvent none(QEvent::ToolTip, QPoint(20, 10), plain->mapToGlobal(QPoint(20, 10)));
    QCoreApplication::sendEvent(plain, &none);
    // With no text the event stays unaccepted, which is how the button declines to show a tip.
    QVERIFY(!none.isAccepted());
    QVERIFY(!QToolTip::isVisible());
    mouse::move(m_owner, QPoint(250, 180));
    QTRY_VERIFY(!plain->isHovering());

    // With text: the tip shows over the button, and hovering still brightens the face.
    mouse::move(tipped, QPoint(20, 10));
    QTRY_VERIFY(tipped->isHovering());
    QHelpEvent ask(QEvent::ToolTip, QPoint(20, 10), tipped->mapToGlobal(QPoint(20, 10)));
    QCoreApplication::sendEvent(tipped, &ask);
    QVERIFY(ask.isAccepted());
    // The button waits for two seconds of rest before showing the tip, which fits within the five
    // seconds this macro waits by default.
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), QStringLiteral("Host Settings"));
    VERIFY_NEAR(shot(tipped).pixel(5, 5), qRgb(118, 170, 223), 1);

    // A press takes it away.
    mouse::press(tipped, QPoint(20, 10));
    QTRY_VERIFY(!QToolTip::isVisible());
    mouse::release(tipped, QPoint(20, 10));

    // Text changes take effect at the next tip.
    tipped->setToolTip(QStringLiteral("Other"));
    // The same event is sent again with the pointer still on the button; the tip must carry the
    // text set just before.
    QCoreApplication::sendEvent(tipped, &ask);
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), QStringLiteral("Other"));
}

void TestSkinButton::tooltipShownAfterRest() {
    // The pointer resting on the button brings the tip through Qt's own delay; leaving the
    // button takes it away.
    SkinButton* tipped = addButton(QRect(10, 100, 40, 20), testimg::kColour);
    tipped->setToolTip(QStringLiteral("Host Settings"));
    QTRY_VERIFY(!QToolTip::isVisible());  // nothing left from before
    showOwner();
    // Qt itself asks for tooltips only in an active window. The other tooltip tests send the
    // request by hand and need no activation.
    m_owner->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_owner));
    mouse::move(tipped, QPoint(20, 10));
    QTRY_VERIFY(tipped->isHovering());
    // A small move inside the button after it has been entered, so that Qt's own tooltip delay
    // starts from a pointer already on it.
    mouse::move(tipped, QPoint(21, 10));
    // The limit has to cover Qt's delay and the button's own two seconds one after the other.
    QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), 5000);
    QCOMPARE(QToolTip::text(), QStringLiteral("Host Settings"));
    mouse::move(m_owner, QPoint(250, 180));
    QTRY_VERIFY(!tipped->isHovering());
    QTRY_VERIFY(!QToolTip::isVisible());
}

void TestSkinButton::tooltipWaitsForTwoSecondsOfRest() {
    // Qt asks for the tip after its own short rest; the button holds it back until the pointer
    // has rested for 2 s, and a move in between starts the rest again.
    SkinButton* tipped = addButton(QRect(10, 100, 40, 20), testimg::kColour);
    tipped->setToolTip(QStringLiteral("Host Settings"));
    QTRY_VERIFY(!QToolTip::isVisible());
    showOwner();
    mouse::move(tipped, QPoint(20, 10));
    QTRY_VERIFY(tipped->isHovering());
    QElapsedTimer rest;
    rest.start();
    QHelpEvent ask(QEvent::ToolTip, QPoint(20, 10), tipped->mapToGlobal(QPoint(20, 10)));
    QCoreApplication::sendEvent(tipped, &ask);
    QVERIFY(ask.isAccepted());
    QTest::qWait(1000);
    QVERIFY(!QToolTip::isVisible());
    mouse::move(tipped, QPoint(22, 10));  // the rest starts again
    // Timed anew from the move, so the elapsed time checked below is that of the second rest
    // alone.
    rest.start();
    QCoreApplication::sendEvent(tipped, &ask);
    // By now 2.5 s have passed since the first request but only 1.5 s since the move. If the move
    // did not restart the rest, the tip would already be visible.
    QTest::qWait(1500);
    QVERIFY(!QToolTip::isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), 5000);
    // Slightly less than 2000 ms, to leave room for a timer that fires a little early.
    QVERIFY(rest.elapsed() >= 1900);
    QCOMPARE(QToolTip::text(), QStringLiteral("Host Settings"));
    mouse::move(m_owner, QPoint(250, 180));
    QTRY_VERIFY(!QToolTip::isVisible());
}

void TestSkinButton::noFaceImagePaintsNothing_data() {
    QTest::addColumn<int>("face");
    // Both rows must look and act alike: a face never given and one whose load failed leave an
    // invisible button that still reports presses.
    QTest::newRow("no image given") << 0;
    QTest::newRow("image failed to load") << testimg::kMissing;
}

void TestSkinButton::noFaceImagePaintsNothing() {
    QFETCH(int, face);
    SkinButton* button = addButton(QRect(60, 70, 40, 20), face);
    showOwner();
    QSignalSpy presses(button, &SkinButton::leftButtonDown);
    mouse::click(button, QPoint(5, 5));
    QCOMPARE(presses.count(), 1);
    // What shows under the button is the owner's own painting.
    const QImage whole = shot(m_owner);
    QCOMPARE(whole.pixel(60, 70), background(60, 70));
    // The button covers (60, 70) to (99, 89), so these two points are its opposite corners.
    QCOMPARE(whole.pixel(99, 89), background(99, 89));
    // Compares the whole area exactly, so even a faint hover or press effect on a button without a
    // face would be noticed.
    QCOMPARE(shot(button), m_owner->backdrop.copy(button->geometry()));
}

void TestSkinButton::imagesAsGiven() {
    SkinButton button;
    QVERIFY(button.faceImage().isNull());
    QVERIFY(button.alternateFaceImage().isNull());
    // Without a face the hint is an invalid size, not a size of zero; once a face is loaded, it is
    // the face's size.
    QCOMPARE(button.sizeHint(), QSize());
    button.loadFaceImage(testimg::kColour);
    QCOMPARE(button.faceImage().size(), QSize(40, 20));
    QCOMPARE(button.faceImage().format(), QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(button.faceImage(), loadPngResource(testimg::kColour));
    QCOMPARE(button.sizeHint(), QSize(40, 20));
    button.setAlternateFaceImage(testimg::alternate());
    // The image is handed over as plain ARGB32, so setting an image converts it to the
    // premultiplied format just as loading does.
    QCOMPARE(button.alternateFaceImage().format(), QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(button.alternateFaceImage().pixel(3, 3), qRgb(200, 40, 40));
    // A failed load drops the earlier face instead of keeping it, so the button does not go on
    // showing an outdated image.
    button.loadFaceImage(testimg::kMissing);
    QVERIFY(button.faceImage().isNull());
}

SkinButton* TestSkinButton::addPillButton() {
    // Replaces the owner's backdrop, so call this before showOwner, or the old background stays
    // until the next paint.
    m_owner->backdrop = backgroundImage(300, 200, [](int x, int y) {
        return qRgb(116 - y / 5, 190 - y / 3 + (x & 3), 255 - y / 3 + (x & 7) - 7);
    });
    auto* button = new GreyableButton(m_owner);
    button->setGeometry(37, 61, 96, 41);
    button->setFaceImage(pillFace(QSize(98, 44), QColor(255, 255, 255, 80), Qt::white));
    // The alternate is only made ready here; it does not show until a test turns latching on and
    // presses the button.
    button->setAlternateFaceImage(
        pillFace(QSize(90, 38), QColor(230, 60, 40, 170), QColor(255, 200, 0)));
    return button;
}

void TestSkinButton::selectedHoldsThePressedFaceInsideAnAmberBand_data() {
    QTest::addColumn<QString>("pointer");
    QTest::addColumn<int>("face");
    QTest::newRow("pointer away") << "away" << int(SkinButton::Face::Selected);
    QTest::newRow("pointer on it") << "over" << int(SkinButton::Face::SelectedHover);
    // Holding a selected button down has no look of its own: it shows Selected, even with the
    // pointer on it.
    QTest::newRow("held down") << "down" << int(SkinButton::Face::Selected);
}

void TestSkinButton::selectedHoldsThePressedFaceInsideAnAmberBand() {
    QFETCH(QString, pointer);
    QFETCH(int, face);
    SkinButton* button = addPillButton();
    button->setSelected(true);
    QVERIFY(button->isSelected());
    showOwner();
    const QPoint inside(48, 20);
    if (pointer == "down") {
        mouse::press(button, inside);
        QVERIFY(button->isDown());
    } else if (pointer == "over") {
        mouse::move(button, inside);
        QTRY_VERIFY(button->isHovering());
    } else {
        mouse::move(m_owner, QPoint(290, 190));
        QTRY_VERIFY(!button->isHovering());
    }
    QCOMPARE(int(button->face()), face);

    // Well inside the edge: the pressed face (one pixel lower right), its clear parts darkened
    // to 60 % and its opaque ones kept, or brightened as the hover face is while the pointer is
    // on it.
    const QImage faceImage = button->faceImage();
    const QImage under = m_owner->backdrop.copy(button->geometry());
    // Hovering replaces the darkening rather than adding to it: the variant is made from the
    // original face in either case.
    const QImage variant = face == int(SkinButton::Face::SelectedHover)
                               ? matrixVariant(faceImage, false)
                               : darkenedVariant(faceImage, 60);
    const QImage expected =
        composed(under, &variant, faceImage.rect().translated(1, 1), faceImage.rect());
    const QImage actual = shot(button);
    // Covers columns 24 to 72 and rows 10 to 31, far enough from the edge that the amber band
    // cannot reach it.
    const QRect core(24, 10, 49, 22);
    VERIFY_SAME_PIXELS(actual.copy(core), expected.copy(core), 1);

    // The band: amber where the face's edge begins on the left and at the top, and along the
    // button's own edge on the right, where it cuts the face.
    const QRgb amber = SkinButton::kSelectedEdgeColour & 0xFFFFFF;
    // Walks from a point in fixed steps until it meets amber or leaves the image. The (-1, -1) for
    // not found fails the range checks that follow, as they start at 1.
    auto firstAmber = [&](QPoint from, QPoint step) {
        for (QPoint p = from; actual.rect().contains(p); p += step)
            if ((actual.pixel(p) & 0xFFFFFF) == amber) return p;
        return QPoint(-1, -1);
    };
    const QPoint left = firstAmber(QPoint(0, 20), QPoint(1, 0));
    QVERIFY2(left.x() >= 1 && left.x() <= 6, qPrintable(QString::number(left.x())));
    const QPoint top = firstAmber(QPoint(48, 0), QPoint(0, 1));
    QVERIFY2(top.y() >= 1 && top.y() <= 6, qPrintable(QString::number(top.y())));
    // Column 95 is the button's last one; the band runs along it although the face itself goes on
    // beyond the button.
    QCOMPARE(actual.pixel(95, 20) & 0xFFFFFF, amber);
    // Two pixels wide: the next one in is still mostly amber, the one after is the face.
    const QRgb second = actual.pixel(left + QPoint(1, 0));
    QVERIFY2(qRed(second) > 200 && qBlue(second) < 140, qPrintable(pixels::describe(second)));
    // Three pixels in from the first amber one the band has ended, so the ordinary composition
    // must hold again.
    VERIFY_NEAR(actual.pixel(left + QPoint(3, 0)), expected.pixel(left + QPoint(3, 0)), 1);
    // It follows the rounded shape: the corner outside the pill shows the parent.
    QCOMPARE(actual.pixel(1, 1), under.pixel(1, 1));
    QCOMPARE(actual.pixel(2, 39), under.pixel(2, 39));
    if (button->isDown()) mouse::release(button, inside);
}

void TestSkinButton::selectedLooksDifferFromThePointerLooks() {
    SkinButton* button = addPillButton();
    showOwner();
    const QPoint inside(48, 20);
    const QPoint centre(30, 20);
    mouse::move(button, inside);
    QTRY_VERIFY(button->isHovering());
    const QImage hover = shot(button);
    mouse::press(button, inside);
    const QImage pressed = shot(button);
    // The pointer stays on the button after the release, so selecting it next gives the hover form
    // of the selected look.
    mouse::release(button, inside);
    button->setSelected(true);
    const QImage selectedHover = shot(button);
    QCOMPARE(button->face(), SkinButton::Face::SelectedHover);
    mouse::move(m_owner, QPoint(290, 190));
    QTRY_VERIFY(!button->isHovering());
    const QImage selected = shot(button);
    QCOMPARE(button->face(), SkinButton::Face::Selected);

    // Only the selected looks carry the band, a long one.
    const QRgb amber = SkinButton::kSelectedEdgeColour;
    QCOMPARE(countColour(hover, amber), 0);
    QCOMPARE(countColour(pressed, amber), 0);
    QVERIFY(countColour(selected, amber) > 150);
    // Equal counts mean that hovering changes the inside only and leaves the band as it was.
    QCOMPARE(countColour(selectedHover, amber), countColour(selected, amber));
    // Inside, selected is darker than pressed, and the pointer on it brightens it past pressed.
    const int dark = luminance(selected.pixel(centre));
    const int plain = luminance(pressed.pixel(centre));
    const int bright = luminance(selectedHover.pixel(centre));
    // The margin of 10 asks for a difference that can be seen, not one that rounding could
    // produce.
    QVERIFY2(dark + 10 < plain && plain < bright,
             qPrintable(QStringLiteral("%1 %2 %3").arg(dark).arg(plain).arg(bright)));
}

void TestSkinButton::otherFacesUnchangedBySelection_data() {
    QTest::addColumn<int>("face");
    QTest::newRow("standard") << int(SkinButton::Face::Standard);
    QTest::newRow("pressed") << int(SkinButton::Face::Pressed);
    QTest::newRow("hover") << int(SkinButton::Face::Hover);
    QTest::newRow("alternate") << int(SkinButton::Face::Alternate);
    QTest::newRow("grey") << int(SkinButton::Face::Grey);
}

void TestSkinButton::otherFacesUnchangedBySelection() {
    using Face = SkinButton::Face;
    QFETCH(int, face);
    const auto wanted = static_cast<Face>(face);
    auto* button = static_cast<GreyableButton*>(addPillButton());
    // Must come before the click below, as it is the press on a latching button that brings up the
    // alternate face.
    if (wanted == Face::Alternate) button->setLatching();
    showOwner();
    const QPoint inside(48, 20);
    if (wanted == Face::Alternate) mouse::click(button, inside);
    if (wanted == Face::Grey) button->setGreyed(true);
    if (wanted == Face::Pressed) {
        mouse::press(button, inside);
    } else if (wanted == Face::Hover) {
        mouse::move(button, inside);
        QTRY_VERIFY(button->isHovering());
    } else {
        mouse::move(m_owner, QPoint(290, 190));
        QTRY_VERIFY(!button->isHovering());
    }
    QCOMPARE(int(button->face()), face);
    // Reference for both comparisons: selecting must change this picture, except for the grey
    // face, and deselecting must restore it exactly.
    const QImage before = shot(button);

    button->setSelected(true);
    const QImage selected = shot(button);
    // Compares two truth values: the pictures must be equal for grey and must differ for every
    // other row.
    QCOMPARE(selected == before, wanted == Face::Grey);  // greying goes before selection
    button->setSelected(false);
    // The pointer, latch or grey state set up above must outlast the selection, so the same face
    // returns without new input.
    QCOMPARE(int(button->face()), face);
    QCOMPARE(shot(button), before);
    if (button->isDown()) mouse::release(button, inside);
}

QTEST_MAIN(TestSkinButton)
#include "tst_skinbutton.moc"
