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
#include "core/report/site_figures.h"
#include "core/report/site_icons.h"

namespace tallorex {

namespace {

// The stored figures are 32-bit integers and the figures built from them were computed in
// 32-bit arithmetic; wrapping here keeps those results for out-of-range records without
// overflowing.
std::int32_t Wrap32(std::int64_t value) {
  return static_cast<std::int32_t>(value);
}

void WriteSiteCell(ReportGrid& grid, const ReportSite& site, int row) {
  grid.SetText(row, 0, site.name);
  grid.SetImage(row, 0, SiteIconIndex(site.loggerType));
  grid.SetItemData(row, 0, &site);
}

int CountSelected(const SiteList& sites) {
  int n = 0;
  for (const ReportSite& site : sites.entries()) {
    if (site.selected) ++n;
  }
  return n;
}

void PrepareGrid(ReportGrid& grid, int rows, int columns) {
  grid.Clear();
  grid.SetFixedRowCount(1);
  grid.Resize(rows, columns);
}

void Notify(const std::function<void()>& hook) {
  if (hook) hook();
}

// The cells of a site row apart from its site cell, and what the row adds to the totals.
// Computed away from the grid, so that rows can be computed on several threads and still be
// written and summed in list order.
template <int Columns>
struct RowFigures {
  std::array<ReportValue, Columns> cells;
  double referenceFlow = 0;
  std::optional<double> periodAverage;  // with the difference, when the flow had samples
  double difference = 0;
  RowNotes notes;
  bool computed = false;  // false for the rows a stopped report left out
};

using FlowSummaryFigures = RowFigures<flow_summary::kColumns>;
using DailyBalanceFigures = RowFigures<daily_balance::kColumns>;

template <std::size_t N>
void FillMissing(std::array<ReportValue, N>& cells, std::size_t first, std::size_t end,
                 const MissingFigure& why) {
  for (std::size_t column = first; column < end; ++column) cells[column] = ReportValue::Missing(why);
}

// The quotient's cell, or a missing figure where the divisor is zero.
ReportValue NumberOrZeroDivisor(bool divisorIsZero, double quotient) {
  return divisorIsZero ? ReportValue::Missing(NoValueReason::kZeroDivisor)
                       : ReportValue::Number(quotient);
}

// The days a row's completeness counts: the source's, or else those its series spans.
ReportDays CountedDays(const ChannelSource& source, const ChannelSeries& series) {
  if (std::optional<ReportDays> days = source.Days()) return *days;
  if (series.empty() || series.interval <= 0) return {};
  const std::int64_t first = StartOfDay(series.start);
  const std::int64_t last = StartOfDay(SampleTime(series, series.count() - 1));
  return {first, static_cast<int>((last - first) / kSecondsPerDay) + 1};
}

// How complete the flow channel's readings are over the period, and why there are none where
// there are none. A night window over midnight (or one taking the whole day) begins on the day
// before its night's date: the first day's night then lies partly before the period, which the
// row does not read, and is not counted as one of the period's nights.
void NoteFlowReadings(RowNotes& notes, const ReportSite& site, const SiteChannels& channels,
                      const ChannelSeries& series, const ChannelSource& source) {
  if (channels.flow < 0) {
    notes.flowMissing = WhyNoFlow(channels, series);
    return;
  }
  if (series.empty()) notes.flowMissing = WhyNoFlow(channels, series);
  const ReportDays days = CountedDays(source, series);
  const int before = site.nightWindowStart < site.nightWindowEnd ? 0 : 1;
  const std::vector<NightFigures> nights =
      NightMinimums(series, site, days.firstDay + before * kSecondsPerDay,
                    std::max(0, days.count - before));
  notes.completeness = PeriodCompleteness(series, days.firstDay, days.count, nights);
}

ReportValue LastReadingCell(int channel, const std::optional<float>& reading) {
  if (channel < 0) return ReportValue::Missing(NoValueReason::kNoLastReadingChannel);
  if (!reading) return ReportValue::Missing(NoValueReason::kNoReadingOnEndDate);
  return ReportValue::Number(*reading);
}

FlowSummaryFigures ComputeFlowSummaryRow(const ReportSite& site, ChannelSource& source) {
  using namespace flow_summary;
  FlowSummaryFigures row;
  auto& cells = row.cells;

  const SiteChannels channels = ChooseChannels(site);
  ChannelSeries series;
  if (channels.flow >= 0) series = source.Period(site, channels.flow);
  std::optional<float> lastReadings[kLastReadingChannels];
  for (int i = 0; i < kLastReadingChannels; ++i) {
    if (channels.lastReading[i] >= 0) {
      lastReadings[i] = source.LastValue(site, channels.lastReading[i]);
    }
  }

  NoteFlowReadings(row.notes, site, channels, series, source);
  cells[1] = ReportValue::Number(site.referenceFlow);
  row.referenceFlow = site.referenceFlow;

  if (series.empty()) {
    FillMissing(cells, 2, 7, WhyNoFlow(channels, series));
  } else {
    const double average = PeriodAverage(series);
    cells[2] = ReportValue::Number(average);
    row.periodAverage = average;

    const double difference = site.referenceFlow - average;
    cells[3] = ReportValue::Number(difference);
    row.difference = difference;

    const double nightAverage = NightAverage(series, site);
    const std::int32_t properties = Wrap32(static_cast<std::int64_t>(site.propertyCount1) +
                                           site.propertyCount2 + site.propertyCount3);
    double perProperty = 0;
    if (properties != 0) {
      const std::int32_t property1Use =
          Wrap32(static_cast<std::int64_t>(kLitresPerHourPerProperty1) * site.propertyCount1);
      const double legitimateUse =
          site.exceptionalNightUse +
          kShareOfVolume3 * site.annualVolume3 * kCubicMetresPerYearToLitresPerHour +
          kShareOfVolume2 * site.annualVolume2 * kCubicMetresPerYearToLitresPerHour + property1Use;
      perProperty = (nightAverage * kSecondsPerHour - legitimateUse) / properties;
    }
    cells[4] = NumberOrZeroDivisor(properties == 0, perProperty);
    cells[5] = ReportValue::Number(nightAverage);
    cells[6] = NumberOrZeroDivisor(site.referenceFlow == 0,
                                   site.referenceFlow == 0 ? 0 : difference / site.referenceFlow * 100);
  }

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
  int own = 0;
  bool readings = false;
  int count() const { return own + (readings ? 1 : 0); }
};

void WriteReadingsHeader(ReportGrid& grid, const WordFile& words, int column) {
  grid.SetText(0, column, words.GetItem(kReadingsColumnItem));
}

void FillReadingsColumn(ReportGrid& grid, int column, std::optional<int> totalsRow) {
  std::optional<Completeness> all;
  for (int row = grid.fixedRowCount(); row < grid.rowCount(); ++row) {
    if (grid.RowSite(row) == nullptr) continue;
    const RowNotes& notes = grid.Notes(row);
    grid.SetValue(row, column, ReadingsPercentValue(notes));
    if (!notes.completeness) continue;
    if (!all) all.emplace();
    all->counting += notes.completeness->counting;
    all->expected += notes.completeness->expected;
    all->completeNights += notes.completeness->completeNights;
    all->nights += notes.completeness->nights;
  }
  if (totalsRow) grid.SetValue(*totalsRow, column, ReadingsPercentValue(all));
}

void AddToTotals(ReportTotals& totals, const FlowSummaryFigures& row) {
  totals.referenceFlow += row.referenceFlow;
  if (row.periodAverage) {
    totals.periodAverage += *row.periodAverage;
    totals.difference += row.difference;
  }
}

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

DailyBalanceFigures ComputeDailyBalanceRow(const ReportSite& site, ChannelSource& source) {
  using namespace daily_balance;
  DailyBalanceFigures row;
  auto& cells = row.cells;

  const SiteChannels channels = ChooseChannels(site);
  if (channels.flow < 0) {
    NoteFlowReadings(row.notes, site, channels, {}, source);
    FillMissing(cells, 1, cells.size(), WhyNoFlow(channels, {}));
    return row;
  }
  const ChannelSeries series = source.Period(site, channels.flow);
  NoteFlowReadings(row.notes, site, channels, series, source);

  // The three volumes are added as stored (single precision) before the scaling.
  const float annualVolumes = site.annualVolume1 + site.annualVolume2 + site.annualVolume3;
  const double annualDaily = annualVolumes * kDaysPerYearReciprocal;
  cells[1] = ReportValue::Number(annualDaily);

  const std::int32_t property1Use =
      Wrap32(static_cast<std::int64_t>(site.propertyCount1) * kLitresPerDayPerProperty1);
  const double estimatedDaily = property1Use * kCubicMetresPerLitre +
                                site.annualVolume3 * kDaysPerYearReciprocal +
                                site.annualVolume2 * kDaysPerYearReciprocal;
  cells[2] = ReportValue::Number(estimatedDaily);

  if (series.empty()) {
    FillMissing(cells, 3, cells.size(), WhyNoFlow(channels, series));
    return row;
  }
  const double measuredDaily = PeriodAverage(series) * kLitresPerSecondToCubicMetresPerDay;
  cells[3] = ReportValue::Number(measuredDaily);
  const double reciprocal = measuredDaily != 0 ? 1 / measuredDaily : 0;
  cells[4] = NumberOrZeroDivisor(measuredDaily == 0, reciprocal * estimatedDaily);
  cells[5] = NumberOrZeroDivisor(measuredDaily == 0, reciprocal * annualDaily);
  cells[6] = NumberOrZeroDivisor(estimatedDaily == 0,
                                 estimatedDaily != 0 ? annualDaily / estimatedDaily : 0);
  return row;
}

std::vector<const ReportSite*> SelectedSites(const SiteList& sites) {
  std::vector<const ReportSite*> selected;
  for (const ReportSite& site : sites.entries()) {
    if (site.selected) selected.push_back(&site);
  }
  return selected;
}

// The header row, and the labels row above the totals of `siteRows` site rows.
void WriteFlowSummaryLabels(ReportGrid& grid, const WordFile& words, int siteRows) {
  using namespace flow_summary;
  const int labelsRow = siteRows + 1;
  for (int column = 0; column < kColumns; ++column) {
    grid.SetText(0, column, words.GetItem(kHeaderItem + column));
  }
  for (int column = 0; column < 4; ++column) {
    grid.SetText(labelsRow, column, words.GetItem(kLabelsFirstItem + column));
  }
  grid.SetText(labelsRow, kLabelsRatioColumn, words.GetItem(kLabelsRatioItem));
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

// The figures of every selected site, in list order, computed on up to as many threads as the
// source allows (the calling thread among them). An exception of a row is raised again here, that
// of the first such row in list order.
template <typename Figures>
std::vector<Figures> ComputeRows(const std::vector<const ReportSite*>& sites, ChannelSource& source,
                                 Figures (*compute)(const ReportSite&, ChannelSource&),
                                 const LayoutProgress& progress) {
  std::vector<Figures> rows(sites.size());
  std::vector<std::exception_ptr> errors(sites.size());
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> done{0};
  std::atomic<bool> stopped{false};
  auto computeRow = [&](std::size_t i) {
    try {
      rows[i] = compute(*sites[i], source);
      rows[i].computed = true;
    } catch (...) {
      errors[i] = std::current_exception();
    }
    ++done;
  };
  const std::size_t threads =
      std::min(sites.size(), static_cast<std::size_t>(std::max(1, source.ConcurrentCalls())));
  // With more threads than may compute, each computes only while it holds a slot and gives it
  // back whenever it waits for a file.
  const int computing = std::max(1, source.ComputingCalls());
  std::optional<platform::ComputeSlots> slots;
  if (static_cast<std::size_t>(computing) < threads) slots.emplace(computing);
  platform::ComputeSlots* const shared = slots ? &*slots : nullptr;
  auto work = [&] {
    platform::ScopedComputeSlot slot(shared);
    for (std::size_t i = next++; i < sites.size() && !stopped; i = next++) computeRow(i);
  };
  // The building thread takes rows too and reports after each of its own.
  auto workAndReport = [&] {
    platform::ScopedComputeSlot slot(shared);
    for (std::size_t i = next++; i < sites.size() && !stopped; i = next++) {
      computeRow(i);
      if (progress.rowsComputed && !progress.rowsComputed(done.load(), sites.size()))
        stopped = true;
    }
  };
  {
    std::vector<std::jthread> helpers;
    for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(work);
    workAndReport();
  }
  if (progress.rowsComputed && !stopped) progress.rowsComputed(done.load(), sites.size());
  for (const std::exception_ptr& error : errors)
    if (error) std::rethrow_exception(error);
  return rows;
}

// The rows a build computed, in list order with their sites: all of them unless it was stopped,
// and then not always a prefix of the list, as rows are computed on several threads.
template <typename Figures>
std::vector<std::pair<const ReportSite*, Figures*>> ComputedRows(
    const std::vector<const ReportSite*>& sites, std::vector<Figures>& figures) {
  std::vector<std::pair<const ReportSite*, Figures*>> rows;
  for (std::size_t i = 0; i < sites.size(); ++i)
    if (figures[i].computed) rows.emplace_back(sites[i], &figures[i]);
  return rows;
}

}  // namespace

void AppendReadingsColumn(ReportGrid& grid, const WordFile& words, std::optional<int> totalsRow) {
  const int column = grid.columnCount();
  grid.Resize(grid.rowCount(), column + 1);
  WriteReadingsHeader(grid, words, column);
  FillReadingsColumn(grid, column, totalsRow);
}

ReportGrid WorkbookGrid(ReportKind kind, const ReportGrid& grid, const WordFile& words) {
  ReportGrid workbook = grid;
  if (kind == ReportKind::FlowSummary && grid.columnCount() == flow_summary::kColumns)
    AppendReadingsColumn(workbook, words, grid.rowCount() - 1);
  else if (kind == ReportKind::DailyBalance && grid.columnCount() == daily_balance::kColumns)
    AppendReadingsColumn(workbook, words, std::nullopt);
  return workbook;
}

namespace {

ReportBuildResult FillFlowSummary(ReportGrid& grid, const SiteList& sites, ChannelSource& source,
                                  const WordFile& words, SuiteColumns columns,
                                   const LayoutProgress& progress) {
  using namespace flow_summary;
  const int n = CountSelected(sites);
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
    WriteFlowSummaryLabels(grid, words, computed);
    if (columns.readings) WriteReadingsHeader(grid, words, kColumns);
  }
  ReportTotals totals;
  for (int i = 0; i < computed; ++i) {
    WriteSiteRow(grid, *rows[static_cast<std::size_t>(i)].first, i + 1,
                 *rows[static_cast<std::size_t>(i)].second);
    AddToTotals(totals, *rows[static_cast<std::size_t>(i)].second);
  }
  WriteTotalsRow(grid, computed + 2, computed, totals);
  if (columns.readings) FillReadingsColumn(grid, kColumns, computed + 2);
  Notify(progress.rowsWritten);
  return {rows.size(), selected.size()};
}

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

ReportBuildResult BuildFlowSummary(ReportGrid& grid, const SiteList& sites, ChannelSource& source,
                                   const WordFile& words, const LayoutProgress& progress) {
  return FillFlowSummary(grid, sites, source, words, {flow_summary::kColumns, false}, progress);
}

ReportBuildResult BuildDailyBalance(ReportGrid& grid, const SiteList& sites,
                                    ChannelSource& source, const WordFile& words,
                                    const LayoutProgress& progress) {
  return FillDailyBalance(grid, sites, source, words, {daily_balance::kColumns, false}, progress);
}

ReportBuildResult BuildReport(ReportKind kind, ReportGrid& grid, const SiteList& sites,
                              ChannelSource& source, const WordFile& words,
                              const LayoutProgress& progress) {
  return BuildReport(kind, grid, sites, source, words, ReportOptions{}, progress);
}

ReportBuildResult BuildReport(ReportKind kind, ReportGrid& grid, const SiteList& sites,
                              ChannelSource& source, const WordFile& words,
                              const ReportOptions& options, const LayoutProgress& progress) {
  if (kind == ReportKind::DailyBalance)
    return FillDailyBalance(grid, sites, source, words,
                            {daily_balance::kColumns, options.completenessColumn}, progress);
  return FillFlowSummary(grid, sites, source, words,
                         {flow_summary::kColumns, options.completenessColumn}, progress);
}

}  // namespace tallorex
