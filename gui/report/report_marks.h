// The marks a report's rows carry on screen and on paper: a site whose data is incomplete, a
// site whose night minimum is rising, a site on watch, the nights of a rising site from its
// onset on, and the sparkline of a trend row's nightly minimums drawn in its site cell.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QRectF>
#include <optional>

#include "core/report/report_grid.h"

class QPainter;

namespace tallorex::gui {

// Sites with a smaller share of counting readings than this (in percent) are marked incomplete.
inline constexpr double kDefaultCompletenessPercent = 90;

// What the marks are drawn by, fixed when a report is built.
struct MarkRule {
  double completenessPercent = kDefaultCompletenessPercent;
};

enum class RowMark { kIncomplete, kRising, kWatch };

struct RowMarks {
  bool incomplete = false;
  bool rising = false;
  bool watch = false;

  bool any() const { return incomplete || rising || watch; }
  int count() const { return int{incomplete} + int{rising} + int{watch}; }
};

// The marks of a grid row; none for the header, labels and totals rows (rows without a site).
// A row is incomplete when its share of counting readings is below the rule's percentage; where
// the period has no position to count (no data set in it), when its share of complete nights is.
RowMarks MarksOfRow(const ReportGrid& grid, int row, const MarkRule& rule);

// The night a column of a trend row stands for, as an index into the row's nightly values;
// none outside the night columns.
std::optional<std::size_t> NightOfColumn(const RowNotes& notes, int column);

// The background a mark gives a cell: the site cell of a marked row (rising before watch
// before incomplete), and the night cells of a rising row from its onset on. Invalid for a cell
// without one.
QColor MarkBackground(const ReportGrid& grid, int row, int column, const MarkRule& rule);

// The icon of a mark, drawn at `size` pixels square: a pie with a slice missing (incomplete),
// an upward arrow (rising), an eye-shaped diamond (watch); each shape its own, so that the
// marks do not depend on telling colours apart.
QPixmap MarkPixmap(RowMark mark, int size);

// Whether a row gets a sparkline: a trend row with at least two nights.
bool HasSparkline(const RowNotes& notes);

// What the site cell draws after the site name: the row's mark icons, `iconSize` each with
// `gap` after it, then its sparkline, `sparkline` wide. Its width, 0 for none.
struct SiteExtras {
  double iconSize = 16;
  double gap = 3;
  double sparkline = 60;

  double Width(const RowMarks& marks, bool sparklineShown) const;
};
// Draws the marks and the sparkline right-aligned in `cell`; the room left for the site name
// and its icon.
QRectF DrawSiteExtras(QPainter& painter, const QRectF& cell, const SiteExtras& extras,
                      const RowMarks& marks, const RowNotes& notes);

// The nightly minimums as a line over `area`: lowest night at the bottom, highest at the top
// (over a height standing for at least a quarter of the largest), a gap at a night without a value,
// the nights from the onset of a rise drawn in the rising colour and the latest night as a dot.
void DrawSparkline(QPainter& painter, const QRectF& area, const RowNotes& notes);

}  // namespace tallorex::gui
