/*
 * Draws the simulator's state: the MAIN output with its PIP window, PREVIEW, audio levels,
 * transition and last command. paintView does the whole drawing from a ViewModel, and both the
 * widget and renderImage go through it, so a layout change reaches both. mainPictureRect fixes the
 * MAIN picture, and the panels beside and below it are placed from its edges or from the panel
 * above them. The painting helpers save and restore the painter, so their pen, font and clip do
 * not carry over into the next panel.
 */
#include "tools/sim/simviewwidget.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <cstring>

#include "tools/common/counttext.h"

namespace vex::sim {
namespace {

const QColor kBack(18, 24, 38);
const QColor kPanel(32, 42, 62);
const QColor kText(225, 232, 245);
const QColor kDim(140, 155, 180);
const QColor kAccent(255, 156, 0);

// Compares pointers first and text second; a null name never reaches strcmp. A name that is not
// listed gives -1, which paintSource draws as "no input".
int inputIndex(const char* name) {
    const auto& inputs = SimDecoder::instance().inputs();
    for (std::size_t i = 0; i < inputs.size(); ++i)
        if (inputs[i] == name || (name && std::strcmp(inputs[i], name) == 0)) return int(i);
    return -1;
}

// Each input gets a picture of its own: a hue, a pattern and its name.
void paintSource(QPainter& p, const QRect& r, const char* input, bool blank) {
    p.save();
    // The hatching, stripes and rings can run past r, and the clip cuts them off. Each way out of
    // the function has to restore the painter, or the clip would stay.
    p.setClipRect(r);
    if (blank) {
        p.fillRect(r, Qt::black);
        p.setPen(QColor(90, 90, 90));
        QFont f = p.font();
        f.setPixelSize(std::max(10, r.height() / 8));
        f.setBold(true);
        p.setFont(f);
        p.drawText(r, Qt::AlignCenter, "BLANK");
        p.restore();
        return;
    }
    const int idx = inputIndex(input);
    if (idx < 0) {
        p.fillRect(r, QColor(40, 40, 44));
        p.setPen(QPen(QColor(70, 70, 76), 1));
        // Starts one height to the left, because each line leans right by the height of r;
        // otherwise the upper left corner would stay bare.
        for (int x = r.left() - r.height(); x < r.right(); x += 14)
            p.drawLine(x, r.bottom(), x + r.height(), r.top());
        p.setPen(kDim);
        QFont f = p.font();
        f.setPixelSize(std::max(9, r.height() / 10));
        p.setFont(f);
        p.drawText(r, Qt::AlignCenter, "no input");
        p.restore();
        return;
    }
    // Neighbouring inputs lie 45 degrees of hue apart: index 0 gives 200, index 4 gives 380 % 360
    // = 20. Index 8 has the hue of index 0 again, but another pattern.
    const QColor base = QColor::fromHsv((idx * 45 + 200) % 360, 150, 200);
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, base.lighter(130));
    g.setColorAt(1, base.darker(170));
    p.fillRect(r, g);
    // A pattern per kind of input: stripes, rings, bars, checks.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 40));
    // Inputs share a pattern in pairs: 0 and 1 stripes, 2 and 3 rings, 4 and 5 colour bars, and
    // from 6 on checks.
    const int kind = idx / 2;
    // At least 8: r.width() / 12 is 0 for a picture under 12 pixels wide, and the loops that add
    // step would never end.
    const int step = std::max(8, r.width() / 12);
    if (kind == 0) {
        for (int x = r.left(); x < r.right(); x += 2 * step)
            p.drawRect(x, r.top(), step, r.height());
    } else if (kind == 1) {
        for (int k = 1; k < 6; ++k) {
            const int d = k * r.height() / 5;
            p.setPen(QPen(QColor(255, 255, 255, 50), 3));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(r.center(), d, d * 2 / 3);
        }
    } else if (kind == 2) {
        const QColor bars[] = {Qt::white,   Qt::yellow, Qt::cyan, Qt::green,
                               Qt::magenta, Qt::red,    Qt::blue};
        const int h = r.height() / 5;
        // Each bar is one pixel wider than a seventh to cover rounding: in a width of 100 the
        // fourth starts at 42 and the fifth at 57, so 14 pixels would leave column 56 bare.
        for (int k = 0; k < 7; ++k) {
            QColor c = bars[k];
            c.setAlpha(120);
            p.fillRect(QRect(r.left() + k * r.width() / 7, r.bottom() - h, r.width() / 7 + 1, h),
                       c);
        }
    } else {
        for (int y = r.top(), row = 0; y < r.bottom(); y += step, ++row)
            for (int x = r.left() + (row % 2) * step; x < r.right(); x += 2 * step)
                p.drawRect(x, y, step, step);
    }
    // The input's name: centred in small pictures; in a large one (MAIN) in its lower left
    // corner, clear of the PIP window.
    p.setPen(QColor(255, 255, 255, 230));
    QFont f = p.font();
    f.setBold(true);
    const bool large = r.width() >= 400;
    f.setPixelSize(std::max(9, large ? r.height() / 8 : std::min(r.height() / 5, r.width() / 6)));
    p.setFont(f);
    if (large) {
        const int pad = r.height() / 20;
        // Colour bars fill the bottom fifth, so for that pattern the name is lifted above them.
        const QRect at = r.adjusted(pad, pad, -pad, -pad - (kind == 2 ? r.height() / 5 : 0));
        p.drawText(at, Qt::AlignLeft | Qt::AlignBottom, QString::fromUtf8(input));
    } else {
        p.drawText(r, Qt::AlignCenter, QString::fromUtf8(input));
    }
    p.restore();
}

QString outputLabel(const OutputState& o) {
    if (!o.video && !o.audio) return "no input";
    QString t;
    // Equal text at two addresses also counts as one source; strcmp runs only when neither is
    // null.
    if (o.video == o.audio || (o.video && o.audio && std::strcmp(o.video, o.audio) == 0))
        t = QString::fromUtf8(o.video);
    else
        t = QString("video %1, audio %2")
                .arg(o.video ? QString::fromUtf8(o.video) : "-",
                     o.audio ? QString::fromUtf8(o.audio) : "-");
    if (o.how >= 0) t += QString(" (%1)").arg(kModeNames[o.how]);
    return t;
}

void label(QPainter& p, const QRect& r, const QString& title, const QString& text) {
    p.save();
    QFont f = p.font();
    f.setPixelSize(13);
    f.setBold(true);
    p.setFont(f);
    p.setPen(kAccent);
    // Measured while the bold font is still set, because the title is drawn in it; the text then
    // starts at this offset.
    const int w = p.fontMetrics().horizontalAdvance(title + "  ");
    p.drawText(QRect(r.left(), r.top(), w, r.height()), Qt::AlignLeft | Qt::AlignVCenter, title);
    f.setBold(false);
    p.setFont(f);
    p.setPen(kText);
    p.drawText(QRect(r.left() + w, r.top(), r.width() - w, r.height()),
               Qt::AlignLeft | Qt::AlignVCenter, text);
    p.restore();
}

void frame(QPainter& p, const QRect& r) {
    p.save();
    p.setPen(QPen(QColor(70, 85, 115), 1));
    p.setBrush(kPanel);
    // An outlined rectangle covers one pixel more than its size to the right and below, so it is
    // shrunk by one to stay inside r.
    p.drawRoundedRect(r.adjusted(0, 0, -1, -1), 6, 6);
    p.restore();
}

void smallText(QPainter& p, const QRect& r, const QString& t, const QColor& c = kText, int px = 12,
               int flags = Qt::AlignLeft | Qt::AlignVCenter) {
    p.save();
    QFont f = p.font();
    f.setPixelSize(px);
    p.setFont(f);
    p.setPen(c);
    p.drawText(r, flags, t);
    p.restore();
}

void paintSpeaker(QPainter& p, const QRect& r, bool muted) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const double x = r.left(), y = r.top(), w = r.width(), h = r.height();
    path.moveTo(x, y + h * 0.35);
    path.lineTo(x + w * 0.3, y + h * 0.35);
    path.lineTo(x + w * 0.6, y + h * 0.1);
    path.lineTo(x + w * 0.6, y + h * 0.9);
    path.lineTo(x + w * 0.3, y + h * 0.65);
    path.lineTo(x, y + h * 0.65);
    path.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(muted ? QColor(160, 160, 170) : kText);
    p.drawPath(path);
    if (muted) {
        p.setPen(QPen(QColor(235, 60, 60), 2.5));
        p.drawLine(QPointF(x + w * 0.7, y + h * 0.3), QPointF(x + w, y + h * 0.7));
        p.drawLine(QPointF(x + w, y + h * 0.3), QPointF(x + w * 0.7, y + h * 0.7));
    } else {
        p.setPen(QPen(kText, 1.6));
        p.setBrush(Qt::NoBrush);
        // drawArc counts in sixteenths of a degree from three o'clock: it starts at -60 and spans
        // 120 degrees, up to +60, so both waves open to the right.
        p.drawArc(QRectF(x + w * 0.45, y + h * 0.25, w * 0.35, h * 0.5), -60 * 16, 120 * 16);
        p.drawArc(QRectF(x + w * 0.45, y + h * 0.08, w * 0.55, h * 0.84), -60 * 16, 120 * 16);
    }
    p.restore();
}

}  // namespace

SimViewWidget::SimViewWidget(QWidget* parent) : QWidget(parent) {
    setWindowTitle("VEX640 simulator");
    setMinimumSize(720, 460);
}

void SimViewWidget::setModel(const ViewModel& m) {
    m_model = m;
    update();
}

void SimViewWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintView(p, rect(), m_model);
}

QImage SimViewWidget::renderImage(const ViewModel& m, QSize size) {
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(kBack);
    QPainter p(&img);
    paintView(p, img.rect(), m);
    return img;
}

// Matches part of the name in any letter case. A null or unmatched name gives white, so a border
// that is on is drawn in every case.
QColor SimViewWidget::borderColour(const char* name) {
    if (!name) return Qt::white;
    const QString n = QString::fromUtf8(name).toLower();
    if (n.contains("grey") || n.contains("gray")) return QColor(128, 128, 128);
    if (n.contains("black")) return Qt::black;
    return Qt::white;
}

// Left column: MAIN, 16:9, as wide as 62 % of the view.
QRect SimViewWidget::mainPictureRect(QSize size) {
    // At 720 wide: 720 * 62 / 100 = 446, less 32 gives w = 414, and the picture is 398 wide from x
    // = 24. The 8 pixels at each side and the 30 above leave room for the frame and labels that
    // paintView adds.
    const int margin = 16;
    const int w = std::max(200, size.width() * 62 / 100 - 2 * margin);
    const int h = w * 9 / 16;
    return QRect(margin + 8, 48 + 30, w - 16, h);
}

// Size 1..100 is the share of MAIN's width or height; position 0..99 moves the window from the
// left (top) edge to the right (bottom) edge.
QRect SimViewWidget::pipRect(const QRect& pic, const SimState& s) {
    // Sizes are measured from 0 but positions from their minimum, since the lowest position has to
    // land on the edge. Spans are at least 1 to avoid dividing by zero, and values outside the
    // range are clamped.
    const auto& init = SimDecoder::instance().initials();
    const auto share = [&](int p) {
        const int span = std::max(1, init.max[p]);
        return std::clamp(s.param[p], 0, span) / double(span);
    };
    const auto place = [&](int p) {
        const int span = std::max(1, init.max[p] - init.min[p]);
        return std::clamp(s.param[p] - init.min[p], 0, span) / double(span);
    };
    // With a maximum of 100, size 30 on a picture 398 wide is 119.4, rounded to 119. The lower
    // limits keep a tiny window visible: size 1 gives 4 and is raised to 8.
    const int w = std::max(8, int(std::lround(pic.width() * share(kHSize))));
    const int h = std::max(6, int(std::lround(pic.height() * share(kVSize))));
    // The position shares out the space left beside the window, 398 - 119 = 279 in that example,
    // so the highest value puts the window flush with the right edge and not past it.
    const int x = pic.left() + int(std::lround((pic.width() - w) * place(kHPos)));
    const int y = pic.top() + int(std::lround((pic.height() - h) * place(kVPos)));
    return QRect(x, y, w, h);
}

void SimViewWidget::paintView(QPainter& p, const QRect& target, const ViewModel& m) {
    const SimState& s = m.state;
    p.save();
    p.translate(target.topLeft());
    const QSize size = target.size();
    p.fillRect(QRect(QPoint(0, 0), size), kBack);

    // Title bar: what this is, where it listens, who is connected.
    {
        QFont f = p.font();
        f.setPixelSize(17);
        f.setBold(true);
        p.setFont(f);
        p.setPen(kText);
        p.drawText(QRect(16, 8, size.width() - 32, 28), Qt::AlignLeft | Qt::AlignVCenter,
                   "VEX640 simulator");
        smallText(p, QRect(200, 8, size.width() - 216, 28),
                  m.address + (m.connection.isEmpty() ? QString() : "   " + m.connection), kDim, 13,
                  Qt::AlignRight | Qt::AlignVCenter);
    }

    // MAIN with its PIP window (PIP mode, window open) or side by side (dual screen).
    const QRect pic = mainPictureRect(size);
    frame(p, pic.adjusted(-8, -30, 8, 58));
    const QString display = s.display ? QString::fromUtf8(s.display) : "-";
    label(p, QRect(pic.left(), pic.top() - 26, pic.width() * 11 / 20, 22), "MAIN",
          outputLabel(s.out[kMain]));
    label(p, QRect(pic.left() + pic.width() * 11 / 20, pic.top() - 26, pic.width() * 9 / 20, 22),
          "PIP", outputLabel(s.out[kPip]));
    // The mode is found by text in the display name. A name with neither word, or no name at all,
    // counts as PIP mode.
    const bool dual = display.contains("dual");
    const bool pipMode = !dual && !display.contains("single");
    if (dual) {
        // A gap of 4 pixels separates the halves: at 398 wide each is 197, the right one starting
        // at 201. An odd pixel goes to the right half.
        const QRect left(pic.left(), pic.top(), pic.width() / 2 - 2, pic.height());
        const QRect right(pic.left() + pic.width() / 2 + 2, pic.top(),
                          pic.width() - pic.width() / 2 - 2, pic.height());
        paintSource(p, left, s.out[kMain].video, s.blank);
        paintSource(p, right, s.out[kPip].video, s.blank);
    } else {
        paintSource(p, pic, s.out[kMain].video, s.blank);
    }
    // When blanked, MAIN already shows BLANK over its whole area, so the window is left out; that
    // is why paintSource gets false for it.
    if (pipMode && s.pipOpen && !s.blank) {
        const QRect win = pipRect(pic, s);
        paintSource(p, win, s.out[kPip].video, false);
        if (s.border) {
            p.save();
            p.setPen(QPen(borderColour(s.borderColour), 3));
            p.setBrush(Qt::NoBrush);
            // The 3 pixel pen is centred on the line, so the line runs one pixel inside: in a
            // window 100 wide at 1 and 98, covering 0 to 2 and 97 to 99.
            p.drawRect(win.adjusted(1, 1, -2, -2));
            p.restore();
        }
        smallText(p, QRect(win.left() + 5, win.top() + 4, win.width() - 10, 14), "PIP",
                  QColor(255, 255, 255, 235), 11);
    }
    if (s.frozen) {
        // Over the whole output, PIP window included.
        p.save();
        QFont f = p.font();
        f.setPixelSize(14);
        f.setBold(true);
        p.setFont(f);
        const QRect badge(pic.right() - 96, pic.bottom() - 34, 88, 26);
        p.setBrush(QColor(150, 210, 255, 220));
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(badge, 5, 5);
        p.setPen(QColor(10, 40, 80));
        p.drawText(badge, Qt::AlignCenter, "FROZEN");
        p.restore();
    }
    {
        // Each arg call fills the lowest numbers still open, so the calls must stay in the order
        // of the markers.
        QString line =
            QString("display %1   PIP window %2   %3×%4 at %5,%6   border %7")
                .arg(display, s.pipOpen ? "open" : "closed")
                .arg(s.param[kHSize])
                .arg(s.param[kVSize])
                .arg(s.param[kHPos])
                .arg(s.param[kVPos])
                .arg(s.border ? QString::fromUtf8(s.borderColour ? s.borderColour : "on") : "off");
        smallText(p, QRect(pic.left(), pic.bottom() + 6, pic.width(), 18), line);
        QString line2 = QString("resolution %1   enlarge %2%3%4")
                            .arg(s.resolution ? QString::fromUtf8(s.resolution) : "-",
                                 s.enlarge ? QString::fromUtf8(s.enlarge) : "-",
                                 s.frozen ? "   FROZEN" : "", s.blank ? "   BLANK" : "");
        smallText(p, QRect(pic.left(), pic.bottom() + 26, pic.width(), 18), line2, kDim);
    }

    // Right column: PREVIEW, audio, transition.
    const int colX = pic.right() + 32;
    const int colW = size.width() - colX - 16;
    const QRect prev(colX + 8, pic.top(), colW - 16, (colW - 16) * 9 / 16);
    frame(p, prev.adjusted(-8, -30, 8, 10));
    label(p, QRect(prev.left(), prev.top() - 26, prev.width(), 22), "PREVIEW",
          outputLabel(s.out[kPreview]));
    // Blank is passed as false: it applies to the MAIN and PIP pictures, not to PREVIEW.
    paintSource(p, prev, s.out[kPreview].video, false);

    // Room for three rows of 30; a larger kChannelCount would need a taller panel, which also
    // moves the transition panel down.
    const QRect audio(colX, prev.bottom() + 22, colW, 3 * 30 + 36);
    frame(p, audio);
    label(p, QRect(audio.left() + 8, audio.top() + 4, audio.width() - 16, 22), "AUDIO",
          "volume 0..100");
    for (int i = 0; i < kChannelCount; ++i) {
        const int y = audio.top() + 32 + i * 30;
        const ChannelState& c = s.audio[i];
        smallText(p, QRect(audio.left() + 10, y, 64, 22), kChannelNames[i], kText, 12);
        const QRect bar(audio.left() + 76, y + 5, audio.width() - 76 - 80, 12);
        p.fillRect(bar, QColor(20, 26, 40));
        QRect fill = bar;
        // Multiplying first matters in whole numbers, since c.volume / kVolumeMax alone would be 0
        // below the maximum. With a maximum of 100, volume 50 fills 95 * 50 / 100 = 47 of 95
        // pixels.
        fill.setWidth(bar.width() * c.volume / SimState::kVolumeMax);
        p.fillRect(fill, c.muted ? QColor(110, 110, 120) : QColor(80, 200, 120));
        p.setPen(QColor(70, 85, 115));
        p.setBrush(Qt::NoBrush);
        p.drawRect(bar.adjusted(0, 0, -1, -1));
        smallText(p, QRect(bar.right() + 6, y, 30, 22), QString::number(c.volume), kText, 12);
        paintSpeaker(p, QRect(bar.right() + 40, y + 2, 24, 18), c.muted);
    }

    const QRect fx(colX, audio.bottom() + 12, colW, 64);
    frame(p, fx);
    label(p, QRect(fx.left() + 8, fx.top() + 4, fx.width() - 16, 22), "TRANSITION",
          s.effect ? QString::fromUtf8(s.effect) : "-");
    {
        const QRect bar(fx.left() + 76, fx.top() + 38, fx.width() - 76 - 50, 10);
        smallText(p, QRect(fx.left() + 10, fx.top() + 32, 64, 22), "speed", kText, 12);
        p.fillRect(bar, QColor(20, 26, 40));
        const auto& init = SimDecoder::instance().initials();
        // At least 1, so that a maximum of 0 does not divide by zero.
        const int span = std::max(1, init.max[kSpeed]);
        QRect fill = bar;
        fill.setWidth(bar.width() * s.param[kSpeed] / span);
        p.fillRect(fill, kAccent);
        smallText(p, QRect(bar.right() + 6, fx.top() + 32, 40, 22),
                  QString::number(s.param[kSpeed]), kText, 12);
    }

    // Bottom: last command, and the rest of the model in one line.
    const QRect last(16, std::max(pic.bottom() + 66, fx.bottom() + 12), size.width() - 32, 56);
    frame(p, last);
    label(p, QRect(last.left() + 8, last.top() + 4, last.width() - 16, 22), "LAST COMMAND",
          m.lastString.isEmpty() ? QString("-") : m.lastString + "   " + m.lastMeaning);
    smallText(p, QRect(last.left() + 8, last.top() + 28, last.width() - 16, 22), summaryLine(s),
              kDim, 12);
    p.restore();
}

// The known count is not shown but follows from the others: commands less unknown and malformed,
// the sum that SimState::apply keeps. A new value has to go at the same place in the text and in
// the arg chain.
QString SimViewWidget::summaryLine(const SimState& s) {
    const Counters& c = s.counters;
    const auto count = [](std::uint64_t n, const char* one, const char* many) {
        return QString::fromStdString(countText(n, one, many));
    };
    return QString(
               "OSD %1 (%2)   buttons %3   EDID %4   background %5   |   %6, %7 unknown, "
               "%8 malformed, %9")
        .arg(s.osdLastKey ? s.osdLastKey : "-")
        .arg(count(s.osdMoves, "press", "presses"))
        .arg(s.buttonLock ? "locked" : "unlocked", s.edid ? s.edid : "-",
             s.background ? s.background : "-")
        .arg(count(c.commands, "command", "commands"))
        .arg(c.unknown)
        .arg(c.malformed)
        .arg(count(c.takes, "take", "takes"));
}

}  // namespace vex::sim
