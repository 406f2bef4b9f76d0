/*
 * Finds a status's pattern by linear search and fills in its values.
 */
#include "app/statustexts.h"

QString statusText(StatusText which, const QString& address, int attempt) {
    for (const StatusTextRow& row : kStatusTexts) {
        if (row.which != which) continue;
        const QString pattern = QString::fromLatin1(row.pattern);
        // Only the Retrying pattern has %2; Qt warns about arguments without a place marker.
        return which == StatusText::Retrying ? pattern.arg(address, QString::number(attempt))
                                             : pattern.arg(address);
    }
    return QString();
}
