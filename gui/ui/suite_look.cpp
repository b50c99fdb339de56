// The shared picture and painted-title helpers of the start-up and support dialogs.
#include "gui/ui/suite_look.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <array>

#include "gui/ui/bitmap_file.h"

namespace tallorex::gui {

// Supplies the splash picture and the painted-text helpers that the support dialog draws itself
// with. A picture is read from a bitmap file, and a null pixmap stands for failure, so the caller
// tests isNull() and then asks for the built-in drawing. PaintedTextFont makes the font that
// DrawTextAt both measures and paints with. The functions keep no state between calls.
QPixmap LoadSplashPicture(const std::string& fileName) {
  QPixmap picture;
  if (!LoadBitmapFile(picture, fileName)) return QPixmap();
  return picture;
}

// Paints back to front: sky, water, pipes, junctions, trace and frame, so moving a block changes
// what covers what.
QPixmap DrawnSplashPicture() {
  constexpr int kWidth = 200;
  constexpr int kHeight = 150;
  QPixmap picture(kWidth, kHeight);
  picture.fill(Qt::white);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);

  QLinearGradient sky(0, 0, 0, kHeight);
  sky.setColorAt(0.0, QColor(214, 233, 248));
  sky.setColorAt(1.0, QColor(64, 128, 191));
  p.fillRect(picture.rect(), sky);

  // Water at the bottom, two waves deep.
  for (int layer = 0; layer < 2; ++layer) {
    QPainterPath wave;
    const double base = kHeight - 34 + layer * 14;
    wave.moveTo(0, base);
    // Nine arcs of 25 end at x = 225, past the 200 pixel width; the pixmap clips the rest.
    for (int x = 0; x <= kWidth; x += 25)
      wave.quadTo(x + 12.5, base + (layer == 0 ? -7 : 6), x + 25, base);
    wave.lineTo(kWidth, kHeight);
    wave.lineTo(0, kHeight);
    wave.closeSubpath();
    p.fillPath(wave, layer == 0 ? QColor(38, 98, 160) : QColor(20, 66, 120));
  }

  // The network: pipes between junctions, loggers at some of them.
  const std::array<QPointF, 6> nodes{
      {{24, 34}, {88, 24}, {160, 44}, {52, 84}, {120, 80}, {176, 98}}};
  const std::array<std::pair<int, int>, 7> pipes{
      {{0, 1}, {1, 2}, {0, 3}, {1, 4}, {3, 4}, {2, 5}, {4, 5}}};
  p.setPen(QPen(QColor(255, 255, 255, 200), 6, Qt::SolidLine, Qt::RoundCap));
  // All wide pale strokes come before the dark cores, otherwise a later pipe's pale edge would cut
  // across an earlier core at a junction.
  for (const auto& [a, b] : pipes)
    p.drawLine(nodes[static_cast<std::size_t>(a)], nodes[static_cast<std::size_t>(b)]);
  p.setPen(QPen(QColor(30, 60, 110), 2.5, Qt::SolidLine, Qt::RoundCap));
  for (const auto& [a, b] : pipes)
    p.drawLine(nodes[static_cast<std::size_t>(a)], nodes[static_cast<std::size_t>(b)]);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const bool logger = i % 2 == 1;
    QRadialGradient glow(nodes[i], logger ? 9 : 6);
    glow.setColorAt(0.0, logger ? QColor(255, 214, 90) : QColor(255, 255, 255));
    glow.setColorAt(1.0, logger ? QColor(214, 120, 20) : QColor(150, 180, 210));
    p.setBrush(glow);
    p.setPen(QPen(QColor(30, 60, 110), 1.5));
    p.drawEllipse(nodes[i], logger ? 8.0 : 5.0, logger ? 8.0 : 5.0);
  }

  // A small trace of readings above the water.
  QPainterPath trace;
  trace.moveTo(12, 118);
  const std::array<double, 9> readings{112, 106, 109, 98, 103, 95, 101, 92, 97};
  for (std::size_t i = 0; i < readings.size(); ++i)
    trace.lineTo(12 + 22.0 * static_cast<double>(i + 1), readings[i]);
  // The brush still holds the last junction's glow, which would fill the trace's shape and then
  // the whole frame.
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(255, 255, 255, 230), 2));
  p.drawPath(trace);

  p.setPen(QPen(QColor(30, 60, 110), 1));
  p.drawRect(picture.rect().adjusted(0, 0, -1, -1));
  return picture;
}

QFont PaintedTextFont(int pixelHeight, int weight) {
  QFont font(QStringLiteral("Arial"));
  // Pixels, unlike points, keep the height independent of the screen's DPI.
  font.setPixelSize(pixelHeight);
  font.setWeight(static_cast<QFont::Weight>(weight));
  return font;
}

void DrawTextAt(QPainter& painter, const QFont& font, const QColor& colour, QPoint topLeft,
                const QString& text) {
  painter.setFont(font);
  painter.setPen(colour);
  const QFontMetrics metrics(font);
  // drawText takes the baseline, so the ascent moves it down from the top edge.
  painter.drawText(QPoint(topLeft.x(), topLeft.y() + metrics.ascent()), text);
}

}  // namespace tallorex::gui
