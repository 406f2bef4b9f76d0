#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

// Embedded artwork is addressed by the numeric resource ids of the original program.

// ":/png/<id>.png": button faces (PNG with alpha).
QString PngResourcePath(int id);

// ":/bitmap/<id>.png": page backgrounds, welcome picture, slider channels and thumb.
QString BitmapResourcePath(int id);

// Loads bitmap <id> as an opaque 32-bit image (QImage::Format_RGB32); null image on failure.
QImage LoadBitmapResource(int id);

// The application icon (":/icon/128.png"); a null icon when it is not embedded. The image is
// decoded when the icon is first drawn or measured, not when the icon is made.
QIcon AppIcon();
