// The night-flow trend layout: one read of each site's flow channel gives its nightly minimums,
// its completeness and its trend; rows are then ordered, rising sites first.
#include "core/report/trend_layout.h"

#include <algorithm>
#include <numeric>
#include <utility>
#include <vector>

#include "core/base/calendar.h"
#include "core/config/date_text.h"
#include "core/config/word_file.h"
#include "core/engine/channel_series.h"
#include "core/engine/site_list.h"
#include "core/report/layout_rows.h"
#include "core/report/night_trend.h"
#include "core/report/report_texts.h"
#include "core/report/site_figures.h"

namespace tallorex {

namespace {

using namespace layout;
using night_trend::Columns;

// BuildNightTrend fills this once per report: `firstDay` is 00:00 of the earlier report day and
// `nights` has passed the limits of TrendNights. Night k ends on the date k days after `firstDay`.
struct TrendPeriod {
  std::int64_t firstDay = 0;
  int nights = 0;
};

// One site's row, held apart from the grid so that the rows can be ordered and totalled before
// they are written. BuildNightTrend then moves `cells` and `notes` into the grid.
struct TrendFigures {
  std::vector<ReportValue> cells;  // one per column; column 0 is the site cell
  RowNotes notes;
  bool computed = false;

  // A row without a trend answers false or none in these three, so ComesBefore and TotalsOf need
  // no check of their own.
  bool rising() const { return notes.trend && notes.trend->rising; }
  bool onWatch() const { return notes.trend && notes.trend->onWatch(); }
  std::optional<double> rise() const { return notes.trend ? notes.trend->rise : std::nullopt; }
};

ReportValue NumberOr(const std::optional<double>& value, NoValueReason reason) {
  return value ? ReportValue::Number(*value) : ReportValue::Missing(reason);
}

// Turns a night's index into its date. No such night gives an empty text and not a missing figure,
// since a site that is not rising or on watch lacks no data; KeyOf sorts such rows last.
ReportValue NightDateText(const std::vector<NightFigures>& nights,
                          const std::optional<std::size_t>& night, DateStyle style) {
  if (!night || *night >= nights.size()) return ReportValue::Text("");
  return ReportValue::Text(FormatDate(nights[*night].date, style).text);
}

// Computes a row from a single read of the flow channel. Everything after the read works on that
// series, so the nightly values, completeness and trend of a row cannot disagree about the data.
TrendFigures ComputeTrendRow(const ReportSite& site, ChannelSource& source,
                             const TrendPeriod& period, const ReportOptions& options) {
  const Columns columns{period.nights};
  TrendFigures row;
  // Cell 0 stays at its default: BuildNightTrend writes the site cell itself and copies cells from
  // column 1 on.
  row.cells.resize(static_cast<std::size_t>(columns.count()));
  row.notes.firstNightColumn = columns.firstNight();
  auto cell = [&](int column) -> ReportValue& { return row.cells[static_cast<std::size_t>(column)]; };
  // Set before the early return below, whose placeholders stop at the readings column.
  cell(columns.watchSince()) = ReportValue::Text("");
  cell(columns.risingSince()) = ReportValue::Text("");

  const SiteChannels channels = ChooseChannels(site);
  ChannelSeries series;
  if (channels.flow >= 0) {
    // The first night ends on the first report day. Where it begins the evening before, as with a
    // window from 22:00 to 04:00, its samples start on the previous day, so the read starts one
    // day earlier.
    series = source.PeriodFrom(site, channels.flow,
                               period.firstDay - (NightBeginsDayBefore(site) ? kSecondsPerDay : 0));
  }
  // Also true without a flow channel, as nothing was read then; WhyNoFlow tells the two cases
  // apart.
  if (series.empty()) {
    const MissingFigure why = WhyNoFlow(channels, series);
    for (int column = columns.firstNight(); column <= columns.readings(); ++column)
      cell(column) = ReportValue::Missing(why);
    // A site with a flow channel but no samples still has its nights, each without a value, and a
    // completeness of 0 over them. A site without the channel keeps an empty `nightly`. Neither
    // gets a trend.
    if (channels.flow >= 0) {
      row.notes.nightly.assign(static_cast<std::size_t>(period.nights), std::nullopt);
      row.notes.completeness = Completeness{0, 0, 0, period.nights};
    }
    return row;
  }

  const std::vector<NightFigures> nights =
      NightMinimums(series, site, period.firstDay, period.nights);
  row.notes.completeness = PeriodCompleteness(series, period.firstDay, period.nights, nights);
  row.notes.nightly = NightlyValues(nights);
  // The trend sees just the list of values, so the nights it names are positions in that list,
  // which are also positions in `nights`; NightDateText below depends on this.
  const NightTrend trend = AnalyseTrend(row.notes.nightly, options.rise);

  for (int k = 0; k < period.nights; ++k)
    cell(columns.firstNight() + k) =
        NumberOr(row.notes.nightly[static_cast<std::size_t>(k)], NoValueReason::kTooFewReadings);
  cell(columns.baseline()) = NumberOr(trend.baseline, NoValueReason::kTooFewReadings);
  cell(columns.latest()) = NumberOr(trend.latest, NoValueReason::kTooFewReadings);
  cell(columns.rise()) = NumberOr(trend.rise, NoValueReason::kTooFewReadings);
  // A rise without a percentage means there was a baseline but it could not be divided by; without
  // a rise, the readings were too few.
  cell(columns.risePercent()) =
      NumberOr(trend.risePercent,
               trend.rise ? NoValueReason::kZeroDivisor : NoValueReason::kTooFewReadings);
  // The result is none when the property counts add up to 0, shown as a zero divisor. For example,
  // a latest flow of 0.5 l/s is 1800 l/h; with a legitimate use of 600 l/h and 100 properties the
  // cell shows 12.
  if (trend.latest) {
    const std::optional<double> perProperty = NightFlowPerProperty(site, *trend.latest);
    cell(columns.perProperty()) = NumberOrZeroDivisor(!perProperty, perProperty.value_or(0));
  } else {
    cell(columns.perProperty()) = ReportValue::Missing(NoValueReason::kTooFewReadings);
  }
  cell(columns.readings()) = ReadingsPercentValue(row.notes.completeness);
  cell(columns.watchSince()) = NightDateText(nights, trend.watchSince, options.dateStyle);
  cell(columns.risingSince()) = NightDateText(nights, trend.risingSince, options.dateStyle);
  row.notes.trend = trend;
  return row;
}

// Writes the header row and the label row. With `siteRows` sites, row 0 is the header, rows 1 to
// `siteRows` the sites, then the labels and last the totals: 5 sites put the labels in row 6 and
// the totals in row 7.
void WriteTrendLabels(ReportGrid& grid, const WordFile& words, const TrendPeriod& period,
                      DateStyle style, int siteRows) {
  using namespace night_trend;
  const Columns columns{period.nights};
  grid.SetText(0, 0, words.GetItem(kSiteHeaderItem));
  for (int k = 0; k < period.nights; ++k)
    grid.SetText(0, columns.firstNight() + k,
                 FormatDate(period.firstDay + k * kSecondsPerDay, style).text);
  // The header words are consecutive items, so their order in the word file must match the order
  // of the figure columns from the baseline on.
  for (int i = 0; i < kFigureColumns; ++i)
    grid.SetText(0, columns.baseline() + i, words.GetItem(kFirstFigureHeaderItem + i));

  const int labelsRow = siteRows + 1;
  grid.SetText(labelsRow, 0, words.GetItem(kSitesLabelItem));
  grid.SetText(labelsRow, columns.rise(), words.GetItem(kRiseLabelItem));
  grid.SetText(labelsRow, columns.risePercent(), words.GetItem(kRiseVolumeLabelItem));
  grid.SetText(labelsRow, columns.watchSince(), words.GetItem(kWatchLabelItem));
  grid.SetText(labelsRow, columns.risingSince(), words.GetItem(kRisingLabelItem));
  for (int column = 0; column < columns.count(); ++column)
    grid.SetColours(labelsRow, column, CellColour::ButtonFace, CellColour::WindowText);
}

// Rising rows first, each group by rise descending with rows without a rise last; equal rows
// keep list order.
bool ComesBefore(const TrendFigures& a, const TrendFigures& b) {
  // Rises of 0.4 and 0.9 on rising rows and 2.0 on a row not rising give the order 0.9, 0.4, 2.0.
  // Two rows without a rise compare false both ways, as the stable sort needs to keep them in list
  // order.
  if (a.rising() != b.rising()) return a.rising();
  const std::optional<double> ra = a.rise(), rb = b.rise();
  if (ra.has_value() != rb.has_value()) return ra.has_value();
  return ra && *ra > *rb;
}

struct TrendTotals {
  long long sites = 0;
  long long rising = 0;
  long long onWatch = 0;
  double rise = 0;  // of the rising sites, l/s
};

TrendTotals TotalsOf(const std::vector<std::pair<const ReportSite*, TrendFigures*>>& rows) {
  TrendTotals totals;
  totals.sites = static_cast<long long>(rows.size());
  for (const auto& row : rows) {
    const TrendFigures& figures = *row.second;
    // Only rising sites add to the summed rise; a fall or a small rise elsewhere does not change
    // it.
    if (figures.rising()) {
      ++totals.rising;
      totals.rise += figures.rise().value_or(0);
    }
    if (figures.onWatch()) ++totals.onWatch;
  }
  return totals;
}

void WriteTotalsRow(ReportGrid& grid, int row, const Columns& columns, const TrendTotals& totals) {
  grid.SetValue(row, 0, ReportValue::Count(totals.sites));
  grid.SetValue(row, columns.rise(), ReportValue::Number(totals.rise));
  // In this row the percentage column holds a volume: the summed rise as cubic metres a day, so
  // 0.5 l/s gives 43.2.
  grid.SetValue(row, columns.risePercent(),
                ReportValue::Number(totals.rise * night_trend::kLitresPerSecondToCubicMetresPerDay));
  grid.SetValue(row, columns.watchSince(), ReportValue::Count(totals.onWatch));
  grid.SetValue(row, columns.risingSince(), ReportValue::Count(totals.rising));
}

// Leaves a grid of one cell with the reason. Both progress steps are still notified, so a caller
// gets the same steps as from a built report. The message is copied into the grid before the
// failure is moved into the result.
ReportBuildResult Refuse(ReportGrid& grid, Failure failure, const LayoutProgress& progress) {
  grid.Clear();
  grid.Resize(1, 1);
  grid.SetText(0, 0, failure.message);
  Notify(progress.headersWritten);
  Notify(progress.rowsWritten);
  ReportBuildResult result;
  result.refused = std::move(failure);
  return result;
}

// The sort key of a cell: its number, its text, or none (missing figures and empty texts).
struct SortKey {
  bool present = false;
  bool numeric = false;
  double number = 0;
  std::string text;
};

SortKey KeyOf(const ReportGrid& grid, int row, int column) {
  SortKey key;
  const RowNotes& notes = grid.Notes(row);
  // The date columns of a trend row sort by their night, not by the text of the date.
  if (notes.trend && notes.firstNightColumn >= 0) {
    // The notes hold no column count, so the layout is rebuilt from the number of nights. The
    // offset shifts it to where the row's first night really stands: if the layout has it at
    // column 1 and the notes say 3, both date columns are looked for 2 further right.
    const Columns columns{static_cast<int>(notes.nightly.size())};
    const int offset = notes.firstNightColumn - columns.firstNight();
    std::optional<std::size_t> night;
    bool dateColumn = false;
    if (column == columns.watchSince() + offset) {
      night = notes.trend->watchSince;
      dateColumn = true;
    } else if (column == columns.risingSince() + offset) {
      night = notes.trend->risingSince;
      dateColumn = true;
    }
    if (dateColumn) {
      key.present = night.has_value();
      key.numeric = true;
      key.number = night ? static_cast<double>(*night) : 0;
      return key;
    }
  }
  const ReportValue& value = grid.Value(row, column);
  switch (value.kind()) {
    case CellKind::Number:
    case CellKind::Count:
      key.present = key.numeric = true;
      key.number = value.number();
      break;
    case CellKind::Text:
      key.present = !value.text().empty();
      key.text = value.text();
      break;
    case CellKind::Missing:
      break;
  }
  return key;
}

}  // namespace

Result<int> TrendNights(std::int64_t firstDay, std::int64_t lastDay, const WordFile& words) {
  // Both end days count, so the 1st to the 14th is 13 days apart and 14 nights. Times of day are
  // cut off first: 23:00 on one day to 01:00 on the next is 2 nights.
  if (lastDay < firstDay) std::swap(firstDay, lastDay);
  const std::int64_t nights = (StartOfDay(lastDay) - StartOfDay(firstDay)) / kSecondsPerDay + 1;
  if (nights < night_trend::kMinNights || nights > night_trend::kMaxNights) {
    Failure failure;
    failure.message = FillPlaces(words.GetItem(night_trend::kPeriodRefusedItem),
                                 {std::to_string(night_trend::kMinNights),
                                  std::to_string(night_trend::kMaxNights), std::to_string(nights)});
    return failure;
  }
  return static_cast<int>(nights);
}

ReportBuildResult BuildNightTrend(ReportGrid& grid, const SiteList& sites, ChannelSource& source,
                                  const WordFile& words, const ReportOptions& options,
                                  const LayoutProgress& progress) {
  const std::optional<DayRange> days = source.ReportDays();
  if (!days) {
    Failure failure;
    failure.message = words.GetItem(night_trend::kNoDatesRefusedItem);
    return Refuse(grid, std::move(failure), progress);
  }
  const Result<int> nights = TrendNights(days->first, days->last, words);
  if (!nights) return Refuse(grid, nights.failure(), progress);
  // The days may come in reverse order; TrendNights swaps its own copies, so the earlier one is
  // chosen again here.
  const TrendPeriod period{StartOfDay(std::min(days->first, days->last)), *nights};
  const Columns columns{period.nights};

  const std::vector<const ReportSite*> selected = SelectedSites(sites);
  const int n = static_cast<int>(selected.size());
  PrepareGrid(grid, n + 3, columns.count());
  WriteTrendLabels(grid, words, period, options.dateStyle, n);
  Notify(progress.headersWritten);

  std::vector<TrendFigures> figures = ComputeRows(
      selected, source,
      [&](const ReportSite& site, ChannelSource& from) {
        // Reads through the source that ComputeRows passes in, not the outer `source`.
        return ComputeTrendRow(site, from, period, options);
      },
      progress);
  // The pairs point into `selected` and `figures`, so neither may be resized while `rows` is in
  // use.
  auto rows = ComputedRows(selected, figures);
  const int computed = static_cast<int>(rows.size());
  // The grid was sized for every selected site. With 7 of 10 computed, the label row moves from 11
  // to 8, so the grid is prepared and labelled again.
  if (computed < n) {
    PrepareGrid(grid, computed + 3, columns.count());
    WriteTrendLabels(grid, words, period, options.dateStyle, computed);
  }
  if (!options.keepSiteOrder)
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return ComesBefore(*a.second, *b.second); });
  // Taken before the loop below moves the cells and notes out of the rows.
  const TrendTotals totals = TotalsOf(rows);
  for (int i = 0; i < computed; ++i) {
    auto& [site, row] = rows[static_cast<std::size_t>(i)];
    WriteSiteCell(grid, *site, i + 1);
    for (int column = 1; column < columns.count(); ++column)
      grid.SetValue(i + 1, column, std::move(row->cells[static_cast<std::size_t>(column)]));
    grid.SetNotes(i + 1, std::move(row->notes));
  }
  WriteTotalsRow(grid, computed + 2, columns, totals);
  Notify(progress.rowsWritten);
  return {rows.size(), selected.size(), std::nullopt};
}

// Sorts the block of site rows in a built grid. The block ends at the first row without a site,
// which keeps the labels and totals in place.
void SortReportRows(ReportGrid& grid, int column, bool descending) {
  if (column < 0 || column >= grid.columnCount()) return;
  const int first = grid.fixedRowCount();
  int end = first;
  while (end < grid.rowCount() && grid.RowSite(end) != nullptr) ++end;
  if (end - first < 2) return;

  std::vector<int> order(static_cast<std::size_t>(end - first));
  std::iota(order.begin(), order.end(), first);
  // Indexed by grid row, not by position in the block, so the comparison can look up a row number
  // directly.
  std::vector<SortKey> keys(static_cast<std::size_t>(grid.rowCount()));
  for (int row : order) keys[static_cast<std::size_t>(row)] = KeyOf(grid, row, column);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    const SortKey& ka = keys[static_cast<std::size_t>(a)];
    const SortKey& kb = keys[static_cast<std::size_t>(b)];
    // Rows without a key go last in both directions: values 5, none and 9 in rows 1 to 3 give the
    // order 1, 3, 2 ascending and 3, 1, 2 descending.
    if (ka.present != kb.present) return ka.present;
    if (!ka.present) return false;
    // Numbers before texts, whichever the direction.
    if (ka.numeric != kb.numeric) return ka.numeric;
    // Descending turns the comparison round instead of negating it, so equal rows still compare
    // false and keep their order.
    if (ka.numeric) return descending ? ka.number > kb.number : ka.number < kb.number;
    return descending ? ka.text > kb.text : ka.text < kb.text;
  });

  grid.ReorderRows(first, order);
}

}  // namespace tallorex
