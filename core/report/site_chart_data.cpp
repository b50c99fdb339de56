// Reading a site's flow chart through the report's channel source, the trend chart of a row
// from its notes, and the axes both draw.
#include "core/report/site_chart_data.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>

#include "core/base/calendar.h"
#include "core/engine/site_list.h"

namespace tallorex {

// A negative channel index means the site has no such channel; its series is then not read and
// stays empty. The averages are worked out only from a flow series with data, otherwise the reason
// for its absence is noted.
SiteChartData ReadSiteChart(ChannelSource& source, const ReportSite& site, std::int64_t startDate,
                            std::int64_t endDate) {
  SiteChartData data;
  data.site = &site;
  data.channels = ChooseChannels(site);
  data.referenceFlow = site.referenceFlow;
  data.periodStart = startDate;
  // The end is exclusive, one day past the end date, so that the last day is covered whole. An end
  // before the start counts as the start, which leaves a period of one day.
  data.periodEnd = (endDate < startDate ? startDate : endDate) + kSecondsPerDay;
  if (data.channels.flow >= 0) data.flow = source.Period(site, data.channels.flow);
  for (int i = 0; i < kLastReadingChannels; ++i) {
    if (data.channels.lastReading[i] >= 0)
      data.lastReadings[i] = source.Period(site, data.channels.lastReading[i]);
  }
  if (!data.flow.empty()) {
    data.periodAverage = PeriodAverage(data.flow);
    data.nightAverage = NightAverage(data.flow, site);
  } else {
    data.noFlow = WhyNoFlow(data.channels, data.flow);
  }
  data.nightSpans = NightWindowSpans(site, data.periodStart, data.periodEnd);
  return data;
}

// Groups neighbouring samples of the same state into half-open runs. Flags 0, 0, 4, 0 give [0,2)
// reading, [2,3) not reading and [3,4) reading.
std::vector<SampleRun> SampleRuns(const ChannelSeries& series) {
  std::vector<SampleRun> runs;
  for (std::size_t i = 0; i < series.count(); ++i) {
    // A sample without a flag counts as no reading, as does any flag other than 0.
    const bool reading = i < series.flags.size() && series.flags[i] == 0;
    if (runs.empty() || runs.back().reading != reading) runs.push_back({i, i, reading});
    runs.back().end = i + 1;
  }
  return runs;
}

// Aims at about five steps of a round size. For 0 to 12 the raw step 2.4 is raised to 2.5, and the
// axis runs from 0 to 12.5 with one decimal.
AxisTicks RoundTicks(double low, double high) {
  if (!std::isfinite(low) || !std::isfinite(high)) low = 0, high = 1;
  if (low > high) std::swap(low, high);
  // A flat range would give a step of zero and no usable logarithm, so it is widened first: 0 to 0
  // becomes -0.5 to 0.5.
  if (high - low < 1e-9) {
    const double pad = std::max(std::abs(high) * 0.1, 0.5);
    low -= pad;
    high += pad;
  }
  const double raw = (high - low) / 5;
  const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
  double step = magnitude * 10;
  for (double factor : {1.0, 2.0, 2.5, 5.0, 10.0}) {
    if (magnitude * factor >= raw) {
      step = magnitude * factor;
      break;
    }
  }
  AxisTicks ticks;
  ticks.step = step;
  // The small tolerance keeps a limit that already lies on a tick from being pushed one step
  // further by rounding error.
  ticks.low = std::floor(low / step + 1e-9) * step;
  ticks.high = std::ceil(high / step - 1e-9) * step;
  ticks.decimals = std::max(0, static_cast<int>(std::ceil(-std::log10(step) - 1e-9)));
  const double scaled = step * std::pow(10.0, ticks.decimals);
  if (std::abs(scaled - std::round(scaled)) > 1e-6) ++ticks.decimals;  // 2.5, 0.25 ...
  return ticks;
}

std::vector<double> AxisTicks::Values() const {
  std::vector<double> values;
  // Written as a negation so that a NaN step also gives no ticks.
  if (!(step > 0)) return values;
  // Counted, not summed, so that rounding never adds or drops the last tick.
  const long long count = std::llround((high - low) / step);
  for (long long k = 0; k <= count; ++k) values.push_back(low + static_cast<double>(k) * step);
  return values;
}

std::string AxisTicks::Text(double value) const {
  // A small negative value would otherwise print as "-0.0"; with one decimal, -0.04 is shown as
  // 0.0.
  const double shown = std::abs(value) < 0.5 * std::pow(10.0, -decimals) ? 0.0 : value;
  char buffer[400];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, shown, std::chars_format::fixed, decimals);
  if (result.ec != std::errc()) return {};
  return std::string(buffer, result.ptr);
}

// Labels 50 wide on slots of 20 need 2.5 slots, so every third one is used. The cap avoids
// converting a quotient too large for an int.
int LabelStride(double slotWidth, double labelWidth) {
  if (!(labelWidth > 0) || slotWidth >= labelWidth) return 1;
  if (!(slotWidth > 0)) return INT_MAX;
  const double stride = std::ceil(labelWidth / slotWidth);
  return stride >= INT_MAX ? INT_MAX : static_cast<int>(stride);
}

std::string ShortNumber(double value) {
  std::string text = FormatReportNumber(value);
  const auto point = text.find('.');
  // Zeros are stripped only behind a decimal point: 2.50 becomes 2.5, while 100 keeps its zeros.
  if (point != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  return text == "-0" ? "0" : text;
}

std::int64_t TrendChartData::NightDate(std::size_t night) const {
  return firstNight + static_cast<std::int64_t>(night) * kSecondsPerDay;
}

std::string TrendChartData::NightLabel(std::size_t night, DateStyle style) const {
  return FormatDate(NightDate(night), style).text;
}

TrendChartData TrendChart(const RowNotes& notes, const ReportSite* site, std::int64_t firstNight,
                          std::size_t periodNights) {
  TrendChartData chart;
  chart.site = site;
  chart.firstNight = firstNight;
  chart.nightly = notes.nightly;
  // Only lengthens: missing nights are added as empty ones and show up as gaps, and surplus nights
  // are kept.
  if (chart.nightly.size() < periodNights) chart.nightly.resize(periodNights);
  // Starting both limits at 0 keeps zero on the flow axis whatever the values are.
  double low = 0, high = 0;
  auto extend = [&](double value) {
    // One infinite value would make RoundTicks fall back to an axis from 0 to 1.
    if (!std::isfinite(value)) return;
    low = std::min(low, value);
    high = std::max(high, value);
  };
  for (std::size_t k = 0; k < chart.nightly.size(); ++k) {
    const std::optional<double>& value = chart.nightly[k];
    if (!value || !std::isfinite(*value)) {
      chart.nightly[k].reset();  // a value no axis can place is no value
      chart.gaps.push_back(k);
      continue;
    }
    extend(*value);
    // A run grows only while the nights follow on directly. Values on nights 0, 1 and 3 give the
    // runs [0,2) and [3,4) and a gap at 2.
    if (!chart.runs.empty() && chart.runs.back().end == k) {
      chart.runs.back().end = k + 1;
    } else {
      chart.runs.push_back({k, k + 1});
    }
  }
  if (notes.trend) {
    const NightTrend& trend = *notes.trend;
    chart.thresholds = trend.thresholds;
    // Night references outside the row's nights are not drawn: they would point nowhere.
    auto night = [&](const std::optional<std::size_t>& k) -> std::optional<std::size_t> {
      // The night must also have a value, so this depends on the loop above having cleared the
      // unusable ones.
      if (k && *k < chart.nightly.size() && chart.nightly[*k]) return k;
      return std::nullopt;
    };
    if (trend.baseline && std::isfinite(*trend.baseline)) {
      chart.baseline = trend.baseline;
      chart.bandTop = ThresholdLevel(*trend.baseline, trend.thresholds);
      extend(*chart.baseline);
      extend(*chart.bandTop);
    }
    if (trend.rising) chart.risingSince = night(trend.risingSince);
    chart.watchSince = night(trend.watchSince);
    if (chart.watchSince && trend.watchBaseline && std::isfinite(*trend.watchBaseline)) {
      chart.watchBaseline = trend.watchBaseline;
      chart.watchLevel = ThresholdLevel(*trend.watchBaseline, trend.thresholds);
      extend(*chart.watchLevel);
    }
  }
  // Comes last, because the baseline, the band and the watch level may have widened the range
  // beyond the nightly values.
  chart.flow = RoundTicks(low, high);
  return chart;
}

}  // namespace tallorex
