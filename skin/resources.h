#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

// Embedded artwork, addressed by the numeric resource ids of the panel's artwork tables.
// The loaders are reentrant: pages and the main window may decode on helper threads.

// ":/png/<id>.png": button faces (PNG with alpha).
QString pngResourcePath(int id);

// ":/bitmap/<id>.png": page backgrounds, welcome picture, slider channels and thumb.
QString bitmapResourcePath(int id);

// Face <id> with its alpha, as QImage::Format_ARGB32_Premultiplied; null image on failure.
QImage loadPngResource(int id);

// Bitmap <id> as an opaque 32-bit image (QImage::Format_RGB32); null image on failure.
QImage loadBitmapResource(int id);

// The application icon (":/icon/128.png"); a null icon when it is not embedded. The image is
// decoded when the icon is first drawn or measured, not when the icon is made.
QIcon appIcon();
