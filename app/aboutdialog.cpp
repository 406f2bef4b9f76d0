/*
 * Builds a fixed-size dialog entirely in its constructor, from positions in dialog units that
 * units() turns into pixels. The widgets are children of the dialog, which deletes them, and OK
 * closes it as accepted.
 */
#include "app/aboutdialog.h"

#include <QLabel>
#include <QPushButton>

#include "app/dialogunits.h"
#include "skin/resources.h"

namespace {

QRect units(int x, int y, int w, int h) {
    return dialogUnitRect(x, y, w, h, vex::kMainScale);
}

}  // namespace

AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("About KT-VEX640"));
    // Just the size is taken from the rectangle; the origin plays no part.
    setFixedSize(units(0, 0, 235, 55).size());

    const QRect iconRect = units(11, 17, 21, 21);
    m_icon = new QLabel(this);
    m_icon->setGeometry(iconRect);
    const QIcon icon = appIcon();
    // Without an icon the label keeps its place and stays empty.
    if (!icon.isNull()) m_icon->setPixmap(icon.pixmap(iconRect.size()));

    m_version = new QLabel(QStringLiteral("KT-VEX640 1.0 "), this);
    m_version->setGeometry(units(40, 10, 119, 8));
    m_second = new QLabel(QStringLiteral("VEX640 control panel"), this);
    m_second->setGeometry(units(40, 25, 119, 8));

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setGeometry(units(178, 7, 50, 16));
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
}
