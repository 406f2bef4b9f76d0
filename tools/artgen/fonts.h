// The typefaces of the artwork, read straight from their files so that the output does not depend
// on the machine's font configuration.
#pragma once

#include <QByteArray>
#include <QRawFont>
#include <QString>

namespace vex::artgen {

class Fonts {
public:
    // Reads the three DejaVu faces from `dir`; false, with the reason added to *error, when one
    // is missing or unusable.
    bool load(const QString& dir, QString* error);
    QRawFont bold(qreal px) const { return rawFont(m_bold, px); }
    QRawFont condensed(qreal px) const { return rawFont(m_condensed, px); }
    QRawFont boldItalic(qreal px) const { return rawFont(m_boldItalic, px); }

private:
    static QRawFont rawFont(const QByteArray& data, qreal px);
    QByteArray m_bold, m_condensed, m_boldItalic;
};

}  // namespace vex::artgen
