/*
 * Draws each resource as a QImage and composes the preview pictures from finished ones. render()
 * picks a painter by style: faces get a shadow, a translucent body and then a label or symbol,
 * while backgrounds are filled opaque and then printed on. Channels are cut from backgrounds
 * already rendered, which the caller passes in, so those must be drawn first. Labels are shaped
 * into glyphs, measured by their ink and tried in smaller and smaller fonts until they fit. The
 * previews repeat the slider's colour-keyed copy, so the key colours here must match what channel
 * and thumb contain.
 */
#include "tools/artgen/painters.h"

#include <QGlyphRun>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

namespace vex::artgen {
namespace {

const QColor kOrange(255, 156, 0);
const QColor kCyan(0, 236, 255);
const QColor kKey(255, 0, 255);        // the channels' transparent colour; never drawn
const QColor kThumbKey(15, 153, 233);  // the thumb's transparent colour

constexpr qreal kHeadingCap = 9.0;  // cap height of the orange headings
constexpr qreal kSubCap = 7.5;      // cap height of the small labels

QImage blankImage(int w, int h) {
    // Premultiplied, since boxBlur averages the channels as they stand: a transparent pixel then
    // adds no colour of its own to its neighbours.
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// Box blur of a premultiplied image, two passes each way; integer arithmetic keeps it exact.
void boxBlur(QImage& img, int radius) {
    if (radius <= 0) return;
    const int w = img.width(), h = img.height(), n = 2 * radius + 1;
    // Sized for the longer side, so the same buffer serves rows and columns.
    std::vector<uint32_t> line(std::max(w, h));
    auto pass = [&](bool horizontal) {
        const int len = horizontal ? w : h, count = horizontal ? h : w;
        for (int k = 0; k < count; ++k) {
            // Pixel i of the current line: along row k in a horizontal pass, down column k in a
            // vertical one.
            auto px = [&](int i) -> QRgb& {
                return horizontal ? reinterpret_cast<QRgb*>(img.scanLine(k))[i]
                                  : reinterpret_cast<QRgb*>(img.scanLine(i))[k];
            };
            // The averages are read from this copy because the results go back into the same line;
            // reading the image itself would mix in pixels already blurred.
            for (int i = 0; i < len; ++i) line[i] = px(i);
            for (int i = 0; i < len; ++i) {
                int a = 0, r = 0, g = 0, b = 0;
                for (int j = i - radius; j <= i + radius; ++j) {
                    // Pixels beyond the border are left out of the sum but still counted in n, so
                    // they act as transparent. With radius 1 an opaque border pixel beside an
                    // opaque one gets alpha (255 + 255) / 3 = 170.
                    if (j < 0 || j >= len) continue;
                    const QRgb c = line[j];
                    a += qAlpha(c), r += qRed(c), g += qGreen(c), b += qBlue(c);
                }
                // All four channels are divided by the same n and rounded down, so no colour can
                // exceed its alpha and the pixel stays validly premultiplied.
                px(i) = qRgba(r / n, g / n, b / n, a / n);
            }
        }
    };
    // Each pass spreads by `radius`, so two rounds reach twice as far: 2 px in each direction for
    // radius 1.
    for (int i = 0; i < 2; ++i) pass(true), pass(false);
}

// ---- text ------------------------------------------------------------------------------------

struct Shaped {
    // One line of text ready to draw. Glyph i stands at positions[i]; y is 0 on the baseline and
    // negative above it, so `ink` usually has a negative top.
    QRawFont font;
    QList<quint32> glyphs;
    QList<QPointF> positions;
    QRectF ink;  // relative to the origin on the baseline
};

Shaped shapeText(const QRawFont& font, const QString& text) {
    Shaped s{font, font.glyphIndexesForString(text), {}, {}};
    // Design metrics give advances that are not rounded to whole pixels, so a text's width follows
    // the font size smoothly while the layouts try one size after another.
    const QList<QPointF> adv = font.advancesForGlyphIndexes(
        s.glyphs, QRawFont::KernedAdvances | QRawFont::UseDesignMetrics);
    qreal x = 0;
    for (int i = 0; i < s.glyphs.size(); ++i) {
        s.positions.push_back(QPointF(x, 0));
        const QRectF b = font.boundingRect(s.glyphs[i]);
        // A space has an empty rectangle: it moves x on but adds no ink. Centring and fitting
        // therefore go by the visible marks, not by the advance widths.
        if (b.width() > 0 && b.height() > 0) s.ink = s.ink.united(b.translated(x, 0));
        x += adv[i].x();
    }
    return s;
}

void drawShaped(QPainter& p, const Shaped& s, QPointF origin, const QColor& color) {
    QGlyphRun run;
    run.setRawFont(s.font);
    run.setGlyphIndexes(s.glyphs);
    run.setPositions(s.positions);
    p.setPen(color);
    p.drawGlyphRun(origin, run);
}

// Text with a soft shadow under it, the ink's left edge at x and its capitals' top at capTop.
void drawMark(QPainter& p, const QRawFont& font, const QString& text, qreal x, qreal capTop,
              const QColor& color, int shadowAlpha) {
    const Shaped s = shapeText(font, text);
    // Subtracting the ink's left edge cancels the first glyph's side bearing. The baseline lies
    // one cap height below capTop and is rounded, so the top can move by up to half a pixel:
    // capTop 100 with capitals of 7.5 px gives baseline 108 and a top at 100.5.
    const QPointF origin(x - s.ink.left(), std::round(capTop + font.capHeight()));
    if (shadowAlpha > 0)
        drawShaped(p, s, origin + QPointF(0.6, 0.9), QColor(0, 10, 40, shadowAlpha));
    drawShaped(p, s, origin, color);
}

// Pixel size of a font whose capitals are `cap` pixels high.
qreal sizeForCap(const Fonts& fonts, qreal cap) {
    // Cap height grows in proportion to the pixel size, so one probe at 100 px is enough. If its
    // capitals were 72 px high, a cap of 9 would need 100 * 9 / 72 = 12.5 px.
    const QRawFont probe = fonts.bold(100);
    return 100 * cap / probe.capHeight();
}

// ---- labels in faces -------------------------------------------------------------------------

struct Laid {
    // A label laid out: lines[i] is drawn with its baseline origin at origins[i], so both vectors
    // must keep the same length.
    std::vector<Shaped> lines;
    std::vector<QPointF> origins;
};

// The area a label may fill: a pill (radius = half its height) or a box, kept `padX` and `padY`
// clear of its edge.
struct Area {
    QRectF box;
    bool rounded;
    qreal padX, padY;

    // Tests the ink rectangle in image coordinates. For a pill the corners of the ink matter,
    // since the room narrows towards the top and bottom.
    bool fits(const QRectF& ink) const {
        const QRectF inner = box.adjusted(padX, padY, -padX, -padY);
        if (ink.top() < inner.top() || ink.bottom() > inner.bottom()) return false;
        if (!rounded) return ink.left() >= inner.left() && ink.right() <= inner.right();
        const qreal r = box.height() / 2 - padY, cy = box.center().y();
        const qreal straight = box.width() / 2 - box.height() / 2;
        // The ink edge farther from the middle decides, because the pill is narrowest there.
        const qreal dy = std::max(std::abs(ink.top() - cy), std::abs(ink.bottom() - cy));
        if (dy >= r) return false;
        // Half the width free at that height. padY is already taken off the radius, so only the
        // difference to padX is subtracted here. A 100 x 40 pill with pads 5.5 and 3.2 has
        // straight 30 and r 16.8: at dy 0 that leaves 44.5, which is 50 - 5.5, and at dy 10 about
        // 41.2.
        const qreal half = straight + std::sqrt(r * r - dy * dy) - (padX - padY);
        return ink.left() >= box.center().x() - half && ink.right() <= box.center().x() + half;
    }
};

// Splits a label into two lines: at "\n", before `breakBefore`, or where the longer line is
// shortest. Empty when it cannot be split.
QStringList splitTwo(const QString& label, const QString& breakBefore, const QRawFont& font) {
    // A label with several line breaks yields more than two parts here; layoutLabel accepts
    // exactly two.
    if (label.contains('\n')) return label.split('\n');
    if (!breakBefore.isEmpty()) {
        // The search includes the space, so a match inside a word does not count, and mid(at + 1)
        // drops that space from the second line. When the text is not found, the balanced split
        // below applies.
        const qsizetype at = label.indexOf(" " + breakBefore);
        if (at > 0) return {label.left(at), label.mid(at + 1)};
    }
    QStringList best;
    qreal bestWidth = 1e9;
    // Tries each space and keeps the split whose wider line is narrowest; on a tie the earlier one
    // stays. The widths are measured in the font being tried, so the break may move between fonts.
    for (int i = 0; i < label.size(); ++i) {
        if (label[i] != ' ') continue;
        const QString a = label.left(i), b = label.mid(i + 1);
        const qreal w = std::max(shapeText(font, a).ink.width(), shapeText(font, b).ink.width());
        if (w < bestWidth) bestWidth = w, best = {a, b};
    }
    return best;
}

// Centres the lines in the area and reports whether all of them fit. *out is written only on
// success; after a failure it holds what it held before.
bool tryLayout(const QStringList& lines, const QRawFont& font, const Area& area, Laid* out) {
    const qreal cap = font.capHeight();
    const int n = static_cast<int>(lines.size());
    std::vector<Shaped> shaped;
    for (const QString& l : lines) shaped.push_back(shapeText(font, l));
    // Line distance: the usual leading, more where a descender would touch the ascender below.
    qreal gap = font.pixelSize() * 1.12;
    // The ink below one baseline plus the ink above the next, with 1.5 px between them. At 12 px
    // the usual leading is 13.44; a descender of 3 over an ascender of 9 needs 13.5, so that wins.
    for (int i = 0; i + 1 < n; ++i)
        gap = std::max(gap, shaped[i].ink.bottom() - shaped[i + 1].ink.top() + 1.5);
    Laid laid;
    // The block is centred by cap height, not by ink, so descenders do not lift a label. With
    // centre 26, capitals of 9 and gap 14, two lines fall at 23.5 and 37.5, rounded to 24 and 38.
    for (int i = 0; i < n; ++i) {
        // Whole-pixel baselines keep the horizontal strokes crisp.
        const qreal baseline =
            std::round(area.box.center().y() + cap / 2 + (i - (n - 1) / 2.0) * gap);
        const QPointF origin(std::round(area.box.center().x() - shaped[i].ink.center().x()),
                             baseline);
        // Tested after rounding, on the very position that will be drawn.
        if (!area.fits(shaped[i].ink.translated(origin))) return false;
        laid.lines.push_back(shaped[i]);
        laid.origins.push_back(origin);
    }
    *out = std::move(laid);
    return true;
}

// The faces a label is tried in, largest first: bold or condensed, `shrink` px below the
// preferred size, on one or two lines.
struct LayoutTry {
    // One step of the search. layoutLabel takes the first step that fits, so the order of the
    // tables below is the order of preference.
    bool condensed;
    int shrink;
    int lines;
};
// clang-format off
constexpr LayoutTry kTwoLineTries[] = {
    {false, 0, 2},
    {false, 1, 2},
    {false, 2, 2},
    {true,  0, 2},
    {true,  1, 2},
    {true,  2, 2},
    {true,  3, 2},
    {true,  4, 2},
    {true,  5, 2},
};
// Bold gives up after 2 px, then condensed starts again at the full size. A single line may shrink
// by up to 6 px, since it has no second line to turn to.
constexpr LayoutTry kOneLineTries[] = {
    {false, 0, 1},
    {false, 1, 1},
    {false, 2, 1},
    {true,  0, 1},
    {true,  1, 1},
    {true,  2, 1},
    {true,  3, 1},
    {true,  4, 1},
    {true,  5, 1},
    {true,  6, 1},
};
// At each size one line is preferred to two. From 3 px of shrinking on, only two lines are tried.
constexpr LayoutTry kAutoTries[] = {
    {false, 0, 1},
    {false, 0, 2},
    {false, 1, 1},
    {false, 1, 2},
    {true,  0, 1},
    {true,  0, 2},
    {true,  1, 1},
    {true,  1, 2},
    {true,  2, 1},
    {true,  2, 2},
    {true,  3, 2},
    {true,  4, 2},
    {true,  5, 2},
};
// clang-format on

// The largest bold face that fits, then condensed ones; one or two lines as the wrap rule says.
Laid layoutLabel(const QString& label, Wrap wrap, const QString& breakBefore, const Fonts& fonts,
                 const Area& area, qreal preferred) {
    const qreal p = preferred;
    std::span<const LayoutTry> tries = kAutoTries;
    if (wrap == Wrap::Two)
        tries = kTwoLineTries;
    else if (wrap == Wrap::Single)
        tries = kOneLineTries;
    Laid laid;
    for (const LayoutTry& t : tries) {
        const qreal size = p - t.shrink;
        const QRawFont font = t.condensed ? fonts.condensed(size) : fonts.bold(size);
        QStringList lines = {label};
        if (t.lines == 2) {
            // Split anew for each try, because the balanced break depends on the font. A label
            // without a space gives no split, and the step is skipped.
            lines = splitTwo(label, breakBefore, font);
            if (lines.size() != 2) continue;
        } else if (label.contains('\n')) {
            // A label with a written line break is never tried on one line. Under Wrap::Single
            // that skips each step, and the fallback below draws it.
            continue;
        }
        if (tryLayout(lines, font, area, &laid)) return laid;
    }
    // Nothing fits: the smallest try, so the label still shows.
    const QRawFont font = fonts.condensed(p - 6);
    QStringList lines = label.contains('\n') ? label.split('\n') : QStringList{label};
    for (int i = 0; i < lines.size(); ++i) {
        laid.lines.push_back(shapeText(font, lines[i]));
        const qreal base = area.box.center().y() + font.capHeight() / 2 +
                           (static_cast<double>(i) - static_cast<double>(lines.size() - 1) / 2.0) *
                               font.pixelSize() * 1.14;
        laid.origins.push_back(
            QPointF(area.box.center().x() - laid.lines.back().ink.center().x(), base));
    }
    return laid;
}

// Draws each line over its own shadow, which lies 1 px lower; a shadowAlpha of 0 draws none.
void drawLaid(QPainter& p, const Laid& laid, const QColor& color, int shadowAlpha) {
    for (size_t i = 0; i < laid.lines.size(); ++i) {
        if (shadowAlpha > 0)
            drawShaped(p, laid.lines[i], laid.origins[i] + QPointF(0, 1),
                       QColor(0, 20, 60, shadowAlpha));
        drawShaped(p, laid.lines[i], laid.origins[i], color);
    }
}

// ---- shapes ----------------------------------------------------------------------------------

QPainterPath pillPath(const QRectF& r) {
    QPainterPath path;
    // Half the shorter side makes the short ends full half circles; a square gives a circle.
    const qreal rad = std::min(r.width(), r.height()) / 2;
    path.addRoundedRect(r, rad, rad);
    return path;
}

// The top-left part of a face that its buttons show.
QRect shownPart(const Resource& r) {
    return QRect(0, 0, r.shownW, r.shownH);
}

// A soft dark shadow just below a shape, kept outside the shape itself and inside `keep`.
void dropShadow(QImage& img, const QPainterPath& shape, int alpha, const QRect& keep) {
    // The shadow is built on a layer of its own, because the blur and the erasing below must not
    // touch what the image already holds.
    QImage layer = blankImage(img.width(), img.height());
    {
        // The block ends this painter before boxBlur writes to the layer's pixels directly.
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(shape.translated(0, 1.3), QColor(0, 12, 40, alpha));
    }
    boxBlur(layer, 1);
    {
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing);
        // This mode erases by the alpha of what is drawn, so the black is just an opaque eraser.
        // Without removing the shape, the shadow would show through the translucent body.
        p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        p.fillPath(shape, Qt::black);
        // The image's outer pixel ring stays fully transparent, and so does all outside `keep`.
        p.setRenderHint(QPainter::Antialiasing, false);
        // Two nested rectangles under the path's odd-even rule fill only the area between them. In
        // a 100 x 50 image with a `keep` of 90 x 45, columns 1 to 89 and rows 1 to 44 survive.
        // Antialiasing is off so that border is exact.
        QPainterPath ring;
        ring.addRect(layer.rect());
        ring.addRect(layer.rect().adjusted(1, 1, -1, -1).intersected(keep));
        p.fillPath(ring, Qt::black);
    }
    QPainter p(&img);
    p.drawImage(0, 0, layer);
}

// The common face body: translucent white, opaque white outline, shadow under it (inside `keep`).
void glassBody(QImage& img, const QPainterPath& shape, const QRectF& bounds, const QRect& keep) {
    // Comes before the painter below is opened, since dropShadow paints on the same image and an
    // image takes one painter at a time.
    dropShadow(img, shape, 150, keep);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient body(bounds.topLeft(), bounds.bottomLeft());
    body.setColorAt(0, QColor(255, 255, 255, 94));  // 37 %
    body.setColorAt(0.5, QColor(255, 255, 255, 74));
    body.setColorAt(1, QColor(255, 255, 255, 64));  // 25 %
    p.fillPath(shape, body);
    // The outline sits inside the shape so nothing opaque leaves its bounds.
    const qreal w = 1.6;
    QPainterPathStroker stroker;
    // A stroke is centred on its path, so half of it falls outside. Twice the wanted width, cut by
    // the shape, leaves 1.6 px inside.
    stroker.setWidth(2 * w);
    const QPainterPath ring = shape.intersected(stroker.createStroke(shape));
    p.fillPath(ring, Qt::white);
}

// A 100 x 50 image shown in full gives a body from 2 to 98 across and 2 to 46 down. If its buttons
// show only 90 x 45, the body ends at 90 and 45, right at the edge of the shown part, and no
// shadow fits there.
QRectF faceBounds(const Resource& r) {
    // Opaque part: 2 px in from the left, top and right, 4 px in from the bottom, and inside the
    // part the buttons show.
    return QRectF(2, 2, std::min(r.w - 2, r.shownW) - 2, std::min(r.h - 4, r.shownH) - 2);
}

QImage pillFace(const Resource& r, const Fonts& fonts, const QColor& labelColor) {
    QImage img = blankImage(r.w, r.h);
    const QRectF bounds = faceBounds(r);
    glassBody(img, pillPath(bounds), bounds, shownPart(r));
    QPainter p(&img);
    // The pads count from the outer edge of the body, so they include the 1.6 px white outline.
    const Area area{bounds, true, 5.5, 3.2};
    // Labels start at 12 px, so the tries go down to 7 px, or 6 for a single line.
    const Laid laid = layoutLabel(QString::fromStdString(r.label), r.wrap,
                                  QString::fromStdString(r.breakBefore), fonts, area, 12);
    drawLaid(p, laid, labelColor, labelColor == Qt::white ? 150 : 170);
    return img;
}

QRectF circleBounds(const Resource& r) {
    // 2 px in from the left and the top, 3 px clear at the right and the bottom of the image or
    // of the part the buttons show, whichever is smaller: room for the shadow.
    const qreal d = std::min({r.w, r.h, r.shownW, r.shownH}) - 5;
    return QRectF(2, 2, d, d);
}

QImage circleFace(const Resource& r) {
    QImage img = blankImage(r.w, r.h);
    const QRectF c = circleBounds(r);
    QPainterPath circle;
    circle.addEllipse(c);
    glassBody(img, circle, c, shownPart(r));

    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF m = c.center();
    const qreal d = c.width();
    // Returns the stroke as a filled outline, not a drawn line, so symbols can be joined, cut and
    // shadowed as one shape.
    auto bar = [&](QPointF a, QPointF b, qreal width) {
        QPainterPath line;
        line.moveTo(a);
        line.lineTo(b);
        QPainterPathStroker s;
        s.setWidth(width);
        s.setCapStyle(Qt::RoundCap);
        return s.createStroke(line);
    };
    QPainterPath symbol;
    // The bars stay at least 2.6 px thick, which takes effect below a diameter of 26. At d = 40
    // they are 4 px thick and reach 9.6 px from the centre, plus the round caps.
    const qreal t = std::max(2.6, d * 0.1), half = d * 0.24;
    switch (r.style) {
        case Style::CircleMinus:
            symbol = bar(m - QPointF(half, 0), m + QPointF(half, 0), t);
            break;
        case Style::CirclePlus:
            // United, not just added to one path: under the odd-even rule the crossing would
            // otherwise stay empty.
            symbol = bar(m - QPointF(half, 0), m + QPointF(half, 0), t)
                         .united(bar(m - QPointF(0, half), m + QPointF(0, half), t));
            break;
        case Style::CircleSpeaker:
        case Style::CircleMute: {
            const qreal u = d / 40.0;  // drawn on a 40-unit grid
            // The speaker's origin lies 5 units left of the centre, which leaves room for the
            // waves at its right.
            const QPointF o = m - QPointF(5 * u, 0);
            QPainterPath cone;
            cone.moveTo(o + QPointF(-9 * u, -4 * u));
            cone.lineTo(o + QPointF(-4 * u, -4 * u));
            cone.lineTo(o + QPointF(3 * u, -10 * u));
            cone.lineTo(o + QPointF(3 * u, 10 * u));
            cone.lineTo(o + QPointF(-4 * u, 4 * u));
            cone.lineTo(o + QPointF(-9 * u, 4 * u));
            cone.closeSubpath();
            symbol = cone;
            if (r.style == Style::CircleSpeaker) {
                for (int k = 0; k < 2; ++k) {
                    // Two waves of radius 7 and 12.5 units, both centred on the wide end of the
                    // cone. Qt counts angles counter-clockwise, so the sweep of -100 runs from 50
                    // degrees above the axis to 50 below.
                    const qreal rad = (7 + 5.5 * k) * u;
                    QPainterPath arc;
                    const QRectF box(o.x() + 3 * u - rad, o.y() - rad, 2 * rad, 2 * rad);
                    arc.arcMoveTo(box, 50);
                    arc.arcTo(box, 50, -100);
                    QPainterPathStroker s;
                    s.setWidth(2.4 * u);
                    s.setCapStyle(Qt::RoundCap);
                    symbol = symbol.united(s.createStroke(arc));
                }
            } else {
                // The stroke through the speaker, with a thin gap cut around it.
                const QPainterPath slash =
                    bar(m + QPointF(-11 * u, -11 * u), m + QPointF(11 * u, 11 * u), 2.6 * u);
                const QPainterPath gap =
                    bar(m + QPointF(-11 * u, -11 * u), m + QPointF(11 * u, 11 * u), 5.4 * u);
                // The gap must be cut before the stroke is added, or it would remove the stroke
                // too. The widths 5.4 and 2.6 leave 1.4 units clear on each side.
                symbol = symbol.subtracted(gap).united(slash);
            }
            break;
        }
        default:
            break;
    }
    // The shadow is the finished symbol moved down 1 px and drawn first, so the white covers most
    // of it.
    p.fillPath(symbol.translated(0, 1), QColor(0, 20, 60, 90));
    p.fillPath(symbol, Qt::white);
    return img;
}

// ---- navigation ------------------------------------------------------------------------------

constexpr QRectF kNavPill(2, 2, 200, 51);  // columns 2..201, rows 2..52

// Painted from back to front in circles around c. The glass covers all but the outer 2.5 px of the
// rim, and the highlights come last.
void drawLens(QPainter& p, QPointF c) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QLinearGradient rim(c - QPointF(0, 21), c + QPointF(0, 21));
    rim.setColorAt(0, QColor(235, 242, 250));
    rim.setColorAt(0.5, QColor(130, 150, 175));
    rim.setColorAt(1, QColor(60, 75, 100));
    p.setBrush(rim);
    p.drawEllipse(c, 20.5, 20.5);
    QRadialGradient glass(c + QPointF(-3, -4), 19);
    glass.setColorAt(0, QColor(52, 78, 122));
    glass.setColorAt(0.55, QColor(16, 28, 58));
    glass.setColorAt(1, QColor(3, 7, 20));
    p.setBrush(glass);
    p.drawEllipse(c, 18, 18);
    // Without this the two thin rings would be filled with the glass gradient and hide what lies
    // below them.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(40, 110, 190, 170), 1.4));
    p.drawEllipse(c, 11, 11);
    p.setPen(QPen(QColor(90, 170, 255, 90), 1.0));
    p.drawEllipse(c, 6.5, 6.5);
    p.setPen(Qt::NoPen);
    // The gradient has faded to nothing at 9 px, the ellipse's half width, so the highlight has no
    // visible end at its sides.
    QRadialGradient shine(c + QPointF(-6, -8), 9);
    shine.setColorAt(0, QColor(255, 255, 255, 200));
    shine.setColorAt(1, QColor(255, 255, 255, 0));
    p.setBrush(shine);
    p.drawEllipse(c + QPointF(-6, -8), 9, 6);
    p.setBrush(QColor(140, 220, 255, 120));
    p.drawEllipse(c + QPointF(7, 8), 3, 2);
}

Area navLabelArea() {
    // The lens ends at x = 48, so the box starts at 50; with the pads a label may use x 54 to 194
    // and y 10 to 45. A plain box is tested, not the rounded shape of the pill.
    return {QRectF(50, kNavPill.top(), 198 - 50, kNavPill.height()), false, 4, 8};
}

// One font for every navigation label: the largest at which the longest still fits.
QRawFont navFont(const Fonts& fonts) {
    for (bool condensed : {false, true})
        for (qreal size = 14; size >= 9; size -= 0.5) {
            // Bold runs from 14 down to 12 px; below that the break moves on to condensed, which
            // starts again at 14 and goes down to 9.
            const QRawFont font = condensed ? fonts.condensed(size) : fonts.bold(size);
            if (!condensed && size < 12) break;
            bool all = true;
            for (const vex::NavButtonDef& n : vex::navButtons()) {
                Laid unused;
                // Only the answer counts, so the layout is thrown away. Once one label fails, &&
                // skips the layouts of the rest.
                all = all && tryLayout({QString::fromUtf8(n.label)}, font, navLabelArea(), &unused);
            }
            if (all) return font;
        }
    return fonts.condensed(9);
}

// Both variants share pill, lens and label, so the label does not move when a button changes face;
// body and tab are what differ.
QImage navFace(const Resource& r, const Fonts& fonts, bool alternate) {
    QImage img = blankImage(r.w, r.h);
    const QPainterPath pill = pillPath(kNavPill);
    if (!alternate) {
        glassBody(img, pill, kNavPill, shownPart(r));
    } else {
        dropShadow(img, pill, 170, shownPart(r));
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient blue(kNavPill.topLeft(), kNavPill.bottomLeft());
        blue.setColorAt(0, QColor(84, 178, 255));
        // The stops at 0.48 and 0.52 lie close together, which makes the sharp change of shade
        // across the middle.
        blue.setColorAt(0.48, QColor(10, 110, 240));
        blue.setColorAt(0.52, QColor(0, 92, 222));
        blue.setColorAt(1, QColor(0, 50, 160));
        p.fillPath(pill, blue);
        QLinearGradient gloss(kNavPill.topLeft(), QPointF(kNavPill.left(), kNavPill.center().y()));
        gloss.setColorAt(0, QColor(255, 255, 255, 90));
        gloss.setColorAt(1, QColor(255, 255, 255, 10));
        // The gloss covers the upper half only: the pill drawn in by 4 px at the sides and 2 px at
        // the top, ending at its middle.
        p.fillPath(pillPath(kNavPill.adjusted(4, 2, -4, -kNavPill.height() / 2)), gloss);
        QPainterPathStroker stroker;
        stroker.setWidth(3.2);
        p.fillPath(pill.intersected(stroker.createStroke(pill)), Qt::white);
        // The tab just outside the right end points at the page on view.
        QPainterPath tab;
        const qreal cy = kNavPill.center().y();
        // The pill ends at x = 202, so the tab stands 2.5 px clear of it. The shown width must
        // reach past 213.5 for its point to be seen.
        tab.moveTo(204.5, cy - 8.5);
        tab.lineTo(213.5, cy);
        tab.lineTo(204.5, cy + 8.5);
        tab.closeSubpath();
        p.fillPath(tab.translated(0, 1), QColor(0, 20, 60, 90));
        QLinearGradient tabFill(QPointF(0, cy - 8), QPointF(0, cy + 8));
        tabFill.setColorAt(0, QColor(200, 238, 255));
        tabFill.setColorAt(1, QColor(110, 196, 255));
        p.fillPath(tab, tabFill);
    }
    QPainter p(&img);
    // 25.5 is half the pill's height, so the lens shares its centre with the rounded left end.
    drawLens(p, QPointF(kNavPill.left() + 25.5, kNavPill.center().y()));
    const Area area = navLabelArea();
    Laid laid;
    // navFont has tried the labels of navButtons in this same area, so one of those fits at the
    // size it found. If the layout fails, `laid` stays empty and no text is drawn.
    tryLayout({QString::fromStdString(r.label)}, navFont(fonts), area, &laid);
    drawLaid(p, laid, Qt::white, 130);
    return img;
}

QImage houseFace(const Resource& r) {
    // The house stands in the part of the image its button shows (74 x 61 px), centred across it.
    QImage img = blankImage(r.w, r.h);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Positions across are measured from this line. With 74 px shown, cx is 37 and the roof spans
    // 4 to 70.
    const qreal cx = r.shownW / 2.0;
    QPainterPath walls;
    walls.addRect(QRectF(cx - 22, 28, 44, 28));
    QPainterPath roof;
    roof.moveTo(cx, 4);
    roof.lineTo(cx + 33, 31);
    roof.lineTo(cx + 27, 35);
    roof.lineTo(cx, 13);
    roof.lineTo(cx - 27, 35);
    roof.lineTo(cx - 33, 31);
    roof.closeSubpath();
    QPainterPath chimney;
    chimney.addRect(QRectF(cx + 13, 9, 7, 14));

    QImage shadow = blankImage(r.w, r.h);
    {
        QPainter s(&shadow);
        s.setRenderHint(QPainter::Antialiasing);
        // The parts are joined first so that the shadow is equally dark throughout; three separate
        // ones would add up where they overlap.
        s.fillPath(walls.united(roof).united(chimney).translated(1.5, 2), QColor(0, 15, 45, 120));
    }
    boxBlur(shadow, 1);
    p.drawImage(0, 0, shadow);

    // From here on the order is from back to front: the roof comes last and covers the foot of the
    // chimney and the upper corners of the walls.
    p.fillPath(chimney, QColor(150, 70, 20));
    QLinearGradient wall(QPointF(0, 28), QPointF(0, 56));
    wall.setColorAt(0, QColor(255, 255, 255));
    wall.setColorAt(1, QColor(205, 222, 240));
    p.fillPath(walls, wall);
    p.setPen(QPen(QColor(90, 120, 160), 1));
    p.drawPath(walls);
    p.setPen(Qt::NoPen);
    // Under the eaves.
    p.fillRect(QRectF(cx - 22, 28, 44, 3), QColor(120, 140, 170, 120));
    QLinearGradient door(QPointF(0, 38), QPointF(0, 56));
    door.setColorAt(0, QColor(60, 120, 200));
    door.setColorAt(1, QColor(25, 70, 140));
    // A circle on top of a rectangle that starts at the circle's middle gives a door with a round
    // arch, 18 px high.
    p.fillPath(pillPath(QRectF(cx - 5, 38, 10, 10)).united([&] {
        QPainterPath d;
        d.addRect(QRectF(cx - 5, 43, 10, 13));
        return d;
    }()),
               door);
    p.setBrush(QColor(255, 220, 120));
    p.drawEllipse(QPointF(cx + 2.6, 48), 1.1, 1.1);
    for (int side : {-1, 1}) {
        // Windows 14 px left and right of the centre: each spans 9.5 to 18.5 px from it, clear of
        // the door, which ends at 5, and of the wall's edge at 22.
        const QRectF win(cx + side * 14 - 4.5, 36, 9, 9);
        QLinearGradient glass(win.topLeft(), win.bottomRight());
        glass.setColorAt(0, QColor(190, 230, 255));
        glass.setColorAt(1, QColor(70, 150, 230));
        p.fillRect(win, glass);
        p.fillRect(QRectF(win.center().x() - 0.5, win.top(), 1, win.height()), Qt::white);
        p.fillRect(QRectF(win.left(), win.center().y() - 0.5, win.width(), 1), Qt::white);
        p.setPen(QPen(QColor(70, 100, 140), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(win);
        p.setPen(Qt::NoPen);
    }
    QLinearGradient tiles(QPointF(0, 4), QPointF(0, 35));
    tiles.setColorAt(0, QColor(255, 190, 70));
    tiles.setColorAt(0.6, QColor(255, 128, 0));
    tiles.setColorAt(1, QColor(215, 90, 0));
    p.fillPath(roof, tiles);
    p.setPen(QPen(QColor(150, 60, 0), 1));
    p.drawPath(roof);
    p.setPen(QPen(QColor(255, 230, 170, 200), 1.2));
    p.drawLine(QPointF(cx, 6), QPointF(cx - 30, 31));
    return img;
}

// ---- backgrounds -----------------------------------------------------------------------------

void fillGradient(QImage& img, QColor top, QColor bottom, int stripeShade) {
    const int h = img.height();
    for (int y = 0; y < h; ++y) {
        // Runs from exactly 0 in the top row to exactly 1 in the bottom one; a single row would
        // otherwise divide by zero.
        const qreal t = h > 1 ? qreal(y) / (h - 1) : 0;
        auto mix = [&](int a, int b) { return int(std::lround(a + (b - a) * t)); };
        int r = mix(top.red(), bottom.red()), g = mix(top.green(), bottom.green()),
            b = mix(top.blue(), bottom.blue());
        if (y % 2 == 1) {  // fine horizontal stripes
            // Each odd row is darkened by stripeShade / 256: with 10, a value of 200 becomes 200 *
            // 246 / 256 = 192. A shade of 0 gives no stripes.
            r = r * (256 - stripeShade) / 256;
            g = g * (256 - stripeShade) / 256;
            b = b * (256 - stripeShade) / 256;
        }
        // Writes whole 32-bit opaque pixels, so the image must have a 32-bit format; anything
        // drawn earlier is lost.
        QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        std::fill(line, line + img.width(), qRgb(r, g, b));
    }
}

void drawPanel(QImage& img, const vex::Rect& rc) {
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Pixel-centred so the 1 px edge lands on the corner pixels given.
    const QRectF r(rc.x + 0.5, rc.y + 0.5, rc.w - 1, rc.h - 1);
    const qreal rad = 14;
    QLinearGradient fill(r.topLeft(), r.bottomLeft());
    fill.setColorAt(0, QColor(255, 255, 255, 62));
    fill.setColorAt(0.35, QColor(255, 255, 255, 34));
    fill.setColorAt(1, QColor(255, 255, 255, 22));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(r, rad, rad);
    // A soft glow just outside the edge, then the edge itself.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0, 236, 255, 45), 3.0));
    // The radius grows by as much as the rectangle, here and for the inner line below, so the
    // corners stay concentric.
    p.drawRoundedRect(r.adjusted(-1, -1, 1, 1), rad + 1, rad + 1);
    p.setPen(QPen(kCyan, 1.0));
    p.drawRoundedRect(r, rad, rad);
    p.setPen(QPen(QColor(255, 255, 255, 60), 1.0));
    p.drawRoundedRect(r.adjusted(1, 1, -1, -1), rad - 1, rad - 1);
}

// Light streaks sweeping over the lower right corner.
void drawStreaks(QImage& img, QPointF from, QPointF to) {
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    struct Streak {
        // `bend` is how far the curve's control point lies from the straight line; the curve
        // itself bows out by half of that. The sign picks the side.
        qreal bend, width;
        int alpha;
        qreal shift;
    };
    // clang-format off
    const Streak streaks[] = {
        {-70, 16,  14,   0},
        {-62, 1.6, 150,  0},
        {-48, 1.0, 110,  14},
        {-85, 1.2, 90,  -12},
        {-30, 7,   18,   26},
        {-38, 0.8, 120,  30},
    };
    // clang-format on
    for (const Streak& s : streaks) {
        QPainterPath path;
        // A shift moves the start to the right and the end down by 0.6 of it, so the streaks
        // spread: 30 gives 30 px at the start and 18 at the end.
        const QPointF a = from + QPointF(s.shift, 0), b = to + QPointF(0, s.shift * 0.6);
        path.moveTo(a);
        const QPointF mid = (a + b) / 2;
        const QPointF normal(-(b - a).y(), (b - a).x());
        // Used to bring the normal to length 1, so `from` and `to` must differ.
        const qreal len = std::hypot(normal.x(), normal.y());
        path.quadTo(mid + normal / len * s.bend, b);
        // The gradient follows the streak from end to end and is clear at both, so the round caps
        // do not show.
        QLinearGradient g(a, b);
        g.setColorAt(0, QColor(255, 255, 255, 0));
        g.setColorAt(0.55, QColor(255, 255, 255, s.alpha));
        g.setColorAt(1, QColor(255, 255, 255, 0));
        p.setPen(QPen(QBrush(g), s.width, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(path);
    }
}

// A black row with a lightened one under it, which looks engraved. Row y + 1 must lie in the image
// too.
void drawRule(QImage& img, int y) {
    for (int x = kRuleX0; x <= kRuleX1; ++x) {
        img.setPixel(x, y, qRgb(0, 0, 0));
        const QRgb c = img.pixel(x, y + 1);
        // Moves a channel 150/255 of the way to white: 100 becomes 100 + 155 * 150 / 255 = 191.
        // The gradient under the rule therefore still shows through.
        auto light = [](int v) { return v + (255 - v) * 150 / 255; };
        img.setPixel(x, y + 1, qRgb(light(qRed(c)), light(qGreen(c)), light(qBlue(c))));
    }
}

QImage pageBackground(const Resource& r, const Fonts& fonts) {
    QImage img(r.w, r.h, QImage::Format_RGB32);
    fillGradient(img, QColor(116, 190, 255), QColor(0, 36, 84), 10);
    drawPanel(img, kPagePanel);
    drawStreaks(img, QPointF(250, 480), QPointF(560, 330));
    const PageArt* art = findPageArt(r.id);
    // A background without an entry in the page table is still valid, just without headings and
    // rules.
    if (!art) return img;
    {
        QPainter p(&img);
        const QRawFont heading = fonts.bold(sizeForCap(fonts, kHeadingCap));
        const QRawFont small = fonts.bold(sizeForCap(fonts, kSubCap));
        for (const Mark& m : art->marks) {
            const bool big = m.tone == Tone::Heading;
            const QColor c = m.tone == Tone::SubLabel ? QColor(Qt::white) : kOrange;
            drawMark(p, big ? heading : small, QString::fromUtf8(m.text), m.x, m.y, c, 120);
        }
        // The painter must end here, since the rules and lines below write pixels directly into
        // the image.
        p.end();
    }
    for (const Mark& m : art->marks)
        if (m.ruleY) drawRule(img, m.ruleY);
    for (int y : art->extraRules) drawRule(img, y);
    // Both ends are inclusive, so one loop serves horizontal and vertical lines: 10,20 to 10,29
    // sets ten pixels. The ends must be in rising order, or nothing is drawn.
    for (const Line& l : art->lines)
        for (int y = l.y0; y <= l.y1; ++y)
            for (int x = l.x0; x <= l.x1; ++x) img.setPixel(x, y, kOrange.rgb());
    return img;
}

QImage welcomePicture(const Resource& r, const Fonts& fonts) {
    QImage img(r.w, r.h, QImage::Format_RGB32);
    fillGradient(img, QColor(119, 193, 254), QColor(8, 31, 62), 16);
    drawPanel(img, kWelcomePanel);
    drawStreaks(img, QPointF(480, 480), QPointF(800, 320));
    QPainter p(&img);
    const QRectF panel(kWelcomePanel.x, kWelcomePanel.y, kWelcomePanel.w, kWelcomePanel.h);
    const QString lines[] = {QStringLiteral("WELCOME TO"),
                             QStringLiteral("VEX640-V1.2 CONTROL UI")};
    // One size for both lines: the largest at which the longer fits 86 % of the panel.
    qreal size = 40;
    // Measures the second line only, as it is the longer of the two. The size steps down from 40
    // and stops at 12 even if the text is still too wide.
    while (size > 12 &&
           shapeText(fonts.boldItalic(size), lines[1]).ink.width() > panel.width() * 0.86)
        size -= 1;
    const QRawFont font = fonts.boldItalic(size);
    const qreal cap = font.capHeight(), gap = size * 1.55;
    for (int i = 0; i < 2; ++i) {
        const Shaped s = shapeText(font, lines[i]);
        // The baselines lie half a gap above and below the centred position, so the pair is
        // centred on the panel by cap height.
        const QPointF origin(panel.center().x() - s.ink.center().x(),
                             panel.center().y() + cap / 2 + (i - 0.5) * gap);
        // Three shadow copies, from the farthest at (2.1, 2.7) with alpha 100 to the nearest at
        // (0.7, 0.9) with alpha 60. They overlap into one that is darkest next to the letters.
        for (int k = 3; k >= 1; --k)
            drawShaped(p, s, origin + QPointF(k * 0.7, k * 0.9), QColor(0, 20, 60, 40 + 20 * k));
        drawShaped(p, s, origin, Qt::white);
    }
    return img;
}

QImage channelBitmap(const Resource& r, const QMap<int, QImage>& done) {
    const QImage page = done.value(r.sourceBitmap);
    QImage img;
    // Reached when the source page has not been rendered yet or has another number. The channel is
    // then plain blue and does not blend into its page.
    if (page.isNull()) {
        img = QImage(r.w, r.h, QImage::Format_RGB32);
        img.fill(QColor(40, 100, 170));
    } else {
        // The copy is the part of the page that the slider will cover, so the control seems to let
        // the page through. Scaling matters only when the channel's size differs from the
        // slider's.
        img = page.copy(r.source.x, r.source.y, r.source.w, r.source.h)
                  .scaled(r.w, r.h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                  .convertToFormat(QImage::Format_RGB32);
    }
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal gh = 8;
        // The half pixels centre the 1 px outline on whole columns. For a 200 x 30 channel the
        // groove spans 5.5 to 194.5 across and 11 to 19 down.
        const QRectF groove(5.5, r.h / 2.0 - gh / 2, r.w - 11, gh);
        p.setPen(QPen(QColor(20, 70, 130, 200), 1));
        QLinearGradient fill(groove.topLeft(), groove.bottomLeft());
        fill.setColorAt(0, QColor(120, 185, 240));
        fill.setColorAt(0.35, QColor(170, 220, 255));
        fill.setColorAt(1, QColor(205, 238, 255));
        p.setBrush(fill);
        p.drawRoundedRect(groove, gh / 2, gh / 2);
        p.setPen(QPen(QColor(255, 255, 255, 110), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(groove.adjusted(-1, -1, 1, 1), gh / 2 + 1, gh / 2 + 1);
    }
    // The slider keys out this colour; the channel must cover the whole control.
    for (int y = 0; y < img.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        // A pixel that happens to equal the key is moved one step of red away, which the eye
        // cannot see. The mask ignores the top byte, which carries no colour in this format.
        for (int x = 0; x < img.width(); ++x)
            if ((line[x] & 0xffffff) == (kKey.rgb() & 0xffffff)) line[x] = qRgb(254, 0, 255);
    }
    return img;
}

QImage thumbBitmap(const Resource& r) {
    // Drawn pixel by pixel: antialiasing would blend into the keyed colour.
    QImage img(r.w, r.h, QImage::Format_RGB32);
    img.fill(kThumbKey);
    // Inclusive limits of the shape, leaving a border of key colour 1 px wide. For 20 x 30 they
    // are left 1, right 18, top 1, shoulder 20 and tip 28.
    const int left = 1, right = r.w - 2, top = 1, shoulder = r.h - 10, tip = r.h - 2;
    const int mid = (left + right) / 2;
    // Gives the first and last column of the shape in row y, or false outside it, where x0 and x1
    // are left as they were.
    auto span = [&](int y, int* x0, int* x1) {
        if (y < top || y > tip) return false;
        if (y <= shoulder) {
            *x0 = left, *x1 = right;
        } else {
            // The half width shrinks evenly over the 8 rows below the shoulder. In the 20 x 30
            // case mid is 9: row 24 gets 8 * 4 / 8 = 4, so columns 5 to 13, and the tip is the
            // single column 9.
            const int half = (mid - left) * (tip - y) / (tip - shoulder);
            *x0 = mid - half, *x1 = mid + half;
        }
        return true;
    };
    for (int y = top; y <= tip; ++y) {
        int x0 = 0, x1 = 0;
        span(y, &x0, &x1);
        for (int x = x0; x <= x1; ++x) {
            int a0 = 0, a1 = 0, b0 = 0, b1 = 0;
            // Checking the rows above and below closes the outline along the slanted sides, where
            // the ends of the rows alone would leave gaps.
            const bool up = span(y - 1, &a0, &a1) && x >= a0 && x <= a1;
            const bool down = span(y + 1, &b0, &b1) && x >= b0 && x <= b1;
            const bool edge = x == x0 || x == x1 || !up || !down;
            const int t = 255 * (y - top) / (tip - top);
            // The body shades from (236, 246, 255) at the top to (176, 206, 243) at the tip. The
            // outline goes before the highlights, and those before the centre line.
            QRgb c = qRgb(236 - t * 60 / 255, 246 - t * 40 / 255, 255 - t * 12 / 255);
            if (edge)
                c = qRgb(34, 84, 150);
            else if (x == x0 + 1 || y == top + 1)
                c = qRgb(255, 255, 255);
            else if (x == mid)
                c = qRgb(200 - t * 40 / 255, 225 - t * 30 / 255, 250);
            // Each colour set here has a red of at least 34 while the key's is 15, so no pixel of
            // the thumb is keyed out by accident.
            img.setPixel(x, y, c);
        }
    }
    return img;
}

QImage appIcon(const Resource& r, const Fonts& fonts) {
    QImage img = blankImage(r.w, r.h);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The icon is designed on a 256-unit grid; at 128 px each unit is half a pixel.
    p.scale(r.w / 256.0, r.h / 256.0);
    const QRectF body(16, 16, 224, 224);
    QLinearGradient bg(body.topLeft(), body.bottomLeft());
    bg.setColorAt(0, QColor(116, 190, 255));
    bg.setColorAt(1, QColor(0, 36, 84));
    p.setPen(QPen(QColor(0, 20, 50), 4));
    p.setBrush(bg);
    p.drawRoundedRect(body, 34, 34);
    p.setPen(QPen(kCyan, 4));
    p.setBrush(QColor(255, 255, 255, 40));
    p.drawRoundedRect(body.adjusted(14, 14, -14, -14), 22, 22);
    // The text is sized in real pixels, so the grid is switched off for it and set again below.
    // Left on, it would scale the font a second time.
    p.resetTransform();
    const qreal k = r.w / 256.0;
    qreal size = 60 * k;
    // Shrinks the word until it takes at most 184 units, which is 92 px at an icon size of 128.
    while (size > 6 && shapeText(fonts.bold(size), QStringLiteral("VEX640")).ink.width() > 184 * k)
        size -= 0.5;
    const QRawFont font = fonts.bold(size);
    drawMark(p, font, QStringLiteral("VEX640"),
             (128 - shapeText(font, QStringLiteral("VEX640")).ink.width() / 2) * k, 56 * k, kOrange,
             150);
    p.scale(k, k);
    for (int i = 0; i < 3; ++i) {
        const QRectF b(40 + i * 60, 132, 52, 28);
        p.setPen(QPen(Qt::white, 3));
        // The middle pill is more opaque than the others, as if it were selected.
        p.setBrush(QColor(255, 255, 255, i == 1 ? 200 : 80));
        p.drawRoundedRect(b, 14, 14);
    }
    p.setPen(QPen(QColor(20, 70, 130), 2));
    p.setBrush(QColor(180, 225, 255));
    p.drawRoundedRect(QRectF(44, 182, 168, 12), 6, 6);
    QPolygonF thumb;
    // Drawn after the groove so that it covers it. The points follow the slider thumb's outline:
    // straight sides ending in a tip.
    thumb << QPointF(138, 172) << QPointF(156, 172) << QPointF(156, 194) << QPointF(147, 206)
          << QPointF(138, 194);
    p.setPen(QPen(QColor(34, 84, 150), 3));
    p.setBrush(QColor(230, 244, 255));
    p.drawPolygon(thumb);
    return img;
}

}  // namespace

// Only Style::Channel reads doneBitmaps; the other styles depend on the resource, the fonts and
// the page tables alone.
QImage render(const Resource& r, const Fonts& fonts, const QMap<int, QImage>& doneBitmaps) {
    switch (r.style) {
        case Style::Pill:
            return pillFace(r, fonts, Qt::white);
        case Style::PillOrange:
            return pillFace(r, fonts, kOrange);
        case Style::CircleMinus:
        case Style::CirclePlus:
        case Style::CircleSpeaker:
        case Style::CircleMute:
            return circleFace(r);
        case Style::NavFace:
            return navFace(r, fonts, false);
        case Style::NavAlternate:
            return navFace(r, fonts, true);
        case Style::House:
            return houseFace(r);
        case Style::PageBackground:
            return pageBackground(r, fonts);
        case Style::Welcome:
            return welcomePicture(r, fonts);
        case Style::Channel:
            return channelBitmap(r, doneBitmaps);
        case Style::Thumb:
            return thumbBitmap(r);
        case Style::AppIcon:
            return appIcon(r, fonts);
    }
    // For a value outside the enum; the caller sees a null image.
    return {};
}

QImage forStorage(const Resource& r, const QImage& image) {
    // Bitmaps lose their alpha channel, which is harmless because their painters fill each pixel
    // opaque. Faces and the icon keep theirs, converted from premultiplied to plain colours.
    return r.folder == Folder::Bitmap ? image.convertToFormat(QImage::Format_RGB888)
                                      : image.convertToFormat(QImage::Format_ARGB32);
}

namespace {

// A face as the button shows it: drawn at its own size from the top-left, cut to the button.
void placeFace(QPainter& p, const QImage& face, const vex::Rect& at) {
    // Restoring the state afterwards lifts the clip, so the next face is not cut by this button's
    // rectangle.
    p.save();
    p.setClipRect(at.x, at.y, at.w, at.h);
    p.drawImage(at.x, at.y, face);
    p.restore();
}

// Keyed copy as the slider does it: every pixel but `key` lands, stretched to the rectangle.
void keyedStretch(QImage& dst, const QImage& src, const QRect& to, QRgb key) {
    const QImage s = src.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < to.height(); ++y)
        for (int x = 0; x < to.width(); ++x) {
            // Takes the nearest source pixel without smoothing, since blended pixels would no
            // longer equal the key and would leave a fringe. Stretching 10 px to 20, column 7
            // reads source column 3.
            const QRgb c = s.pixel(x * s.width() / to.width(), y * s.height() / to.height());
            const QPoint d(to.x() + x, to.y() + y);
            // Pixels outside the target are skipped, so a slider may stand partly beyond the
            // image.
            if ((c & 0xffffff) != (key & 0xffffff) && dst.rect().contains(d)) dst.setPixel(d, c);
        }
}

void placePage(QImage& img, int dx, const PageArt& art, const QMap<int, QImage>& faces,
               const QMap<int, QImage>& bitmaps) {
    {
        // The block closes this painter before keyedStretch sets pixels in the same image.
        QPainter p(&img);
        p.drawImage(dx, 0, bitmaps.value(art.page->background));
        for (const vex::ButtonDef& b : art.page->buttons)
            placeFace(p, faces.value(b.face), {b.px().x + dx, b.px().y, b.px().w, b.px().h});
    }
    for (const vex::SliderDef& s : art.page->sliders) {
        const QRect rect(s.px().x + dx, s.px().y, s.px().w, s.px().h);
        // The channel goes down before the thumb, which has to lie on top of it.
        keyedStretch(img, bitmaps.value(s.channel), rect, kKey.rgb());
        const QImage thumb = bitmaps.value(s.thumb);
        const int travel = rect.width() - thumb.width();
        // The thumb's left edge moves over the track less the thumb's own width, so it stays
        // inside at both ends. On a 200 px slider with a 20 px thumb and a range of 0 to 100, 50
        // gives 180 * 50 / 100 = 90. An empty range divides by 1.
        const int x = rect.x() + travel * (s.initial - s.min) / std::max(1, s.max - s.min);
        keyedStretch(img, thumb,
                     QRect(x, rect.y() + (rect.height() - thumb.height()) / 2, thumb.width(),
                           thumb.height()),
                     kThumbKey.rgb());
    }
}

}  // namespace

QImage previewPage(const PageArt& art, const QMap<int, QImage>& faces,
                   const QMap<int, QImage>& bitmaps) {
    QImage img(560, 480, QImage::Format_RGB32);
    img.fill(Qt::black);
    placePage(img, 0, art, faces, bitmaps);
    return img;
}

QImage previewMain(const QMap<int, QImage>& faces, const QMap<int, QImage>& bitmaps,
                   const PageArt* shown) {
    QImage img = bitmaps.value(vex::kWelcomeBitmap).convertToFormat(QImage::Format_RGB32);
    // Without a rendered welcome picture there is nothing to compose on, and the null image is
    // returned.
    if (img.isNull()) return img;
    {
        QPainter p(&img);
        for (const vex::NavButtonDef& n : vex::navButtons()) {
            // Only the button of the page on view gets its alternate face, and only if it has one;
            // a number of 0 means none. With `shown` null no button is latched.
            const bool latched = shown && n.page == shown->page && n.alternateFace;
            placeFace(p, faces.value(latched ? n.alternateFace : n.face), n.px());
        }
    }
    // The page covers the right-hand 560 px, the same width that previewPage uses, and is painted
    // over the welcome picture.
    if (shown) placePage(img, img.width() - 560, *shown, faces, bitmaps);
    return img;
}

QImage previewSheet(const QList<QImage>& images, const QList<int>& ids, int zoom, int cols) {
    int cellW = 0, cellH = 0;
    for (const QImage& im : images) {
        // The cells are as large as the largest zoomed image, plus 10 px across and 20 px down for
        // the margin and the number.
        cellW = std::max(cellW, im.width() * zoom + 10);
        cellH = std::max(cellH, im.height() * zoom + 20);
    }
    // Rounds up, so a last row that is only partly filled counts too: 7 images in 3 columns take
    // (7 + 2) / 3 = 3 rows. `cols` must be at least 1.
    const int rows = static_cast<int>((images.size() + cols - 1) / cols);
    QImage img(cols * cellW, std::max(1, rows * cellH), QImage::Format_RGB32);
    fillGradient(img, QColor(116, 190, 255), QColor(0, 36, 84), 0);
    QPainter p(&img);
    for (int i = 0; i < images.size(); ++i) {
        // Leaves 5 px at the left and 16 px above the image, where its number is printed.
        const int x = (i % cols) * cellW + 5, y = (i / cols) * cellH + 16;
        p.setPen(Qt::white);
        p.drawText(x, y - 3, QString::number(ids.value(i)));
        // Enlarged without smoothing, so each source pixel shows as a square block and can be
        // checked by eye.
        p.drawImage(QRect(QPoint(x, y), images[i].size() * zoom), images[i]);
    }
    return img;
}

}  // namespace vex::artgen
