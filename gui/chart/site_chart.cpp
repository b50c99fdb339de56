// The site chart, flow or trend: layout, drawing and exports.
#include "gui/chart/site_chart.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPrinter>
#include <QTemporaryFile>
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/config/word_file.h"
#include "core/base/calendar.h"
#include "core/exchange/export_file.h"
#include "core/engine/site_list.h"
#include "core/report/report_layouts.h"
#include "gui/report/report_printer.h"
#include "gui/ui/word_text.h"

namespace tallorex::gui {
namespace {

namespace items {
constexpr int kReferenceFlowHeader = 809;
constexpr int kNightAverageHeader = 813;
constexpr int kLastReadingHeader = 815;  // and 816
constexpr int kFlowAxis = 849;
constexpr int kLastReadingsAxis = 850;
constexpr int kReadings = 851;
constexpr int kFlagged = 852;
constexpr int kNightWindow = 853;
constexpr int kSelectRow = 854;
constexpr int kNoData = 855;
constexpr int kNightMinimum = 1000;
constexpr int kBaseline = 1001;
constexpr int kThresholds = 1002;
constexpr int kRisingSince = 1003;
constexpr int kWatchSince = 1004;
constexpr int kTrendAxis = 1005;
constexpr int kNightWithoutValue = 1006;
constexpr int kNoNightValues = 1007;
}  // namespace items

const QColor kAxisColour(90, 90, 90);
const QColor kGridColour(225, 225, 225);
const QColor kTextColour(30, 30, 30);

// Maps each byte to one character and takes the length from the string, so no byte is rejected as
// it could be in UTF-8 decoding.
QString Latin1(const std::string& text) {
  return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

// Widens the range to hold `value`. The first finite value replaces the starting bounds, so a
// series from 12 to 15 is not stretched down to 0 unless the caller adds 0 itself. NaN and
// infinity are skipped, as one of them would spoil the whole axis.
void Extend(double& low, double& high, bool& any, double value) {
  if (!std::isfinite(value)) return;
  if (!any) {
    low = high = value;
    any = true;
  }
  low = std::min(low, value);
  high = std::max(high, value);
}

// The light horizontal lines at the value axis's ticks.
void PaintGridLines(QPainter& painter, const SiteChartLayout& layout, double unit) {
  painter.setPen(QPen(kGridColour, unit));
  // Built from the low, high and step that Measured copied from the axis ticks, so the lines meet
  // the ticks PaintAxes labels. Only the values are used here, not their text.
  const AxisTicks ticks{layout.flowLow, layout.flowHigh, layout.flowStep, 0};
  for (double v : ticks.Values())
    painter.drawLine(QPointF(layout.plot.left(), layout.FlowY(v)),
                     QPointF(layout.plot.right(), layout.FlowY(v)));
}

// A night's minimum: a filled dot.
void DrawNightDot(QPainter& painter, const QPointF& centre, double radius, const QColor& colour) {
  // The pen stays switched off on return, so a caller must set one before its next line or
  // outline; only the brush is cleared.
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  painter.drawEllipse(centre, radius, radius);
  painter.setBrush(Qt::NoBrush);
}

// The watch night: a diamond ringing its dot, in a colour of its own.
void DrawWatchMark(QPainter& painter, const QPointF& centre, double radius, double unit) {
  QPolygonF diamond;
  diamond << QPointF(centre.x(), centre.y() - radius) << QPointF(centre.x() + radius, centre.y())
          << QPointF(centre.x(), centre.y() + radius) << QPointF(centre.x() - radius, centre.y());
  painter.setPen(QPen(chart_colours::kWatch, unit * 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  painter.drawPolygon(diamond);
}

// How PaintLegend draws the key of an entry. A new kind needs a case there, or its text would
// stand beside an empty space.
enum class Swatch { Line, Dashed, Band, FlaggedBand, Points, Onset, Watch };

// For FlaggedBand the colour applies to the dotted line only, and for Watch to the edge line only;
// the band and the diamond have fixed colours.
struct LegendEntry {
  Swatch swatch;
  QColor colour;
  QString text;
};

}  // namespace

SiteChartTexts SiteChartTexts::From(const WordFile& words) {
  auto text = [&](int item) { return Latin1(words.GetItem(item)); };
  SiteChartTexts texts;
  texts.flowAxis = text(items::kFlowAxis);
  texts.lastReadingsAxis = text(items::kLastReadingsAxis);
  texts.readings = text(items::kReadings);
  texts.flagged = text(items::kFlagged);
  texts.nightWindow = text(items::kNightWindow);
  texts.referenceFlow = text(items::kReferenceFlowHeader);
  texts.nightAverage = text(items::kNightAverageHeader);
  // The headers of the channels are consecutive word items: channel 0 reads item 815, channel 1
  // item 816.
  for (int i = 0; i < kLastReadingChannels; ++i)
    texts.lastReading[i] = text(items::kLastReadingHeader + i);
  texts.selectRow = text(items::kSelectRow);
  texts.noData = text(items::kNoData);
  texts.trendAxis = text(items::kTrendAxis);
  texts.nightMinimum = text(items::kNightMinimum);
  texts.nightWithoutValue = text(items::kNightWithoutValue);
  texts.baseline = text(items::kBaseline);
  texts.thresholds = text(items::kThresholds);
  texts.risingSince = text(items::kRisingSince);
  texts.watchSince = text(items::kWatchSince);
  texts.noNightValues = text(items::kNoNightValues);
  return texts;
}

// A linear map from time to the plot's width: the middle of a seven-day period lands at half the
// width. The span is at least one second, so an empty period does not divide by zero. Times
// outside the period are not clamped and give positions outside the plot.
double SiteChartLayout::XOf(std::int64_t t) const {
  const double span = static_cast<double>(std::max<std::int64_t>(timeEnd - timeStart, 1));
  return plot.left() + static_cast<double>(t - timeStart) / span * plot.width();
}

// The middle of the night's day slot, half a day after it begins. With 7 nights on a plot 700
// wide, night 0 stands 50 and night 2 stands 250 right of the left edge.
double SiteChartLayout::NightX(std::size_t night) const {
  return XOf(timeStart + static_cast<std::int64_t>(night) * kSecondsPerDay + kSecondsPerDay / 2);
}

// Screen y grows downwards, hence the subtraction from the bottom: on an axis from 0 to 10 and a
// plot 200 high, 2.5 lies 50 above the foot. The axis range must not be empty, so call this only
// for a layout measured with data.
double SiteChartLayout::FlowY(double value) const {
  return plot.bottom() - (value - flowLow) / (flowHigh - flowLow) * plot.height();
}

// Usable only when `secondAxis` is set, because Measured fills the second range only then.
double SiteChartLayout::LastY(double value) const {
  return plot.bottom() - (value - lastLow) / (lastHigh - lastLow) * plot.height();
}

// Everything Measured works out for one painting. `legendPlaces` runs parallel to `legend`, with
// one place per entry. When there is nothing to chart, only the fonts, line height, unit, area,
// title and time range are filled in, and the rest keeps its defaults.
struct SiteChartRenderer::Metrics {
  QFont font;
  QFont boldFont;
  double line = 0;  // text line height
  double unit = 1;  // a hair line
  QRectF area;
  QRectF title;
  std::vector<LegendEntry> legend;
  std::vector<QRectF> legendPlaces;  // swatch and text of each entry
  AxisTicks flow;
  AxisTicks last;
  SiteChartLayout layout;
};

// At most one of the two pointers stays set, data winning over the trend; the painting code relies
// on this when it asks for `data_` first. The renderer keeps pointers to both, so it must not
// outlive what they point to.
SiteChartRenderer::SiteChartRenderer(const SiteChartData* data, const TrendChartData* trend,
                                     const SiteChartTexts& texts, DateStyle style, QString message)
    : data_(data),
      trend_(data ? nullptr : trend),
      texts_(texts),
      style_(style),
      message_(std::move(message)) {}

// Needs `data_` to be set and to hold data. The order of the entries is the order they are shown
// in.
void SiteChartRenderer::FlowLegend(Metrics& m) const {
  // What each mark means, the two horizontal lines with the row's figures. Only what the chart
  // holds has a key.
  m.legend.push_back({Swatch::Line, chart_colours::kReadings, texts_.readings});
  const std::vector<SampleRun> runs = SampleRuns(data_->flow);
  // One run of flagged samples is enough to bring in the key, however many follow.
  if (std::any_of(runs.begin(), runs.end(), [](const SampleRun& run) { return !run.reading; }))
    m.legend.push_back({Swatch::FlaggedBand, chart_colours::kFlagged, texts_.flagged});
  if (!data_->nightSpans.empty())
    m.legend.push_back({Swatch::Band, chart_colours::kNightWindow, texts_.nightWindow});
  m.legend.push_back(
      {Swatch::Dashed, chart_colours::kReferenceFlow,
       texts_.referenceFlow + ": " + Latin1(FormatReportNumber(data_->referenceFlow))});
  if (data_->nightAverage)
    m.legend.push_back(
        {Swatch::Line, chart_colours::kNightAverage,
         texts_.nightAverage + ": " + Latin1(FormatReportNumber(*data_->nightAverage))});
  for (int i = 0; i < kLastReadingChannels; ++i)
    if (!data_->lastReadings[i].empty())
      m.legend.push_back({Swatch::Line, chart_colours::kLastReading[i], texts_.lastReading[i]});
}

// Needs a trend with values. The optional figures are tested one by one, so a trend without a
// baseline or an onset just has a shorter legend.
void SiteChartRenderer::TrendLegend(Metrics& m) const {
  const TrendChartData& t = *trend_;
  m.legend.push_back({Swatch::Points, chart_colours::kReadings, texts_.nightMinimum});
  if (!t.gaps.empty())
    m.legend.push_back({Swatch::Band, chart_colours::kFlaggedBand, texts_.nightWithoutValue});
  if (t.baseline)
    m.legend.push_back({Swatch::Line, chart_colours::kBaseline,
                        FillPlaces(texts_.baseline, {Latin1(FormatReportNumber(*t.baseline))})});
  if (t.bandTop)
    m.legend.push_back(
        {Swatch::Band, chart_colours::kThresholdBand,
         FillPlaces(texts_.thresholds, {Latin1(ShortNumber(t.thresholds.absolute)),
                                        Latin1(ShortNumber(t.thresholds.percent))})});
  if (t.risingSince)
    m.legend.push_back(
        {Swatch::Onset, chart_colours::kRisen,
         FillPlaces(texts_.risingSince, {Latin1(t.NightLabel(*t.risingSince, style_))})});
  if (t.watchSince)
    m.legend.push_back(
        {Swatch::Watch, chart_colours::kWatch,
         FillPlaces(texts_.watchSince, {Latin1(t.NightLabel(*t.watchSince, style_))})});
}

// The order matters: the fonts give the line height, the data gives the legend and the axes, the
// legend's rows fix the top of the plot and the widest axis labels its sides. The plot gets what
// is left over.
SiteChartRenderer::Metrics SiteChartRenderer::Measured(const QPaintDevice& device,
                                                       const QRectF& area,
                                                       const QFont& font) const {
  Metrics m;
  // Binding the font to the device makes its point size resolve at that device's resolution. As
  // the lengths below are multiples of the line height, the chart keeps its proportions on screen
  // and on paper.
  m.font = QFont(font, &device);
  m.boldFont = m.font;
  m.boldFont.setBold(true);
  const QFontMetricsF fm(m.font, &device);
  m.line = fm.height();
  m.unit = std::max(1.0, m.line / 14);
  m.area = area;
  const double pad = m.line * 0.6;
  m.title = QRectF(area.left() + pad, area.top() + pad * 0.5, area.width() - 2 * pad, m.line * 1.3);

  SiteChartLayout& layout = m.layout;
  if (trend_) {
    // One day slot per night, headed by the date the night ends on, as the report's columns.
    layout.timeStart = trend_->firstNight;
    layout.timeEnd =
        trend_->firstNight +
        std::max<std::int64_t>(1, static_cast<std::int64_t>(trend_->nights())) * kSecondsPerDay;
    // Leaves without a plot or axes. The time range is set before this point because Paint writes
    // it in the title even when it shows only a message.
    if (!trend_->hasValues()) return m;
    TrendLegend(m);
    m.flow = trend_->flow;
  } else {
    layout.timeStart = data_ ? data_->periodStart : 0;
    // The end is kept at least one second after the start, so the time range is never empty or
    // reversed.
    layout.timeEnd = data_ ? std::max(data_->periodEnd, data_->periodStart + 1) : 1;
    if (!data_ || !data_->hasData()) return m;
    FlowLegend(m);
    // Axis ranges: every flow sample drawn, filled ones included, and both lines; the second
    // axis over the last readings drawn.
    double low = 0, high = 0;
    bool any = false;
    // Zero always belongs to the flow axis: readings from 5 to 8 give a range from 0 to 8 before
    // rounding. The last readings below get no such zero.
    Extend(low, high, any, 0);
    for (float v : data_->flow.values) Extend(low, high, any, v);
    Extend(low, high, any, data_->referenceFlow);
    if (data_->nightAverage) Extend(low, high, any, *data_->nightAverage);
    m.flow = RoundTicks(low, high);
    double lastLow = 0, lastHigh = 0;
    bool anyLast = false;
    for (const ChannelSeries& series : data_->lastReadings)
      for (std::size_t i = 0; i < series.count(); ++i)
        if (i < series.flags.size() && series.flags[i] == 0)
          Extend(lastLow, lastHigh, anyLast, series.values[i]);
    layout.secondAxis = anyLast;
    if (anyLast) {
      m.last = RoundTicks(lastLow, lastHigh);
      layout.lastLow = m.last.low;
      layout.lastHigh = m.last.high;
      layout.lastStep = m.last.step;
    }
  }
  // Copied into the layout because FlowY and the grid lines work from it alone, without the ticks.
  layout.flowLow = m.flow.low;
  layout.flowHigh = m.flow.high;
  layout.flowStep = m.flow.step;

  const double swatch = m.line * 2;
  double x = m.title.left();
  double y = m.title.bottom() + m.line * 0.2;
  for (const LegendEntry& entry : m.legend) {
    const double width = swatch + m.line * 0.4 + fm.horizontalAdvance(entry.text);
    // An entry that does not fit moves to the next row, unless it is the first in its row: one
    // wider than the whole title would otherwise leave an empty row above and still not fit.
    if (x > m.title.left() && x + width > m.title.right()) {
      x = m.title.left();
      y += m.line * 1.25;
    }
    m.legendPlaces.emplace_back(x, y, width, m.line);
    x += width + m.line * 1.5;
  }
  const double legendBottom = y + m.line;

  // The width of the longest tick label, which decides how much room the plot leaves beside it.
  auto widest = [&](const AxisTicks& ticks) {
    double w = 0;
    for (double v : ticks.Values()) w = std::max(w, fm.horizontalAdvance(Latin1(ticks.Text(v))));
    return w;
  };
  const bool secondAxis = layout.secondAxis;
  // Must leave room for what PaintAxes puts there. It needs 1.75 lines plus the widest label: 0.45
  // for the tick and its gap, 0.3 before the title and 1 for the title. This reserves 2.3 lines
  // plus the label, so a change in one place needs the other checked.
  const double left = area.left() + pad + m.line * 1.2 + widest(m.flow) + m.line * 0.5;
  const double right =
      area.right() - pad - (secondAxis ? m.line * 1.2 + widest(m.last) + m.line * 0.5 : m.line);
  const double top = legendBottom + m.line * 0.8;
  // Room for the dates, which start 0.45 lines below the plot and are one line high; the pad and
  // 1.4 lines make 2 in all.
  const double bottom = area.bottom() - pad - m.line * 1.4;
  // At least 1 wide and 1 high even in a tiny area, so the plot never turns inside out.
  layout.plot =
      QRectF(QPointF(left, top), QPointF(std::max(left + 1, right), std::max(top + 1, bottom)));
  return m;
}

// Goes through the same measuring as Paint, so for an equal device, area and font the positions
// are those of the drawn chart.
SiteChartLayout SiteChartRenderer::Measure(const QPaintDevice& device, const QRectF& area,
                                           const QFont& font) const {
  return Measured(device, area, font).layout;
}

// Paints from back to front: night windows, flagged bands, grid, last readings, the horizontal
// lines, filled values and finally the readings, which must stay on top. The clip lasts until the
// restore at the end.
void SiteChartRenderer::PaintSeries(QPainter& painter, const SiteChartLayout& layout,
                                    double unit) const {
  const QRectF& plot = layout.plot;
  const ChannelSeries& flow = data_->flow;
  painter.save();
  painter.setClipRect(plot);

  // A short window over a long period stays at least two hair lines wide.
  for (const TimeSpan& span : data_->nightSpans) {
    const double x0 = layout.XOf(span.start);
    const double x1 = std::max(layout.XOf(span.end), x0 + 2 * unit);
    painter.fillRect(QRectF(QPointF(x0, plot.top()), QPointF(x1, plot.bottom())),
                     chart_colours::kNightWindow);
  }
  const std::vector<SampleRun> runs = SampleRuns(flow);
  // A flagged position stands for the interval that ends at it, like every sample.
  for (const SampleRun& run : runs) {
    if (run.reading) continue;
    // The band starts one interval before the first flagged sample. With 15-minute samples flagged
    // at 01:15 and 01:30 it covers 01:00 to 01:30. A run's `end` is one past its last sample,
    // hence the -1 below.
    const double x0 = layout.XOf(SampleTime(flow, run.first) - flow.interval);
    const double x1 = layout.XOf(SampleTime(flow, run.end - 1));
    painter.fillRect(QRectF(QPointF(x0, plot.top()), QPointF(x1, plot.bottom())),
                     chart_colours::kFlaggedBand);
  }

  PaintGridLines(painter, layout, unit);

  painter.setRenderHint(QPainter::Antialiasing, true);
  // Draws samples `first` up to but not including `end`; `last` picks the axis they are read
  // against.
  auto polyline = [&](const ChannelSeries& series, std::size_t first, std::size_t end, bool last) {
    QPolygonF points;
    for (std::size_t i = first; i < end; ++i) {
      const double x = layout.XOf(SampleTime(series, i));
      const double value = series.values[i];
      points << QPointF(x, last ? layout.LastY(value) : layout.FlowY(value));
    }
    // A line through one point would show nothing, so a lone sample becomes a small dot. The dot
    // takes the current brush, which is why callers set a brush along with the pen.
    if (points.size() == 1) {
      painter.drawEllipse(points.front(), unit * 1.5, unit * 1.5);
    } else {
      painter.drawPolyline(points);
    }
  };
  // The flag also guards LastY, whose range is set only along with it. Flagged last readings are
  // neither drawn here nor counted in that range.
  if (layout.secondAxis) {
    for (int c = 0; c < kLastReadingChannels; ++c) {
      const ChannelSeries& series = data_->lastReadings[c];
      // Thin and light: the flow is what the chart is about.
      QColor colour = chart_colours::kLastReading[c];
      colour.setAlpha(150);
      painter.setPen(QPen(colour, unit, Qt::SolidLine, Qt::RoundCap));
      painter.setBrush(colour);
      for (const SampleRun& run : SampleRuns(series))
        if (run.reading) polyline(series, run.first, run.end, true);
    }
  }
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(chart_colours::kReferenceFlow, unit * 1.5, Qt::DashLine));
  painter.drawLine(QPointF(plot.left(), layout.FlowY(data_->referenceFlow)),
                   QPointF(plot.right(), layout.FlowY(data_->referenceFlow)));
  if (data_->nightAverage) {
    painter.setPen(QPen(chart_colours::kNightAverage, unit * 1.5));
    painter.drawLine(QPointF(plot.left(), layout.FlowY(*data_->nightAverage)),
                     QPointF(plot.right(), layout.FlowY(*data_->nightAverage)));
  }
  // Filled values are drawn thin, dotted and grey, never joined to the readings' line.
  painter.setPen(QPen(chart_colours::kFlagged, unit, Qt::DotLine));
  painter.setBrush(chart_colours::kFlagged);
  for (const SampleRun& run : runs)
    if (!run.reading) polyline(flow, run.first, run.end, false);
  painter.setPen(
      QPen(chart_colours::kReadings, unit * 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(chart_colours::kReadings);
  for (const SampleRun& run : runs)
    if (run.reading) polyline(flow, run.first, run.end, false);
  painter.restore();
}

// Needs a trend with values. Takes the line height and not the unit, because the marks are sized
// by the text; the unit is worked out as in Measured and has to stay equal to it.
void SiteChartRenderer::PaintTrend(QPainter& painter, const SiteChartLayout& layout,
                                   double line) const {
  const TrendChartData& t = *trend_;
  const QRectF& plot = layout.plot;
  const double unit = std::max(1.0, line / 14);
  // Equal to one day on the time axis, because Measured spans exactly one day per night. NightX
  // gives the middle of such a slot, so half a slot either way reaches its edges.
  const double slot = plot.width() / static_cast<double>(std::max<std::size_t>(1, t.nights()));
  auto slotOf = [&](std::size_t night) {
    return QRectF(QPointF(layout.NightX(night) - slot / 2, plot.top()),
                  QPointF(layout.NightX(night) + slot / 2, plot.bottom()));
  };
  painter.save();
  painter.setClipRect(plot);
  // Nights without a value are banded over their whole slot: a gap, never a point at 0.
  for (std::size_t night : t.gaps) painter.fillRect(slotOf(night), chart_colours::kFlaggedBand);
  if (t.baseline && t.bandTop) {
    const double top = layout.FlowY(*t.bandTop);
    const double bottom = layout.FlowY(*t.baseline);
    // A higher flow has a smaller y, so the band's top value normally lies above the baseline on
    // screen; taking the smaller and larger y keeps the rectangle upright in either case.
    painter.fillRect(QRectF(QPointF(plot.left(), std::min(top, bottom)),
                            QPointF(plot.right(), std::max(top, bottom))),
                     chart_colours::kThresholdBand);
  }
  // After the bands, which would otherwise cover the lines.
  PaintGridLines(painter, layout, unit);
  painter.setRenderHint(QPainter::Antialiasing, true);
  if (t.baseline) {
    painter.setPen(QPen(chart_colours::kBaseline, unit * 1.6));
    painter.drawLine(QPointF(plot.left(), layout.FlowY(*t.baseline)),
                     QPointF(plot.right(), layout.FlowY(*t.baseline)));
  }
  // The onset at the left edge of its night's slot, so the risen nights lie right of it.
  if (t.risingSince) {
    const double x = layout.NightX(*t.risingSince) - slot / 2;
    painter.setPen(QPen(chart_colours::kRisen, unit * 1.5, Qt::DashLine));
    painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
  }
  // Reads the night's value without testing it, so it may be asked only for nights that have one.
  // Gaps are drawn through slotOf instead.
  auto pointOf = [&](std::size_t night) {
    return QPointF(layout.NightX(night), layout.FlowY(*t.nightly[night]));
  };
  // On 62 nights in a narrow pane the dots shrink with their slots, never touching.
  const double radius = std::clamp(slot * 0.3, unit * 1.2, line * 0.28);
  const double watchRadius = std::max(radius * 2, line * 0.4);
  // A night at the top or foot of the axis keeps its whole mark.
  painter.setClipRect(plot.adjusted(-watchRadius - unit, -watchRadius - unit, watchRadius + unit,
                                    watchRadius + unit));
  for (const NightRun& run : t.runs) {
    // Starts at the second night, so a run of a single night gets its dot and no line. Runs are
    // never joined to each other, which leaves the gaps between them open.
    for (std::size_t night = run.first + 1; night < run.end; ++night) {
      // A stretch takes the risen colour only when both its nights have risen, so the line leading
      // up to the first risen night keeps the readings' colour.
      const bool risen = t.Risen(night) && t.Risen(night - 1);
      painter.setPen(QPen(risen ? chart_colours::kRisen : chart_colours::kReadings, unit,
                          Qt::SolidLine, Qt::RoundCap));
      painter.drawLine(pointOf(night - 1), pointOf(night));
    }
    // A second pass over the run, so that the dots lie on top of the lines that meet in them.
    for (std::size_t night = run.first; night < run.end; ++night)
      DrawNightDot(painter, pointOf(night), radius,
                   t.Risen(night) ? chart_colours::kRisen : chart_colours::kReadings);
  }
  if (t.watchSince) {
    const QPointF at = pointOf(*t.watchSince);
    // Its slot edged in the watch colour, apart from the onset's dashes.
    painter.setPen(QPen(chart_colours::kWatch, unit * 1.5, Qt::DotLine));
    const double edge = at.x() - slot / 2;
    painter.drawLine(QPointF(edge, plot.top()), QPointF(edge, plot.bottom()));
    if (t.watchLevel) {
      // The level the night had to reach, across its slot.
      const double y = layout.FlowY(*t.watchLevel);
      painter.setPen(QPen(chart_colours::kWatch, unit * 1.5));
      painter.drawLine(QPointF(at.x() - slot * 0.45, y), QPointF(at.x() + slot * 0.45, y));
    }
    // Drawn last, so neither the level nor the slot's edge crosses the diamond.
    DrawWatchMark(painter, at, watchRadius, unit);
  }
  painter.restore();
}

// Runs after the series, so the frame covers the ends of lines that stop at the plot's edge.
void SiteChartRenderer::PaintAxes(QPainter& painter, const Metrics& m) const {
  const SiteChartLayout& layout = m.layout;
  const QRectF& plot = layout.plot;
  const QFontMetricsF fm(m.font, painter.device());
  painter.save();
  painter.setFont(m.font);
  painter.setPen(QPen(kAxisColour, m.unit));
  painter.drawRect(plot);

  const double tick = m.line * 0.3;
  auto valueAxis = [&](const AxisTicks& ticks, bool rightSide, const QString& title) {
    double widest = 0;
    for (double v : ticks.Values()) {
      const double y = rightSide ? layout.LastY(v) : layout.FlowY(v);
      const QString text = Latin1(ticks.Text(v));
      // Gathered while the labels are drawn, since the title below is placed beyond the widest of
      // them.
      widest = std::max(widest, fm.horizontalAdvance(text));
      painter.setPen(QPen(kAxisColour, m.unit));
      const double x = rightSide ? plot.right() : plot.left();
      painter.drawLine(QPointF(x, y), QPointF(rightSide ? x + tick : x - tick, y));
      painter.setPen(kTextColour);
      // The box is far wider than a label needs; its alignment keeps the text next to the tick,
      // whatever its length.
      const QRectF box =
          rightSide ? QRectF(x + tick * 1.5, y - m.line / 2, m.line * 20, m.line)
                    : QRectF(x - tick * 1.5 - m.line * 20, y - m.line / 2, m.line * 20, m.line);
      painter.drawText(box, (rightSide ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter, text);
    }
    // The title reads upwards along the axis, beyond its labels.
    painter.save();
    const double x = rightSide ? plot.right() + tick * 1.5 + widest + m.line * 0.3
                               : plot.left() - tick * 1.5 - widest - m.line * 1.3;
    // The origin moves to the middle of the axis and turns a quarter left. The text's width then
    // runs along the plot's height, and centring it in that box centres it on the axis.
    painter.translate(x, plot.center().y());
    painter.rotate(-90);
    painter.setPen(kTextColour);
    painter.drawText(QRectF(-plot.height() / 2, 0, plot.height(), m.line), Qt::AlignCenter, title);
    painter.restore();
  };
  valueAxis(m.flow, false, trend_ ? texts_.trendAxis : texts_.flowAxis);
  if (layout.secondAxis) valueAxis(m.last, true, texts_.lastReadingsAxis);

  // Days: a tick at every midnight, the date of the day under it in the configured style;
  // labels are spread where the days are too narrow for all of them.
  const std::int64_t days = std::max<std::int64_t>(
      1, (layout.timeEnd - layout.timeStart + kSecondsPerDay - 1) / kSecondsPerDay);
  const double dayWidth = plot.width() / static_cast<double>(days);
  double labelWidth = 0;
  for (std::int64_t d = 0; d < days; ++d)
    labelWidth = std::max(
        labelWidth, fm.horizontalAdvance(
                        Latin1(FormatDate(layout.timeStart + d * kSecondsPerDay, style_).text)));
  // One line height of space keeps neighbouring dates apart.
  labelWidth += m.line;
  // Where a day is wide enough its date stands in the middle of the day; otherwise it is centred
  // on the midnight tick that begins the day.
  const bool centred = dayWidth >= labelWidth;
  const std::int64_t every = LabelStride(dayWidth, labelWidth);
  // Runs one step past the last day to draw the closing tick, which gets no date because no day of
  // the period begins there.
  for (std::int64_t d = 0; d <= days; ++d) {
    const double x = layout.XOf(layout.timeStart + d * kSecondsPerDay);
    const bool labelled = d < days && d % every == 0;
    painter.setPen(QPen(kAxisColour, m.unit));
    // Ticks without a date are dropped once a day is narrower than half a line, where they would
    // run together.
    if (labelled || dayWidth > m.line * 0.5)
      painter.drawLine(QPointF(x, plot.bottom()),
                       QPointF(x, plot.bottom() + (labelled ? tick * 1.5 : tick)));
    if (!labelled) continue;
    const QString text = Latin1(FormatDate(layout.timeStart + d * kSecondsPerDay, style_).text);
    const QRectF box =
        centred ? QRectF(x, plot.bottom() + tick * 1.5, dayWidth, m.line)
                : QRectF(x - labelWidth / 2, plot.bottom() + tick * 1.5, labelWidth, m.line);
    // A date that would reach past the chart's area is left out and not cut off; its tick has
    // already been drawn.
    if (box.right() > m.area.right()) continue;
    painter.setPen(kTextColour);
    painter.drawText(box, Qt::AlignHCenter | Qt::AlignTop, text);
  }
  painter.restore();
}

// Draws each key into the place Measured gave it. The swatch width must equal the one used there,
// or the texts would run into the next entry.
void SiteChartRenderer::PaintLegend(QPainter& painter, const Metrics& m) const {
  painter.save();
  painter.setFont(m.font);
  painter.setRenderHint(QPainter::Antialiasing, true);
  const double swatch = m.line * 2;
  for (std::size_t k = 0; k < m.legend.size(); ++k) {
    const LegendEntry& entry = m.legend[k];
    const QRectF place = m.legendPlaces[k];
    const QRectF mark(place.left(), place.top() + m.line * 0.15, swatch, m.line * 0.7);
    const double y = place.center().y();
    switch (entry.swatch) {
      case Swatch::Line:
        painter.setPen(QPen(entry.colour, m.unit * 1.6));
        painter.drawLine(QPointF(mark.left(), y), QPointF(mark.right(), y));
        break;
      case Swatch::Dashed:
        painter.setPen(QPen(entry.colour, m.unit * 1.5, Qt::DashLine));
        painter.drawLine(QPointF(mark.left(), y), QPointF(mark.right(), y));
        break;
      case Swatch::Band:
        painter.fillRect(mark, entry.colour);
        break;
      case Swatch::FlaggedBand:
        painter.fillRect(mark, chart_colours::kFlaggedBand);
        painter.setPen(QPen(entry.colour, m.unit, Qt::DotLine));
        painter.drawLine(QPointF(mark.left(), y), QPointF(mark.right(), y));
        break;
      case Swatch::Points:
        painter.setPen(QPen(entry.colour, m.unit));
        painter.drawLine(QPointF(mark.left(), y), QPointF(mark.right(), y));
        DrawNightDot(painter, QPointF(mark.center().x(), y), m.line * 0.22, entry.colour);
        break;
      case Swatch::Onset:
        painter.setPen(QPen(entry.colour, m.unit * 1.5, Qt::DashLine));
        painter.drawLine(QPointF(mark.left() + m.line * 0.3, mark.top() - m.line * 0.1),
                         QPointF(mark.left() + m.line * 0.3, mark.bottom() + m.line * 0.1));
        DrawNightDot(painter, QPointF(mark.left() + m.line * 1.3, y), m.line * 0.22, entry.colour);
        break;
      case Swatch::Watch:
        painter.setPen(QPen(entry.colour, m.unit * 1.5, Qt::DotLine));
        painter.drawLine(QPointF(mark.left() + m.line * 0.3, mark.top()),
                         QPointF(mark.left() + m.line * 0.3, mark.bottom()));
        DrawWatchMark(painter, QPointF(mark.left() + m.line * 1.3, y), m.line * 0.38, m.unit);
        break;
    }
    painter.setPen(kTextColour);
    // The box has the whole entry's width although it starts after the swatch, so small
    // differences in text width do not clip the last letters.
    painter.drawText(QRectF(mark.right() + m.line * 0.4, place.top(), place.width(), m.line),
                     Qt::AlignLeft | Qt::AlignVCenter, entry.text);
  }
  painter.restore();
}

// Everything is measured anew for the painter's device on each call. The title comes first, then
// either a message or the legend, the curves and the axes.
void SiteChartRenderer::Paint(QPainter& painter, const QRectF& area, const QFont& font) const {
  const Metrics m = Measured(*painter.device(), area, font);
  painter.save();
  // The whole area has to be covered: the widget tells Qt that it paints every pixel itself, so
  // nothing else clears the old picture.
  painter.fillRect(area, Qt::white);
  painter.setFont(m.font);
  const ReportSite* site = data_ ? data_->site : trend_ ? trend_->site : nullptr;
  if (site) {
    painter.setFont(m.boldFont);
    painter.setPen(kTextColour);
    // The range ends at the midnight after its last day, so one day is taken off: 1 to 8 June at
    // midnight reads as 1 to 7 June. For less than a day the start is used.
    const std::int64_t lastDay = std::max(m.layout.timeStart, m.layout.timeEnd - kSecondsPerDay);
    const QString title =
        QStringLiteral("%1   %2 - %3")
            .arg(Latin1(site->name), Latin1(FormatDate(m.layout.timeStart, style_).text),
                 Latin1(FormatDate(lastDay, style_).text));
    painter.drawText(m.title, Qt::AlignLeft | Qt::AlignVCenter, title);
    painter.setFont(m.font);
  }
  // The same test by which Measured decides to stop early. The two must agree, as the painting
  // below needs the axes and plot that are missing after an early stop.
  const bool chart = data_ ? data_->hasData() : trend_ && trend_->hasValues();
  if (!chart) {
    painter.setPen(kTextColour);
    const QString text = data_ ? texts_.noData : trend_ ? texts_.noNightValues : message_;
    painter.drawText(area.adjusted(m.line, m.line * 2, -m.line, -m.line),
                     Qt::AlignCenter | Qt::TextWordWrap, text);
    painter.restore();
    return;
  }
  PaintLegend(painter, m);
  if (data_) {
    PaintSeries(painter, m.layout, m.unit);
  } else {
    PaintTrend(painter, m.layout, m.line);
  }
  PaintAxes(painter, m);
  painter.restore();
}

CSiteChart::CSiteChart(const SiteChartTexts& texts, DateStyle style, QWidget* parent)
    : QWidget(parent), texts_(texts), style_(style), message_(texts.selectRow) {
  setObjectName("siteChart");
  setAttribute(Qt::WA_OpaquePaintEvent);
}

// Data, trend and message replace each other: each setter clears the other two, so the widget
// shows one at a time. The repaint is only scheduled, and several calls in a row may end in a
// single one.
void CSiteChart::SetData(SiteChartData data) {
  data_ = std::move(data);
  trend_.reset();
  message_.clear();
  update();
}

void CSiteChart::SetTrend(TrendChartData trend) {
  trend_ = std::move(trend);
  data_.reset();
  message_.clear();
  update();
}

void CSiteChart::ShowMessage(const QString& message) {
  data_.reset();
  trend_.reset();
  message_ = message;
  update();
}

// Built afresh for each use and not kept, because it holds pointers that a later SetData or
// SetTrend could leave stale.
SiteChartRenderer CSiteChart::Renderer() const {
  return SiteChartRenderer(data(), trend(), texts_, style_, message_);
}

SiteChartLayout CSiteChart::Layout(const QSizeF& size) const {
  // The image serves only to give the font a resolution; the area comes from `size`, so one pixel
  // is enough.
  QImage probe(1, 1, QImage::Format_ARGB32);
  return Renderer().Measure(probe, QRectF(QPointF(0, 0), size), font());
}

QImage CSiteChart::RenderImage(const QSize& size, double pixelRatio) const {
  // A size of 1200 by 600 at ratio 2 gives 2400 by 1200 pixels, while the chart is still laid out
  // in 1200 by 600 units. The ratio must be set before the painter starts.
  QImage image(size * pixelRatio, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(pixelRatio);
  image.fill(Qt::white);
  QPainter painter(&image);
  Renderer().Paint(painter, QRectF(QPointF(0, 0), QSizeF(size)), font());
  painter.end();
  return image;
}

// Returns the number of pages printed: 1, or 0 when the printer cannot be started. SavePdf takes
// anything but 1 as a failure.
int CSiteChart::Render(QPrinter& printer, const QString& caption) const {
  const QSizeF page(printer.width(), printer.height());
  const PageBands bands = MeasurePageBands(printer, page);
  QPainter painter;
  if (!painter.begin(&printer)) return 0;
  DrawPageBands(painter, bands, caption, 0, 1);
  const QRectF body(0, bands.bodyTop, page.width(),
                    page.height() - bands.bodyTop - bands.footerHeight);
  Renderer().Paint(painter, body, bands.font);
  painter.end();
  return 1;
}

namespace {

std::string PathOf(const QString& fileName) { return QFile::encodeName(fileName).toStdString(); }

Status ReplaceWith(const QString& fileName, const QByteArray& bytes) {
  // The span only points at the array's bytes, so `bytes` has to stay alive and unchanged during
  // the call.
  return WriteExportFile(PathOf(fileName),
                         ByteSpan(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                  static_cast<std::size_t>(bytes.size())));
}

}  // namespace

Status CSiteChart::SavePng(const QString& fileName) const {
  // The size the user sees, but never smaller than a readable picture.
  const QSize shown = size();
  // Both limits must be met: a chart shown at 700 by 500 is drawn at 1200 by 600 instead, which
  // ratio 2 turns into 2400 by 1200 pixels.
  const bool readable = shown.width() >= 800 && shown.height() >= 400;
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // The picture is encoded in memory first, so a failure here leaves an existing target file as it
  // was.
  if (!RenderImage(readable ? shown : QSize(1200, 600), 2).save(&buffer, "PNG"))
    return ExportNotMade(PathOf(fileName));
  return ReplaceWith(fileName, bytes);
}

Status CSiteChart::SavePdf(const QString& fileName, const QString& caption) const {
  // Asks about the target before the work of printing, so a refused name costs nothing and its own
  // status is returned.
  if (Status target = CheckExportTarget(PathOf(fileName)); !target) return target;
  // The printer writes a file of its own choosing: a private one in the temporary folder,
  // whose bytes then replace the target.
  QTemporaryFile pdf(QDir::tempPath() + QStringLiteral("/tallorex-chart-XXXXXX.pdf"));
  // The file gets its actual name only when it is opened, so this must come before fileName(). It
  // is removed when `pdf` goes out of scope, on the failing paths too.
  if (!pdf.open()) return ExportNotMade(PathOf(fileName));
  {
    // The printer lives in a block of its own so that it is gone, and its file complete, before
    // the bytes are read back.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf.fileName());
    printer.setPageOrientation(QPageLayout::Landscape);
    if (Render(printer, caption) != 1) return ExportNotMade(PathOf(fileName));
  }
  pdf.seek(0);
  const QByteArray bytes = pdf.readAll();
  // An empty file means nothing was printed, and it must not replace the target.
  if (bytes.isEmpty()) return ExportNotMade(PathOf(fileName));
  return ReplaceWith(fileName, bytes);
}

QSize CSiteChart::sizeHint() const {
  return QSize(900, 320);
}

QSize CSiteChart::minimumSizeHint() const {
  return QSize(320, 180);
}

void CSiteChart::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Paints the full widget and not just the exposed part, since the layout depends on the whole
  // area.
  Renderer().Paint(painter, QRectF(rect()), font());
}

}  // namespace tallorex::gui
