// The decoded pixels of an installation picture as a Qt image and pixmap.
#include "gui/ui/bitmap_file.h"

#include <cstddef>
#include <cstdint>

namespace tallorex::gui {

// Turns decoded pictures into Qt ones: BitmapImage copies the pixel values row by row into a
// QImage, and LoadBitmapFile reads a file, converts it through BitmapImage and hands the caller a
// pixmap.
QImage BitmapImage(const DecodedBitmap& bitmap) {
  QImage image(bitmap.width, bitmap.height, QImage::Format_RGB32);
  if (image.isNull()) return image;
  for (int y = 0; y < bitmap.height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    // Source rows lie exactly `width` values apart; multiplying as size_t keeps a large picture's
    // offset from overflowing int.
    const std::uint32_t* source =
        bitmap.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(bitmap.width);
    for (int x = 0; x < bitmap.width; ++x) line[x] = source[x];
  }
  return image;
}

bool LoadBitmapFile(QPixmap& pixmap, const std::string& fileName, QVector<QRgb>* palette) {
  // Both outputs are emptied first, so a failed load leaves no earlier picture or palette behind.
  pixmap = QPixmap();
  if (palette != nullptr) palette->clear();
  const Result<DecodedBitmap> decoded = ReadBitmapFile(fileName);
  if (!decoded) return false;
  QImage image = BitmapImage(*decoded);
  if (image.isNull()) return false;
  pixmap = QPixmap::fromImage(image);
  if (pixmap.isNull()) return false;
  if (palette != nullptr)
    for (std::uint32_t colour : decoded->palette) palette->append(colour);
  return true;
}

}  // namespace tallorex::gui
