// The suite image list drawn in code: one glyph per logger family (a coloured shape with a
// letter), so the program needs no image files of the suite's libraries.
#include "gui/suite/suite_image_list.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <array>
#include <set>
#include <vector>

#include "core/report/site_icons.h"

namespace tallorex::gui {

namespace {

constexpr int kIconSize = 16;
constexpr int kHiDpiScale = 2;

enum class Shape { RoundedSquare, Circle, Diamond };

struct Glyph {
  int index;
  Shape shape;
  const char* label;
  QRgb colour;
};

// Families are told apart by shape, letter and colour together: the square families are the
// first image indices, the circles and diamonds the later ones, each group lettered from A.
// clang-format off
constexpr std::array<Glyph, 29> kGlyphs{{
    {  0, Shape::RoundedSquare, "A", 0xFF1F5FBF},
    {  1, Shape::RoundedSquare, "B", 0xFF2E8B57},
    {  2, Shape::RoundedSquare, "C", 0xFFB8860B},
    {  3, Shape::RoundedSquare, "D", 0xFFB22222},
    {  4, Shape::RoundedSquare, "E", 0xFF6A3D9A},
    {  5, Shape::RoundedSquare, "F", 0xFF00838F},
    {  6, Shape::RoundedSquare, "G", 0xFFC2185B},
    {  7, Shape::RoundedSquare, "H", 0xFF5D4037},
    {  8, Shape::RoundedSquare, "I", 0xFF33691E},
    {  9, Shape::RoundedSquare, "J", 0xFF283593},
    { 10, Shape::RoundedSquare, "K", 0xFFE65100},
    { 11, Shape::RoundedSquare, "L", 0xFF00695C},
    { 12, Shape::RoundedSquare, "M", 0xFF7B1FA2},
    { 13, Shape::RoundedSquare, "N", 0xFF0277BD},
    { 14, Shape::RoundedSquare, "O", 0xFF827717},
    { 15, Shape::RoundedSquare, "P", 0xFFAD1457},
    { 16, Shape::RoundedSquare, "Q", 0xFF4E342E},
    { 17, Shape::RoundedSquare, "R", 0xFF1565C0},
    { 23, Shape::Circle,        "A", 0xFF2E7D32},
    { 69, Shape::Circle,        "B", 0xFFC62828},
    { 71, Shape::Circle,        "C", 0xFF4527A0},
    { 76, Shape::Circle,        "D", 0xFFEF6C00},
    { 77, Shape::Circle,        "E", 0xFF00897B},
    {107, Shape::Diamond,       "A", 0xFF1A237E},
    {109, Shape::Diamond,       "B", 0xFF9E9D24},
    {134, Shape::Diamond,       "C", 0xFF880E4F},
    {144, Shape::Diamond,       "D", 0xFF006064},
    {146, Shape::Diamond,       "E", 0xFFBF360C},
    {kUnknownLoggerImage, Shape::RoundedSquare, "?", 0xFF8A8A8A},
}};
// clang-format on

const Glyph* FindGlyph(int index) {
  for (const Glyph& glyph : kGlyphs)
    if (glyph.index == index) return &glyph;
  return nullptr;
}

// A family the table does not know yet (a newer logger-type table) still gets an image of its
// own: its number on a square whose colour follows from the number.
Glyph FallbackGlyph(int index, std::string& label) {
  label = std::to_string(index);
  const QColor colour = QColor::fromHsv((index * 47) % 360, 160, 170);
  return Glyph{index, Shape::RoundedSquare, label.c_str(), colour.rgba()};
}

QPixmap Draw(const Glyph& glyph, int scale) {
  QPixmap pixmap(kIconSize * scale, kIconSize * scale);
  pixmap.setDevicePixelRatio(scale);
  pixmap.fill(Qt::transparent);

  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const QColor fill = QColor::fromRgba(glyph.colour);
  painter.setPen(QPen(fill.darker(150), 1.0));
  painter.setBrush(fill);

  const QRectF box(0.5, 0.5, kIconSize - 1.0, kIconSize - 1.0);
  switch (glyph.shape) {
    case Shape::RoundedSquare:
      painter.drawRoundedRect(box, 3.0, 3.0);
      break;
    case Shape::Circle:
      painter.drawEllipse(box);
      break;
    case Shape::Diamond: {
      const QPointF c = box.center();
      const QPolygonF diamond({QPointF(c.x(), box.top()), QPointF(box.right(), c.y()),
                               QPointF(c.x(), box.bottom()), QPointF(box.left(), c.y())});
      painter.drawPolygon(diamond);
      break;
    }
  }

  const QString label = QString::fromLatin1(glyph.label);
  QFont font;
  font.setBold(true);
  // Pixel sizes keep the letter the same on every screen; longer labels get a smaller font.
  // A diamond leaves less room inside than a square or a circle.
  const int single = glyph.shape == Shape::Diamond ? 9 : 11;
  font.setPixelSize(label.size() <= 1 ? single : label.size() == 2 ? 8 : 6);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(box, Qt::AlignCenter, label);
  return pixmap;
}

}  // namespace

SuiteImageList::SuiteImageList() {
  for (int index : Indices()) {
    std::string fallbackLabel;
    const Glyph* known = FindGlyph(index);
    const Glyph glyph = known ? *known : FallbackGlyph(index, fallbackLabel);
    images_[index] = Draw(glyph, 1);
    hiDpiImages_[index] = Draw(glyph, kHiDpiScale);
  }
}

QIcon SuiteImageList::Icon(int index) const {
  auto found = images_.find(index);
  if (found == images_.end()) found = images_.find(kUnknownLoggerImage);
  QIcon icon(found->second);
  icon.addPixmap(hiDpiImages_.at(found->first));
  return icon;
}

QPixmap SuiteImageList::Pixmap(int index) const {
  auto found = images_.find(index);
  if (found == images_.end()) found = images_.find(kUnknownLoggerImage);
  return found->second;
}

std::vector<int> SuiteImageList::Indices() const {
  std::set<int> indices{kUnknownLoggerImage};
  for (int type = 0; type <= 255; ++type) indices.insert(SiteIconIndex(type));
  return std::vector<int>(indices.begin(), indices.end());
}

}  // namespace tallorex::gui
