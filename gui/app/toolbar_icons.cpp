// Toolbar pictures: simple shapes on a transparent 24 by 20 canvas, drawn at twice the size
// for high-density screens.
#include "gui/app/toolbar_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

namespace tallorex::gui {
namespace {

// Runs `paint` once per size, so a shape function must draw the same thing each time and keep no
// state. It needs a running GUI application, as QPixmap does.
QIcon Draw(const std::function<void(QPainter&)>& paint) {
  QIcon icon;
  for (int scale : {1, 2}) {
    QPixmap pixmap(24 * scale, 20 * scale);
    // A new pixmap's content is undefined until it is filled.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Shapes keep their 24 by 20 coordinates at both sizes; at scale 2 the point (12, 10) lands on
    // pixel (24, 20) of a 48 by 40 pixmap.
    p.scale(scale, scale);
    paint(p);
    // Painting ends before the icon takes the pixmap, so it receives a finished picture.
    p.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

const QColor kInk(40, 60, 90);
const QColor kWater(40, 120, 200);

}  // namespace

QIcon SaveCsvIcon() {
  return Draw([](QPainter& p) {
    p.setPen(QPen(kInk, 1.2));
    p.setBrush(QColor(235, 240, 248));
    // Edges at half coordinates centre the thin outline on a pixel row instead of spreading it
    // over two.
    p.drawRoundedRect(QRectF(4.5, 1.5, 15, 17), 1.5, 1.5);
    p.setBrush(kWater);
    p.drawRect(QRectF(7.5, 2, 9, 5));
    p.setPen(QPen(kInk, 1));
    for (int y : {10, 13, 16}) p.drawLine(QPointF(7, y), QPointF(17, y));
  });
}

QIcon SpreadsheetIcon() {
  return Draw([](QPainter& p) {
    p.setPen(QPen(kInk, 1.2));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(3.5, 2.5, 17, 15));
    p.setBrush(QColor(90, 170, 90));
    // Drawn after the white sheet, whose top four units it covers.
    p.drawRect(QRectF(3.5, 2.5, 17, 4));
    p.setPen(QPen(kInk, 0.8));
    for (double x : {9.0, 14.5}) p.drawLine(QPointF(x, 2.5), QPointF(x, 17.5));
    for (double y : {10.0, 14.0}) p.drawLine(QPointF(3.5, y), QPointF(20.5, y));
  });
}

QIcon PrintIcon() {
  return Draw([](QPainter& p) {
    p.setPen(QPen(kInk, 1.2));
    p.setBrush(Qt::white);
    // The parts go from back to front: the feeding paper, the body over its foot, then the printed
    // sheet over the lowest two units of the body.
    p.drawRect(QRectF(7.5, 1.5, 9, 6));
    p.setBrush(QColor(170, 180, 195));
    p.drawRoundedRect(QRectF(3.5, 7.5, 17, 7), 1.5, 1.5);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(7.5, 12.5, 9, 6));
    p.setPen(QPen(kInk, 0.8));
    p.drawLine(QPointF(9, 15), QPointF(15, 15));
  });
}

QIcon HelpBarIcon() {
  return Draw([](QPainter& p) {
    p.setPen(QPen(kInk, 1.2));
    p.setBrush(kWater);
    p.drawEllipse(QRectF(4.5, 1.5, 17, 17));
    QFont font = p.font();
    font.setBold(true);
    // A size in pixels scales with the canvas and does not depend on the screen's resolution, as a
    // point size would.
    font.setPixelSize(13);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(4.5, 1.5, 17, 17), Qt::AlignCenter, "?");
  });
}

QIcon ProgramIcon() {
  return Draw([](QPainter& p) {
    QPainterPath drop;
    // The outline runs clockwise from the tip at the top; the last two curves mirror the first two
    // about x = 12, so a change on one side needs its counterpart on the other.
    drop.moveTo(12, 1);
    drop.cubicTo(16, 7, 19, 10, 19, 13);
    drop.cubicTo(19, 17, 16, 19.5, 12, 19.5);
    drop.cubicTo(8, 19.5, 5, 17, 5, 13);
    drop.cubicTo(5, 10, 8, 7, 12, 1);
    p.setPen(QPen(kInk, 1));
    p.setBrush(kWater);
    p.drawPath(drop);
    p.setPen(QPen(Qt::white, 1.4));
    p.drawLine(QPointF(8, 14), QPointF(11, 11));
    p.drawLine(QPointF(11, 11), QPointF(13, 13));
    p.drawLine(QPointF(13, 13), QPointF(16, 9));
  });
}

}  // namespace tallorex::gui
