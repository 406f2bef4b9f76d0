/*
 * Checks CMemDC, a drawing surface that stands in front of a target painter and is copied to it
 * once, on Close or destruction. The tests draw on a QImage target with known colours, let the
 * surface go while the target painter is still active, and read pixels at the edges of the covered
 * rectangle and just outside them. They cover how that rectangle is chosen, a bitmap lent by the
 * caller, and printer targets, where drawing goes straight to the target.
 */
#include <QPrinter>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>
#include <optional>

#include "skin/MemDC.h"

namespace {

QImage Filled(int w, int h, QRgb colour, QImage::Format format = QImage::Format_RGB32) {
    QImage image(w, h, format);
    image.fill(colour);
    return image;
}

// Blue rises by 60 for each 256 columns, so columns with equal red still differ: x = 0 gives blue
// 20 and x = 256 gives 80.
QImage Gradient(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x / 256) * 60 + 20));
        }
    }
    return image;
}

// Opens a surface with a null rectangle in its paint event and records what it covered.
class ClipProbe : public QWidget {
public:
    // Empty until a paint event has run, which tells "not painted" from "painted with an empty
    // rectangle".
    std::optional<QRect> covered;
    QSize surfaceSize;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        CMemDC mem(&painter);
        covered = mem.Rect();
        surfaceSize = mem.Surface().size();
        mem->fillRect(mem.Rect(), Qt::darkGray);
    }
};

}  // namespace

class TestMemDC : public QObject {
    Q_OBJECT
private slots:
    void nullRectMeansClipBox_data();
    void nullRectMeansClipBox();
    void nullRectInPaintEventCoversUpdateBox();
    void unclippedCoversDevice();
    void logicalCoordinatesFollowTarget();
    void explicitRect();
    void oneCopyAtClose();
    void blankSurfaceIsCopied();
    void callerBitmapCopied1to1AndFreedAfterClose();
    void drawingOnCallerBitmapLeavesItUnchanged();
    void printingTargetDrawsStraightThrough();
    void realPrinterIsDetected();
    void inactiveTargetIsHarmless();
};

// Qt counts both rectangles as null, as width and height are 0 in each, though their corners are
// stored differently.
void TestMemDC::nullRectMeansClipBox_data() {
    QTest::addColumn<QRect>("rect");
    QTest::newRow("QRect()") << QRect();
    QTest::newRow("all zero") << QRect(0, 0, 0, 0);
}

void TestMemDC::nullRectMeansClipBox() {
    QFETCH(QRect, rect);
    QImage target = Filled(200, 100, qRgb(255, 255, 255));
    QPainter painter(&target);
    // A QRect made from two points includes the second one, so this box is 100 x 50.
    painter.setClipRect(QRect(QPoint(10, 20), QPoint(109, 69)));  // (10,20)-(110,70)
    {
        CMemDC mem(&painter, rect);
        QVERIFY(mem.IsOffScreen());
        QCOMPARE(mem.Rect(), QRect(10, 20, 100, 50));
        QCOMPARE(mem.Origin(), QPoint(10, 20));
        QCOMPARE(mem.Surface().size(), QSize(100, 50));
        mem->fillRect(mem.Rect(), qRgb(0, 0, 0));
        mem->setPen(QColor(255, 0, 0));
        // Drawn in the target's coordinates: (10, 20) is the surface's origin and so lands on its
        // pixel (0, 0).
        mem->drawLine(10, 20, 60, 20);
        QCOMPARE(mem.Surface().pixel(0, 0), qRgb(255, 0, 0));
    }
    painter.end();
    QCOMPARE(target.pixel(10, 20), qRgb(255, 0, 0));
    QCOMPARE(target.pixel(60, 20), qRgb(255, 0, 0));
    QCOMPARE(target.pixel(10, 21), qRgb(0, 0, 0));
    QCOMPARE(target.pixel(109, 69), qRgb(0, 0, 0));
    // Exactly the box: nothing outside it was touched.
    QCOMPARE(target.pixel(9, 20), qRgb(255, 255, 255));
    QCOMPARE(target.pixel(10, 19), qRgb(255, 255, 255));
    QCOMPARE(target.pixel(110, 69), qRgb(255, 255, 255));
    QCOMPARE(target.pixel(109, 70), qRgb(255, 255, 255));
}

void TestMemDC::nullRectInPaintEventCoversUpdateBox() {
    ClipProbe probe;
    probe.resize(200, 100);
    probe.show();
    QVERIFY(QTest::qWaitForWindowExposed(&probe));
    // Forgets what the first paint recorded, so the value read later can only come from the
    // repaint.
    probe.covered.reset();
    // repaint paints before it returns, with the painter clipped to this rectangle.
    probe.repaint(QRect(10, 20, 100, 50));
    QVERIFY(probe.covered.has_value());
    QCOMPARE(*probe.covered, QRect(10, 20, 100, 50));
    QCOMPARE(probe.surfaceSize, QSize(100, 50));
}

// With neither a rectangle nor a clip, the surface covers the whole device.
void TestMemDC::unclippedCoversDevice() {
    QImage target = Filled(120, 80, qRgb(1, 2, 3));
    QPainter painter(&target);
    CMemDC mem(&painter);
    QCOMPARE(mem.Rect(), QRect(0, 0, 120, 80));
}

void TestMemDC::logicalCoordinatesFollowTarget() {
    // The target's logical origin is moved; the surface keeps the target's coordinates.
    QImage target = Filled(200, 100, qRgb(255, 255, 255));
    QPainter painter(&target);
    painter.translate(30, 40);
    {
        CMemDC mem(&painter);
        // After the translation the device's top left pixel has the logical coordinates (-30,
        // -40), so the covered rectangle starts there and keeps the full size.
        QCOMPARE(mem.Rect(), QRect(-30, -40, 200, 100));
        mem->fillRect(QRect(0, 0, 5, 5), QColor(0, 0, 255));
    }
    painter.end();
    // Logical (0, 0) to (4, 4) comes out at device (30, 40) to (34, 44).
    QCOMPARE(target.pixel(30, 40), qRgb(0, 0, 255));
    QCOMPARE(target.pixel(34, 44), qRgb(0, 0, 255));
    QCOMPARE(target.pixel(35, 44), qRgb(0, 0, 0));  // rest of the (blank) surface
}

void TestMemDC::explicitRect() {
    QImage target = Filled(200, 100, qRgb(255, 255, 255));
    QPainter painter(&target);
    {
        CMemDC mem(&painter, QRect(50, 10, 20, 30));
        QCOMPARE(mem.Rect(), QRect(50, 10, 20, 30));
        QCOMPARE(mem.Surface().size(), QSize(20, 30));
        mem->fillRect(QRect(0, 0, 200, 100), QColor(0, 200, 0));  // cut at the rectangle
    }
    painter.end();
    QCOMPARE(target.pixel(50, 10), qRgb(0, 200, 0));
    // The last covered pixel: 50 + 20 - 1 = 69 and 10 + 30 - 1 = 39.
    QCOMPARE(target.pixel(69, 39), qRgb(0, 200, 0));
    QCOMPARE(target.pixel(49, 10), qRgb(255, 255, 255));
    QCOMPARE(target.pixel(70, 39), qRgb(255, 255, 255));
    QCOMPARE(target.pixel(69, 40), qRgb(255, 255, 255));
}

void TestMemDC::oneCopyAtClose() {
    QImage target = Filled(100, 100, qRgb(255, 255, 255));
    QPainter painter(&target);
    CMemDC mem(&painter, QRect(0, 0, 100, 100));
    mem->fillRect(QRect(0, 0, 100, 100), QColor(0, 0, 0));
    mem->fillRect(QRect(10, 10, 10, 10), QColor(255, 0, 0));
    QCOMPARE(target.pixel(15, 15), qRgb(255, 255, 255));  // nothing reaches the target early
    mem.Close();
    QVERIFY(mem.IsClosed());
    QCOMPARE(target.pixel(15, 15), qRgb(255, 0, 0));
    QCOMPARE(target.pixel(50, 50), qRgb(0, 0, 0));
    // Closing again (and the destructor) copies nothing more.
    painter.fillRect(QRect(0, 0, 100, 100), QColor(0, 255, 0));
    // The target was filled with green after the first Close, so a second copy would bring the red
    // square back.
    mem.Close();
    QVERIFY(mem.Surface().isNull());
    painter.end();
    QCOMPARE(target.pixel(15, 15), qRgb(0, 255, 0));
}

// A new surface starts black, and it is copied even when nothing was drawn on it, so the white
// target turns black inside the rectangle.
void TestMemDC::blankSurfaceIsCopied() {
    QImage target = Filled(40, 40, qRgb(255, 255, 255));
    QPainter painter(&target);
    { CMemDC mem(&painter, QRect(5, 5, 10, 10)); }
    painter.end();
    QCOMPARE(target.pixel(5, 5), qRgb(0, 0, 0));
    QCOMPARE(target.pixel(14, 14), qRgb(0, 0, 0));
    QCOMPARE(target.pixel(15, 15), qRgb(255, 255, 255));
}

void TestMemDC::callerBitmapCopied1to1AndFreedAfterClose() {
    QImage selected = Gradient(800, 480);  // the caller's bitmap
    // copy() makes a separate image. A plain assignment would share the pixels, and the isDetached
    // checks would then fail for the wrong reason.
    const QImage original = selected.copy();
    QImage target = Filled(800, 499, qRgb(7, 7, 7));
    {
        QPainter painter(&target);
        CMemDC mem(&painter, QRect(QPoint(0, 0), QPoint(799, 498)));  // (0,0)-(800,499)
        mem.SelectBitmap(&selected);
        // The surface takes the bitmap's size, 480 rows instead of the rectangle's 499.
        QCOMPARE(mem.Surface().size(), QSize(800, 480));
        QCOMPARE(mem.Surface().cacheKey(), selected.cacheKey());  // shared, not copied
        // Two QImage objects now share the pixels; Close has to drop the surface's share so the
        // caller holds the only one again.
        QVERIFY(!selected.isDetached());
        mem.Close();
        QVERIFY(selected.isDetached());
    }
    QCOMPARE(target.copy(0, 0, 800, 480), original);
    // The 19 rows below the bitmap keep the target's colour, so the bitmap was neither stretched
    // nor padded with black.
    for (int y = 480; y < 499; ++y) {
        QCOMPARE(target.pixel(0, y), qRgb(7, 7, 7));
        QCOMPARE(target.pixel(799, y), qRgb(7, 7, 7));
    }

    // Free again: only the caller holds it, and it goes into the next surface as well.
    QImage alone = original.copy();
    {
        QImage next = Filled(800, 480, qRgb(0, 0, 0));
        QPainter painter(&next);
        CMemDC first(&painter, QRect(0, 0, 800, 480));
        first.SelectBitmap(&alone);
        first.Close();
        QVERIFY(alone.isDetached());
        // `first` still exists but is closed, so the same painter and bitmap can serve a second
        // surface.
        CMemDC second(&painter, QRect(0, 0, 800, 480));
        second.SelectBitmap(&alone);
        second.Close();
        painter.end();
        QCOMPARE(next, original);
    }
    QVERIFY(alone.isDetached());
    QCOMPARE(alone, original);
}

void TestMemDC::drawingOnCallerBitmapLeavesItUnchanged() {
    QImage bitmap = Gradient(100, 60);
    const QImage original = bitmap.copy();
    QImage target = Filled(100, 60, qRgb(0, 0, 0));
    QPainter painter(&target);
    {
        CMemDC mem(&painter, QRect(0, 0, 100, 60));
        mem.SelectBitmap(&bitmap);
        // The surface shares the bitmap's pixels until this write, when QImage makes its own copy,
        // so the caller's image keeps the old ones.
        mem->fillRect(QRect(0, 0, 10, 10), QColor(255, 0, 255));
    }
    painter.end();
    QCOMPARE(bitmap, original);
    QCOMPARE(target.pixel(5, 5), qRgb(255, 0, 255));
    QCOMPARE(target.pixel(50, 30), original.pixel(50, 30));
}

void TestMemDC::printingTargetDrawsStraightThrough() {
    QImage target = Filled(60, 60, qRgb(255, 0, 0));
    QPainter painter(&target);
    {
        // The third argument makes CMemDC treat the target as a printer, so this path can be
        // tested with an image whose pixels can be read.
        CMemDC mem(&painter, QRect(0, 0, 60, 60), true);
        QVERIFY(!mem.IsOffScreen());
        // There is no surface of its own here: dc() hands back the target's painter.
        QCOMPARE(&mem.dc(), &painter);
        QVERIFY(mem.Surface().isNull());
        mem->fillRect(QRect(10, 10, 5, 5), QColor(0, 0, 255));
        QCOMPARE(target.pixel(12, 12), qRgb(0, 0, 255));  // already on the target
        QImage other = Filled(60, 60, qRgb(0, 255, 0));
        mem.SelectBitmap(&other);  // ignored over a printer
    }
    // Nothing was copied at close, and the target's painter lives on.
    QCOMPARE(target.pixel(0, 0), qRgb(255, 0, 0));
    QCOMPARE(target.pixel(40, 40), qRgb(255, 0, 0));
    // CMemDC does not own the painter, so its destruction must not end it.
    QVERIFY(painter.isActive());
    painter.fillRect(QRect(0, 0, 1, 1), QColor(1, 2, 3));
    painter.end();
    QCOMPARE(target.pixel(0, 0), qRgb(1, 2, 3));
}

// Here the printer has to be recognised from the painter's device, as no flag is passed. PDF
// output into a temporary folder needs no real device.
void TestMemDC::realPrinterIsDetected() {
    // Declared before the printer, so the folder is removed only after the printer is gone.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("out.pdf"));
    QPainter painter;
    QVERIFY(painter.begin(&printer));
    {
        CMemDC mem(&painter);
        QVERIFY(!mem.IsOffScreen());
        QCOMPARE(&mem.dc(), &painter);
        mem->drawLine(0, 0, 10, 10);
    }
    QVERIFY(painter.isActive());
    QVERIFY(painter.end());
}

// Covers a painter that was never begun and a null pointer. Both leave the surface null, and Close
// and the destructors must cope with that.
void TestMemDC::inactiveTargetIsHarmless() {
    QPainter idle;
    CMemDC mem(&idle, QRect(0, 0, 10, 10));
    QVERIFY(mem.Surface().isNull());
    mem.Close();
    CMemDC none(nullptr);
    QVERIFY(none.Surface().isNull());
}

QTEST_MAIN(TestMemDC)
#include "tst_memdc.moc"
