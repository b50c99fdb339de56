// The marks of a report's rows and the sparkline of a trend row.
#include "gui/report/report_marks.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <vector>

namespace tallorex::gui {
namespace {

// The pale fills lie behind dark cell text; the stronger inks draw the icons and the sparkline.
const QColor kIncompleteFill(255, 226, 150);
const QColor kRisingFill(255, 196, 196);
const QColor kWatchFill(196, 214, 255);
const QColor kRisingNightFill(255, 222, 222);
const QColor kIncompleteInk(196, 120, 0);
const QColor kRisingInk(200, 24, 24);
const QColor kWatchInk(30, 70, 200);
const QColor kSparklineInk(90, 90, 90);
// The least range a sparkline's height stands for, as a share of the largest absolute value.
constexpr double kSparklineLeastSpan = 0.25;

}  // namespace

// Works the marks out anew from the row's notes on each call. `incomplete` is independent of the
// other two, but a rising row is never also on watch, so a row has two marks at most.
RowMarks MarksOfRow(const ReportGrid& grid, int row, const MarkRule& rule) {
  RowMarks marks;
  if (row < grid.fixedRowCount() || grid.RowSite(row) == nullptr) return marks;
  const RowNotes& notes = grid.Notes(row);
  if (notes.completeness) {
    const Completeness& share = *notes.completeness;
    if (const std::optional<double> percent = share.ReadingsPercent()) {
      // A share exactly at the limit is not marked.
      marks.incomplete = *percent < rule.completenessPercent;
    } else {
      // Without a reading position to count (no data set in the period), the complete nights
      // tell.
      marks.incomplete = share.nights > 0 &&
                         share.completeNights * 100.0 < rule.completenessPercent * share.nights;
    }
  }
  if (notes.trend) {
    marks.rising = notes.trend->rising;
    marks.watch = !notes.trend->rising && notes.trend->onWatch();
  }
  return marks;
}

// Turns a grid column into an index into `nightly`: with the first night in column 4, column 6 is
// night 2. Columns before the first night or past the last have none, nor does a row whose first
// night column is negative.
std::optional<std::size_t> NightOfColumn(const RowNotes& notes, int column) {
  if (notes.firstNightColumn < 0 || column < notes.firstNightColumn) return std::nullopt;
  const auto night = static_cast<std::size_t>(column - notes.firstNightColumn);
  if (night >= notes.nightly.size()) return std::nullopt;
  return night;
}

// An invalid colour means no mark here, and the model then falls back to the cell's own colours.
// The site column shows one fill only, with rising before watch before incomplete.
QColor MarkBackground(const ReportGrid& grid, int row, int column, const MarkRule& rule) {
  const RowMarks marks = MarksOfRow(grid, row, rule);
  if (!marks.any()) return {};
  if (column == 0) {
    if (marks.rising) return kRisingFill;
    if (marks.watch) return kWatchFill;
    return kIncompleteFill;
  }
  const RowNotes& notes = grid.Notes(row);
  // Outside the site column only a rising row is tinted, and only in its night columns from the
  // onset on; watch and incomplete rows stay plain there.
  if (!marks.rising || !notes.trend->risingSince) return {};
  const std::optional<std::size_t> night = NightOfColumn(notes, column);
  if (night && *night >= *notes.trend->risingSince) return kRisingNightFill;
  return {};
}

QPixmap MarkPixmap(RowMark mark, int size) {
  // Keeps the pixmap large enough to paint on, even for a zero or negative size.
  size = std::max(size, 4);
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing, true);
  const double s = size;
  const QRectF box(s * 0.1, s * 0.1, s * 0.8, s * 0.8);
  switch (mark) {
    case RowMark::kIncomplete: {
      // A pie with a quarter missing: data with a share left out.
      painter.setPen(QPen(kIncompleteInk, std::max(1.0, s / 12)));
      painter.setBrush(kIncompleteFill.darker(115));
      // Qt counts angles in sixteenths of a degree, counter-clockwise from three o'clock. Starting
      // at twelve and sweeping 270 degrees leaves the upper right quarter open.
      painter.drawPie(box, 90 * 16, 270 * 16);
      break;
    }
    case RowMark::kRising: {
      QPolygonF arrow;
      arrow << QPointF(s * 0.5, s * 0.08) << QPointF(s * 0.92, s * 0.55)
            << QPointF(s * 0.66, s * 0.55) << QPointF(s * 0.66, s * 0.92)
            << QPointF(s * 0.34, s * 0.92) << QPointF(s * 0.34, s * 0.55)
            << QPointF(s * 0.08, s * 0.55);
      painter.setPen(QPen(kRisingInk.darker(130), std::max(1.0, s / 16)));
      painter.setBrush(kRisingInk);
      painter.drawPolygon(arrow);
      break;
    }
    case RowMark::kWatch: {
      // An eye: two arcs meeting at the sides, with its pupil.
      QPainterPath eye;
      eye.moveTo(s * 0.05, s * 0.5);
      eye.quadTo(s * 0.5, s * 0.05, s * 0.95, s * 0.5);
      eye.quadTo(s * 0.5, s * 0.95, s * 0.05, s * 0.5);
      painter.setPen(QPen(kWatchInk, std::max(1.0, s / 12)));
      painter.setBrush(Qt::white);
      painter.drawPath(eye);
      painter.setBrush(kWatchInk);
      painter.setPen(Qt::NoPen);
      painter.drawEllipse(QPointF(s * 0.5, s * 0.5), s * 0.17, s * 0.17);
      break;
    }
  }
  return pixmap;
}

// Counts entries, not values, so nights without a figure count too; DrawSparkline copes with
// those.
bool HasSparkline(const RowNotes& notes) {
  return notes.trend && notes.nightly.size() >= 2;
}

// Every item brings its own gap: two marks of 16 with a gap of 4 and a sparkline of 60 take 2 * 20
// + 64 = 104. DrawSiteExtras advances by the same amounts, so the two must change together.
double SiteExtras::Width(const RowMarks& marks, bool sparklineShown) const {
  double width = marks.count() * (iconSize + gap);
  if (sparklineShown) width += sparkline + gap;
  return width;
}

// Draws the extras as a block against the cell's right edge and returns what is left of the cell
// for the site name; with nothing to draw, that is the whole cell.
QRectF DrawSiteExtras(QPainter& painter, const QRectF& cell, const SiteExtras& extras,
                      const RowMarks& marks, const RowNotes& notes) {
  const bool sparkline = HasSparkline(notes);
  const double width = extras.Width(marks, sparkline);
  if (width <= 0) return cell;
  double x = cell.right() - width;
  const double iconTop = cell.center().y() - extras.iconSize / 2;
  const int pixels = static_cast<int>(std::lround(extras.iconSize));
  auto icon = [&](RowMark mark) {
    // Drawn at twice the size and scaled into place, so the icon stays sharp where a unit covers
    // more than one pixel.
    const QPixmap pixmap = MarkPixmap(mark, std::max(pixels, 1) * 2);
    painter.drawPixmap(QRectF(x, iconTop, extras.iconSize, extras.iconSize), pixmap,
                       QRectF(pixmap.rect()));
    x += extras.iconSize + extras.gap;
  };
  if (marks.incomplete) icon(RowMark::kIncomplete);
  if (marks.rising) icon(RowMark::kRising);
  if (marks.watch) icon(RowMark::kWatch);
  if (sparkline) {
    const double height = std::min(cell.height() * 0.8, extras.iconSize * 1.2);
    DrawSparkline(painter, QRectF(x, cell.center().y() - height / 2, extras.sparkline, height),
                  notes);
  }
  // A cell narrower than its extras leaves a width of 0, not a negative one.
  return QRectF(cell.left(), cell.top(), std::max(0.0, cell.width() - width), cell.height());
}

void DrawSparkline(QPainter& painter, const QRectF& area, const RowNotes& notes) {
  const std::vector<std::optional<double>>& nightly = notes.nightly;
  if (nightly.size() < 2 || area.width() <= 0 || area.height() <= 0) return;
  double low = 0;
  double high = 0;
  bool any = false;
  // The first finite value seeds both bounds, so the starting zeros never count as data.
  for (const std::optional<double>& value : nightly) {
    if (!value || !std::isfinite(*value)) continue;
    low = any ? std::min(low, *value) : *value;
    high = any ? std::max(high, *value) : *value;
    any = true;
  }
  // Past this point at least one night is finite, which also means `last` gets set below.
  if (!any) return;
  // The height stands for at least a quarter of the largest value, so that the small wiggle of
  // a steady night flow stays small beside a real rise; the values sit in the middle of it.
  const double span =
      std::max(high - low, kSparklineLeastSpan * std::max(std::fabs(high), std::fabs(low)));
  const double bottom = low - (span - (high - low)) / 2;
  const double step = area.width() / static_cast<double>(nightly.size() - 1);
  // Painter coordinates grow downwards, so the value is taken off the bottom edge. The span is 0
  // only if every value is 0; the line then runs along the middle.
  auto point = [&](std::size_t night, double value) {
    const double y =
        span > 0 ? area.bottom() - (value - bottom) / span * area.height() : area.center().y();
    return QPointF(area.left() + step * static_cast<double>(night), y);
  };
  // Set only for a rising trend; a row on watch keeps the neutral ink throughout.
  const std::optional<std::size_t> onset =
      notes.trend && notes.trend->rising ? notes.trend->risingSince : std::nullopt;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  const double pen = std::max(1.0, area.height() / 14);
  std::optional<QPointF> previous;
  QPointF last;
  for (std::size_t night = 0; night < nightly.size(); ++night) {
    const std::optional<double>& value = nightly[night];
    // A night without a usable value breaks the line instead of being bridged, yet keeps its place
    // on the horizontal scale.
    if (!value || !std::isfinite(*value)) {
      previous.reset();
      continue;
    }
    const QPointF here = point(night, *value);
    if (previous) {
      // A segment takes its colour from the night it ends at: with the onset at night 5, the piece
      // from 4 to 5 is already red.
      const bool risen = onset && night >= *onset;
      painter.setPen(QPen(risen ? kRisingInk : kSparklineInk, pen));
      painter.drawLine(*previous, here);
    }
    previous = here;
    last = here;
  }
  painter.setPen(Qt::NoPen);
  painter.setBrush(onset ? kRisingInk : kSparklineInk);
  // The dot sits on the last night that has a value, which need not be the last night of the
  // period.
  painter.drawEllipse(last, pen * 1.4, pen * 1.4);
  painter.restore();
}

}  // namespace tallorex::gui
