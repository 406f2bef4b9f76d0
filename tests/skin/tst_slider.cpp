/*
 * Checks a bitmap-drawn slider pixel by pixel and notification by notification. init() gives each
 * test a fresh slider at (50, 30) inside a host widget; most tests then show it through ShowHost()
 * and either grab its image or send it input. The host logs the background events it gets from the
 * slider, while a handler on the hscroll signal appends code and position pairs to m_notes.
 * ShowHost() empties that list, so a starting position set before it leaves no trace in later
 * comparisons.
 */
#include <QSignalSpy>
#include <QStyleOptionSlider>
#include <QWheelEvent>
#include <QWidget>
#include <QtTest>

#include "MouseDriver.h"
#include "TestImages.h"
#include "skin/MemDC.h"
#include "skin/SkinEvents.h"
#include "skin/SliderCtrlEx.h"

namespace {

// The colour encodes the position, so a background painted with the wrong origin gives wrong
// pixels. Both channels wrap at 256: (300, 90) gives red 44 and green 14.
QRgb HostBackground(int x, int y) {
    return qRgb(x % 256, (y * 3) % 256, 77);
}

// Stands in for a page: erases through an off-screen surface holding its background, and may
// take part in the transparent-background request.
class Host : public QWidget {
public:
    QImage background;
    bool answerRequest = false;
    QColor requestColour{1, 2, 3};
    QList<QEvent::Type> received;
    QList<QWidget*> senders;
    // Whether each event carried an active painter, noted on arrival because the painter need not
    // outlive the event.
    QList<bool> withPainter;

    Host() {
        resize(400, 100);
        background = QImage(400, 100, QImage::Format_RGB32);
        for (int y = 0; y < 100; ++y) {
            for (int x = 0; x < 400; ++x) {
                background.setPixel(x, y, HostBackground(x, y));
            }
        }
    }

    // Shared by paintEvent() and the erase event, so the host's own surface and what shows through
    // the slider come from the same picture.
    void Erase(QPainter* dc) {
        CMemDC mem(dc, rect());
        mem.SelectBitmap(&background);
        mem.Close();
    }

protected:
    bool event(QEvent* event) override {
        if (event->type() == WM_PARENT_BACKGROUND || event->type() == kEraseBkgndEvent) {
            auto* request = static_cast<CDCEvent*>(event);
            received << event->type();
            senders << request->sender;
            withPainter << (request->dc && request->dc->isActive());
            if (event->type() == WM_PARENT_BACKGROUND) {
                // Without an answer the event is only logged. event() returns true either way, so
                // accept() is what marks the request as answered.
                if (answerRequest) {
                    request->dc->fillRect(request->sender->rect(), requestColour);
                    request->accept();
                }
            } else {
                Erase(request->dc);
            }
            return true;
        }
        return QWidget::event(event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        Erase(&painter);
    }
};

// Renders the widget off screen. The fixed RGB32 format makes pixels opaque, so they compare
// directly with qRgb() values.
QImage Shot(QWidget* widget) {
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// One hscroll notification: its code, and the position the slider reported while the signal was
// being handled.
struct Note {
    int code;
    int pos;
    bool operator==(const Note& other) const { return code == other.code && pos == other.pos; }
};

// QCOMPARE finds this by argument lookup and prints its result on a mismatch. The text must come
// from new[], as qstrdup() provides, because QTest releases it with delete[].
char* toString(const Note& note) {
    return qstrdup(qPrintable(QStringLiteral("{%1@%2}").arg(note.code).arg(note.pos)));
}

}  // namespace

// Lets QList<Note> travel through the data tables as a column type. It has to stand outside the
// anonymous namespace and after the complete type.
Q_DECLARE_METATYPE(Note)

class TestSlider : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void taggedAndHorizontal();
    void channelShrunkNotCropped();
    void noStyleDrawingNoTicks();
    void thumbKeyColourShowsChannel();
    void thumbSameInEveryState();
    void backgroundRequest_data();
    void backgroundRequest();
    void loadsFromResources();
    void keys_data();
    void keys();
    void drag();
    void channelClickPages_data();
    void channelClickPages();
    void wheel();
    void programmaticChangesAreSilent();
    void transparentRefreshKeepsState_data();
    void transparentRefreshKeepsState();

private:
    void Record();
    void ShowHost();

    Host* m_host = nullptr;
    CSliderCtrlEx* m_slider = nullptr;
    QList<Note> m_notes;
};

void TestSlider::init() {
    m_host = new Host;
    m_slider = new CSliderCtrlEx(m_host);
    m_slider->setGeometry(50, 30, 150, 28);
    m_slider->setRange(0, 100);
    m_slider->SetPos(0);
    QVERIFY(m_slider->LoadChannelBitmap(testimg::Channel()));
    QVERIFY(m_slider->LoadThumbBitmap(testimg::Thumb()));
    m_notes.clear();
    // The lambda runs inside the emit, so GetPos() gives the position at that very notification.
    // The connection ends with the slider, so none pile up from test to test.
    connect(m_slider, &CSliderCtrlEx::hscroll, this, [this](int code) {
        m_notes << Note{code, m_slider->GetPos()};
    });
}

void TestSlider::cleanup() {
    // The host owns the slider as its child and deletes it too; m_slider only needs clearing.
    delete m_host;
    m_host = nullptr;
    m_slider = nullptr;
}

void TestSlider::ShowHost() {
    m_host->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_host));
    mouse::Prime(m_host);
    // Showing and priming the mouse may not count as test input, so the list is emptied last.
    m_notes.clear();
}

void TestSlider::taggedAndHorizontal() {
    QCOMPARE(m_slider->orientation(), Qt::Horizontal);
    QCOMPARE(m_slider->tickPosition(), QSlider::NoTicks);
    // The slider registers itself as the transparent window, and the property below must hold that
    // same address as an integer.
    QCOMPARE(m_slider->m_transparentWnd, m_slider);
    const QVariant tag = m_slider->property("###tranparentctrl_tag###");
    QVERIFY(tag.isValid());
    QCOMPARE(tag.value<quintptr>(), reinterpret_cast<quintptr>(m_slider));
    // With this attribute Qt does not erase the area before a paint event, so the slider must
    // cover every pixel itself.
    QVERIFY(m_slider->testAttribute(Qt::WA_OpaquePaintEvent));
    QVERIFY(!m_slider->autoFillBackground());
}

void TestSlider::channelShrunkNotCropped() {
    ShowHost();
    const QImage shot = Shot(m_slider);
    const QRect thumb = m_slider->ThumbRect();
    QVERIFY(thumb.right() < 40);  // at position 0 the thumb stays in the first band
    // The 300 px channel fills 150 px: every band shows, the last one at the right edge.
    QCOMPARE(shot.pixel(75, 2), testimg::BandColour(150));
    // Slider x maps to channel x * 2, so 120 must show the colour of 240. A channel cropped to 150
    // px would never reach that part.
    QCOMPARE(shot.pixel(120, 14), testimg::BandColour(240));
    QCOMPARE(shot.pixel(149, 27), testimg::BandColour(299));
    QCOMPARE(shot.pixel(45, 0), testimg::BandColour(90));
}

void TestSlider::noStyleDrawingNoTicks() {
    // Ticks, a tick interval and focus are all requested on purpose: anything the style drew for
    // them would alter a pixel compared below.
    m_slider->setTickPosition(QSlider::TicksBothSides);
    m_slider->setTickInterval(5);
    m_slider->SetPos(50);
    ShowHost();
    m_slider->setFocus();
    const QImage shot = Shot(m_slider);
    const QRect thumb = m_slider->ThumbRect();
    for (int y = 0; y < 28; ++y) {
        for (int x = 0; x < 150; ++x) {
            if (thumb.contains(x, y) || x == 49 || x == 50 || x == 99 || x == 100) {
                continue;  // thumb, and the band edges where sampling may round either way
            }
            // The 2:1 shrink again: x = 75 must match channel column 150, on every row, since the
            // bands run vertically.
            if (shot.pixel(x, y) != testimg::BandColour(x * 2)) {
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
            }
        }
    }
}

void TestSlider::thumbKeyColourShowsChannel() {
    m_slider->SetPos(50);  // thumb over the middle (green) band
    ShowHost();
    const QImage shot = Shot(m_slider);
    const QRect thumb = m_slider->ThumbRect();
    QVERIFY(thumb.width() >= 5 && thumb.height() >= 10);
    const QRgb green = testimg::BandColour(150);
    QCOMPARE(shot.pixel(thumb.center()), testimg::kThumbCore);
    // The middle of each thumb edge must let the channel through, while the centre keeps the
    // thumb's own colour.
    QCOMPARE(shot.pixel(thumb.left(), thumb.center().y()), green);
    QCOMPARE(shot.pixel(thumb.right(), thumb.center().y()), green);
    QCOMPARE(shot.pixel(thumb.center().x(), thumb.top()), green);
    QCOMPARE(shot.pixel(thumb.center().x(), thumb.bottom()), green);
    for (int y = 0; y < 28; ++y) {
        for (int x = 0; x < 150; ++x) {
            // This colour may appear nowhere on the slider, whose whole 150 x 28 area is scanned.
            QVERIFY(qRgb(15, 153, 233) != shot.pixel(x, y));
        }
    }
}

void TestSlider::thumbSameInEveryState() {
    m_slider->SetPos(50);
    ShowHost();
    const QRect thumb = m_slider->ThumbRect();
    // The idle thumb is the reference for the hovered, pressed and disabled ones. Only the thumb's
    // rectangle is compared.
    const QImage idle = Shot(m_slider).copy(thumb);

    mouse::Move(m_slider, thumb.center());
    // The enter event may arrive later than the move, so this polls instead of checking once.
    QTRY_VERIFY(m_slider->underMouse());
    QCOMPARE(Shot(m_slider).copy(thumb), idle);

    mouse::Press(m_slider, thumb.center());
    QVERIFY(m_slider->isSliderDown());
    // Pressing at the centre must not shift the thumb; otherwise the same rectangle would no
    // longer frame it.
    QCOMPARE(m_slider->ThumbRect(), thumb);
    QCOMPARE(Shot(m_slider).copy(thumb), idle);
    mouse::Release(m_slider, thumb.center());

    m_slider->setEnabled(false);
    QCOMPARE(Shot(m_slider).copy(thumb), idle);
}

void TestSlider::backgroundRequest_data() {
    QTest::addColumn<bool>("answer");
    QTest::newRow("parent answers the request") << true;
    QTest::newRow("parent falls back to its erase") << false;
}

void TestSlider::backgroundRequest() {
    QFETCH(bool, answer);
    // A channel with a transparent hole shows what the parent painted.
    QImage channel = testimg::Channel().scaled(150, 28);
    // Columns 60 to 89 become the hole. The channel was scaled to the slider's size first, so its
    // columns match slider columns one to one.
    for (int y = 0; y < 28; ++y) {
        for (int x = 60; x < 90; ++x) {
            channel.setPixel(x, y, qRgb(255, 0, 255));
        }
    }
    QVERIFY(m_slider->LoadChannelBitmap(channel));
    m_host->answerRequest = answer;
    ShowHost();
    // Showing the host has already painted the slider and filled these logs. Clearing them leaves
    // the events of the single grab below.
    m_host->received.clear();
    m_host->senders.clear();
    m_host->withPainter.clear();

    const QImage shot = Shot(m_slider);
    // An answered request must end the exchange; an unanswered one must be followed by exactly one
    // erase event, in that order.
    const QList<QEvent::Type> expected =
        answer ? QList<QEvent::Type>{WM_PARENT_BACKGROUND}
               : QList<QEvent::Type>{WM_PARENT_BACKGROUND, kEraseBkgndEvent};
    QCOMPARE(m_host->received, expected);
    for (QWidget* sender : m_host->senders) {
        QCOMPARE(sender, m_slider);
    }
    QVERIFY(!m_host->withPainter.contains(false));
    for (int y = 0; y < 28; y += 3) {
        for (int x = 60; x < 90; x += 3) {
            // The slider sits at (50, 30), so the erase must be shifted by that much: slider pixel
            // (60, 3) shows host pixel (110, 33), which is qRgb(110, 99, 77).
            const QRgb want = answer ? m_host->requestColour.rgb() : HostBackground(50 + x, 30 + y);
            QCOMPARE(shot.pixel(x, y), want);
        }
    }
    // Column 59 is the last one before the hole and must still show the channel.
    QCOMPARE(shot.pixel(59, 5), channel.pixel(59, 5));
}

void TestSlider::loadsFromResources() {
    // A second child of the same host, but on the stack: it is destroyed at the end of this
    // function, before cleanup() deletes the host, so it is not deleted twice.
    CSliderCtrlEx slider(m_host);
    QVERIFY(slider.LoadChannelBitmap(testimg::kChannel));
    QVERIFY(slider.LoadThumbBitmap(testimg::kThumb));
    QCOMPARE(slider.m_channelBitmap.size(), QSize(300, 28));
    QCOMPARE(slider.m_thumbBitmap.size(), QSize(13, 25));
    QVERIFY(!slider.LoadThumbBitmap(testimg::kMissing));
    // A failed load also drops the thumb loaded before it; the old picture does not stay.
    QVERIFY(slider.m_thumbBitmap.isNull());
    slider.resize(150, 28);
    const QImage shot = slider.grab().toImage();  // a missing thumb just is not drawn
    QCOMPARE(shot.size(), QSize(150, 28));
}

void TestSlider::keys_data() {
    using S = CSliderCtrlEx;
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<QList<Note>>("notes");
    // Each row lists the note for the key press, then the one for the release. From 50, arrow keys
    // move by 1 and page keys by 10.
    QTest::newRow("right") << 50 << int(Qt::Key_Right)
                           << QList<Note>{{S::kLineDown, 51}, {S::kEndTrack, 51}};
    QTest::newRow("down") << 50 << int(Qt::Key_Down)
                          << QList<Note>{{S::kLineDown, 51}, {S::kEndTrack, 51}};
    QTest::newRow("left") << 50 << int(Qt::Key_Left)
                          << QList<Note>{{S::kLineUp, 49}, {S::kEndTrack, 49}};
    QTest::newRow("up") << 50 << int(Qt::Key_Up)
                        << QList<Note>{{S::kLineUp, 49}, {S::kEndTrack, 49}};
    QTest::newRow("page down") << 50 << int(Qt::Key_PageDown)
                               << QList<Note>{{S::kPageDown, 60}, {S::kEndTrack, 60}};
    QTest::newRow("page up") << 50 << int(Qt::Key_PageUp)
                             << QList<Note>{{S::kPageUp, 40}, {S::kEndTrack, 40}};
    QTest::newRow("home") << 50 << int(Qt::Key_Home)
                          << QList<Note>{{S::kTop, 0}, {S::kEndTrack, 0}};
    QTest::newRow("end") << 50 << int(Qt::Key_End)
                         << QList<Note>{{S::kBottom, 100}, {S::kEndTrack, 100}};
    // A step that cannot move is still reported, with the unchanged position 100.
    QTest::newRow("right at the end")
        << 100 << int(Qt::Key_Right) << QList<Note>{{S::kLineDown, 100}, {S::kEndTrack, 100}};
    // The page step is cut at the range's start: 3 - 10 gives 0, and the note carries the clamped
    // value.
    QTest::newRow("page up near the start")
        << 3 << int(Qt::Key_PageUp) << QList<Note>{{S::kPageUp, 0}, {S::kEndTrack, 0}};
}

void TestSlider::keys() {
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(QList<Note>, notes);
    m_slider->SetPos(start);
    ShowHost();
    m_slider->setFocus();
    QTest::keyPress(m_slider, Qt::Key(key));
    QCOMPARE(m_notes, notes.mid(0, 1));  // the step is reported when it happens
    QTest::keyRelease(m_slider, Qt::Key(key));
    QCOMPARE(m_notes, notes);
    QCOMPARE(m_slider->GetPos(), notes.last().pos);
    QCOMPARE(m_slider->value(), notes.last().pos);
}

void TestSlider::drag() {
    m_slider->SetPos(20);
    ShowHost();
    const QPoint start = m_slider->ThumbRect().center();
    mouse::Press(m_slider, start);
    QVERIFY(m_slider->isSliderDown());
    QCOMPARE(m_notes.size(), 0);  // grabbing the thumb moves nothing

    QList<int> positions;
    for (int dx = 10; dx <= 60; dx += 10) {
        // Positions are read back after each move rather than predicted, so the test does not
        // depend on the thumb's width or the pixel-to-value rounding.
        mouse::Move(m_slider, start + QPoint(dx, 0));
        positions << m_slider->GetPos();
    }
    QVERIFY(positions.last() > 20);
    // One kThumbTrack per reported position, with that position.
    QList<Note> tracked;
    int last = 20;
    for (int pos : positions) {
        // A move that leaves the position unchanged must send no note, so repeats are left out of
        // the expected list.
        if (pos != last) {
            tracked << Note{CSliderCtrlEx::kThumbTrack, pos};
            last = pos;
        }
    }
    QCOMPARE(m_notes, tracked);

    mouse::Release(m_slider, start + QPoint(60, 0));
    QVERIFY(!m_slider->isSliderDown());
    // The release happens at the point of the last move, so it adds no track note, just the final
    // position and then the end of tracking.
    tracked << Note{CSliderCtrlEx::kThumbPosition, last} << Note{CSliderCtrlEx::kEndTrack, last};
    QCOMPARE(m_notes, tracked);
    QCOMPARE(m_slider->value(), last);
}

void TestSlider::channelClickPages_data() {
    using S = CSliderCtrlEx;
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("x");
    QTest::addColumn<QList<Note>>("notes");
    QTest::newRow("right of the thumb")
        << 0 << 140 << QList<Note>{{S::kPageDown, 10}, {S::kEndTrack, 10}};
    QTest::newRow("left of the thumb")
        << 80 << 5 << QList<Note>{{S::kPageUp, 70}, {S::kEndTrack, 70}};
}

void TestSlider::channelClickPages() {
    QFETCH(int, start);
    QFETCH(int, x);
    QFETCH(QList<Note>, notes);
    m_slider->SetPos(start);
    ShowHost();
    // Guards the test's own premise: a press on the thumb would start a drag instead of paging.
    QVERIFY(!m_slider->ThumbRect().contains(x, 14));
    mouse::Press(m_slider, QPoint(x, 14));
    // The page step, 0 to 10 or 80 to 70, is reported on the press; the release adds only
    // kEndTrack.
    QCOMPARE(m_notes, notes.mid(0, 1));
    mouse::Release(m_slider, QPoint(x, 14));
    QCOMPARE(m_notes, notes);
}

void TestSlider::wheel() {
    m_slider->SetPos(50);
    ShowHost();
    const QPointF at(75, 14);
    // An angle delta of 120 is one notch of a common wheel. How far that moves depends on the
    // system's scroll settings, so the test asks only that the position changed.
    QWheelEvent event(at, m_slider->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(m_slider, &event);
    QVERIFY(m_slider->GetPos() != 50);
    // A wheel turn has no release, so the step and its kEndTrack must both come from this single
    // event.
    QCOMPARE(m_notes.size(), 2);
    QCOMPARE(m_notes.first().pos, m_slider->GetPos());
    QCOMPARE(m_notes.last().code, int(CSliderCtrlEx::kEndTrack));
}

void TestSlider::programmaticChangesAreSilent() {
    ShowHost();
    m_slider->SetPos(30);
    QCOMPARE(m_slider->GetPos(), 30);
    m_slider->SetPos(1000);
    // SetPos() clamps to the range of 0 to 100 at both ends: 1000 becomes 100 and -5 becomes 0.
    QCOMPARE(m_slider->GetPos(), 100);
    m_slider->SetPos(-5);
    QCOMPARE(m_slider->GetPos(), 0);
    m_slider->setValue(40);
    m_slider->setSliderPosition(45);
    QCOMPARE(m_slider->GetPos(), 45);
    // Shrinking the range pulls the position from 45 to 20, and even this forced change must stay
    // silent.
    m_slider->setRange(0, 20);
    QCOMPARE(m_slider->GetPos(), 20);
    QCOMPARE(m_notes.size(), 0);
}

void TestSlider::transparentRefreshKeepsState_data() {
    QTest::addColumn<bool>("ownEnabled");
    QTest::addColumn<bool>("parentEnabled");
    QTest::newRow("enabled") << true << true;
    QTest::newRow("disabled") << false << true;
    QTest::newRow("disabled through its parent") << true << false;
    QTest::newRow("disabled itself and through its parent") << false << false;
}

void TestSlider::transparentRefreshKeepsState() {
    QFETCH(bool, ownEnabled);
    QFETCH(bool, parentEnabled);
    ShowHost();
    m_slider->setEnabled(ownEnabled);
    m_host->setEnabled(parentEnabled);
    // The effective state: false when either the slider or its parent is disabled.
    const bool before = m_slider->isEnabled();

    QEvent refresh(WM_TRANSPARENT_REFRESH);
    // A QEvent starts out accepted, so it is ignored first; the check below then proves that the
    // slider accepted it.
    refresh.ignore();
    QVERIFY(QCoreApplication::sendEvent(m_slider, &refresh));
    QVERIFY(refresh.isAccepted());
    QCOMPARE(m_slider->isEnabled(), before);

    m_host->setEnabled(true);
    // Tells the slider's own flag from the inherited one. In the row disabled through its parent,
    // a refresh that restored the state with setEnabled(false) would pass the check above but
    // leave the slider disabled here.
    QCOMPARE(m_slider->isEnabled(), ownEnabled);
    QCOMPARE(m_notes.size(), 0);
}

QTEST_MAIN(TestSlider)
#include "tst_slider.moc"
