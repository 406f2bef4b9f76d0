// What the browser is told about the pages, built from the pages' tables and the embedded
// artwork only: the JSON document of /api/pages and the fixed table of image routes.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <vector>

class ControlPage;

namespace vex {

// The pages in the navigation column's order (pages without a navigation button after them).
std::vector<ControlPage*> servedOrder(const std::vector<ControlPage*>& pages);

// The image routes every served page needs: "/png/156.png" -> ":/png/156.png", the same for
// "/bitmap/..", and "/icon.png". Only embedded resources that exist are listed.
QHash<QByteArray, QString> imageRoutes(const std::vector<ControlPage*>& pages);

// The document of /api/pages: the window's size and background, the navigation entries, and for
// each page its background, buttons (rectangle, face, label, group, and for the switching
// buttons their part of a crosspoint: "mode", "output" or "input"; for a step button the slider it
// moves) and sliders (rectangle, range,
// value offset, present position, channel and thumb), plus the status text.
QJsonObject describePages(const std::vector<ControlPage*>& pages, const QString& status);

}  // namespace vex
