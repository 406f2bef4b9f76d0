// SkinSlider on a page-like parent that paints its own background: the channel and thumb
// bitmaps over the parent's pixels, and the notifications of keys, drags, clicks and the wheel.
#include <QPainter>
#include <QSignalSpy>
#include <QStyleOptionSlider>
#include <QWheelEvent>
#include <QWidget>
#include <QtTest>

#include "skin/resources.h"
#include "skin/skinslider.h"
#include "tests/skin/mousedriver.h"
#include "tests/skin/pixels.h"
#include "tests/skin/testimages.h"

using pixels::shot;

namespace {

// Neighbouring pixels differ in both directions, so a parent copy shifted by even one pixel fails
// a comparison. Slider pixel (60, 0) with the slider at (50, 30) is host pixel (110, 30), which
// gives qRgb(110, 90, 77).
QRgb hostBackground(int x, int y) {
    return qRgb(x % 256, (y * 3) % 256, 77);
}

// Stands in for a page: paints its background image in its own paint event.
class Host : public QWidget {
public:
    // Public because tests change it and cut their expected pixels from it. After a change the
    // host has to be repainted.
    QImage backdrop;

    Host() {
        // Qt does not erase the widget before the paint event, so paintEvent has to cover the
        // whole area. It does as long as the backdrop is as large as the 400x100 host.
        setAttribute(Qt::WA_OpaquePaintEvent);
        resize(400, 100);
        backdrop = QImage(400, 100, QImage::Format_RGB32);
        for (int y = 0; y < 100; ++y) {
            for (int x = 0; x < 400; ++x) {
                backdrop.setPixel(x, y, hostBackground(x, y));
            }
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawImage(0, 0, backdrop);
    }
};

// One notification: the code that arrived and the slider position read at that moment.
struct Note {
    int code;
    int pos;
    bool operator==(const Note& other) const { return code == other.code && pos == other.pos; }
};

// QCOMPARE finds this overload by argument type and prints a failing Note as {code@position}.
// QtTest frees the returned string with delete[], hence qstrdup.
char* toString(const Note& note) {
    return qstrdup(qPrintable(QStringLiteral("{%1@%2}").arg(note.code).arg(note.pos)));
}

}  // namespace

// Lets QList<Note> serve as a test data column and be read back by QFETCH. The macro has to stand
// at global scope.
Q_DECLARE_METATYPE(Note)

class TestSkinSlider : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs init() and cleanup() around every test function and every data row, so each row
    // starts with a new host and slider.
    void init();
    void cleanup();

    void horizontalWithoutBackground();
    void channelShrunkNotCropped();
    void noStyleDrawingNoTicks();
    void thumbKeyColourShowsChannel();
    void thumbSameInEveryState();
    void channelKeyShowsParent();
    void overTheParentAsComposed_data();
    void overTheParentAsComposed();
    void loadsFromResources();
    void keys_data();
    void keys();
    void drag();
    void channelClickPages_data();
    void channelClickPages();
    void wheel();
    void programmaticChangesAreSilent();
    void heldChannelClickRepeats();
    void disabledLooksTheSame();
    void focusRingOnlyForKeyboardFocus();

private:
    // Kept out of the private slots, since QtTest would otherwise run it as a test of its own.
    void showHost();

    Host* m_host = nullptr;
    // Owned by m_host as a child widget. It dangles once the host is deleted, so cleanup() resets
    // both pointers.
    SkinSlider* m_slider = nullptr;
    QList<Note> m_notes;
};

void TestSkinSlider::init() {
    m_host = new Host;
    m_slider = new SkinSlider(m_host);
    // The control is half as wide as the 300 px test channel and equally high, so control column x
    // shows channel column 2x. Many expected colours in the tests rest on this.
    m_slider->setGeometry(50, 30, 150, 28);
    m_slider->setRange(0, 100);
    m_slider->setValue(0);
    QVERIFY(m_slider->setChannelBitmap(testimg::channel()));
    QVERIFY(m_slider->setThumbBitmap(testimg::thumb()));
    m_notes.clear();
    // The position is read inside the handler, so each note also proves that the slider had
    // already moved when the signal came. Passing this as context ties the connection to both
    // objects, and it ends with the slider.
    connect(m_slider, &SkinSlider::scrolled, this, [this](int code) {
        m_notes << Note{code, m_slider->sliderPosition()};
    });
}

void TestSkinSlider::cleanup() {
    delete m_host;
    m_host = nullptr;
    m_slider = nullptr;
}

void TestSkinSlider::showHost() {
    m_host->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_host));
    mouse::prime(m_host);
    // Drops whatever the set-up and showing have recorded, so m_notes holds just what the test
    // does from here on. Changes whose notifications matter have to come after showHost().
    m_notes.clear();
}

void TestSkinSlider::horizontalWithoutBackground() {
    QCOMPARE(m_slider->orientation(), Qt::Horizontal);
    QCOMPARE(m_slider->tickPosition(), QSlider::NoTicks);
    // Nothing of its own under the channel: the parent's pixels are the background.
    QVERIFY(!m_slider->testAttribute(Qt::WA_OpaquePaintEvent));
    // An automatic fill would put the palette colour between the parent's pixels and the channel.
    QVERIFY(!m_slider->autoFillBackground());
    // The getters return images equal to the ones handed in, with the key colour still in its
    // place.
    QCOMPARE(m_slider->channelBitmap(), testimg::channel());
    QCOMPARE(m_slider->thumbBitmap(), testimg::thumb());
}

void TestSkinSlider::channelShrunkNotCropped() {
    showHost();
    const QImage image = shot(m_slider);
    const QRect thumb = m_slider->thumbRect();
    QVERIFY(thumb.right() < 40);  // at position 0 the thumb stays in the first band
    // The 300 px channel fills 150 px: every band shows, the last one at the right edge.
    QCOMPARE(image.pixel(75, 2), testimg::bandColour(150));
    // Column 120 comes from channel column 240, in the third band. A cropped channel would show
    // its own column 120 here, which is still in the middle band.
    QCOMPARE(image.pixel(120, 14), testimg::bandColour(240));
    QCOMPARE(image.pixel(149, 27), testimg::bandColour(299));
    QCOMPARE(image.pixel(45, 0), testimg::bandColour(90));
}

void TestSkinSlider::noStyleDrawingNoTicks() {
    // Ticks and focus are both asked for, so anything a style would draw for them changes a pixel
    // that the loop below compares, edges included.
    m_slider->setTickPosition(QSlider::TicksBothSides);
    m_slider->setTickInterval(5);
    m_slider->setValue(50);
    showHost();
    m_slider->setFocus();
    const QImage image = shot(m_slider);
    const QRect thumb = m_slider->thumbRect();
    for (int y = 0; y < 28; ++y) {
        for (int x = 0; x < 150; ++x) {
            if (thumb.contains(x, y) || x == 49 || x == 50 || x == 99 || x == 100) {
                continue;  // thumb, and the band edges where sampling may round either way
            }
            if (image.pixel(x, y) != testimg::bandColour(x * 2)) {
                // Names the failing pixel, which a plain comparison of two colours would not do.
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
            }
        }
    }
}

void TestSkinSlider::thumbKeyColourShowsChannel() {
    m_slider->setValue(50);  // thumb over the middle (green) band
    showHost();
    const QImage image = shot(m_slider);
    const QRect thumb = m_slider->thumbRect();
    // Makes sure the side midpoints probed below are distinct from the centre and well apart from
    // each other.
    QVERIFY(thumb.width() >= 5 && thumb.height() >= 10);
    const QRgb green = testimg::bandColour(150);
    QCOMPARE(image.pixel(thumb.center()), testimg::kThumbCore);
    // The thumb bitmap has its key colour at the middle of each side, so the green channel band
    // has to show at all four points.
    QCOMPARE(image.pixel(thumb.left(), thumb.center().y()), green);
    QCOMPARE(image.pixel(thumb.right(), thumb.center().y()), green);
    QCOMPARE(image.pixel(thumb.center().x(), thumb.top()), green);
    QCOMPARE(image.pixel(thumb.center().x(), thumb.bottom()), green);
    for (int y = 0; y < 28; ++y) {
        for (int x = 0; x < 150; ++x) {
            // This is the thumb's key colour, 0x0F99E9. It must not reach the screen anywhere on
            // the control.
            QVERIFY(qRgb(15, 153, 233) != image.pixel(x, y));
        }
    }
}

void TestSkinSlider::thumbSameInEveryState() {
    m_slider->setValue(50);
    showHost();
    const QRect thumb = m_slider->thumbRect();
    // The reference is cut out at the idle thumb rectangle, and the later shots are cut at the
    // same place, so a thumb that moved would fail as well as one that looked different.
    const QImage idle = shot(m_slider).copy(thumb);

    mouse::move(m_slider, thumb.center());
    // The enter event may arrive a little after the move, so this polls until the hover state is
    // set.
    QTRY_VERIFY(m_slider->underMouse());
    QCOMPARE(shot(m_slider).copy(thumb), idle);

    mouse::press(m_slider, thumb.center());
    QVERIFY(m_slider->isSliderDown());
    QCOMPARE(m_slider->thumbRect(), thumb);
    QCOMPARE(shot(m_slider).copy(thumb), idle);
    // Ends the drag before the slider is disabled, so the last shot tests the disabled state
    // alone.
    mouse::release(m_slider, thumb.center());

    m_slider->setEnabled(false);
    QCOMPARE(shot(m_slider).copy(thumb), idle);
}

void TestSkinSlider::channelKeyShowsParent() {
    // A channel with a transparent hole shows what the parent painted.
    QImage channel = testimg::channel().scaled(150, 28);
    // The channel was scaled to the control's size beforehand, so it is drawn one to one and the
    // hole covers exactly control columns 60 to 89.
    for (int y = 0; y < 28; ++y) {
        for (int x = 60; x < 90; ++x) {
            channel.setPixel(x, y, qRgb(255, 0, 255));
        }
    }
    QVERIFY(m_slider->setChannelBitmap(channel));
    showHost();

    const QImage image = shot(m_slider);
    for (int y = 0; y < 28; y += 3) {
        for (int x = 60; x < 90; x += 3) {
            // The slider sits at (50, 30) in the host, so its pixel (x, y) lies over host pixel
            // (50 + x, 30 + y).
            QCOMPARE(image.pixel(x, y), hostBackground(50 + x, 30 + y));
        }
    }
    // The column next to the hole keeps the exact channel colour, so the key colour does not bleed
    // into its neighbours.
    QCOMPARE(image.pixel(59, 5), channel.pixel(59, 5));

    // A new parent background shows through at once.
    m_host->backdrop.fill(qRgb(9, 99, 199));
    // repaint() runs the paint event at once, without waiting for the event loop.
    m_host->repaint();
    QCOMPARE(shot(m_slider).pixel(70, 3), qRgb(9, 99, 199));
    QCOMPARE(shot(m_slider).pixel(59, 5), channel.pixel(59, 5));
}

void TestSkinSlider::overTheParentAsComposed_data() {
    QTest::addColumn<int>("position");
    QTest::newRow("minimum") << 0;
    QTest::newRow("middle") << 50;
    QTest::newRow("maximum") << 100;
}

void TestSkinSlider::overTheParentAsComposed() {
    // Every pixel as the slider was composed before it drew over its parent: the parent's
    // pixels under the slider, the keyed channel stretched over the control, the keyed thumb
    // stretched into the thumb rectangle.
    QFETCH(int, position);
    QImage channel = testimg::channel();
    // Cuts two-column stripes of key colour every 7 columns in rows 5 to 19. They start on even
    // and odd columns in turn (0, 7, 14), so halving the width samples both alignments. The last
    // stripe starts at 294, so x + 1 stays inside the 300 px width.
    for (int y = 5; y < 20; ++y) {
        for (int x = 0; x < 300; x += 7) {
            channel.setPixel(x, y, qRgb(255, 0, 255));
            channel.setPixel(x + 1, y, qRgb(255, 0, 255));
        }
    }
    QVERIFY(m_slider->setChannelBitmap(channel));
    m_slider->setValue(position);
    showHost();

    // Turns key-coloured pixels fully transparent and forces all others opaque. The alpha byte is
    // masked off first, so 0xFFFF00FF matches the key 0xFF00FF and becomes 0. With alpha at either
    // 0 or 255, the change to premultiplied loses nothing.
    auto keyed = [](const QImage& bitmap, QRgb key) {
        QImage out = bitmap.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < out.height(); ++y) {
            for (int x = 0; x < out.width(); ++x) {
                const QRgb rgb = out.pixel(x, y) & 0xFFFFFF;
                out.setPixel(x, y, rgb == key ? 0 : (rgb | 0xFF000000u));
            }
        }
        return out.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    const QRect geometry = m_slider->geometry();
    // The host paints its backdrop at (0, 0), so the slider's geometry cuts out exactly the pixels
    // beneath it.
    QImage expected = m_host->backdrop.copy(geometry);
    {
        QPainter painter(&expected);
        // The channel goes first so that the thumb lies over it. Without the smooth transform hint
        // QPainter picks single source pixels and does not blend key colour edges.
        painter.drawImage(QRect(QPoint(0, 0), geometry.size()), keyed(channel, 0xFF00FF));
        painter.drawImage(m_slider->thumbRect(), keyed(testimg::thumb(), 0x0F99E9));
    }
    VERIFY_SAME_PIXELS(shot(m_slider), expected, 1);
    const QImage whole = shot(m_host);
    // Columns 49 and 200 are the first ones outside the slider, since QRect::right() is the last
    // column inside, 199. Both still have to show the host.
    QCOMPARE(whole.pixel(geometry.left() - 1, 40), hostBackground(geometry.left() - 1, 40));
    QCOMPARE(whole.pixel(geometry.right() + 1, 40), hostBackground(geometry.right() + 1, 40));
}

void TestSkinSlider::loadsFromResources() {
    // A local child of m_host: it is destroyed when the function returns, before cleanup() deletes
    // the host, and so is not deleted twice.
    SkinSlider slider(m_host);
    QVERIFY(slider.setChannelBitmap(loadBitmapResource(testimg::kChannel)));
    QVERIFY(slider.setThumbBitmap(loadBitmapResource(testimg::kThumb)));
    QCOMPARE(slider.channelBitmap().size(), QSize(300, 28));
    QCOMPARE(slider.thumbBitmap().size(), QSize(13, 25));
    // RGB32 carries no alpha, so transparency comes from the key colour alone.
    QCOMPARE(slider.channelBitmap().format(), QImage::Format_RGB32);
    slider.setGeometry(50, 30, 150, 28);
    slider.setRange(0, 100);
    // Both sliders have the same geometry, so one of them is hidden for each shot. Both stand at
    // value 0, which puts their thumbs in the same place.
    m_slider->hide();
    showHost();
    // Drawn the same as from the images themselves.
    const QImage fromResources = shot(&slider);
    slider.hide();
    m_slider->show();
    QCOMPARE(fromResources, shot(m_slider));

    // A failed set returns false and also drops the bitmap set before; the old thumb does not
    // stay.
    QVERIFY(!slider.setThumbBitmap(loadBitmapResource(testimg::kMissing)));
    QVERIFY(slider.thumbBitmap().isNull());
    QVERIFY(!slider.setChannelBitmap(QImage()));
    QVERIFY(slider.channelBitmap().isNull());
    slider.show();
    m_slider->hide();
    // Neither part drawn: only the parent shows.
    QCOMPARE(shot(&slider), m_host->backdrop.copy(slider.geometry()));
    QVERIFY(slider.setChannelBitmap(testimg::channel()));
    const QImage noThumb = shot(&slider);  // a missing thumb just is not drawn
    const QRect thumb = slider.thumbRect();
    QCOMPARE(noThumb.pixel(thumb.center()), testimg::bandColour(thumb.center().x() * 2));
}

void TestSkinSlider::keys_data() {
    using S = SkinSlider;
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<QList<Note>>("notes");
    // Right and Down raise the position while Left and Up lower it, by 1; the page keys move by
    // 10. Each row lists the step first and then EndTrack at the same position.
    QTest::newRow("right") << 50 << int(Qt::Key_Right)
                           << QList<Note>{{S::LineDown, 51}, {S::EndTrack, 51}};
    QTest::newRow("down") << 50 << int(Qt::Key_Down)
                          << QList<Note>{{S::LineDown, 51}, {S::EndTrack, 51}};
    QTest::newRow("left") << 50 << int(Qt::Key_Left)
                          << QList<Note>{{S::LineUp, 49}, {S::EndTrack, 49}};
    QTest::newRow("up") << 50 << int(Qt::Key_Up) << QList<Note>{{S::LineUp, 49}, {S::EndTrack, 49}};
    QTest::newRow("page down") << 50 << int(Qt::Key_PageDown)
                               << QList<Note>{{S::PageDown, 60}, {S::EndTrack, 60}};
    QTest::newRow("page up") << 50 << int(Qt::Key_PageUp)
                             << QList<Note>{{S::PageUp, 40}, {S::EndTrack, 40}};
    QTest::newRow("home") << 50 << int(Qt::Key_Home) << QList<Note>{{S::Top, 0}, {S::EndTrack, 0}};
    QTest::newRow("end") << 50 << int(Qt::Key_End)
                         << QList<Note>{{S::Bottom, 100}, {S::EndTrack, 100}};
    // A step is reported even when the position cannot change: 100 stays 100 and LineDown still
    // arrives.
    QTest::newRow("right at the end")
        << 100 << int(Qt::Key_Right) << QList<Note>{{S::LineDown, 100}, {S::EndTrack, 100}};
    // A full page from 3 would end at -7; the position stops at the minimum, 0.
    QTest::newRow("page up near the start")
        << 3 << int(Qt::Key_PageUp) << QList<Note>{{S::PageUp, 0}, {S::EndTrack, 0}};
}

void TestSkinSlider::keys() {
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(QList<Note>, notes);
    m_slider->setValue(start);
    showHost();
    m_slider->setFocus();
    QTest::keyPress(m_slider, Qt::Key(key));
    QCOMPARE(m_notes, notes.mid(0, 1));  // the step is reported when it happens
    // EndTrack belongs to the key release, so the full list is complete just after this.
    QTest::keyRelease(m_slider, Qt::Key(key));
    QCOMPARE(m_notes, notes);
    QCOMPARE(m_slider->sliderPosition(), notes.last().pos);
    QCOMPARE(m_slider->value(), notes.last().pos);
}

void TestSkinSlider::drag() {
    m_slider->setValue(20);
    showHost();
    const QPoint start = m_slider->thumbRect().center();
    mouse::press(m_slider, start);
    QVERIFY(m_slider->isSliderDown());
    QCOMPARE(m_notes.size(), 0);  // grabbing the thumb moves nothing

    QList<int> positions;
    // How many positions 10 px make depends on the thumb geometry, so the expected notes are built
    // from the positions read after each move.
    for (int dx = 10; dx <= 60; dx += 10) {
        mouse::move(m_slider, start + QPoint(dx, 0));
        positions << m_slider->sliderPosition();
    }
    // Proves that the drag really moved the thumb; otherwise empty lists could match each other
    // below.
    QVERIFY(positions.last() > 20);
    // One kThumbTrack per reported position, with that position.
    QList<Note> tracked;
    int last = 20;
    for (int pos : positions) {
        // A move that leaves the position as it was must not add a note.
        if (pos != last) {
            tracked << Note{SkinSlider::ThumbTrack, pos};
            last = pos;
        }
    }
    QCOMPARE(m_notes, tracked);

    // Released at the point of the last move, so the final position is the last one tracked.
    mouse::release(m_slider, start + QPoint(60, 0));
    QVERIFY(!m_slider->isSliderDown());
    tracked << Note{SkinSlider::ThumbPosition, last} << Note{SkinSlider::EndTrack, last};
    QCOMPARE(m_notes, tracked);
    QCOMPARE(m_slider->value(), last);
}

void TestSkinSlider::channelClickPages_data() {
    using S = SkinSlider;
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("x");
    QTest::addColumn<QList<Note>>("notes");
    QTest::newRow("right of the thumb")
        << 0 << 140 << QList<Note>{{S::PageDown, 10}, {S::EndTrack, 10}};
    QTest::newRow("left of the thumb")
        << 80 << 5 << QList<Note>{{S::PageUp, 70}, {S::EndTrack, 70}};
}

void TestSkinSlider::channelClickPages() {
    QFETCH(int, start);
    QFETCH(int, x);
    QFETCH(QList<Note>, notes);
    m_slider->setValue(start);
    showHost();
    // The press has to land on the channel; on the thumb it would start a drag instead of a page
    // step.
    QVERIFY(!m_slider->thumbRect().contains(x, 14));
    mouse::press(m_slider, QPoint(x, 14));
    QCOMPARE(m_notes, notes.mid(0, 1));
    mouse::release(m_slider, QPoint(x, 14));
    QCOMPARE(m_notes, notes);
}

void TestSkinSlider::wheel() {
    m_slider->setValue(50);
    showHost();
    const QPointF at(75, 14);
    // An angle delta of 120 is one notch of a common wheel. The checks below leave the direction
    // and size of the step open.
    QWheelEvent event(at, m_slider->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(m_slider, &event);
    QVERIFY(m_slider->sliderPosition() != 50);
    // A wheel has no release, so the step and its EndTrack both come from the one event.
    QCOMPARE(m_notes.size(), 2);
    QCOMPARE(m_notes.first().pos, m_slider->sliderPosition());
    QCOMPARE(m_notes.last().code, int(SkinSlider::EndTrack));
}

void TestSkinSlider::programmaticChangesAreSilent() {
    // Shown first because showHost() clears the notes; all changes below are then covered by the
    // single check at the end.
    showHost();
    m_slider->setValue(30);
    QCOMPARE(m_slider->sliderPosition(), 30);
    m_slider->setValue(1000);
    QCOMPARE(m_slider->sliderPosition(), 100);
    m_slider->setValue(-5);
    QCOMPARE(m_slider->sliderPosition(), 0);
    m_slider->setValue(40);
    m_slider->setSliderPosition(45);
    QCOMPARE(m_slider->sliderPosition(), 45);
    // Narrowing the range pulls the position from 45 down to the new maximum, 20, and this counts
    // as a programmatic change too.
    m_slider->setRange(0, 20);
    QCOMPARE(m_slider->sliderPosition(), 20);
    QCOMPARE(m_notes.size(), 0);
}

void TestSkinSlider::heldChannelClickRepeats() {
    // Held on the channel: one page step at once, more after the repeat delay, until the thumb
    // reaches the pointer; EndTrack at the release.
    m_slider->setValue(0);
    showHost();
    const QPoint at(140, 14);
    QElapsedTimer clock;
    // Started before the press, so the time measured cannot come out shorter than the real delay.
    clock.start();
    mouse::press(m_slider, at);
    QCOMPARE(m_notes, (QList<Note>{{SkinSlider::PageDown, 10}}));
    QTRY_VERIFY_WITH_TIMEOUT(m_notes.size() >= 2, 3000);
    QVERIFY(clock.elapsed() >= 450);  // not before the repeat delay
    QCOMPARE(m_notes.at(1), (Note{SkinSlider::PageDown, 20}));
    QTRY_VERIFY_WITH_TIMEOUT(m_slider->thumbRect().right() >= at.x(), 5000);
    const int reached = m_slider->sliderPosition();
    // Leaves time for another repeat to show itself if paging had not stopped.
    QTest::qWait(300);
    QCOMPARE(m_slider->sliderPosition(), reached);  // stops at the pointer
    mouse::release(m_slider, at);
    QCOMPARE(m_notes.last(), (Note{SkinSlider::EndTrack, reached}));
    // All notes but the last are page steps without gaps: 10, 20, 30 and so on. A skipped, doubled
    // or clamped step would break the series.
    for (int i = 0; i + 1 < m_notes.size(); ++i) {
        QCOMPARE(m_notes.at(i), (Note{SkinSlider::PageDown, 10 * (i + 1)}));
    }
    // After the release no leftover repeat may move the slider.
    QTest::qWait(250);
    QCOMPARE(m_slider->sliderPosition(), reached);
}

void TestSkinSlider::disabledLooksTheSame() {
    m_slider->setValue(30);
    showHost();
    const QImage enabled = shot(m_slider);
    m_slider->setEnabled(false);
    QCOMPARE(shot(m_slider), enabled);
    m_host->setEnabled(false);
    QCOMPARE(shot(m_slider), enabled);
    // Enabling the host does not enable a child that was disabled explicitly, so the slider needs
    // its own call, and it comes second because a child cannot be enabled under a disabled parent.
    m_host->setEnabled(true);
    m_slider->setEnabled(true);
    QVERIFY(m_slider->isEnabled());
    QCOMPARE(m_notes.size(), 0);
}

void TestSkinSlider::focusRingOnlyForKeyboardFocus() {
    // A button before it to Tab from.
    auto* before = new QWidget(m_host);
    // Starts at column 250, clear of the slider, which ends at column 199, so it does not cover
    // any pixel of the shots.
    before->setGeometry(250, 30, 20, 20);
    before->setFocusPolicy(Qt::StrongFocus);
    QWidget::setTabOrder(before, m_slider);
    showHost();
    QApplication::setActiveWindow(m_host);
    // QApplication::focusWidget() refers to the active window, so the focus checks below need the
    // host to be active.
    QVERIFY(QTest::qWaitForWindowActive(m_host));
    // Takes the focus away from the slider, so the plain shot is the unfocused look.
    before->setFocus(Qt::OtherFocusReason);
    const QImage plain = shot(m_slider);

    // Tab: the ring on the edge, white outside, black one pixel in; the rest as it was.
    QTest::keyClick(mouse::windowOf(m_host), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), m_slider);
    QVERIFY(m_slider->showsFocusRing());
    const QImage ringed = shot(m_slider);
    const QRect r = ringed.rect();
    for (int x = 0; x < r.width(); ++x) {
        QCOMPARE(ringed.pixel(x, 0), qRgb(255, 255, 255));
        QCOMPARE(ringed.pixel(x, r.height() - 1), qRgb(255, 255, 255));
    }
    // Rows 0 and 27 are white over their full width, so the black columns are checked from row 1
    // to row 26.
    for (int y = 1; y < r.height() - 1; ++y) {
        QCOMPARE(ringed.pixel(1, y), qRgb(0, 0, 0));
        QCOMPARE(ringed.pixel(r.width() - 2, y), qRgb(0, 0, 0));
    }
    // The ring takes two pixels on each side, which leaves 146x24 of the 150x28 control to match
    // the plain shot.
    const QRect inside = r.adjusted(2, 2, -2, -2);
    QCOMPARE(ringed.copy(inside), plain.copy(inside));

    // Focus away, then back by a mouse press on the thumb: no ring.
    before->setFocus(Qt::OtherFocusReason);
    QCOMPARE(shot(m_slider), plain);
    const QPoint thumb = m_slider->thumbRect().center();
    // Pressing the centre of the thumb gives focus without moving the position, so the shot after
    // the release can be compared with the plain one as a whole.
    mouse::press(m_slider, thumb);
    QCOMPARE(QApplication::focusWidget(), m_slider);
    QVERIFY(!m_slider->showsFocusRing());
    mouse::release(m_slider, thumb);
    QCOMPARE(shot(m_slider), plain);
}

QTEST_MAIN(TestSkinSlider)
#include "tst_skinslider.moc"
