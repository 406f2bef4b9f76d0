// The embedded artwork: every image number the program uses loads from the resources linked into
// it, at the size its layout needs, with the look the layout relies on.
#include <QDirIterator>
#include <QImage>
#include <QTest>
#include <algorithm>
#include <set>

#include "pages/core/navtable.h"
#include "pages/core/pagetable.h"
#include "res/resources.h"

namespace {

// Every picture the tests examine pixel by pixel comes through here. Converting to ARGB32 gives
// them one layout whatever the PNG stores, so a pixel of a picture without transparency has alpha
// 255 and can be compared with a qRgb() value directly. A picture that can't be loaded comes back
// null, and the caller has to test for that.
QImage loadImage(const QString& path) {
    QImage img(path);
    return img.isNull() ? img : img.convertToFormat(QImage::Format_ARGB32);
}
QImage faceImage(int id) {
    return loadImage(QStringLiteral(":/png/%1.png").arg(id));
}
QImage bitmapImage(int id) {
    return loadImage(QStringLiteral(":/bitmap/%1.png").arg(id));
}

// Accepts a range around the artwork's orange, because smoothed edges vary: (255, 156, 0) passes,
// while white fails on its blue of 255 and yellow on its green.
bool isOrange(QRgb c) {
    return qRed(c) >= 220 && qGreen(c) >= 110 && qGreen(c) <= 195 && qBlue(c) <= 80;
}
bool isWhite(QRgb c) {
    return qRed(c) >= 235 && qGreen(c) >= 235 && qBlue(c) >= 235;
}
bool isDark(QRgb c) {
    return qRed(c) <= 30 && qGreen(c) <= 30 && qBlue(c) <= 30;
}

// Tells whether at least one pixel of r passes the test. The rectangle is clipped to the image
// first, so pixel() is not asked for a point outside. A rectangle wholly outside becomes empty and
// gives false, which also means that a "nothing here" check on such a place succeeds without
// looking at a pixel.
bool anyIn(const QImage& img, QRect r, bool (*test)(QRgb)) {
    r = r.intersected(img.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (test(img.pixel(x, y))) return true;
    return false;
}

// Bounding box of the pixels at least `alpha` opaque.
QRect opaqueBox(const QImage& img, int alpha) {
    // Starts as a null rectangle, and united() with a null rectangle returns the other one, so the
    // first matching pixel sets the box. If no pixel matches, the box stays empty; callers check
    // isEmpty() before they use its edges.
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) >= alpha) box = box.united(QRect(x, y, 1, 1));
    return box;
}

// Selects which checks faces() applies. The value travels through the test table as an int, so it
// is compared with these enumerators again on the other side.
enum FaceKind { Pill, OrangePill, Circle, Nav, NavLatched, House };

// One place where a face is shown. A face used by several buttons has several of these, with the
// same id and possibly different button sizes.
struct FaceUse {
    int id;
    QSize size;
    FaceKind kind;
    QString where;
    QSize button;  // the size of the button showing it
};

// The size each face needs where it is used.
FaceUse faceFor(const vex::PageDef& page, const vex::ButtonDef& b) {
    // Faces whose size or look differs from their page's ordinary pill.
    struct OddFace {
        // Size in pixels that the face's image must have, which is not the size of the button.
        int face, w, h;
        FaceKind kind;
    };
    // clang-format off
    static const OddFace kOddFaces[] = {
        {200, 118, 45, OrangePill},
        {252,  39, 39, Circle},
        {253,  39, 39, Circle},
        {222,  44, 44, Circle},
        {223,  44, 44, Circle},
        {234,  46, 47, Circle},
        {235,  46, 47, Circle},
    };
    // clang-format on
    const QString where = QStringLiteral("%1 page button %2").arg(page.name).arg(b.id);
    const QSize button(b.px().w, b.px().h);
    // The table is searched before the page is considered, so a listed face keeps its own size and
    // kind on whatever page it appears. Face 252 is expected as a 39 x 39 circle even on a page
    // whose other faces are 98 x 44 pills.
    for (const OddFace& s : kOddFaces)
        if (s.face == b.face) return {b.face, QSize(s.w, s.h), s.kind, where, button};
    // The page is recognised by its address, so this works only for a reference to the kSwitchPage
    // object itself. A copy would fall through to the 98 x 44 size below.
    if (&page == &vex::kSwitchPage) return {b.face, QSize(156, 44), Pill, where, button};
    return {b.face, QSize(98, 44), Pill, where, button};
}

// Collects one entry for each use, page buttons first and then the navigation column, without
// merging repeated faces. faces_data() does the merging and relies on this order, since the first
// use of a face supplies its size, kind and row name.
std::vector<FaceUse> allFaceUses() {
    std::vector<FaceUse> uses;
    for (const vex::PageDef* page : vex::allPages())
        for (const vex::ButtonDef& b : page->buttons) uses.push_back(faceFor(*page, b));
    for (const vex::NavButtonDef& n : vex::navButtons()) {
        const QString where = QStringLiteral("navigation button %1").arg(n.id);
        const QSize button(n.px().w, n.px().h);
        // The host settings button shows a house rather than a navigation pill. The continue also
        // keeps it from getting a latched entry.
        if (n.id == vex::kHostSettingsButtonId) {
            uses.push_back({n.face, QSize(80, 80), House, where, button});
            continue;
        }
        uses.push_back({n.face, QSize(216, 57), Nav, where, button});
        // An alternateFace of 0 means that the button has no latched look.
        if (n.alternateFace)
            uses.push_back({n.alternateFace, QSize(216, 57), NavLatched, where, button});
    }
    return uses;
}

// A heading or label to look for in a page background. x and y are the top-left corner of its
// capitals, and ruleY is the row of the dark line under it. An x of 0 skips the lettering checks
// and a ruleY of 0 skips those of the line, so an entry can stand for either one alone. text only
// names the test row.
struct Mark {
    int bitmap;
    const char* text;
    int x, y, ruleY;
    bool white;
};

// Where each page background prints its headings and small labels.
// clang-format off
const Mark kMarks[] = {
    {155, "CONTROL SELECTION", 49, 68, 86, false},
    {155, "OUTPUT SOURCE", 50, 158, 176, false},
    {155, "INPUT SOURCE", 51, 265, 283, false},
    {173, "SIZE", 53, 52, 70, false},
    {173, "H-SIZE", 57, 87, 0, true},
    {173, "V-SIZE", 57, 135, 0, true},
    {173, "POSITION", 53, 163, 181, false},
    {173, "H-POS", 58, 197, 0, true},
    {173, "V-POS", 59, 248, 0, true},
    {173, "BORDER", 53, 278, 296, false},
    {173, "BORDER COLOR", 53, 362, 380, false},
    {175, "TRANSITION EFFECT", 53, 56, 74, false},
    {175, "SPEED", 51, 351, 369, false},
    {175, "SLOW", 43, 395, 0, true},
    {175, "FAST", 454, 395, 0, true},
    {176, "DISPALY SELECTION", 54, 54, 69, false},
    {176, "PIP WINDOW", 53, 194, 209, false},
    {176, "PIP WINDOW (second rule)", 0, 0, 264, false},
    {176, "OUTPUT RESOLUTION", 53, 321, 335, false},
    {178, "VOLUME", 54, 78, 96, false},
    {178, "VOLUME SETTING", 54, 187, 205, false},
    {178, "VOL-", 68, 226, 0, false},
    {178, "VOL+", 282, 226, 0, false},
    {178, "OSD MENU", 54, 292, 310, false},
    {177, "OTHER INSTRUCTIONS", 47, 87, 105, false},
    {177, "READ AND WRITE EDID", 48, 243, 261, false},
    {177, "PROJECTOR BACKGROUND COLOR", 48, 340, 358, false},
};
// clang-format on

int distance(QRgb a, QRgb b) {
    // The largest difference in a single channel, not a sum: (116, 190, 255) against (120, 180,
    // 250) differs by 4, 10 and 5, so the result is 10. Alpha is ignored.
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

// A colour that must not occur anywhere in the slider channel bitmaps; channels() looks for it in
// every pixel.
const QRgb kKey = qRgb(255, 0, 255);
// The colour that surrounds the pointer in the thumb bitmap. thumb() compares it exactly, without
// a tolerance.
const QRgb kThumbKey = qRgb(15, 153, 233);

}  // namespace

class TestArtwork : public QObject {
    Q_OBJECT

private slots:
    void everyEmbeddedFileDecodes();
    void faces_data();
    void faces();
    void facesFitTheirButtons_data();
    void facesFitTheirButtons();
    void pageBackgrounds_data();
    void pageBackgrounds();
    void welcome();
    void marks_data();
    void marks();
    void outputConnectors();
    void channels_data();
    void channels();
    void thumb();
    void appIcon();
    void registeringAgainKeepsTheArtwork();
};

// Opens whatever the three folders hold, so a damaged picture is noticed even if no table refers
// to it. An absent folder would simply yield no files, which is why the total is checked as well.
// That total is a lower bound: adding pictures is fine, losing some is not.
void TestArtwork::everyEmbeddedFileDecodes() {
    int count = 0;
    for (const char* dir : {":/png", ":/bitmap", ":/icon"}) {
        QDirIterator it(QString::fromLatin1(dir));
        while (it.hasNext()) {
            const QString path = it.next();
            QVERIFY2(!QImage(path).isNull(), qPrintable(path));
            ++count;
        }
    }
    // Faces, page and slider bitmaps, welcome picture and icon of the panel.
    QVERIFY2(count >= 106, qPrintable(QString::number(count)));
}

// Makes one row for each different face. When a face is used again, only the button size is
// updated, and boundedTo() takes the smaller width and the smaller height separately: uses at 60 x
// 44 and 98 x 40 give 60 x 40.
void TestArtwork::faces_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QSize>("button");  // the smallest button showing the face
    std::vector<FaceUse> faces;
    for (const FaceUse& u : allFaceUses()) {
        auto same = std::find_if(faces.begin(), faces.end(),
                                 [&](const FaceUse& f) { return f.id == u.id; });
        if (same == faces.end())
            faces.push_back(u);
        else
            same->button = same->button.boundedTo(u.button);
    }
    for (const FaceUse& u : faces)
        QTest::newRow(qPrintable(QStringLiteral("%1 (%2)").arg(u.id).arg(u.where)))
            << u.id << u.size << int(u.kind) << u.button;
}

void TestArtwork::faces() {
    QFETCH(int, id);
    QFETCH(QSize, size);
    QFETCH(int, kind);
    QFETCH(QSize, button);
    // The file is also loaded without conversion, because faceImage() returns ARGB32, which has an
    // alpha channel in any case. Only the unconverted image can show that the PNG itself carries
    // one.
    QImage raw(QStringLiteral(":/png/%1.png").arg(id));
    QVERIFY2(!raw.isNull(), "not embedded");
    QVERIFY(raw.hasAlphaChannel());
    const QImage img = faceImage(id);
    QCOMPARE(img.size(), size);
    const int w = img.width(), h = img.height();

    for (QPoint corner : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1)})
        QCOMPARE(qAlpha(img.pixel(corner)), 0);
    // The house has no pill or circle outline, so it gets its own checks and returns before those
    // that measure one. Its image is larger than its button, hence the test that the solid part
    // lies within the part shown.
    if (kind == House) {
        // The house must show on its 74 x 61 px button.
        const QRect box = opaqueBox(img, 250);
        QVERIFY(!box.isEmpty());
        QVERIFY2(QRect(0, 0, 74, 61).contains(box), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                   .arg(box.x())
                                                                   .arg(box.y())
                                                                   .arg(box.width())
                                                                   .arg(box.height())));
        QVERIFY(anyIn(img, QRect(0, 0, 74, 30), isOrange));  // the roof
        return;
    }

    // The opaque part lies 2 to 4 px inside the image at the left and the top. At the bottom and
    // the right it keeps 2 px off the image's edge and ends at most 4 px short of that edge or of
    // the button's, whichever is nearer: a face larger than its button fills the part it shows
    // (a circle the largest square in it).
    const QRect box = opaqueBox(img, 250);
    QVERIFY(!box.isEmpty());
    QVERIFY2(box.left() >= 2 && box.left() <= 4, qPrintable(QString::number(box.left())));
    QVERIFY2(box.top() >= 2 && box.top() <= 4, qPrintable(QString::number(box.top())));
    QSize part = size.boundedTo(button);
    // A circle can't fill an oblong, so it is measured against the largest square at the top left.
    // For a 46 x 47 face on a button at least that large the side is 46.
    if (kind == Circle) {
        const int side = std::min(part.width(), part.height());
        part = QSize(side, side);
    }
    // Two distances for each side: to the image's edge and to the edge of the visible part. With a
    // 44 px high face on a 40 px high button and the opaque part ending at row 37, bottom is 44 -
    // 1 - 37 = 6 and shortOfBottom is 40 - 1 - 37 = 2, which passes both limits.
    const int bottom = h - 1 - box.bottom(), right = w - 1 - box.right();
    const int shortOfBottom = part.height() - 1 - box.bottom();
    const int shortOfRight = part.width() - 1 - box.right();
    QVERIFY2(bottom >= 2 && shortOfBottom <= 4,
             qPrintable(QStringLiteral("%1 %2").arg(bottom).arg(shortOfBottom)));
    // The unlatched navigation face is exempt from the limit at the right. The latched one is held
    // to it, with its arrow tab around x 204 to 211 of a 216 px wide image.
    if (kind != Nav)
        QVERIFY2(right >= 2 && shortOfRight <= 4,
                 qPrintable(QStringLiteral("%1 %2").arg(right).arg(shortOfRight)));
    // Nothing at all in the outer pixel ring.
    for (int x = 0; x < w; ++x) {
        // Alpha must be exactly 0 here. The box measured above starts at alpha 250 and would
        // overlook a faint glow that touches the edge.
        QCOMPARE(qAlpha(img.pixel(x, 0)), 0);
        QCOMPARE(qAlpha(img.pixel(x, h - 1)), 0);
    }
    for (int y = 0; y < h; ++y) {
        QCOMPARE(qAlpha(img.pixel(0, y)), 0);
        QCOMPARE(qAlpha(img.pixel(w - 1, y)), 0);
    }

    // Just under the top outline, in the middle: the body.
    const QColor body = img.pixelColor(kind == Nav || kind == NavLatched ? 120 : w / 2, 5);
    // A latched navigation face has a solid blue body instead of the translucent white one. Blue
    // has to exceed red by more than 60, so a grey or white body fails.
    if (kind == NavLatched) {
        QCOMPARE(body.alpha(), 255);
        QVERIFY2(body.blue() > body.red() + 60, qPrintable(body.name()));
    } else {
        // Translucent white, about 25 to 37 percent.
        QVERIFY2(body.alpha() >= 56 && body.alpha() <= 105,
                 qPrintable(QString::number(body.alpha())));
        QVERIFY(body.red() >= 240 && body.green() >= 240 && body.blue() >= 240);
    }
    // The outline: (nearly) opaque white at the top edge.
    QVERIFY(anyIn(img, QRect(w / 2 - 2, 2, 5, 2),
                  [](QRgb c) { return qAlpha(c) >= 240 && isWhite(c); }));

    // The label or symbol in the middle: opaque white, orange on the View Effect face.
    const QRect middle(w / 4, h / 4, w / 2, h / 2);
    // The middle rectangle is the central half in both directions: for the 118 x 45 face it starts
    // at (29, 11) and measures 59 x 22. Requiring alpha 255 keeps the translucent white body from
    // being taken for the label.
    if (kind == OrangePill)
        QVERIFY(anyIn(img, middle, [](QRgb c) { return qAlpha(c) == 255 && isOrange(c); }));
    else
        QVERIFY(anyIn(img, middle, [](QRgb c) { return qAlpha(c) == 255 && isWhite(c); }));
    if (kind == NavLatched) {
        // The arrow tab outside the pill's right end.
        QVERIFY(anyIn(img, QRect(204, h / 2 - 3, 8, 6), [](QRgb c) {
            return qAlpha(c) == 255 && qBlue(c) >= 200 && qRed(c) < qBlue(c);
        }));
    }
}

// Unlike faces_data() this keeps a row for every use, so that a failure names the very button that
// would cut its face off.
void TestArtwork::facesFitTheirButtons_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QSize>("button");
    for (const vex::PageDef* page : vex::allPages())
        for (const vex::ButtonDef& b : page->buttons)
            QTest::newRow(qPrintable(
                QStringLiteral("%1 page button %2 (%3)").arg(page->name).arg(b.id).arg(b.face)))
                << b.face << QSize(b.px().w, b.px().h);
    for (const vex::NavButtonDef& n : vex::navButtons()) {
        QTest::newRow(qPrintable(QStringLiteral("navigation button %1 (%2)").arg(n.id).arg(n.face)))
            << n.face << QSize(n.px().w, n.px().h);
        if (n.alternateFace)
            QTest::newRow(qPrintable(
                QStringLiteral("navigation button %1 latched (%2)").arg(n.id).arg(n.alternateFace)))
                << n.alternateFace << QSize(n.px().w, n.px().h);
    }
}

// A button shows the top-left part of its face at the button's own size: nothing of the face may
// lie beyond that part, or the button cuts it off.
void TestArtwork::facesFitTheirButtons() {
    QFETCH(int, id);
    QFETCH(QSize, button);
    const QImage img = faceImage(id);
    QVERIFY2(!img.isNull(), "not embedded");
    // Threshold 1 counts every pixel that is visible at all, including soft edges, where faces()
    // measures only the nearly opaque part.
    const QRect box = opaqueBox(img, 1);
    QVERIFY(!box.isEmpty());
    QVERIFY2(QRect(QPoint(0, 0), button).contains(box),
             qPrintable(QStringLiteral("%1x%2 face, %3x%4 button: pixels at x %5..%6, y %7..%8")
                            .arg(img.width())
                            .arg(img.height())
                            .arg(button.width())
                            .arg(button.height())
                            .arg(box.left())
                            .arg(box.right())
                            .arg(box.top())
                            .arg(box.bottom())));
}

void TestArtwork::pageBackgrounds_data() {
    QTest::addColumn<int>("id");
    for (const vex::PageDef* page : vex::allPages()) QTest::newRow(page->name) << page->background;
}

void TestArtwork::pageBackgrounds() {
    QFETCH(int, id);
    const QImage raw(QStringLiteral(":/bitmap/%1.png").arg(id));
    QVERIFY2(!raw.isNull(), "not embedded");
    // All page backgrounds share this size, so the fixed coordinates used here and in marks() fit
    // each of them. The alpha check needs the unconverted image, as conversion to ARGB32 would add
    // a channel.
    QCOMPARE(raw.size(), QSize(560, 480));
    QVERIFY(!raw.hasAlphaChannel());
    const QImage img = bitmapImage(id);
    // Gradient from light sky blue to dark navy, outside the panel.
    QVERIFY2(distance(img.pixel(2, 0), qRgb(116, 190, 255)) <= 12,
             qPrintable(img.pixelColor(2, 0).name()));
    QVERIFY2(distance(img.pixel(2, 479), qRgb(0, 36, 84)) <= 12,
             qPrintable(img.pixelColor(2, 479).name()));
    // The panel's cyan edge from (8, 38) to (523, 442).
    auto cyan = [](QRgb c) { return qRed(c) <= 120 && qGreen(c) >= 200 && qBlue(c) >= 220; };
    // One point near the middle of each side of the panel: top, bottom, left and right. A panel
    // that is shifted or resized by more than the thickness of its edge misses at least one of
    // them.
    for (QPoint p : {QPoint(260, 38), QPoint(260, 442), QPoint(8, 240), QPoint(523, 240)})
        QVERIFY2(
            cyan(img.pixel(p)),
            qPrintable(
                QStringLiteral("%1,%2 %3").arg(p.x()).arg(p.y()).arg(img.pixelColor(p).name())));
}

void TestArtwork::welcome() {
    const QImage raw(QStringLiteral(":/bitmap/%1.png").arg(vex::kWelcomeBitmap));
    QVERIFY(!raw.isNull());
    QCOMPARE(raw.size(), QSize(800, 480));
    QVERIFY(!raw.hasAlphaChannel());
    const QImage img = bitmapImage(vex::kWelcomeBitmap);
    // Stripes: compare against both neighbouring rows' colours loosely.
    QVERIFY(distance(img.pixel(100, 0), qRgb(119, 193, 254)) <= 16);
    QVERIFY(distance(img.pixel(100, 479), qRgb(8, 31, 62)) <= 16);
    auto cyan = [](QRgb c) { return qRed(c) <= 120 && qGreen(c) >= 200 && qBlue(c) >= 220; };
    // The same four sides as on the page backgrounds, but the picture also covers the 240 px wide
    // navigation column, so the left and right edges move from 8 and 523 to 248 and 763.
    for (QPoint p : {QPoint(500, 38), QPoint(500, 442), QPoint(248, 240), QPoint(763, 240)})
        QVERIFY(cyan(img.pixel(p)));
    // White lettering in the middle of the panel, nothing but gradient under the navigation column.
    QVERIFY(anyIn(img, QRect(300, 180, 400, 110), isWhite));
    // Samples a grid over the navigation column instead of every pixel. Steps of 5 and 7 px are
    // finer than a button or a line of lettering, so either one painted there would be hit.
    for (int y = 0; y < 480; y += 7)
        for (int x = 0; x < 240; x += 5) {
            const QRgb c = img.pixel(x, y);
            QVERIFY2(!isWhite(c) && !isOrange(c) && qBlue(c) >= qRed(c),
                     qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
        }
}

void TestArtwork::marks_data() {
    QTest::addColumn<int>("bitmap");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("ruleY");
    QTest::addColumn<bool>("white");
    for (const Mark& m : kMarks)
        QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(m.bitmap).arg(m.text)))
            << m.bitmap << m.x << m.y << m.ruleY << m.white;
}

// Checks one entry of kMarks. For "CONTROL SELECTION" at (49, 68) with its line at 86, orange must
// appear in columns 49 to 51 and in rows 68 to 69, but not in rows 64 to 66, rows 81 to 82 or
// columns 44 to 47. Row 67 and column 48 are left unchecked, which leaves room for smoothed edges.
void TestArtwork::marks() {
    QFETCH(int, bitmap);
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, ruleY);
    QFETCH(bool, white);
    const QImage img = bitmapImage(bitmap);
    QVERIFY(!img.isNull());
    auto test = white ? isWhite : isOrange;
    if (x > 0) {
        // The capitals start at (x, y) and stand about 9 px high: solid colour in their first
        // columns and their top rows, none just above, below or left of them.
        const int height = white ? 8 : 9;
        QVERIFY2(anyIn(img, QRect(x, y, 3, height), test), "no lettering at its left edge");
        QVERIFY2(anyIn(img, QRect(x, y, 40, 2), test), "no lettering at its top");
        QVERIFY2(!anyIn(img, QRect(x, y - 4, 60, 3), test), "lettering above its place");
        // (A "J" may reach below the line.)
        QVERIFY2(!anyIn(img, QRect(x, y + height + 4, 60, 2), test), "lettering below its place");
        QVERIFY2(!anyIn(img, QRect(x - 5, y, 4, height), test), "lettering left of its place");
    }
    if (ruleY > 0) {
        // The dark line has to reach from x 68 to 464, and the checks below bound it: it must be
        // gone at 60 and 472, and the row above it must not be dark either.
        for (int rx : {68, 200, 400, 464})
            QVERIFY2(isDark(img.pixel(rx, ruleY)), qPrintable(QString::number(rx)));
        // The light line under it (left of where the streaks may cross).
        for (int rx : {68, 200}) {
            // The page's own colour is taken two rows below the light line, so the comparison is
            // relative and works at any height of the gradient.
            const QRgb light = img.pixel(rx, ruleY + 1), plain = img.pixel(rx, ruleY + 3);
            QVERIFY(qRed(light) >= qRed(plain) + 25 && qGreen(light) >= qGreen(plain) + 25);
        }
        QVERIFY(!isDark(img.pixel(60, ruleY)));
        QVERIFY(!isDark(img.pixel(472, ruleY)));
        QVERIFY(!isDark(img.pixel(200, ruleY - 1)));
    }
}

void TestArtwork::outputConnectors() {
    const QImage img = bitmapImage(vex::kOutputPage.background);
    const QRgb orange = qRgb(255, 156, 0);
    // The connector lines are plain orange, so the colour must match exactly. The second list
    // holds points just past their ends and between them: column 130 is orange from 114 to 145,
    // but no longer at 112 and 147.
    for (QPoint p :
         {QPoint(130, 114), QPoint(130, 130), QPoint(130, 145), QPoint(405, 114), QPoint(405, 145),
          QPoint(272, 125), QPoint(340, 125), QPoint(405, 125), QPoint(272, 126), QPoint(272, 145)})
        QVERIFY2(img.pixel(p) == orange, qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));
    for (QPoint p :
         {QPoint(130, 112), QPoint(130, 147), QPoint(270, 125), QPoint(272, 147), QPoint(200, 130)})
        QVERIFY(img.pixel(p) != orange);
}

void TestArtwork::channels_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("page");
    QTest::addColumn<QRect>("slider");
    // clang-format off
    const std::map<int, QSize> sizes = {
        {254, {299, 28}},
        {257, {300, 29}},
        {255, {298, 30}},
        {256, {298, 30}},
        {250, {365, 30}},
    };
    // clang-format on
    int rows = 0;
    for (const vex::PageDef* page : vex::allPages())
        for (const vex::SliderDef& s : page->sliders) {
            // Stops with the channel's number if a slider uses a bitmap that has no size in the
            // table; sizes.at() below would throw instead.
            QVERIFY2(sizes.count(s.channel), qPrintable(QString::number(s.channel)));
            QTest::newRow(qPrintable(QStringLiteral("%1 slider %2").arg(s.channel).arg(s.id)))
                << s.channel << sizes.at(s.channel) << page->background
                << QRect(s.px().x, s.px().y, s.px().w, s.px().h);
            ++rows;
        }
    // Guards against a loop that finds too little: if a page lost its slider, the remaining rows
    // would still pass on their own.
    QCOMPARE(rows, 5);
}

void TestArtwork::channels() {
    QFETCH(int, id);
    QFETCH(QSize, size);
    QFETCH(int, page);
    QFETCH(QRect, slider);
    const QImage raw(QStringLiteral(":/bitmap/%1.png").arg(id));
    QVERIFY(!raw.isNull());
    QCOMPARE(raw.size(), size);
    QVERIFY(!raw.hasAlphaChannel());
    const QImage img = bitmapImage(id);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            QVERIFY2((img.pixel(x, y) & 0xffffff) != (kKey & 0xffffff),
                     qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
    // The light-blue groove across the middle.
    const QColor mid = img.pixelColor(img.width() / 2, img.height() / 2);
    QVERIFY2(mid.blue() >= 200 && mid.green() >= 150 && mid.red() < mid.blue(),
             qPrintable(mid.name()));
    // Above and below the groove: the page where the slider stands.
    const QImage bg = bitmapImage(page);
    for (QPoint at :
         {QPoint(slider.width() / 2, 1), QPoint(slider.width() / 4, slider.height() - 2)}) {
        const QRgb fromPage = bg.pixel(slider.topLeft() + at);
        // The bitmap and the slider may differ slightly in size, so the point is scaled in whole
        // numbers: x 150 on a 300 px wide slider becomes 150 * 299 / 300 = 149 in a 299 px wide
        // bitmap. The colour there should be close to the page's, or the channel would show as a
        // box on the background.
        const QRgb inChannel = img.pixel(at.x() * size.width() / slider.width(),
                                         at.y() * size.height() / slider.height());
        QVERIFY2(
            distance(fromPage, inChannel) <= 40,
            qPrintable(
                QStringLiteral("%1 vs %2").arg(QColor(fromPage).name(), QColor(inChannel).name())));
    }
}

void TestArtwork::thumb() {
    std::set<int> thumbs;
    for (const vex::PageDef* page : vex::allPages())
        for (const vex::SliderDef& s : page->sliders) thumbs.insert(s.thumb);
    // All sliders must share thumb 251, because the rest of the test examines that one bitmap. A
    // second thumb would fail here rather than go unexamined.
    QCOMPARE(thumbs, std::set<int>{251});
    const QImage raw(QStringLiteral(":/bitmap/251.png"));
    QVERIFY(!raw.isNull());
    QCOMPARE(raw.size(), QSize(13, 25));
    QVERIFY(!raw.hasAlphaChannel());
    const QImage img = bitmapImage(251);
    // The keyed colour all around the pointer, and beside its point.
    for (QPoint p : {QPoint(0, 0), QPoint(12, 0), QPoint(0, 24), QPoint(12, 24), QPoint(0, 12),
                     QPoint(12, 12), QPoint(2, 22), QPoint(10, 22), QPoint(6, 24)})
        QVERIFY2(img.pixel(p) == kThumbKey,
                 qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));
    // A square top and a pointed bottom, pale blue inside.
    for (QPoint p : {QPoint(2, 1), QPoint(10, 1), QPoint(6, 10), QPoint(6, 21)})
        QVERIFY(img.pixel(p) != kThumbKey);
    const QColor pale = img.pixelColor(4, 8);
    QVERIFY2(pale.red() >= 150 && pale.blue() >= 220 && pale.blue() >= pale.red(),
             qPrintable(pale.name()));
}

void TestArtwork::appIcon() {
    const QImage raw(QStringLiteral(":/icon/%1.png").arg(vex::kAppIcon));
    QVERIFY(!raw.isNull());
    QVERIFY(raw.hasAlphaChannel());
    // The exact size is left open: any square icon of at least 32 px will do, with a clear corner
    // and a solid centre.
    QCOMPARE(raw.width(), raw.height());
    QVERIFY(raw.width() >= 32);
    const QImage img = raw.convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(qAlpha(img.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(img.pixel(img.width() / 2, img.height() / 2)), 255);
}

// Registers twice in a row, so that the second call certainly meets resources that are already
// there, then loads a picture from each of two folders.
void TestArtwork::registeringAgainKeepsTheArtwork() {
    initVexResources();
    initVexResources();
    QVERIFY(!faceImage(vex::kSignalPage.buttons[0].face).isNull());
    QVERIFY(!bitmapImage(vex::kWelcomeBitmap).isNull());
}

// QImage needs no window system, so the test runs on a plain QCoreApplication and works without a
// display.
QTEST_GUILESS_MAIN(TestArtwork)
#include "tst_artwork.moc"
