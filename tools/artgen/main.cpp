// vex640-artgen: draws every embedded image of the panel into a folder.
//   vex640-artgen OUTDIR [--fonts DIR] [--preview DIR]
// OUTDIR receives png/<id>.png (faces), bitmap/<id>.png (backgrounds, channels, thumb) and
// icon/128.png; --preview writes each page and the main window composed as they appear on screen.
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImageWriter>
#include <cstdio>

#include "ArtTable.h"
#include "Painters.h"

namespace {

const char* FolderName(artgen::Folder f) {
    switch (f) {
        case artgen::Folder::Png:
            return "png";
        case artgen::Folder::Bitmap:
            return "bitmap";
        case artgen::Folder::Icon:
            return "icon";
    }
    return "";
}

bool Save(const QImage& img, const QString& path) {
    QImageWriter w(path, "png");
    w.setQuality(0);  // PNG: strongest compression, still lossless
    if (w.write(img)) return true;
    std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path), qPrintable(w.errorString()));
    return false;
}

// Magnified sheets of same-sized images, one per size.
bool SaveSheets(const std::vector<artgen::Resource>& all, const QMap<int, QImage>& faces,
                const QMap<int, QImage>& bitmaps, const QDir& dir) {
    QMap<QPair<int, int>, QPair<QList<QImage>, QList<int>>> bySize;
    for (const artgen::Resource& r : all) {
        if (r.style == artgen::Style::PageBackground || r.style == artgen::Style::Welcome) continue;
        auto& group = bySize[{r.w, r.h}];
        group.first.append(r.folder == artgen::Folder::Bitmap ? bitmaps.value(r.id)
                                                              : faces.value(r.id));
        group.second.append(r.id);
    }
    for (auto it = bySize.begin(); it != bySize.end(); ++it) {
        const int w = it.key().first;
        const int zoom = w <= 60 ? 4 : w <= 120 ? 3 : 2;
        const int cols = std::max(1, 1200 / (w * zoom + 10));
        const QString name = QStringLiteral("sheet-%1x%2.png").arg(w).arg(it.key().second);
        if (!Save(artgen::PreviewSheet(it.value().first, it.value().second, zoom, cols),
                  dir.filePath(name)))
            return false;
    }
    return true;
}

int Usage() {
    std::fprintf(stderr, "usage: vex640-artgen OUTDIR [--fonts DIR] [--preview DIR]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Drawing needs no display; the offscreen platform is always there.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    QString out, preview, fontDir = QStringLiteral("/usr/share/fonts/truetype/dejavu");
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--fonts" && i + 1 < args.size())
            fontDir = args[++i];
        else if (args[i] == "--preview" && i + 1 < args.size())
            preview = args[++i];
        else if (!args[i].startsWith("--") && out.isEmpty())
            out = args[i];
        else
            return Usage();
    }
    if (out.isEmpty()) return Usage();

    std::string tableError;
    const std::vector<artgen::Resource> all = artgen::AllResources(&tableError);
    if (!tableError.empty()) {
        std::fprintf(stderr, "the tables disagree:\n%s", tableError.c_str());
        return 1;
    }
    artgen::Fonts fonts;
    QString fontError;
    if (!fonts.Load(fontDir, &fontError)) {
        std::fprintf(stderr, "%s(install fonts-dejavu-core)\n", qPrintable(fontError));
        return 1;
    }

    QMap<int, QImage> faces, bitmaps;
    int written = 0;
    for (const artgen::Resource& r : all) {
        const QImage img = artgen::Render(r, fonts, bitmaps);
        if (img.isNull() || img.width() != r.w || img.height() != r.h) {
            std::fprintf(stderr, "resource %d did not render at %dx%d\n", r.id, r.w, r.h);
            return 1;
        }
        (r.folder == artgen::Folder::Bitmap ? bitmaps : faces)[r.id] = img;
        const QString dir = QDir(out).filePath(FolderName(r.folder));
        if (!QDir().mkpath(dir)) {
            std::fprintf(stderr, "cannot create %s\n", qPrintable(dir));
            return 1;
        }
        if (!Save(artgen::ForStorage(r, img), QStringLiteral("%1/%2.png").arg(dir).arg(r.id)))
            return 1;
        ++written;
    }

    if (!preview.isEmpty()) {
        if (!QDir().mkpath(preview)) return 1;
        const QDir pd(preview);
        for (const artgen::PageArt& art : artgen::Pages()) {
            const QString name = QString::fromUtf8(art.page->name);
            if (!Save(artgen::PreviewPage(art, faces, bitmaps),
                      pd.filePath("page-" + name + ".png")) ||
                !Save(artgen::PreviewMain(faces, bitmaps, &art),
                      pd.filePath("main-" + name + ".png")))
                return 1;
        }
        if (!Save(artgen::PreviewMain(faces, bitmaps, nullptr), pd.filePath("main-welcome.png")) ||
            !SaveSheets(all, faces, bitmaps, pd))
            return 1;
    }
    std::printf("vex640-artgen: %d images in %s\n", written, qPrintable(out));
    return 0;
}
