// Flow summary and daily balance: which channels of a site are read, which samples count, and
// the figures of each row.
#include "core/report/report_layouts.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <exception>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "core/base/calendar.h"
#include "core/config/word_file.h"
#include "core/engine/channel_series.h"
#include "core/engine/site_list.h"
#include "core/platform/file_system.h"
#include "core/report/layout_rows.h"
#include "core/report/site_figures.h"
#include "core/report/site_icons.h"
#include "core/report/trend_layout.h"

namespace tallorex {

namespace {

using namespace layout;

// Sizes the grid before any row is computed. FillFlowSummary also compares it with the rows that
// came back to tell whether the report was stopped.
int CountSelected(const SiteList& sites) {
  int n = 0;
  for (const ReportSite& site : sites.entries()) {
    if (site.selected) ++n;
  }
  return n;
}

// The cells of a site row apart from its site cell, and what the row adds to the totals.
// Computed away from the grid, so that rows can be computed on several threads and still be
// written and summed in list order.
template <int Columns>
struct RowFigures {
  // Element 0 stays an empty text: WriteSiteCell writes column 0 and WriteSiteRow copies from
  // column 1 on.
  std::array<ReportValue, Columns> cells;
  double referenceFlow = 0;
  // Also the gate for `difference`: AddToTotals reads the two together or not at all.
  std::optional<double> periodAverage;  // with the difference, when the flow had samples
  double difference = 0;
  RowNotes notes;
  bool computed = false;  // false for the rows a stopped report left out
};

using FlowSummaryFigures = RowFigures<flow_summary::kColumns>;
using DailyBalanceFigures = RowFigures<daily_balance::kColumns>;

// The range is half open: 2 to 7 fills columns 2 to 6 and leaves 7 for the caller.
template <std::size_t N>
void FillMissing(std::array<ReportValue, N>& cells, std::size_t first, std::size_t end,
                 const MissingFigure& why) {
  for (std::size_t column = first; column < end; ++column) cells[column] = ReportValue::Missing(why);
}

// The days a row's completeness counts: 00:00 of the first and how many.
struct CountedDays {
  // A count of 0 means that no day is known, neither from the source nor from a sample.
  std::int64_t first = 0;
  int count = 0;
};

// The source's days (a reversed range swapped, as the engine reads it), or else those the
// series spans.
CountedDays DaysOf(const ChannelSource& source, const ChannelSeries& series) {
  std::optional<DayRange> range = source.ReportDays();
  // The fallback needs at least one sample, since it takes the day of sample count() - 1 as the
  // last day.
  if (!range && !series.empty() && series.interval > 0)
    range = DayRange{StartOfDay(series.start),
                     StartOfDay(SampleTime(series, series.count() - 1))};
  if (!range) return {};
  const std::int64_t first = std::min(range->first, range->last);
  const std::int64_t last = std::max(range->first, range->last);
  // Both end days count, hence the + 1: a range whose first and last day are the same gives 1 day,
  // and ends three days apart give 4.
  return {first, static_cast<int>((last - first) / kSecondsPerDay) + 1};
}

// How complete the flow channel's readings are over the period, and why there are none where
// there are none. A night window over midnight (or one taking the whole day) begins on the day
// before its night's date: the first day's night then lies partly before the period, which the
// row does not read, and is not counted as one of the period's nights. `period` is the sum of
// the series' qualifying samples, whose count the completeness takes rather than counting again.
void NoteFlowReadings(RowNotes& notes, const ReportSite& site, const SiteChannels& channels,
                      const ChannelSeries& series, const QualifyingSum& period,
                      const ChannelSource& source) {
  // Returns with `completeness` unset, which keeps the site out of the totals share in
  // FillReadingsColumn.
  if (channels.flow < 0) {
    notes.flowMissing = WhyNoFlow(channels, series);
    return;
  }
  // There is no return here: a channel without samples still gets a completeness, so that what the
  // period expected of it counts in the row's percentage and in the totals.
  if (series.empty()) notes.flowMissing = WhyNoFlow(channels, series);
  const CountedDays days = DaysOf(source, series);
  // For a 7-day period whose night window begins the day before, `before` is 1: the nights are
  // counted from the second day on and there are 6 of them. The max keeps a period of no days from
  // asking for -1 nights.
  const int before = NightBeginsDayBefore(site) ? 1 : 0;
  const std::vector<NightFigures> nights = NightCounts(
      series, site, days.first + before * kSecondsPerDay, std::max(0, days.count - before));
  // The days are the whole period, the first one included; only the nights are shortened.
  notes.completeness = PeriodCompleteness(series, days.first, days.count, nights, period.count);
}

// The channel is tested first because a site without one has no reading either; the other order
// would give the wrong reason for it.
ReportValue LastReadingCell(int channel, const std::optional<float>& reading) {
  if (channel < 0) return ReportValue::Missing(NoValueReason::kNoLastReadingChannel);
  if (!reading) return ReportValue::Missing(NoValueReason::kNoReadingOnEndDate);
  return ReportValue::Number(*reading);
}

// Reads only the site and the source and returns its figures by value, never touching the grid,
// because ComputeRows may run it on several threads. Columns 2 to 6 depend on the flow series,
// while the last readings are filled whether or not there is a flow.
FlowSummaryFigures ComputeFlowSummaryRow(const ReportSite& site, ChannelSource& source) {
  using namespace flow_summary;
  FlowSummaryFigures row;
  auto& cells = row.cells;

  const SiteChannels channels = ChooseChannels(site);
  ChannelSeries series;
  // Without a flow channel the series stays empty and takes the same path as a channel without
  // data; WhyNoFlow tells the two apart from `channels`.
  if (channels.flow >= 0) series = source.Period(site, channels.flow);
  std::optional<float> lastReadings[kLastReadingChannels];
  for (int i = 0; i < kLastReadingChannels; ++i) {
    if (channels.lastReading[i] >= 0) {
      lastReadings[i] = source.LastValue(site, channels.lastReading[i]);
    }
  }

  // One walk over the period's samples gives the average and the completeness count.
  const QualifyingSum period = SumQualifying(series);
  NoteFlowReadings(row.notes, site, channels, series, period, source);
  cells[1] = ReportValue::Number(site.referenceFlow);
  // Set before the series is looked at, so a site without samples still adds its reference flow to
  // the totals.
  row.referenceFlow = site.referenceFlow;

  if (series.empty()) {
    // Stops before column 7, as the last-reading columns have reasons of their own.
    FillMissing(cells, 2, 7, WhyNoFlow(channels, series));
  } else {
    const double average = period.Average();
    cells[2] = ReportValue::Number(average);
    row.periodAverage = average;

    // Positive when the measured flow is below the reference: a reference of 10 and an average of
    // 8 give 2 here and 20 (%) in column 6.
    const double difference = site.referenceFlow - average;
    cells[3] = ReportValue::Number(difference);
    row.difference = difference;

    // Computed ahead of column 4 because the flow per property is derived from it; column 5 then
    // shows it as it is.
    const double nightAverage = NightAverage(series, site);
    const std::optional<double> perProperty = NightFlowPerProperty(site, nightAverage);
    // The arguments are evaluated even when the divisor is zero, so value_or supplies a
    // placeholder that the missing cell does not show.
    cells[4] = NumberOrZeroDivisor(!perProperty, perProperty.value_or(0));
    cells[5] = ReportValue::Number(nightAverage);
    // The condition is repeated inside the second argument because that argument is evaluated
    // before the call; without it the division by zero would still take place.
    cells[6] = NumberOrZeroDivisor(site.referenceFlow == 0,
                                   site.referenceFlow == 0 ? 0 : difference / site.referenceFlow * 100);
  }

  // With kColumns at 9, columns 7 and 8 are the room there is. Another last-reading channel needs
  // a larger kColumns as well, or the index leaves the array.
  for (int i = 0; i < kLastReadingChannels; ++i) {
    cells[static_cast<std::size_t>(7 + i)] =
        LastReadingCell(channels.lastReading[i], lastReadings[i]);
  }
  return row;
}

// Moves the row's cells into the grid; its sums stay for the totals.
template <int Columns>
void WriteSiteRow(ReportGrid& grid, const ReportSite& site, int row,
                  RowFigures<Columns>& figures) {
  WriteSiteCell(grid, site, row);
  for (int column = 1; column < Columns; ++column)
    grid.SetValue(row, column, std::move(figures.cells[static_cast<std::size_t>(column)]));
  grid.SetNotes(row, std::move(figures.notes));
}

// The columns of a suite report: its own, and "Readings (%)" after them when asked for.
struct SuiteColumns {
  // As columns count from 0, this is also the index of the readings column when there is one: 9
  // own columns put it at 9 and make the count 10.
  int own = 0;
  bool readings = false;
  int count() const { return own + (readings ? 1 : 0); }
};

void WriteReadingsHeader(ReportGrid& grid, const WordFile& words, int column) {
  grid.SetText(0, column, words.GetItem(kReadingsColumnItem));
}

// Works from the notes and item data already in the grid, so the site rows must be written first.
// It can therefore also add the column to a finished report.
void FillReadingsColumn(ReportGrid& grid, int column, std::optional<int> totalsRow) {
  std::optional<Completeness> all;
  for (int row = grid.fixedRowCount(); row < grid.rowCount(); ++row) {
    // Skips the labels and totals rows, which carry no site in column 0.
    if (grid.RowSite(row) == nullptr) continue;
    const RowNotes& notes = grid.Notes(row);
    grid.SetValue(row, column, ReadingsPercentValue(notes));
    // The row's own cell is already written as missing. If every row ends here, `all` stays unset
    // and the totals cell is missing too.
    if (!notes.completeness) continue;
    if (!all) all.emplace();
    // Positions are summed rather than percentages averaged, so that each row weighs by what it
    // expected: 50 of 100 and 300 of 300 give 350 of 400, 87.5 %, not 75 %.
    all->counting += notes.completeness->counting;
    all->expected += notes.completeness->expected;
    all->completeNights += notes.completeness->completeNights;
    all->nights += notes.completeness->nights;
  }
  if (totalsRow) grid.SetValue(*totalsRow, column, ReadingsPercentValue(all));
}

void AddToTotals(ReportTotals& totals, const FlowSummaryFigures& row) {
  totals.referenceFlow += row.referenceFlow;
  // The total difference covers only sites with samples, so it need not equal total reference
  // minus total average. Sites with reference 10, average 8 and reference 5, no samples, give 15,
  // 8 and 2, and a ratio of 2 / 15.
  if (row.periodAverage) {
    totals.periodAverage += *row.periodAverage;
    totals.difference += row.difference;
  }
}

// Columns 4 and 5 get no total and stay empty, as do the last-reading columns.
void WriteTotalsRow(ReportGrid& grid, int row, int siteCount, const ReportTotals& totals) {
  grid.SetValue(row, 0, ReportValue::Count(siteCount));
  grid.SetValue(row, 1, ReportValue::Number(totals.referenceFlow));
  grid.SetValue(row, 2, ReportValue::Number(totals.periodAverage));
  grid.SetValue(row, 3, ReportValue::Number(totals.difference));
  // A plain ratio here, where the site rows show a percentage.
  grid.SetValue(row, flow_summary::kLabelsRatioColumn,
                NumberOrZeroDivisor(totals.referenceFlow == 0,
                                    totals.referenceFlow == 0
                                        ? 0
                                        : totals.difference / totals.referenceFlow));
}

// The two ways of having no flow differ: without a channel every figure is missing, even the two
// that need only site data, while a channel without samples keeps columns 1 and 2 and loses 3 to
// 6.
DailyBalanceFigures ComputeDailyBalanceRow(const ReportSite& site, ChannelSource& source) {
  using namespace daily_balance;
  DailyBalanceFigures row;
  auto& cells = row.cells;

  const SiteChannels channels = ChooseChannels(site);
  if (channels.flow < 0) {
    NoteFlowReadings(row.notes, site, channels, {}, {}, source);
    FillMissing(cells, 1, cells.size(), WhyNoFlow(channels, {}));
    return row;
  }
  const ChannelSeries series = source.Period(site, channels.flow);
  const QualifyingSum period = SumQualifying(series);
  NoteFlowReadings(row.notes, site, channels, series, period, source);

  // The three volumes are added as stored (single precision) before the scaling.
  const float annualVolumes = site.annualVolume1 + site.annualVolume2 + site.annualVolume3;
  // Volumes adding up to 365000 a year give just under 1000 a day, as the reciprocal is a rounded
  // constant.
  const double annualDaily = annualVolumes * kDaysPerYearReciprocal;
  cells[1] = ReportValue::Number(annualDaily);

  // Multiplied in 64 bits because signed 32-bit overflow is undefined in C++; the product passes
  // the 32-bit range from 5,368,710 properties on.
  const std::int32_t property1Use =
      Wrap32(static_cast<std::int64_t>(site.propertyCount1) * kLitresPerDayPerProperty1);
  // Like the annual figure, but with volume 1 replaced by an estimate from the property count: 100
  // properties at 400 litres give 40 cubic metres a day, to which volumes 2 and 3 are added.
  const double estimatedDaily = property1Use * kCubicMetresPerLitre +
                                site.annualVolume3 * kDaysPerYearReciprocal +
                                site.annualVolume2 * kDaysPerYearReciprocal;
  cells[2] = ReportValue::Number(estimatedDaily);

  if (series.empty()) {
    FillMissing(cells, 3, cells.size(), WhyNoFlow(channels, series));
    return row;
  }
  // An average of 10 litres per second gives 864 cubic metres per day.
  const double measuredDaily = period.Average() * kLitresPerSecondToCubicMetresPerDay;
  cells[3] = ReportValue::Number(measuredDaily);
  // The 0 only keeps the two products below computable; both cells are marked as a zero divisor in
  // that case. With 864 measured and 432 estimated, column 4 shows 0.5.
  const double reciprocal = measuredDaily != 0 ? 1 / measuredDaily : 0;
  cells[4] = NumberOrZeroDivisor(measuredDaily == 0, reciprocal * estimatedDaily);
  cells[5] = NumberOrZeroDivisor(measuredDaily == 0, reciprocal * annualDaily);
  // Does not use the measured flow, so it can hold a figure where columns 4 and 5 are missing.
  cells[6] = NumberOrZeroDivisor(estimatedDaily == 0,
                                 estimatedDaily != 0 ? annualDaily / estimatedDaily : 0);
  return row;
}

// The header row, and the labels row above the totals of `siteRows` site rows.
void WriteFlowSummaryLabels(ReportGrid& grid, const WordFile& words, int siteRows) {
  using namespace flow_summary;
  // Row 0 is the header and the sites take rows 1 to siteRows: 5 sites put the labels on row 6 and
  // the totals on row 7.
  const int labelsRow = siteRows + 1;
  for (int column = 0; column < kColumns; ++column) {
    grid.SetText(0, column, words.GetItem(kHeaderItem + column));
  }
  for (int column = 0; column < 4; ++column) {
    grid.SetText(labelsRow, column, words.GetItem(kLabelsFirstItem + column));
  }
  grid.SetText(labelsRow, kLabelsRatioColumn, words.GetItem(kLabelsRatioItem));
  // Columns 4 and 5 are coloured although they have no label, so that the band runs unbroken from
  // column 0 to the ratio.
  for (int column = 0; column < kColouredLabelColumns; ++column) {
    grid.SetColours(labelsRow, column, CellColour::ButtonFace, CellColour::WindowText);
  }
}

void WriteDailyBalanceHeaders(ReportGrid& grid, const WordFile& words) {
  using namespace daily_balance;
  grid.SetText(0, 0, words.GetItem(kSiteHeaderItem));
  for (int column = 1; column < kColumns; ++column) {
    grid.SetText(0, column, words.GetItem(kFirstHeaderItem + column - 1));
  }
}

}  // namespace

// The column index is taken before the resize, when the old count equals the index of the new last
// column. Each call adds another column, so callers check first, as WorkbookGrid does by the
// column count.
void AppendReadingsColumn(ReportGrid& grid, const WordFile& words, std::optional<int> totalsRow) {
  const int column = grid.columnCount();
  grid.Resize(grid.rowCount(), column + 1);
  WriteReadingsHeader(grid, words, column);
  FillReadingsColumn(grid, column, totalsRow);
}

// The column count tells whether the readings are there already: a flow summary of 9 columns lacks
// them, one of 10 has them and is returned unchanged. The totals row of a flow summary is its last
// row.
ReportGrid WorkbookGrid(ReportKind kind, const ReportGrid& grid, const WordFile& words) {
  // Works on a copy, leaving the caller's grid as shown. The copied cells still point at the site
  // list's entries, so the list must outlive the copy too.
  ReportGrid workbook = grid;
  if (kind == ReportKind::FlowSummary && grid.columnCount() == flow_summary::kColumns)
    AppendReadingsColumn(workbook, words, grid.rowCount() - 1);
  else if (kind == ReportKind::DailyBalance && grid.columnCount() == daily_balance::kColumns)
    AppendReadingsColumn(workbook, words, std::nullopt);
  return workbook;
}

namespace {

// Lays the grid out for all selected sites first, so that the headers can be shown while rows are
// computed, then lays it out again if fewer came back. Rows, totals and readings follow in that
// order, as each uses the one before.
ReportBuildResult FillFlowSummary(ReportGrid& grid, const SiteList& sites, ChannelSource& source,
                                  const WordFile& words, SuiteColumns columns,
                                  const LayoutProgress& progress) {
  using namespace flow_summary;
  const int n = CountSelected(sites);
  // The three extra rows are the header, the labels and the totals.
  PrepareGrid(grid, n + 3, columns.count());
  WriteFlowSummaryLabels(grid, words, n);
  if (columns.readings) WriteReadingsHeader(grid, words, kColumns);
  Notify(progress.headersWritten);

  const std::vector<const ReportSite*> selected = SelectedSites(sites);
  std::vector<FlowSummaryFigures> figures =
      ComputeRows(selected, source, ComputeFlowSummaryRow, progress);
  const auto rows = ComputedRows(selected, figures);
  const int computed = static_cast<int>(rows.size());
  if (computed < n) {
    // A stopped report: the grid holds the rows computed, the labels and totals right below.
    PrepareGrid(grid, computed + 3, columns.count());
    // The labels depend on the row count: with 8 sites selected and 5 computed they move from row
    // 9 to row 6, and the totals to row 7.
    WriteFlowSummaryLabels(grid, words, computed);
    if (columns.readings) WriteReadingsHeader(grid, words, kColumns);
  }
  ReportTotals totals;
  for (int i = 0; i < computed; ++i) {
    WriteSiteRow(grid, *rows[static_cast<std::size_t>(i)].first, i + 1,
                 *rows[static_cast<std::size_t>(i)].second);
    // Summed here in list order, not on the computing threads, so that floating-point rounding
    // does not depend on which row finished first.
    AddToTotals(totals, *rows[static_cast<std::size_t>(i)].second);
  }
  WriteTotalsRow(grid, computed + 2, computed, totals);
  // Must follow the loop, which puts the sites and notes it reads into the grid.
  if (columns.readings) FillReadingsColumn(grid, kColumns, computed + 2);
  Notify(progress.rowsWritten);
  return {rows.size(), selected.size()};
}

// Same course as FillFlowSummary but without labels and totals, so one extra row is enough and
// site i goes to row i + 1.
ReportBuildResult FillDailyBalance(ReportGrid& grid, const SiteList& sites,
                                   ChannelSource& source, const WordFile& words,
                                   SuiteColumns columns, const LayoutProgress& progress) {
  using namespace daily_balance;
  const int n = CountSelected(sites);
  PrepareGrid(grid, n + 1, columns.count());
  WriteDailyBalanceHeaders(grid, words);
  if (columns.readings) WriteReadingsHeader(grid, words, kColumns);
  Notify(progress.headersWritten);

  const std::vector<const ReportSite*> selected = SelectedSites(sites);
  std::vector<DailyBalanceFigures> figures =
      ComputeRows(selected, source, ComputeDailyBalanceRow, progress);
  const auto rows = ComputedRows(selected, figures);
  if (rows.size() < selected.size()) {
    // Without the smaller grid a stopped report would end in blank rows for the sites not reached.
    PrepareGrid(grid, static_cast<int>(rows.size()) + 1, columns.count());
    WriteDailyBalanceHeaders(grid, words);
    if (columns.readings) WriteReadingsHeader(grid, words, kColumns);
  }
  for (std::size_t i = 0; i < rows.size(); ++i)
    WriteSiteRow(grid, *rows[i].first, static_cast<int>(i) + 1, *rows[i].second);
  if (columns.readings) FillReadingsColumn(grid, kColumns, std::nullopt);
  Notify(progress.rowsWritten);
  return {rows.size(), selected.size()};
}

}  // namespace

// Never adds the readings column; BuildReport with `completenessColumn` set does.
ReportBuildResult BuildFlowSummary(ReportGrid& grid, const SiteList& sites, ChannelSource& source,
                                   const WordFile& words, const LayoutProgress& progress) {
  return FillFlowSummary(grid, sites, source, words, {flow_summary::kColumns, false}, progress);
}

ReportBuildResult BuildDailyBalance(ReportGrid& grid, const SiteList& sites,
                                    ChannelSource& source, const WordFile& words,
                                    const LayoutProgress& progress) {
  return FillDailyBalance(grid, sites, source, words, {daily_balance::kColumns, false}, progress);
}

// With default options a night trend is ordered by rise and the suite reports have no readings
// column.
ReportBuildResult BuildReport(ReportKind kind, ReportGrid& grid, const SiteList& sites,
                              ChannelSource& source, const WordFile& words,
                              const LayoutProgress& progress) {
  return BuildReport(kind, grid, sites, source, words, ReportOptions{}, progress);
}

// Only the night trend receives the whole options; the two suite reports take `completenessColumn`
// alone. A kind other than the two tested is built as a flow summary.
ReportBuildResult BuildReport(ReportKind kind, ReportGrid& grid, const SiteList& sites,
                              ChannelSource& source, const WordFile& words,
                              const ReportOptions& options, const LayoutProgress& progress) {
  if (kind == ReportKind::NightTrend)
    return BuildNightTrend(grid, sites, source, words, options, progress);
  if (kind == ReportKind::DailyBalance)
    return FillDailyBalance(grid, sites, source, words,
                            {daily_balance::kColumns, options.completenessColumn}, progress);
  return FillFlowSummary(grid, sites, source, words,
                         {flow_summary::kColumns, options.completenessColumn}, progress);
}

}  // namespace tallorex
