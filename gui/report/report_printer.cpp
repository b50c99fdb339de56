// The one renderer of a report on paper.
#include "gui/report/report_printer.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QPrinter>
#include <algorithm>
#include <utility>

#include "gui/suite/suite_image_list.h"

namespace tallorex::gui {
namespace {

// Lays a report grid out on pages and paints it, in two phases that must run in order. Paginate
// measures the fonts on the target device, settles column widths, row heights and one scale
// factor, and splits the body rows into page ranges; RenderPage then only reads those results.
// Page bands and the table's top are in device units, while column widths and row heights are in
// table units, which the painter's scale turns into device units. Print runs both phases for a
// printer.
constexpr double kBodyPointSize = 9;
constexpr double kCaptionPointSize = 10;
const QColor kHeaderFill(232, 232, 232);
const QColor kRuleColour(128, 128, 128);

// Texts are laid out and drawn with the same flags, so a measured text fits where it is drawn.
constexpr int kHeaderFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;
constexpr int kLabelFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;

}  // namespace

// Every distance derives from the body font's line height on the device: with a line of 48 units,
// the rule is 2 thick, the footer takes 96 and the body starts 48 below the caption's height.
PageBands MeasurePageBands(const QPaintDevice& device, const QSizeF& pageSize) {
  PageBands bands;
  // Fonts resolved for the device, so that point sizes mean the same on paper and on images.
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setPointSizeF(kBodyPointSize);
  QFont caption = font;
  caption.setPointSizeF(kCaptionPointSize);
  caption.setBold(true);
  bands.font = QFont(font, &device);
  bands.captionFont = QFont(caption, &device);
  bands.pageSize = pageSize;
  const double line = QFontMetricsF(bands.font, &device).height();
  // The floor of 1 keeps the rule at least one unit thick on coarse devices, where a line of 16
  // would give less.
  bands.lineWidth = std::max(1.0, line / 24);
  bands.bodyTop = QFontMetricsF(bands.captionFont, &device).height() + line;
  bands.footerHeight = 2 * line;
  return bands;
}

// Works in device units from the page's top left corner, so it must run before any table scaling.
// The page index is 0-based and printed one higher; save and restore leave the caller's font and
// pen as they were.
void DrawPageBands(QPainter& painter, const PageBands& bands, const QString& caption, int page,
                   int pageCount, const QString& footNote) {
  painter.save();
  painter.setFont(bands.captionFont);
  painter.setPen(Qt::black);
  const QFontMetricsF captionMetrics(bands.captionFont, painter.device());
  const QRectF band(0, 0, bands.pageSize.width(), captionMetrics.height());
  // The caption stays clear of the title at the right: centred while it fits between title-wide
  // margins, else from the left edge, shortened in its middle so that its end (a stopped
  // report's note) stays readable.
  const QString title = QString::fromLatin1(kProgramTitle);
  // The two spaces keep a gap between caption and title. On a page 1000 wide with a title width of
  // 120, a caption up to 760 is centred, one up to 880 starts at the left edge in full, and a
  // longer one is shortened.
  const double titleWidth = captionMetrics.horizontalAdvance(title + QStringLiteral("  "));
  const QRectF centred = band.adjusted(titleWidth, 0, -titleWidth, 0);
  if (captionMetrics.horizontalAdvance(caption) <= centred.width()) {
    painter.drawText(centred, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, caption);
  } else {
    const QRectF left = band.adjusted(0, 0, -titleWidth, 0);
    painter.drawText(left, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     captionMetrics.elidedText(caption, Qt::ElideMiddle, left.width()));
  }
  painter.drawText(band, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, title);
  painter.setPen(QPen(kRuleColour, bands.lineWidth));
  const double rule = band.bottom() + (bands.bodyTop - band.bottom()) / 2;
  painter.drawLine(QPointF(0, rule), QPointF(bands.pageSize.width(), rule));

  painter.setFont(bands.font);
  painter.setPen(Qt::black);
  // Text uses the lower half of the footer band; the upper half stays empty as distance from the
  // table.
  const QRectF foot(0, bands.pageSize.height() - bands.footerHeight / 2, bands.pageSize.width(),
                    bands.footerHeight / 2);
  painter.drawText(foot, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine,
                   QStringLiteral("%1 / %2").arg(page + 1).arg(pageCount));
  if (!footNote.isEmpty())
    painter.drawText(foot, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, footNote);
  painter.restore();
}

ReportPrinter::ReportPrinter(const ReportGrid& grid, const SuiteImageList& images,
                             const CellColours& colours, QString caption)
    : grid_(grid), images_(images), colours_(colours), caption_(std::move(caption)) {
  font_ = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font_.setPointSizeF(kBodyPointSize);
  captionFont_ = font_;
  captionFont_.setPointSizeF(kCaptionPointSize);
  captionFont_.setBold(true);
}

// Replaces the whole layout, so it must run again after the grid, the mark rule, the device or the
// page size changes; row heights and page ranges are indexed by grid row.
int ReportPrinter::Paginate(const QPaintDevice& device, const QSizeF& pageSize) {
  const PageBands bands = MeasurePageBands(device, pageSize);
  font_ = bands.font;
  captionFont_ = bands.captionFont;
  pageSize_ = pageSize;
  const QFontMetricsF metrics(font_, &device);
  const double line = metrics.height();
  padding_ = line * 0.3;
  lineWidth_ = bands.lineWidth;
  iconSize_ = line;
  rowHeight_ = line + 2 * padding_;
  tableTop_ = bands.bodyTop;
  footerHeight_ = bands.footerHeight;

  const int columns = grid_.columnCount();
  // Row 0 is the header when the grid has fixed rows; body rows start below the fixed rows.
  const bool hasHeader = grid_.fixedRowCount() > 0;
  const int firstBodyRow = grid_.fixedRowCount();

  // The screen's rule for the widths, in the printer's font, then the columns in these
  // proportions across the page: drawn smaller as a whole when they are wider than the page,
  // widened alike when narrower, so that labels wrap onto fewer lines.
  ColumnMeasure measure{metrics, metrics};
  measure.padding = 2 * padding_;
  measure.iconWidth = iconSize_ + padding_;
  // Needs the icon size and padding set above. DrawRow uses the same extras, so the width reserved
  // here matches what is drawn.
  const SiteExtras extras = PrintedExtras();
  measure.siteExtras = [&](int row) {
    return extras.Width(MarksOfRow(grid_, row, rule_), HasSparkline(grid_.Notes(row)));
  };
  columnWidths_ = ReportColumnWidths(grid_, measure);
  double total = 0;
  for (double width : columnWidths_) total += width;
  const double pageWidth = pageSize.width();
  scale_ = 1;
  // Columns 1500 wide on a page of 1000 keep their widths and get a scale of 2/3; columns 800 wide
  // are each multiplied by 1.25 and the scale stays 1. This comes before the heights are measured,
  // because wrapping depends on the final widths.
  if (total > pageWidth) {
    scale_ = pageWidth / total;
  } else if (total > 0) {
    for (double& width : columnWidths_) width *= pageWidth / total;
  }

  headerHeight_ = 0;
  if (hasHeader && grid_.rowCount() > 0) {
    headerHeight_ = rowHeight_;
    for (int column = 0; column < columns; ++column) {
      // The height of 1e9 puts no practical limit on wrapping, and the minimum of 1 keeps the
      // width positive in a column narrower than its padding.
      const QRectF room(0, 0, std::max(1.0, columnWidths_[column] - 2 * padding_), 1e9);
      const QRectF used = metrics.boundingRect(room, kHeaderFlags, CellText(grid_.Text(0, column)));
      headerHeight_ = std::max(headerHeight_, used.height() + 2 * padding_);
    }
  }

  // A row of labels is as tall as its wrapped words; every other row is one line.
  rowHeights_.assign(static_cast<std::size_t>(std::max(grid_.rowCount(), 0)), rowHeight_);
  for (int row = firstBodyRow; row < grid_.rowCount(); ++row) {
    for (int column = 0; column < columns; ++column) {
      if (!IsLabelCell(grid_, row, column)) continue;
      const QRectF room(0, 0, std::max(1.0, columnWidths_[column] - 2 * padding_), 1e9);
      const QRectF used = metrics.boundingRect(room, kLabelFlags, CellText(grid_.Text(row, column)));
      rowHeights_[row] = std::max(rowHeights_[row], used.height() + 2 * padding_);
    }
  }

  // Rows in table units; every page takes at least one row so that printing always ends.
  const double available = (pageSize.height() - tableTop_ - footerHeight_) / scale_;
  pages_.clear();
  PageRows page{firstBodyRow, firstBodyRow};
  double used = headerHeight_;
  for (int row = firstBodyRow; row < grid_.rowCount(); ++row) {
    // With room for 100, a header of 20 and rows of 30, two rows reach 80 and the third would make
    // 110, so it opens the next page. A row taller than the page still gets a page of its own.
    if (page.end > page.first && used + rowHeights_[row] > available) {
      pages_.push_back(page);
      page = {row, row};
      used = headerHeight_;
    }
    page.end = row + 1;
    used += rowHeights_[row];
  }
  // Added even when there are no body rows, which gives an empty grid one page with an empty
  // range.
  pages_.push_back(page);
  return pageCount();
}

SiteExtras ReportPrinter::PrintedExtras() const {
  SiteExtras extras;
  extras.iconSize = iconSize_;
  extras.gap = padding_;
  extras.sparkline = iconSize_ * 4;
  return extras;
}

void ReportPrinter::DrawBands(QPainter& painter, int page) const {
  // The values are given by position and must follow the order of the fields in PageBands.
  const PageBands bands{font_, captionFont_, pageSize_, tableTop_, footerHeight_, lineWidth_};
  DrawPageBands(painter, bands, caption_, page, pageCount(), footNote_);
}

// Coordinates are table units; RenderPage has already moved and scaled the painter.
void ReportPrinter::DrawRow(QPainter& painter, int page, int row, double y, double height) const {
  const bool header = row == 0 && grid_.fixedRowCount() > 0;
  double x = 0;
  for (int column = 0; column < grid_.columnCount(); ++column) {
    const QRectF cell(x, y, columnWidths_[column], height);
    x += columnWidths_[column];
    const ReportCell& content = grid_.Cell(row, column);
    const QColor mark = header ? QColor() : MarkBackground(grid_, row, column, rule_);
    const QColor background = mark.isValid() ? mark : colours_.Resolve(content.background);
    if (header) {
      painter.fillRect(cell, kHeaderFill);
    } else if (background.isValid()) {
      painter.fillRect(cell, background);
    }
    // Dividing cancels the painter's scale: a width of 2 at scale 0.5 becomes a pen of 4, drawn 2
    // thick.
    painter.setPen(QPen(kRuleColour, lineWidth_ / scale_));
    painter.drawRect(cell);

    QRectF inner = cell.adjusted(padding_, 0, -padding_, 0);
    if (column == 0 && !header) {
      const RowMarks marks = MarksOfRow(grid_, row, rule_);
      // The marks take the right end of the cell, and the icon and name below are placed in the
      // room that is returned.
      if (marks.any() || HasSparkline(grid_.Notes(row)))
        inner = DrawSiteExtras(painter, inner, PrintedExtras(), marks, grid_.Notes(row));
    }
    if (content.image != kNoImage) {
      const QRectF icon(inner.left(), cell.center().y() - iconSize_ / 2, iconSize_, iconSize_);
      const QPixmap pixmap = images_.Pixmap(content.image);
      painter.drawPixmap(icon, pixmap, QRectF(pixmap.rect()));
      inner.setLeft(icon.right() + padding_);
    }
    const QColor foreground = mark.isValid() ? QColor(Qt::black) : colours_.Resolve(content.foreground);
    painter.setPen(foreground.isValid() ? foreground : QColor(Qt::black));
    const int flags = header                           ? kHeaderFlags
                      : IsLabelCell(grid_, row, column) ? kLabelFlags
                                                        : CellAlignment(grid_, row, column).toInt() |
                                                              Qt::TextSingleLine;
    painter.drawText(inner, flags, CellText(content.text()));
    if (cellDrawn) {
      // Repeats the painter's transformation by hand, since the callback expects device units: at
      // scale 0.5 and a table top of 100, a cell at y 40 is reported at 120.
      const QRectF onPage(cell.left() * scale_, tableTop_ + cell.top() * scale_,
                          cell.width() * scale_, cell.height() * scale_);
      cellDrawn(page, row, column, onPage);
    }
  }
}

void ReportPrinter::RenderPage(QPainter& painter, int page) const {
  if (page < 0 || page >= pageCount()) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  DrawBands(painter, page);

  // Moving comes before scaling because the table's top is in device units; the other way round,
  // the offset would shrink with the table.
  painter.translate(0, tableTop_);
  painter.scale(scale_, scale_);
  painter.setFont(font_);
  double y = 0;
  if (headerHeight_ > 0) {
    DrawRow(painter, page, 0, y, headerHeight_);
    y += headerHeight_;
  }
  const PageRows& rows = pages_[page];
  for (int row = rows.first; row < rows.end; ++row) {
    DrawRow(painter, page, row, y, rowHeights_[row]);
    y += rowHeights_[row];
  }
  painter.restore();
}

// Page numbers of the range are 1-based. For 5 pages, a range of 2 to 9 prints 2 to 5 and returns
// 4, while a range starting at 7 returns 0 before the painter is started.
int ReportPrinter::Print(QPrinter& printer) {
  const int count = Paginate(printer, QSizeF(printer.width(), printer.height()));
  int first = 1;
  int last = count;
  if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
    first = std::max(1, printer.fromPage());
    last = printer.toPage() > 0 ? std::min(count, printer.toPage()) : count;
  }
  if (first > last) return 0;

  QPainter painter;
  if (!painter.begin(&printer)) return 0;
  int printed = 0;
  for (int page = first; page <= last; ++page) {
    // Starting the painter already provides the first page, so a new one is requested only between
    // pages. If that fails, printing stops and the count covers the pages rendered so far.
    if (page > first && !printer.newPage()) break;
    RenderPage(painter, page - 1);
    ++printed;
  }
  painter.end();
  return printed;
}

}  // namespace tallorex::gui
