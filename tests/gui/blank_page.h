// A white page to render printed reports onto in the window tests.
#pragma once

#include <QImage>

namespace tallorex::test {

// A white page of the given size at 150 dots per inch.
inline QImage BlankPage(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  const int dotsPerMetre = static_cast<int>(150 / 0.0254);
  image.setDotsPerMeterX(dotsPerMetre);
  image.setDotsPerMeterY(dotsPerMetre);
  image.fill(Qt::white);
  return image;
}

}  // namespace tallorex::test
