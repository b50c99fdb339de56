// The chart of one site over a report's period, drawn with QPainter by one renderer for the
// screen, PNG and PDF images and the printer. The flow chart: the flow samples against time,
// flagged positions apart from readings, the night window of every day shaded, the reference
// flow and the night average as lines, the last-reading channels on a second axis. The trend
// chart of a night-flow trend row: the nightly minimums as points, the baseline and the band of
// the rise thresholds, the night the site is rising since and the night it is on watch since.
#pragma once

#include <QFont>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <optional>

#include "core/base/result.h"
#include "core/config/date_text.h"
#include "core/report/site_chart_data.h"

class QPaintDevice;
class QPainter;
class QPrinter;

namespace tallorex {
class WordFile;
}

namespace tallorex::gui {

// The chart's texts, from the word files: the report's own column headers name the reference
// flow, the night average and the last readings.
struct SiteChartTexts {
  QString flowAxis;
  QString lastReadingsAxis;
  QString readings;
  QString flagged;
  QString nightWindow;
  QString referenceFlow;
  QString nightAverage;
  QString lastReading[kLastReadingChannels];
  QString selectRow;
  QString noData;
  // The trend chart's: its axis, keys with "%s" places for their figures, and its empty chart.
  QString trendAxis;
  QString nightMinimum;
  QString nightWithoutValue;
  QString baseline;
  QString thresholds;
  QString risingSince;
  QString watchSince;
  QString noNightValues;

  static SiteChartTexts From(const WordFile& words);
};

// Colours of the chart's parts; tests look for them in rendered images.
namespace chart_colours {
inline const QColor kReadings(31, 97, 181);
inline const QColor kFlagged(150, 150, 150);
inline const QColor kFlaggedBand(205, 205, 205, 150);
inline const QColor kNightWindow(110, 125, 210, 75);
inline const QColor kReferenceFlow(30, 140, 80);
inline const QColor kNightAverage(225, 110, 10);
inline const QColor kLastReading[kLastReadingChannels] = {QColor(150, 60, 170),
                                                          QColor(150, 100, 30)};
inline const QColor kBaseline(30, 140, 80);
inline const QColor kThresholdBand(235, 185, 40, 85);
inline const QColor kRisen(205, 30, 40);
inline const QColor kWatch(235, 120, 0);
}  // namespace chart_colours

// Where the parts of a chart go inside the area it is drawn in.
struct SiteChartLayout {
  QRectF plot;  // the plotting area, inside the axes
  std::int64_t timeStart = 0;
  std::int64_t timeEnd = 1;
  double flowLow = 0;
  double flowHigh = 1;
  double flowStep = 1;
  bool secondAxis = false;
  double lastLow = 0;
  double lastHigh = 1;
  double lastStep = 1;

  double XOf(std::int64_t t) const;
  // The middle of the day slot of a trend chart's night (counted from timeStart).
  double NightX(std::size_t night) const;
  double FlowY(double value) const;
  double LastY(double value) const;
};

class SiteChartRenderer {
 public:
  // Draws the flow chart of `data`, else the trend chart of `trend`; with neither, `message`
  // only. What is given must outlive the renderer.
  SiteChartRenderer(const SiteChartData* data, const TrendChartData* trend,
                    const SiteChartTexts& texts, DateStyle style, QString message);

  // The layout of the chart in `area` with `font` measured on `device`.
  SiteChartLayout Measure(const QPaintDevice& device, const QRectF& area, const QFont& font) const;
  // Draws the chart into `area` of the painter's device, its texts in `font`.
  void Paint(QPainter& painter, const QRectF& area, const QFont& font) const;

 private:
  struct Metrics;
  Metrics Measured(const QPaintDevice& device, const QRectF& area, const QFont& font) const;
  void FlowLegend(Metrics& metrics) const;
  void TrendLegend(Metrics& metrics) const;
  void PaintSeries(QPainter& painter, const SiteChartLayout& layout, double unit) const;
  void PaintTrend(QPainter& painter, const SiteChartLayout& layout, double unit) const;
  void PaintAxes(QPainter& painter, const Metrics& metrics) const;
  void PaintLegend(QPainter& painter, const Metrics& metrics) const;

  const SiteChartData* data_;
  const TrendChartData* trend_;
  const SiteChartTexts& texts_;
  DateStyle style_;
  QString message_;
};

// The chart as a widget, and its exports.
class CSiteChart : public QWidget {
  Q_OBJECT

 public:
  CSiteChart(const SiteChartTexts& texts, DateStyle style, QWidget* parent = nullptr);

  // Shows the flow chart of `data`; a chart without flow samples shows the no-data text.
  void SetData(SiteChartData data);
  // Shows the trend chart of `trend`; one without a nightly value says there is none.
  void SetTrend(TrendChartData trend);
  // Shows no chart, only `message`.
  void ShowMessage(const QString& message);
  // The chart shown: a flow chart, a trend chart or neither.
  const SiteChartData* data() const { return data_ ? &*data_ : nullptr; }
  const TrendChartData* trend() const { return trend_ ? &*trend_ : nullptr; }
  const QString& message() const { return message_; }

  SiteChartLayout Layout(const QSizeF& size) const;
  // The chart drawn on a white image of `size` logical pixels at the device pixel ratio.
  QImage RenderImage(const QSize& size, double pixelRatio = 1) const;
  // One page: the report's page header with `caption`, the chart below it; the pages printed.
  int Render(QPrinter& printer, const QString& caption) const;
  // Done, or the failure with its cause and the file; the file is replaced whole or left as it
  // was.
  Status SavePng(const QString& fileName) const;
  Status SavePdf(const QString& fileName, const QString& caption) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  SiteChartRenderer Renderer() const;

  const SiteChartTexts& texts_;
  DateStyle style_;
  std::optional<SiteChartData> data_;
  std::optional<TrendChartData> trend_;
  QString message_;
};

}  // namespace tallorex::gui
