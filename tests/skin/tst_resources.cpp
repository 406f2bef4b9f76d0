/*
 * Checks the loaders that turn numeric ids into embedded images: PNG artwork, opaque bitmaps and
 * the application icon. Table-driven tests take their rows from the slot with the same name plus
 * _data, and ids that must fail are rows of the same tables as ids that load. Expected pixels come
 * from testimg functions, the icon is compared with one built straight from its resource file, and
 * one test repeats the loads on a second thread. The class has no fields, so the tests can run in
 * any order.
 */
#include <QPainter>
#include <QtTest>
#include <thread>

#include "skin/resources.h"
#include "tests/skin/testimages.h"

class TestResources : public QObject {
    Q_OBJECT
private slots:
    void paths();
    void load_data();
    void load();
    void eachLoadIsItsOwn();
    void alphaKept();
    void appIconMatchesItsImage_data();
    void appIconMatchesItsImage();
    void bitmapResource_data();
    void bitmapResource();
    void loadsOnAnyThread();
};

void TestResources::paths() {
    // Both kinds are stored as .png files, so the directory alone keeps a png id apart from an
    // equal bitmap id.
    QCOMPARE(pngResourcePath(133), QStringLiteral(":/png/133.png"));
    QCOMPARE(bitmapResourcePath(155), QStringLiteral(":/bitmap/155.png"));
}

void TestResources::load_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QSize>("size");
    QTest::newRow("pattern") << testimg::kPattern << true << QSize(98, 44);
    QTest::newRow("colour") << testimg::kColour << true << QSize(40, 20);
    // The failing rows carry an empty QSize as filler, because load() compares sizes just for rows
    // marked ok.
    QTest::newRow("missing") << testimg::kMissing << false << QSize();
    QTest::newRow("not a png") << testimg::kCorrupt << false << QSize();
    QTest::newRow("zero length") << testimg::kEmpty << false << QSize();
    // bitmapResource_data() expects this same id to load as a bitmap, so the PNG loader must not
    // fall back to the other directory.
    QTest::newRow("bitmap id is no png") << testimg::kChannel << false << QSize();
}

void TestResources::load() {
    QFETCH(int, id);
    QFETCH(bool, ok);
    QFETCH(QSize, size);
    const QImage image = loadPngResource(id);
    QCOMPARE(image.isNull(), !ok);
    if (ok) {
        QCOMPARE(image.size(), size);
        QCOMPARE(image.format(), QImage::Format_ARGB32_Premultiplied);
    }
    // QImage equality needs equal formats, so the premultiplied image is converted before it is
    // compared.
    if (id == testimg::kPattern) {
        // Decoded pixel for pixel.
        QCOMPARE(image.convertToFormat(QImage::Format_ARGB32), testimg::pattern());
    }
}

// Keeps the first image alive across a second load and a failed one, then reads its pixels again.
// A buffer shared between loads would show up as a changed first image.
void TestResources::eachLoadIsItsOwn() {
    const QImage first = loadPngResource(testimg::kPattern);
    const QImage second = loadPngResource(testimg::kSmall);
    QCOMPARE(second.size(), QSize(20, 10));
    QCOMPARE(second.pixel(3, 4), testimg::smallPixel(3, 4));
    QCOMPARE(first.size(), QSize(98, 44));
    QCOMPARE(first.pixel(3, 4), testimg::patternPixel(3, 4));
    QVERIFY(loadPngResource(testimg::kMissing).isNull());
    QCOMPARE(first.pixel(3, 4), testimg::patternPixel(3, 4));
}

void TestResources::alphaKept() {
    const QImage image = loadPngResource(testimg::kColour);
    QVERIFY(image.hasAlphaChannel());
    QCOMPARE(image.pixel(5, 5), qRgba(100, 150, 200, 255));
    const QColor translucent = image.pixelColor(30, 5);  // un-premultiplied by pixelColor
    QCOMPARE(translucent.alpha(), 128);
    // Premultiplying loses precision, hence the allowance of 1. At alpha 128, green 150 is stored
    // as 75 and comes back as about 149.
    QVERIFY(qAbs(translucent.red() - 100) <= 1);
    QVERIFY(qAbs(translucent.green() - 150) <= 1);
    QVERIFY(qAbs(translucent.blue() - 200) <= 1);

    // Drawn over a dark background, the background shows through the translucent half only.
    QImage dark(40, 20, QImage::Format_RGB32);
    dark.fill(qRgb(10, 20, 30));
    QPainter painter(&dark);
    painter.drawImage(0, 0, image);
    painter.end();
    QCOMPARE(dark.pixel(5, 5), qRgb(100, 150, 200));
    const QRgb blended = dark.pixel(30, 5);
    // Source-over at alpha 128: red is (100 * 128 + 10 * 127) / 255, about 55. Green and blue come
    // to 85 and 115 the same way.
    QVERIFY2(qAbs(qRed(blended) - 55) <= 2, qPrintable(QString::number(qRed(blended))));
    QVERIFY(qAbs(qGreen(blended) - 85) <= 2);
    QVERIFY(qAbs(qBlue(blended) - 115) <= 2);
}

void TestResources::appIconMatchesItsImage_data() {
    QTest::addColumn<int>("mode");
    QTest::newRow("normal") << int(QIcon::Normal);
    QTest::newRow("disabled") << int(QIcon::Disabled);
    QTest::newRow("active") << int(QIcon::Active);
    QTest::newRow("selected") << int(QIcon::Selected);
}

void TestResources::appIconMatchesItsImage() {
    // Decoded when first drawn, the icon is the one made from the image directly.
    QFETCH(int, mode);
    const QImage image(QStringLiteral(":/icon/128.png"));
    const QIcon icon = appIcon();
    QCOMPARE(icon.isNull(), image.isNull());
    // The null states are compared first, so a build without the icon still checks that appIcon()
    // is null before the row is skipped.
    if (image.isNull()) QSKIP("the icon is not embedded in this build");
    const QIcon direct(QPixmap::fromImage(image));
    const auto m = static_cast<QIcon::Mode>(mode);
    QCOMPARE(icon.availableSizes(m), direct.availableSizes(m));
    // Small, odd, non-square, natural and doubled sizes. The doubled one matters because an icon
    // made from a pixmap does not scale up beyond it.
    for (const QSize size :
         {QSize(16, 16), QSize(21, 21), QSize(48, 32), image.size(), image.size() * 2}) {
        QCOMPARE(icon.actualSize(size, m), direct.actualSize(size, m));
        QCOMPARE(icon.pixmap(size, m).toImage(), direct.pixmap(size, m).toImage());
    }
    QImage painted(40, 30, QImage::Format_ARGB32_Premultiplied), expected = painted;
    // A new QImage holds undefined pixels. Filling both gives them the same start, and also
    // detaches the two, which share data after the copy above.
    painted.fill(Qt::transparent);
    expected.fill(Qt::transparent);
    {
        // The inner scope ends both painters before the images are compared.
        QPainter a(&painted), b(&expected);
        icon.paint(&a, QRect(2, 3, 35, 25), Qt::AlignCenter, m);
        direct.paint(&b, QRect(2, 3, 35, 25), Qt::AlignCenter, m);
    }
    QCOMPARE(painted, expected);
    // Copies share the decoded icon.
    const QIcon copy = icon;
    QCOMPARE(copy.pixmap(21, m).toImage(), direct.pixmap(21, m).toImage());
}

void TestResources::bitmapResource_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QSize>("size");
    QTest::newRow("channel") << testimg::kChannel << QSize(300, 28);
    QTest::newRow("thumb") << testimg::kThumb << QSize(13, 25);
    QTest::newRow("missing") << testimg::kMissing << QSize();
    // The reverse of the PNG table: an id that loads as artwork must give a null bitmap.
    QTest::newRow("png id is no bitmap") << testimg::kPattern << QSize();
}

void TestResources::bitmapResource() {
    QFETCH(int, id);
    QFETCH(QSize, size);
    const QImage image = loadBitmapResource(id);
    QCOMPARE(image.isNull(), size.isEmpty());
    if (!image.isNull()) {
        QCOMPARE(image.size(), size);
        QCOMPARE(image.format(), QImage::Format_RGB32);
    }
}

void TestResources::loadsOnAnyThread() {
    // Pages and the main window decode artwork on helper threads.
    QImage face;
    QImage bitmap;
    std::thread worker([&] {
        face = loadPngResource(testimg::kColour);
        bitmap = loadBitmapResource(testimg::kChannel);
    });
    // The worker writes both images by reference, so they may be read here just after join() has
    // returned.
    worker.join();
    QCOMPARE(face, loadPngResource(testimg::kColour));
    QCOMPARE(bitmap, loadBitmapResource(testimg::kChannel));
    QCOMPARE(bitmap, testimg::channel());
}

// QPixmap and QIcon need a GUI application object, which this macro creates before running the
// tests.
QTEST_MAIN(TestResources)
#include "tst_resources.moc"
