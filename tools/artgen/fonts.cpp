/*
 * Reads the three font files whole into memory and makes a QRawFont of any pixel size from those
 * bytes on request.
 */
#include "tools/artgen/fonts.h"

#include <QFile>

namespace vex::artgen {

bool Fonts::load(const QString& dir, QString* error) {
    auto read = [&](const char* name, QByteArray* into) {
        QFile f(dir + "/" + name);
        if (!f.open(QIODevice::ReadOnly)) {
            *error += QStringLiteral("cannot read %1\n").arg(f.fileName());
            return false;
        }
        *into = f.readAll();
        return true;
    };
    bool ok = read("DejaVuSans-Bold.ttf", &m_bold);
    // The read stands before `&& ok`, so each file is tried and one run names all that cannot be
    // read.
    ok = read("DejaVuSansCondensed-Bold.ttf", &m_condensed) && ok;
    ok = read("DejaVuSans-BoldOblique.ttf", &m_boldItalic) && ok;
    return ok && bold(12).isValid() && condensed(12).isValid() && boldItalic(12).isValid();
}

QRawFont Fonts::rawFont(const QByteArray& data, qreal px) {
    return QRawFont(data, px, QFont::PreferVerticalHinting);
}

}  // namespace vex::artgen
