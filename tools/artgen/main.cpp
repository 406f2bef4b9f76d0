// vex640-artgen: draws every embedded image of the panel into a folder.
//   vex640-artgen OUTDIR [--fonts DIR] [--preview DIR]
// OUTDIR receives png/<id>.png (faces), bitmap/<id>.png (backgrounds, channels, thumb) and
// icon/128.png; --preview writes each page and the main window composed as they appear on screen.
#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>
#include <QImageWriter>
#include <algorithm>
#include <cstdio>

#include "tools/artgen/arttable.h"
#include "tools/artgen/fonts.h"
#include "tools/artgen/painters.h"

namespace {

namespace art = vex::artgen;

const char* folderName(art::Folder f) {
    switch (f) {
        case art::Folder::Png:
            return "png";
        case art::Folder::Bitmap:
            return "bitmap";
        case art::Folder::Icon:
            return "icon";
    }
    return "";
}

bool savePng(const QImage& img, const QString& path) {
    QImageWriter w(path, "png");
    w.setQuality(0);  // PNG: strongest compression, still lossless
    if (w.write(img)) return true;
    std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path), qPrintable(w.errorString()));
    return false;
}

// Magnified sheets of same-sized images, one per size.
bool saveSheets(const std::vector<art::Resource>& all, const QMap<int, QImage>& faces,
                const QMap<int, QImage>& bitmaps, const QDir& dir) {
    // Keyed by width and height. The two lists of a group run in parallel: image i belongs to
    // number i, which previewSheet relies on to print the numbers.
    QMap<QPair<int, int>, QPair<QList<QImage>, QList<int>>> bySize;
    for (const art::Resource& r : all) {
        // Backgrounds and the welcome picture are left out here; the page and main previews show
        // them.
        if (r.style == art::Style::PageBackground || r.style == art::Style::Welcome) continue;
        auto& group = bySize[{r.w, r.h}];
        group.first.append(r.folder == art::Folder::Bitmap ? bitmaps.value(r.id)
                                                           : faces.value(r.id));
        group.second.append(r.id);
    }
    for (auto it = bySize.begin(); it != bySize.end(); ++it) {
        const int w = it.key().first;
        const int zoom = w <= 60 ? 4 : w <= 120 ? 3 : 2;
        // The 10 matches the cell margin in previewSheet, which keeps a sheet to about 1200 px. A
        // 204 px face is zoomed twice, needs 418 px and gets 2 columns; a very wide image still
        // gets one.
        const int cols = std::max(1, 1200 / (w * zoom + 10));
        const QString name = QStringLiteral("sheet-%1x%2.png").arg(w).arg(it.key().second);
        if (!savePng(art::previewSheet(it.value().first, it.value().second, zoom, cols),
                     dir.filePath(name)))
            return false;
    }
    return true;
}

int usage() {
    std::fprintf(stderr, "usage: vex640-artgen OUTDIR [--fonts DIR] [--preview DIR]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Drawing needs no display; the offscreen platform is always there.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt picks its platform plugin in this constructor, so the variable must be set before it. The
    // fonts and painters below need the application object to exist.
    QGuiApplication app(argc, argv);

    // One output folder and the two options; anything else (an unknown option, --help, no folder
    // or two) prints the usage and exits with 2.
    QCommandLineParser parser;
    const QCommandLineOption fontsOption(QStringLiteral("fonts"), QString(), QStringLiteral("DIR"),
                                         QStringLiteral("/usr/share/fonts/truetype/dejavu"));
    const QCommandLineOption previewOption(QStringLiteral("preview"), QString(),
                                           QStringLiteral("DIR"));
    parser.addOption(fontsOption);
    parser.addOption(previewOption);
    // parse() hands errors back, where process() would print its own message and exit.
    if (!parser.parse(app.arguments()) || parser.positionalArguments().size() != 1) return usage();
    const QString out = parser.positionalArguments().constFirst();
    const QString preview = parser.value(previewOption);
    const QString fontDir = parser.value(fontsOption);
    // An empty string still counts as one positional argument, so it needs its own test.
    if (out.isEmpty()) return usage();

    std::string tableError;
    // The tables are checked before anything is drawn or written, so a disagreement leaves the
    // output folder untouched. It exits with 1; 2 is kept for wrong usage.
    const std::vector<art::Resource> all = art::allResources(&tableError);
    if (!tableError.empty()) {
        std::fprintf(stderr, "the tables disagree:\n%s", tableError.c_str());
        return 1;
    }
    art::Fonts fonts;
    QString fontError;
    if (!fonts.load(fontDir, &fontError)) {
        std::fprintf(stderr, "%s(install fonts-dejavu-core)\n", qPrintable(fontError));
        return 1;
    }

    // The images as rendered, by number. Channels are cut from the backgrounds in `bitmaps`, so
    // backgrounds must come earlier in `all` than their channels. The icon lands in `faces`, as
    // does all that is not in the bitmap folder.
    QMap<int, QImage> faces, bitmaps;
    int written = 0;
    for (const art::Resource& r : all) {
        const QImage img = art::render(r, fonts, bitmaps);
        // A null image here means that render() met a style it does not know.
        if (img.isNull() || img.width() != r.w || img.height() != r.h) {
            std::fprintf(stderr, "resource %d did not render at %dx%d\n", r.id, r.w, r.h);
            return 1;
        }
        (r.folder == art::Folder::Bitmap ? bitmaps : faces)[r.id] = img;
        const QString dir = QDir(out).filePath(folderName(r.folder));
        if (!QDir().mkpath(dir)) {
            std::fprintf(stderr, "cannot create %s\n", qPrintable(dir));
            return 1;
        }
        // Only the file gets the storage format; the maps keep the image as rendered for the
        // channels and previews.
        if (!savePng(art::forStorage(r, img), QStringLiteral("%1/%2.png").arg(dir).arg(r.id)))
            return 1;
        ++written;
    }

    // The previews are composed from the images in memory, not from the files just written.
    if (!preview.isEmpty()) {
        if (!QDir().mkpath(preview)) return 1;
        const QDir pd(preview);
        for (const art::PageArt& art : art::pageArts()) {
            const QString name = QString::fromUtf8(art.page->name);
            if (!savePng(art::previewPage(art, faces, bitmaps),
                         pd.filePath("page-" + name + ".png")) ||
                !savePng(art::previewMain(faces, bitmaps, &art),
                         pd.filePath("main-" + name + ".png")))
                return 1;
        }
        if (!savePng(art::previewMain(faces, bitmaps, nullptr), pd.filePath("main-welcome.png")) ||
            !saveSheets(all, faces, bitmaps, pd))
            return 1;
    }
    // The count covers the resources only, not the preview pictures.
    std::printf("vex640-artgen: %d images in %s\n", written, qPrintable(out));
    return 0;
}
