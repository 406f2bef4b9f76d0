// Writes the skin tests' images and their resource collection file into the folder given.
#include <QDir>
#include <QFile>
#include <QTextStream>
#include <cstdio>

#include "tests/skin/testimages.h"

namespace {

// Succeeds only when every byte was written. A failed write returns -1, which matches no size, and
// for an empty array opening the file already creates it, so 0 == 0 reports success.
bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace

int main(int argc, char** argv) {
    // Exit code 2 means a wrong call, while 1 is kept for files that could not be written.
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_test_images OUTDIR\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    // QImage::save and QFile do not create missing folders, so both must exist before the first
    // image is written.
    QDir().mkpath(out + "/png");
    QDir().mkpath(out + "/bitmap");

    struct Item {
        QString name;
        QImage image;
    };
    const Item items[] = {
        {QStringLiteral("png/%1.png").arg(testimg::kPattern), testimg::pattern()},
        {QStringLiteral("png/%1.png").arg(testimg::kColour), testimg::colour()},
        {QStringLiteral("png/%1.png").arg(testimg::kTranslucent), testimg::translucent()},
        {QStringLiteral("png/%1.png").arg(testimg::kAlternate), testimg::alternate()},
        {QStringLiteral("png/%1.png").arg(testimg::kSmall), testimg::smallPattern()},
        {QStringLiteral("bitmap/%1.png").arg(testimg::kChannel), testimg::channel()},
        {QStringLiteral("bitmap/%1.png").arg(testimg::kThumb), testimg::thumb()},
    };
    // Paths relative to the output folder, added only after a file is written, since rcc fails on
    // a listed file that is missing.
    QStringList files;
    for (const Item& item : items) {
        if (!item.image.save(out + "/" + item.name, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(item.name));
            return 1;
        }
        files << item.name;
    }
    const QString corrupt = QStringLiteral("png/%1.png").arg(testimg::kCorrupt);
    const QString empty = QStringLiteral("png/%1.png").arg(testimg::kEmpty);
    // Neither file can come from QImage::save: one must hold bytes that do not decode, the other
    // no bytes.
    if (!writeBytes(out + "/" + corrupt, QByteArray("\x89PNG but not really an image")) ||
        !writeBytes(out + "/" + empty, QByteArray())) {
        std::fprintf(stderr, "cannot write raw resources\n");
        return 1;
    }
    files << corrupt << empty;

    QFile qrc(out + "/skin_test_images.qrc");
    if (!qrc.open(QIODevice::WriteOnly | QIODevice::Text)) {
        return 1;
    }
    QTextStream stream(&qrc);
    // With the prefix "/" a relative name becomes the resource path, so png/9001.png is read as
    // ":/png/9001.png".
    stream << "<RCC>\n  <qresource prefix=\"/\">\n";
    for (const QString& file : files) {
        stream << "    <file>" << file << "</file>\n";
    }
    stream << "  </qresource>\n</RCC>\n";
    return 0;
}
