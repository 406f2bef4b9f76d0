/*
 * Finds a status's row by linear search and fills in its pattern.
 */
#include "app/statustexts.h"

QString statusText(StatusText which, const QString& address, int number) {
    for (const StatusTextRow& row : kStatusTexts) {
        if (row.which != which) continue;
        const QString pattern = QString::fromLatin1(row.pattern);
        // Only these two patterns hold %2; Qt warns about an argument without a place holder.
        const bool numbered = which == StatusText::Retrying || which == StatusText::Countdown;
        return numbered ? pattern.arg(address, QString::number(number)) : pattern.arg(address);
    }
    return QString();
}
