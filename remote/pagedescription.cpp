/*
 * Turns the pages' tables and the embedded pictures into what a browser needs: a JSON description
 * and a table from URL to resource. Both start from servedOrder(), so they cover the same pages,
 * and both build URLs with pngRoute() and bitmapRoute(), so a picture is looked up under the text
 * the JSON gave. Picture sizes are read afresh from the resources on each call. Slider positions
 * come from the live pages and the status text from the caller; the rest is table data and
 * artwork.
 */
#include "remote/pagedescription.h"

#include <QFile>
#include <QImageReader>
#include <QJsonArray>
#include <QSize>

#include "pages/controlpage.h"
#include "pages/core/navtable.h"
#include "skin/resources.h"

namespace vex {
namespace {

// The JSON uses this text as a URL and the route table as a key, so both must keep coming from
// here or the browser asks for routes that are not listed.
QString pngRoute(int id) {
    return QStringLiteral("/png/%1.png").arg(id);
}

QString bitmapRoute(int id) {
    return QStringLiteral("/bitmap/%1.png").arg(id);
}

// Read from the PNG header only; straight to the PNG reader, no probing of other formats.
QSize imageSize(const QString& resource) {
    // A resource that cannot be opened gives a default QSize, which is invalid and reads as -1 by
    // -1, not 0 by 0.
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QImageReader reader(&file, "PNG");
    reader.setAutoDetectImageFormat(false);
    return reader.size();
}

QJsonObject rect(const Rect& r) {
    return {{"x", r.x}, {"y", r.y}, {"w", r.w}, {"h", r.h}};
}

// Which part of a crosspoint a button is: the mode over it, a column (output) or a row (input).
const char* crosspointPart(Purpose purpose) {
    switch (purpose) {
        case Purpose::SelectMode:
            return "mode";
        case Purpose::SelectOutput:
            return "output";
        case Purpose::SwitchInput:
            return "input";
        // Null leaves the "crosspoint" field out of the button's object.
        default:
            return nullptr;
    }
}

// Matched by the address of the PageDef, not by name: a copy of a page's table would count as
// having no navigation button.
const NavButtonDef* navFor(const PageDef& def) {
    for (const NavButtonDef& n : navButtons())
        if (n.page == &def) return &n;
    return nullptr;
}

}  // namespace

// Two passes: the navigation table sets the order first, then pages without an entry follow in the
// order given. Null pointers are dropped in both. For pages A, B, C with buttons for C and then A,
// the result is C, A, B.
std::vector<ControlPage*> servedOrder(const std::vector<ControlPage*>& pages) {
    std::vector<ControlPage*> out;
    for (const NavButtonDef& n : navButtons())
        for (ControlPage* p : pages)
            if (p && n.page == &p->def()) out.push_back(p);
    for (ControlPage* p : pages)
        if (p && !navFor(p->def())) out.push_back(p);
    return out;
}

QHash<QByteArray, QString> imageRoutes(const std::vector<ControlPage*>& pages) {
    QHash<QByteArray, QString> routes;
    // A picture shared by several controls is inserted again under the same key with the same
    // value, so repeats change nothing.
    auto addPng = [&routes](int id) {
        if (QFile::exists(pngResourcePath(id)))
            routes.insert(pngRoute(id).toLatin1(), pngResourcePath(id));
    };
    auto addBitmap = [&routes](int id) {
        if (QFile::exists(bitmapResourcePath(id)))
            routes.insert(bitmapRoute(id).toLatin1(), bitmapResourcePath(id));
    };
    addBitmap(kWelcomeBitmap);
    for (ControlPage* p : servedOrder(pages)) {
        const PageDef& def = p->def();
        addBitmap(def.background);
        for (const ButtonDef& b : def.buttons) addPng(b.face);
        for (const SliderDef& s : def.sliders) {
            addBitmap(s.channel);
            addBitmap(s.thumb);
        }
        if (const NavButtonDef* n = navFor(def)) {
            addPng(n->face);
            // An alternate face of 0 means there is none; describePages() reads it the same way.
            if (n->alternateFace) addPng(n->alternateFace);
        }
    }
    const QString icon = QStringLiteral(":/icon/%1.png").arg(kAppIcon);
    if (QFile::exists(icon)) routes.insert("/icon.png", icon);
    return routes;
}

QJsonObject describePages(const std::vector<ControlPage*>& pages, const QString& status) {
    const QSize window = imageSize(bitmapResourcePath(kWelcomeBitmap));
    QJsonArray nav;
    QJsonArray list;
    int pageWidth = 0;
    for (ControlPage* p : servedOrder(pages)) {
        const PageDef& def = p->def();
        const QSize background = imageSize(bitmapResourcePath(def.background));
        // The widest page decides where the page area starts. Starting from 0 keeps an unreadable
        // background's -1 from counting.
        pageWidth = std::max(pageWidth, background.width());
        QJsonArray buttons;
        for (const ButtonDef& b : def.buttons) {
            QJsonObject o = rect(b.px());
            o["id"] = b.id;
            o["face"] = pngRoute(b.face);
            o["label"] = QString::fromUtf8(b.label);
            o["group"] = QString::fromUtf8(b.group ? b.group : "");
            // The browser latches the chosen one of these (aria-pressed).
            if (b.kind == ButtonKind::Selector) o["selector"] = true;
            // The browser lays these out as a crosspoint on a narrow screen.
            if (const char* part = crosspointPart(b.purpose)) o["crosspoint"] = part;
            // The slider a step button moves: the browser shows the two together.
            if (b.kind == ButtonKind::Step) o["steps"] = b.slot;
            // The browser asks for a press and hold before it sends these.
            if (b.guarded) {
                o["guarded"] = true;
                o["warning"] = QString::fromUtf8(b.warning ? b.warning : "");
            }
            buttons.append(o);
        }
        QJsonArray sliders;
        for (const SliderDef& s : def.sliders) {
            QJsonObject o = rect(s.px());
            o["id"] = s.id;
            o["min"] = s.min;
            o["max"] = s.max;
            o["initial"] = s.initial;
            o["valueOffset"] = s.valueOffset;
            // The present position, asked of the page itself; "initial" above is only the table's
            // value.
            o["position"] = p->sliderPosition(s.id);
            o["meaning"] = QString::fromUtf8(s.meaning);
            o["channel"] = bitmapRoute(s.channel);
            o["thumb"] = bitmapRoute(s.thumb);
            const QSize thumb = imageSize(bitmapResourcePath(s.thumb));
            o["thumbWidth"] = thumb.width();
            o["thumbHeight"] = thumb.height();
            sliders.append(o);
        }
        QJsonObject page{{"name", QString::fromLatin1(def.name)},
                         {"background", bitmapRoute(def.background)},
                         {"width", background.width()},
                         {"height", background.height()},
                         {"buttons", buttons},
                         {"sliders", sliders}};
        if (const NavButtonDef* n = navFor(def)) {
            QJsonObject entry = rect(n->px());
            entry["id"] = n->id;
            entry["label"] = QString::fromUtf8(n->label);
            entry["face"] = pngRoute(n->face);
            // Without an alternate the ordinary face stands in, so the field always holds a URL.
            entry["alternate"] = n->alternateFace ? pngRoute(n->alternateFace) : pngRoute(n->face);
            entry["page"] = QString::fromLatin1(def.name);
            nav.append(entry);
            page["title"] = QString::fromUtf8(n->label);
        } else {
            page["title"] = QString::fromLatin1(def.name);
        }
        list.append(page);
    }
    // The window as the panel shows it: the welcome picture, the navigation column over its left
    // part, the page at the right edge.
    QJsonObject win{{"width", window.width()},
                    {"height", window.height()},
                    {"background", bitmapRoute(kWelcomeBitmap)},
                    {"pageX", window.width() - pageWidth}};
    // With a window 800 wide and pages 500 and 600 wide, "pageX" is 800 - 600 = 200, one left edge
    // for both pages.
    return {{"window", win}, {"nav", nav}, {"pages", list}, {"status", status}};
}

}  // namespace vex
