// The installation's ".bmp" pictures as Qt shows them: the core decoder's pixels turned into an
// image, and the loader that turns a picture file into a pixmap.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QRgb>
#include <QVector>
#include <string>

#include "core/exchange/bitmap_file.h"

namespace tallorex::gui {

QImage BitmapImage(const DecodedBitmap& bitmap);

// Loads `fileName` into `pixmap`; with `palette` given, it receives the colour table of a
// picture of at most 256 colours (and is emptied otherwise). False, with the pixmap null, when
// the file cannot be read or decoded.
bool LoadBitmapFile(QPixmap& pixmap, const std::string& fileName, QVector<QRgb>* palette = nullptr);

}  // namespace tallorex::gui
