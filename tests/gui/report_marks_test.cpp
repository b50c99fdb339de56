// The marks of report rows on screen and on paper (incomplete data, a rising site, a site on
// watch, the nights of a rise, the sparkline), the tooltips of site and missing cells, the
// report settings and their dialog, and the trend in the report toolbar's kinds.
#include "gui/report/report_marks.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QSettings>
#include <QTableView>
#include <QtTest>
#include <optional>
#include <string>
#include <vector>

#include "core/config/word_file.h"
#include "core/engine/site_list.h"
#include "core/report/report_texts.h"
#include "gui/app/report_bar.h"
#include "gui/app/report_settings.h"
#include "gui/report/report_grid_model.h"
#include "gui/report/report_printer.h"
#include "gui/report/tallorex_view.h"
#include "gui/suite/suite_image_list.h"
#include "tests/gui/blank_page.h"

namespace tallorex::gui {
namespace {

using test::BlankPage;

// The helpers below write night numbers as "0" plus one digit, so the header dates and the dates
// looked for in the tooltips hold only while there are at most nine nights.
constexpr int kNights = 8;
constexpr int kFirstNight = 1;
// Column 0 holds the site and columns 1 to 8 the nights, so this is column 9 and the grid has 10
// columns. MarkedReport puts an ordinary figure here, which lets the tests check a column that is
// neither site nor night.
constexpr int kMissingColumn = kFirstNight + kNights;
constexpr int kColumns = kMissingColumn + 1;

// One site row of a hand-made report.
struct RowCase {
  // Serves as the site's name, as the message of a failed check and as the key by which a test
  // looks up its row, so two cases must not share a name.
  const char* name;
  // Without a value the row's notes carry no completeness at all, which differs from a share of
  // zero: the first gives no mark and no tooltip, the second marks the row.
  std::optional<Completeness> completeness;
  // Gives the row a trend and nightly values. When false, MarkedReport ignores the three members
  // that follow.
  bool trendRow = false;
  bool rising = false;
  // Index of the night, counted from 0. A rise since 5 colours columns 6 to 8, and its date is the
  // header of column 6, 06/03/2024.
  std::optional<std::size_t> risingSince;
  std::optional<std::size_t> watchSince;
  // The braces in the cases fill incomplete, rising and watch in that order.
  RowMarks expected;
};

// The last figure is fixed at the 8 nights of the report. A case for a period without nights
// therefore has to build its Completeness directly.
Completeness Share(long long counting, long long expected, int completeNights = 8) {
  return Completeness{counting, expected, completeNights, 8};
}

// The table is built once and the tests pair its entry i with grid row i + 1. Some checks name
// rows by number: row 1 must stay the 95 % case and row 3 the 89 % case, so add new cases at the
// end.
const std::vector<RowCase>& Cases() {
  static const std::vector<RowCase> cases{
      {"complete", Share(95, 100), false, false, {}, {}, {}},
      {"at the threshold", Share(90, 100), false, false, {}, {}, {}},
      {"incomplete", Share(89, 100), false, false, {}, {}, {true, false, false}},
      {"no reading at all", Share(0, 100), false, false, {}, {}, {true, false, false}},
      {"no data set, nights missing", Share(0, 0, 0), false, false, {}, {}, {true, false, false}},
      {"no position, nights complete", Share(0, 0, 8), false, false, {}, {}, {}},
      {"no night in the period", Completeness{0, 0, 0, 0}, false, false, {}, {}, {}},
      {"no flow channel", std::nullopt, false, false, {}, {}, {}},
      {"steady trend", Share(100, 100), true, false, {}, {}, {}},
      {"rising", Share(100, 100), true, true, 5, {}, {false, true, false}},
      {"rising, onset fallen back", Share(100, 100), true, true, {}, {}, {false, true, false}},
      {"on watch", Share(100, 100), true, false, {}, 7, {false, false, true}},
      {"rising and incomplete", Share(50, 100), true, true, 3, {}, {true, true, false}},
  };
  return cases;
}

// Header row, one row per case, then a totals row without a site whose notes say it is
// incomplete: only site rows are ever marked.
struct MarkedReport {
  // The grid is given the addresses of these elements. They must stay where they are for as long
  // as the grid is used, so the vector may not grow after the constructor has filled the rows.
  std::vector<ReportSite> sites;
  ReportGrid grid;

  MarkedReport() {
    const std::vector<RowCase>& cases = Cases();
    // Sized in one go before an address is taken; adding sites one by one inside the loop could
    // move the earlier ones and leave their rows pointing at freed memory.
    sites.resize(cases.size());
    // One row more for the header and one for the totals: 13 cases give 15 rows, with the cases in
    // rows 1 to 13 and the totals in row 14.
    const int rows = static_cast<int>(cases.size()) + 2;
    grid.Resize(rows, kColumns);
    grid.SetFixedRowCount(1);
    grid.SetText(0, 0, "Site");
    for (int night = 0; night < kNights; ++night)
      grid.SetText(0, kFirstNight + night, "0" + std::to_string(night + 1) + "/03/2024");
    grid.SetText(0, kMissingColumn, "Latest MNF (l/s)");
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const RowCase& c = cases[i];
      const int row = static_cast<int>(i) + 1;
      sites[i].name = c.name;
      grid.SetText(row, 0, c.name);
      // This address is what makes the row a site row. The header and totals rows get none.
      grid.SetItemData(row, 0, &sites[i]);
      RowNotes notes;
      notes.completeness = c.completeness;
      if (c.trendRow) {
        NightTrend trend;
        trend.rising = c.rising;
        trend.risingSince = c.risingSince;
        trend.watchSince = c.watchSince;
        notes.trend = trend;
        // Links the two ways of counting: night n of the notes belongs to grid column
        // firstNightColumn + n.
        notes.firstNightColumn = kFirstNight;
        for (int night = 0; night < kNights; ++night) {
          // A row whose rise has no onset counts as not risen on any night here, so its values
          // just climb gently from 1.0 to 1.7.
          const bool up = c.risingSince && night >= static_cast<int>(*c.risingSince);
          // Every trend row gets a gap at its third night, so the drawing and tooltip tests also
          // run over a night without a value.
          if (night == 2) {
            notes.nightly.push_back(std::nullopt);
          } else {
            // With an onset at 5 the row reads 1.0, 1.1, gap, 1.3, 1.4, 3.0, 3.0, 3.0. The step at
            // the onset gives the sparkline a visible rise.
            notes.nightly.push_back(1.0 + (up ? 2.0 : 0.1 * night));
          }
        }
      }
      // The cells show 1 to 8 in every row, whatever the notes say. Marks must therefore come from
      // the notes and not from the figures in the cells.
      for (int night = 0; night < kNights; ++night)
        grid.SetValue(row, kFirstNight + night, ReportValue::Number(1.0 + night));
      grid.SetValue(row, kMissingColumn, ReportValue::Number(2.5));
      grid.SetNotes(row, notes);
    }
    const int totals = rows - 1;
    grid.SetText(totals, 0, "Totals");
    RowNotes totalNotes;
    // One reading in a hundred would mark a site row as incomplete, so an unmarked totals row
    // shows that the missing site is what decides.
    totalNotes.completeness = Share(1, 100);
    grid.SetNotes(totals, totalNotes);
  }
};

bool SameMarks(const RowMarks& a, const RowMarks& b) {
  return a.incomplete == b.incomplete && a.rising == b.rising && a.watch == b.watch;
}

// The rectangle is widened to whole pixels and clipped to the image, so a cell that reaches past
// the edge is counted as far as it is visible. Both ends of a QRect are inclusive, hence the <= in
// the loops. Transparency is ignored, as rgb() leaves it out.
int CountColour(const QImage& image, const QRectF& rect, const QColor& colour) {
  int count = 0;
  const QRect area = rect.toAlignedRect().intersected(image.rect());
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (image.pixelColor(x, y).rgb() == colour.rgb()) ++count;
  return count;
}

// Pixels of a strong red, as the rising ink draws the sparkline's risen nights.
int CountRedInk(const QImage& image, const QRectF& rect) {
  int count = 0;
  const QRect area = rect.toAlignedRect().intersected(image.rect());
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      // Limits instead of one exact colour, because smoothed edges blend the ink with what lies
      // under it. A pale red such as 255, 200, 200 has too much green and blue to count, so a
      // light background is not taken for ink.
      if (c.red() > 150 && c.green() < 90 && c.blue() < 90) ++count;
    }
  return count;
}

constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kHour = 3600;
constexpr std::int64_t kFirstDay = 19783 * kDay;  // 1 March 2024
constexpr int kTrendNights = 10;

// Hourly flow from the day before the first day, each night's value all through the day that
// ends with its 23:00 to 05:00 window.
class TrendSource : public ChannelSource {
 public:
  // Each list needs kTrendNights values, since PeriodFrom indexes it by night without checking its
  // length.
  void Set(const std::string& site, std::vector<double> nightly) { nightly_[site] = nightly; }

  // The plain period is the longer one started at the first day, so both calls give the same value
  // for the same hour.
  ChannelSeries Period(const ReportSite& site, int channel) override {
    return PeriodFrom(site, channel, kFirstDay);
  }
  ChannelSeries PeriodFrom(const ReportSite& site, int, std::int64_t firstDay) override {
    ChannelSeries series;
    const auto found = nightly_.find(site.name);
    // A site that was never given values gets an empty series with no start or interval set; this
    // is what NOFLOW would receive.
    if (found == nightly_.end()) return series;
    series.start = firstDay;
    series.interval = kHour;
    // The first hour after the last day; the loop stops before it, so the last reading is that of
    // 23:00 on 10 March.
    const std::int64_t end = kFirstDay + kTrendNights * kDay;
    for (std::int64_t t = firstDay; t < end; t += kHour) {
      // The added hour moves 23:00 into the next night. On 5 March, 22:00 gives 119 / 24 = 4 and
      // 23:00 gives 120 / 24 = 5. The clamp covers the ends: hours before the first day stay at
      // night 0, and 23:00 on the last day, which would give 10, stays at 9.
      const std::int64_t night =
          std::clamp<std::int64_t>((t - kFirstDay + kHour) / kDay, 0, kTrendNights - 1);
      series.values.push_back(static_cast<float>(found->second[static_cast<std::size_t>(night)]));
      // Flags run in step with the values, one for each reading.
      series.flags.push_back(0);
    }
    return series;
  }
  std::optional<float> LastValue(const ReportSite&, int) override { return std::nullopt; }
  // Both ends are the starts of days and the second is the last day itself: 1 March and 10 March
  // for ten nights.
  std::optional<DayRange> ReportDays() const override {
    return DayRange{kFirstDay, kFirstDay + (kTrendNights - 1) * kDay};
  }

 private:
  std::map<std::string, std::vector<double>> nightly_;
};

// Four sites: level, rising by 2 l/s from night 5, rising by 1 l/s from night 4, and one whose
// last night alone jumps (on watch); one more without a flow channel.
void AddTrendSites(SiteList& sites, TrendSource& source) {
  // Nights count from 0, so BIGRISE first shows 4 in the night that ends on the morning of 6
  // March. WATCHED jumps in its last night alone, which leaves no second night to confirm a rise.
  const std::vector<std::pair<std::string, std::vector<double>>> series{
      {"LEVEL", std::vector<double>(kTrendNights, 2.0)},
      {"BIGRISE", {2, 2, 2, 2, 2, 4, 4, 4, 4, 4}},
      {"SMALLRISE", {3, 3, 3, 3, 4, 4, 4, 4, 4, 4}},
      {"WATCHED", {2, 2, 2, 2, 2, 2, 2, 2, 2, 5}},
  };
  for (const auto& [name, nightly] : series) {
    source.Set(name, nightly);
  }
  for (const char* name : {"LEVEL", "BIGRISE", "SMALLRISE", "WATCHED", "NOFLOW"}) {
    ReportSite site;
    site.name = name;
    site.loggerType = 1;
    // Seconds after midnight. The start, 82800, is larger than the end, 18000, because the window
    // runs past midnight.
    site.nightWindowStart = static_cast<std::int32_t>(23 * kHour);
    site.nightWindowEnd = static_cast<std::int32_t>(5 * kHour);
    site.propertyCount1 = 100;
    // NOFLOW is selected like the others and so still takes a row in the report; it merely has no
    // channel to read flow from.
    if (std::string(name) != "NOFLOW") site.channelKinds[0] = kFlowChannelKind;
    site.selected = true;
    sites.InsertSite(site);
  }
}

// The trend of those sites in a shown report view.
struct TrendWindow {
  // Declared before the view so that they outlive it: members are destroyed in reverse order, and
  // the view's rows refer to the sites in this list.
  SiteList sites;
  TrendSource source;
  CTallorexView view;
  ReportBuildResult built;

  // The view is shown before the report is built, so the build meets a table with its real size.
  // The tests still wait for the window to be exposed before they click or grab pixels.
  TrendWindow(const WordFile& words, const SuiteImageList& images) : view(words, images) {
    AddTrendSites(sites, source);
    view.resize(1400, 500);
    view.show();
    built = view.BuildReport(ReportKind::NightTrend, sites, source);
  }
};

// Stops at the first row without a site, which leaves out the rows below the sites. What it
// returns is a copy, so an order taken before a sort can be compared with one taken after it.
std::vector<std::string> SiteOrder(const ReportGrid& grid) {
  std::vector<std::string> names;
  for (int row = grid.fixedRowCount(); row < grid.rowCount() && grid.RowSite(row); ++row)
    names.push_back(grid.RowSite(row)->name);
  return names;
}

void ClickHeader(QHeaderView& header, int section) {
  // The middle of the section in the header viewport's own coordinates. The section must be
  // scrolled into view first, or the point lies outside the visible header.
  const QPoint at(header.sectionViewportPosition(section) + header.sectionSize(section) / 2,
                  header.height() / 2);
  QTest::mouseClick(header.viewport(), Qt::LeftButton, {}, at);
}

}  // namespace

// Most tests work on the hand-made MarkedReport, where each row's marks are known beforehand. The
// last ones build a real trend through TrendWindow and check the same marks on the widget. The
// word file and the images are loaded once and shared by all tests, which only read them.
class ReportMarksTest : public QObject {
  Q_OBJECT

 private:
  WordFile words_{std::string(TALLOREX_WORDS_DIR)};
  SuiteImageList images_;

 private slots:
  void initTestCase() {
    words_.SetProgramDirectory("");
    // Later tests compare against texts from these sets. If one is not loaded the check fails
    // here, and Qt Test then runs none of the test functions.
    QCOMPARE(words_.LoadWordFiles(kTallorexWordSets), int(kTallorexWordSets.size()));
  }

  void siteRowsAreMarkedByTheirNotes() {
    const MarkedReport report;
    // The default rule must accept 90 of 100 and reject 89, since the expected marks of the cases
    // are written for that limit.
    const MarkRule rule;
    const std::vector<RowCase>& cases = Cases();
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const int row = static_cast<int>(i) + 1;
      const RowMarks marks = MarksOfRow(report.grid, row, rule);
      QVERIFY2(SameMarks(marks, cases[i].expected), cases[i].name);
      // Colour and icon go together: a marked site cell has a background and room for its icons.
      QCOMPARE(MarkBackground(report.grid, row, 0, rule).isValid(), marks.any());
      // The second argument says whether a sparkline is drawn. It is false here so that the width
      // comes from the icons alone.
      QCOMPARE(SiteExtras{}.Width(marks, false) > 0, marks.any());
    }
    // The last row is the totals row. The two checks after it cover the header and a row number
    // one past the end, which must give no marks rather than read outside the grid.
    QVERIFY(!MarksOfRow(report.grid, report.grid.rowCount() - 1, rule).any());
    QVERIFY(!MarksOfRow(report.grid, 0, rule).any());
    QVERIFY(!MarksOfRow(report.grid, report.grid.rowCount(), rule).any());
    // The threshold is the rule's: at 50 % an 89 % site is complete, at 96 % a 95 % one is not.
    QVERIFY(!MarksOfRow(report.grid, 3, MarkRule{50}).incomplete);
    // Row 1 holds 95 of 100: complete under the default rule, incomplete once 96 % is asked for.
    QVERIFY(MarksOfRow(report.grid, 1, MarkRule{96}).incomplete);
  }

  void theMarksHaveColoursAndShapesOfTheirOwn() {
    const MarkedReport report;
    const MarkRule rule;
    // Finds a case's grid row by name. QByteArray compares the characters, where == on two char
    // pointers would compare addresses. An unknown name gives -1.
    auto row = [](const char* name) {
      for (std::size_t i = 0; i < Cases().size(); ++i)
        if (QByteArray(Cases()[i].name) == name) return static_cast<int>(i) + 1;
      return -1;
    };
    const QColor incomplete = MarkBackground(report.grid, row("incomplete"), 0, rule);
    const QColor rising = MarkBackground(report.grid, row("rising"), 0, rule);
    const QColor watch = MarkBackground(report.grid, row("on watch"), 0, rule);
    // All three pairs are compared; two comparisons alone would let the first and the last colour
    // be equal.
    QVERIFY(incomplete != rising && rising != watch && watch != incomplete);
    // Rising comes before incomplete in the site cell's colour.
    QCOMPARE(MarkBackground(report.grid, row("rising and incomplete"), 0, rule), rising);

    std::vector<QImage> icons;
    for (RowMark mark : {RowMark::kIncomplete, RowMark::kRising, RowMark::kWatch}) {
      // Brought to one pixel format first, then reduced to the alpha channel, which keeps the
      // outline and drops the colour.
      QImage icon = MarkPixmap(mark, 32).toImage().convertToFormat(QImage::Format_ARGB32);
      QCOMPARE(icon.size(), QSize(32, 32));
      // The shapes differ even in grey: one mark is not another in another colour.
      QImage shape = icon.convertToFormat(QImage::Format_Alpha8);
      // Each shape is compared with the ones kept so far, so after three rounds every pair has
      // been compared.
      for (const QImage& other : icons) QVERIFY(other != shape);
      icons.push_back(shape);
    }
  }

  void risingNightsAreColouredFromTheOnset() {
    const MarkedReport report;
    const MarkRule rule;
    for (std::size_t i = 0; i < Cases().size(); ++i) {
      const RowCase& c = Cases()[i];
      const int row = static_cast<int>(i) + 1;
      for (int night = 0; night < kNights; ++night) {
        // A watch does not colour nights: the row on watch since night 7 expects none, and neither
        // does the rising row without an onset. For an onset at 5 the nights 5, 6 and 7 are
        // expected.
        const bool risen = c.rising && c.risingSince && night >= static_cast<int>(*c.risingSince);
        QVERIFY2(MarkBackground(report.grid, row, kFirstNight + night, rule).isValid() == risen,
                 qPrintable(QString("%1 night %2").arg(c.name).arg(night)));
      }
      // The column after the nights stays plain even when the rise lasts to the final night.
      QVERIFY(!MarkBackground(report.grid, row, kMissingColumn, rule).isValid());
    }
  }

  void modelShowsMarksAndTooltips() {
    MarkedReport report;
    // A row whose figure is missing, one reason per column.
    const std::vector<MissingFigure> reasons{
        {NoValueReason::kNoFlowChannel, {}},
        {NoValueReason::kNoDataSetInPeriod, {}},
        {NoValueReason::kSetFailedChecks, {}},
        {NoValueReason::kFileUnreadable, Failure{5, "S0001.DAT", "Permission denied"}},
    };
    // Overwrites the first four nights of grid row 1, which is model row 0, before the model is
    // made. That row is the complete case and has no marks to disturb.
    for (std::size_t r = 0; r < reasons.size(); ++r)
      report.grid.SetValue(1, kFirstNight + static_cast<int>(r), ReportValue::Missing(reasons[r]));
    ReportGridModel model(report.grid, images_, words_);
    // The begin and end calls bracket a change of the grid. The colours and the rule for the marks
    // are handed over with the first.
    model.BeginRebuild(CellColours{}, MarkRule{});
    model.EndRebuild();
    // The header row is not a model row, so model row r stands for grid row r + 1 all through this
    // test.
    QCOMPARE(model.rowCount(), report.grid.rowCount() - 1);
    for (std::size_t r = 0; r < reasons.size(); ++r) {
      const QModelIndex cell = model.index(0, kFirstNight + static_cast<int>(r));
      // Each missing figure shows the same placeholder whatever the cause; the tooltip alone tells
      // the causes apart.
      QCOMPARE(cell.data(Qt::DisplayRole).toString(), QString(kNoValue));
      QCOMPARE(cell.data(Qt::ToolTipRole).toString(),
               QString::fromStdString(MissingFigureText(words_, reasons[r])));
    }
    // A cell that holds a figure has no tooltip.
    QVERIFY(model.index(0, kMissingColumn).data(Qt::ToolTipRole).isNull());

    for (std::size_t i = 0; i < Cases().size(); ++i) {
      const RowCase& c = Cases()[i];
      const QModelIndex site = model.index(static_cast<int>(i), 0);
      QVERIFY(SameMarks(model.MarksOf(site.row()), c.expected));
      const QString tip = site.data(Qt::ToolTipRole).toString();
      if (c.completeness) {
        QVERIFY2(tip.contains(QString::fromStdString(CompletenessText(words_, *c.completeness))),
                 qPrintable(tip));
      } else {
        QVERIFY2(tip.isEmpty(), c.name);
      }
      // The night a rise or a watch began, by its column's date.
      const std::optional<std::size_t> since = c.rising ? c.risingSince : c.watchSince;
      // A rise whose onset is unknown has no date to look for, so nothing is checked for it here.
      if (since) {
        // Nights count from 0 and the dates from 1: since 5 becomes 06/03/2024.
        const QString date = QString("0%1/03/2024").arg(*since + 1);
        QVERIFY2(tip.contains(date), qPrintable(tip));
      }
      const QVariant background = site.data(Qt::BackgroundRole);
      QCOMPARE(background.isValid(), c.expected.any());
      if (c.expected.any()) {
        QCOMPARE(background.value<QBrush>().color(),
                 MarkBackground(report.grid, static_cast<int>(i) + 1, 0, MarkRule{}));
        // Dark text on the light mark, whatever the desktop's colours.
        QCOMPARE(site.data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::black));
      }
    }
    // The totals row has no marks and no tooltip.
    const QModelIndex totals = model.index(model.rowCount() - 1, 0);
    QVERIFY(totals.data(Qt::BackgroundRole).isNull());
    QVERIFY(totals.data(Qt::ToolTipRole).isNull());
  }

  void printedPagesShowTheMarksAndSparklines() {
    const MarkedReport report;
    // Wide enough to be a landscape page and high enough for all 15 rows, as the single page
    // expected below requires.
    QImage page = BlankPage(1754, 1240);
    ReportPrinter printer(report.grid, images_, CellColours{}, QStringLiteral("Trend"));
    printer.SetMarkRule(MarkRule{});
    std::map<int, QRectF> siteCells;
    // Notes where each site cell lands on the page, so that the pixels can be counted there
    // without repeating the printer's layout.
    printer.cellDrawn = [&](int, int row, int column, const QRectF& rect) {
      if (column == 0) siteCells[row] = rect;
    };
    QCOMPARE(printer.Paginate(page, page.size()), 1);
    QPainter painter(&page);
    printer.RenderPage(painter, 0);
    // The painter must be finished before the image is read.
    painter.end();
    for (std::size_t i = 0; i < Cases().size(); ++i) {
      const RowCase& c = Cases()[i];
      const int row = static_cast<int>(i) + 1;
      QVERIFY(siteCells.count(row) == 1);
      const QColor mark = MarkBackground(report.grid, row, 0, MarkRule{});
      // A number of pixels rather than the whole cell, because icons, sparkline and name cover
      // part of the background.
      if (mark.isValid()) QVERIFY2(CountColour(page, siteCells[row], mark) > 20, c.name);
      // The risen nights of the sparkline and the rising arrow are red.
      QCOMPARE(CountRedInk(page, siteCells[row]) > 0, c.rising);
    }

    // Marks and sparklines widen the site column rather than cover the names.
    ReportGrid plain = report.grid;
    for (int row = 1; row < plain.rowCount(); ++row) plain.SetNotes(row, RowNotes{});
    ReportPrinter bare(plain, images_, CellColours{}, QStringLiteral("Trend"));
    QImage other = BlankPage(1754, 1240);
    bare.Paginate(other, other.size());
    // The site column is measured against the first night column, because a factor that fits the
    // table to the page scales both and cancels out. Without this, widths from two differently
    // scaled pages could not be compared.
    const double markedShare = printer.columnWidths()[0] / printer.columnWidths()[1];
    const double plainShare = bare.columnWidths()[0] / bare.columnWidths()[1];
    QVERIFY2(markedShare > plainShare * 1.2,
             qPrintable(QString("%1 %2").arg(markedShare).arg(plainShare)));
  }

  void sparklineSkipsNightsWithoutValues() {
    RowNotes notes;
    notes.trend = NightTrend{};
    // Three nights are enough for a sparkline even when none has a value, so the drawing code has
    // to cope with having nothing to draw.
    notes.firstNightColumn = 1;
    // Too few nights: no sparkline. None with a value: nothing drawn, and nothing breaks.
    notes.nightly = {1.0};
    QVERIFY(!HasSparkline(notes));
    notes.nightly = {std::nullopt, std::nullopt, std::nullopt};
    QVERIFY(HasSparkline(notes));
    QImage image(80, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
      // The painter lives in a block of its own so that it has ended before the pixels are
      // counted.
      QPainter painter(&image);
      DrawSparkline(painter, QRectF(0, 0, 80, 20), notes);
    }
    QCOMPARE(CountColour(image, image.rect(), Qt::white), 80 * 20);
    // Equal values draw a level line; the drawing stays inside its area.
    notes.nightly = {2.0, 2.0, 2.0, std::nullopt, 2.0};
    {
      QPainter painter(&image);
      DrawSparkline(painter, QRectF(10, 5, 60, 10), notes);
    }
    QVERIFY(CountColour(image, image.rect(), Qt::white) < 80 * 20);
    // The area starts at y = 5. The three rows at the top of the image must stay white, which
    // leaves two rows in between for the line's thickness.
    QCOMPARE(CountColour(image, QRectF(0, 0, 80, 3), Qt::white), 80 * 3);
  }

  void settingsAreKeptAndDamagedOnesReadAsDefaults() {
    // Cleared at the start and again at the end, so that neither earlier runs nor this test leave
    // figures behind for another test to load.
    QSettings().clear();
    QVERIFY(LoadReportSettings() == ReportSettings{});
    ReportSettings chosen;
    chosen.completenessPercent = 75.5;
    chosen.rise = {0.25, 12.5};
    SaveReportSettings(chosen);
    QVERIFY(LoadReportSettings() == chosen);
    QCOMPARE(chosen.Options().rise.absolute, 0.25);
    QCOMPARE(chosen.Options().rise.percent, 12.5);
    QCOMPARE(chosen.Rule().completenessPercent, 75.5);

    struct Damage {
      const char* key;
      QVariant value;
    };
    // Covers text that is no number, an empty text, and numbers beyond either end of a range. The
    // text "nan" is a case of its own: Qt reads it as a valid double, and comparing it with a
    // limit is false both ways.
    const std::vector<Damage> damages{{kCompletenessKey, "lots"}, {kCompletenessKey, 101},
                                      {kCompletenessKey, -1},     {kRiseLitresKey, "nan"},
                                      {kRiseLitresKey, 1e9},      {kRisePercentKey, ""},
                                      {kRisePercentKey, -0.5}};
    for (const Damage& damage : damages) {
      // Saved afresh each round, so exactly one key is damaged at a time.
      SaveReportSettings(chosen);
      QSettings().setValue(damage.key, damage.value);
      const ReportSettings read = LoadReportSettings();
      const ReportSettings defaults;
      const QByteArray key(damage.key);
      // Damage to one key must not cost the user the others: with 101 stored for the completeness,
      // the rise still reads as 0.25 and 12.5.
      QCOMPARE(read.completenessPercent,
               key == kCompletenessKey ? defaults.completenessPercent : chosen.completenessPercent);
      QCOMPARE(read.rise.absolute,
               key == kRiseLitresKey ? defaults.rise.absolute : chosen.rise.absolute);
      QCOMPARE(read.rise.percent,
               key == kRisePercentKey ? defaults.rise.percent : chosen.rise.percent);
    }
    QSettings().clear();
  }

  void settingsDialogShowsAndReturnsTheFigures() {
    ReportSettings shown;
    shown.completenessPercent = 80;
    shown.rise = {1.5, 30};
    ReportSettingsDialog dialog(words_, shown);
    QCOMPARE(dialog.windowTitle(), QString::fromStdString(words_.GetItem(982)));
    QVERIFY(dialog.settings() == shown);
    // Figures with a '.', whatever the locale.
    QCOMPARE(dialog.riseLitresBox()->text(), QString("1.500"));
    dialog.completenessBox()->setValue(95);
    dialog.riseLitresBox()->setValue(0.75);
    dialog.risePercentBox()->setValue(150);
    // Beyond its range a figure stops at the range.
    dialog.completenessBox()->setValue(250);
    const ReportSettings chosen = dialog.settings();
    // The box limits 250 to its maximum of 100, replacing the 95 set before.
    QCOMPARE(chosen.completenessPercent, 100.0);
    QCOMPARE(chosen.rise.absolute, 0.75);
    QCOMPARE(chosen.rise.percent, 150.0);
  }

  void trendSortsByAClickOnAColumnHeader() {
    TrendWindow window(words_, images_);
    // The clicks below need a window that has been laid out and is on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&window.view));
    CTallorexView& view = window.view;
    QVERIFY(!window.built.refused);
    // A reference to the view's own grid, so each later SiteOrder call sees the rows as the latest
    // sort left them.
    const ReportGrid& grid = view.grid();
    // Rising sites first by their rise, then the others.
    QCOMPARE(SiteOrder(grid).size(), std::size_t{5});
    QCOMPARE(SiteOrder(grid)[0], std::string("BIGRISE"));
    QCOMPARE(SiteOrder(grid)[1], std::string("SMALLRISE"));
    const int rows = grid.rowCount();
    // The last two rows belong to the report and not to a site. Their texts are kept here to check
    // that sorting leaves them at the bottom.
    const std::string labels = grid.Text(rows - 2, 0);
    const std::string totals = grid.Text(rows - 1, 0);

    // The site column is drawn over the table's first column: its header takes the click.
    auto* siteColumn = view.findChild<QTableView*>(QStringLiteral("siteColumn"));
    QVERIFY(siteColumn != nullptr);
    QSignalSpy sorted(&view, &CTallorexView::rowsSorted);
    view.table()->selectRow(view.model()->ModelRow(1));  // BIGRISE current
    ClickHeader(*siteColumn->horizontalHeader(), 0);
    // Waits through the event loop for the signal instead of expecting it as soon as the click
    // returns. Each later click raises the expected count by one.
    QTRY_COMPARE(sorted.count(), 1);
    const std::vector<std::string> byName{"BIGRISE", "LEVEL", "NOFLOW", "SMALLRISE", "WATCHED"};
    QCOMPARE(SiteOrder(grid), byName);
    QCOMPARE(grid.Text(rows - 2, 0), labels);
    QCOMPARE(grid.Text(rows - 1, 0), totals);
    QCOMPARE(view.table()->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
    // The selection is set by site before the sort, and the same site has to be current after it.
    QVERIFY(view.CurrentSite() != nullptr);
    QCOMPARE(view.CurrentSite()->name, std::string("BIGRISE"));
    // The model shows the sorted rows.
    QCOMPARE(view.model()->index(1, 0).data().toString(), QString("LEVEL"));
    ClickHeader(*siteColumn->horizontalHeader(), 0);
    QTRY_COMPARE(sorted.count(), 2);
    // A second click on the same header turns the order round.
    QCOMPARE(SiteOrder(grid), std::vector<std::string>(byName.rbegin(), byName.rend()));
    QCOMPARE(grid.Text(rows - 1, 0), totals);

    // A figure column: the largest first; the site without figures last either way.
    int riseColumn = -1;
    // Finds the column by its title instead of a fixed number, with both texts passed through
    // CellText so that they compare alike.
    for (int column = 0; column < grid.columnCount(); ++column)
      if (CellText(grid.Text(0, column)) == CellText(words_.GetItem(954))) riseColumn = column;
    // Rules out both a title that was not found, -1, and the site column, 0.
    QVERIFY(riseColumn > 0);
    // Brings the column into the visible part first, as ClickHeader aims at its middle.
    view.table()->scrollTo(view.model()->index(0, riseColumn));
    ClickHeader(*view.table()->horizontalHeader(), riseColumn);
    QTRY_COMPARE(sorted.count(), 3);
    // The signal's second argument is true when the order is descending.
    QCOMPARE(sorted.last().at(1).toBool(), true);
    QCOMPARE(SiteOrder(grid)[0], std::string("BIGRISE"));
    QCOMPARE(SiteOrder(grid)[4], std::string("NOFLOW"));
    ClickHeader(*view.table()->horizontalHeader(), riseColumn);
    QTRY_COMPARE(sorted.count(), 4);
    // Smallest first puts BIGRISE fourth and not fifth: the site without figures keeps the last
    // place in both directions.
    QCOMPARE(SiteOrder(grid)[3], std::string("BIGRISE"));
    QCOMPARE(SiteOrder(grid)[4], std::string("NOFLOW"));
    QCOMPARE(grid.Text(rows - 1, 0), totals);
  }

  void screenShowsTheMarksOfATrend() {
    TrendWindow window(words_, images_);
    QVERIFY(QTest::qWaitForWindowExposed(&window.view));
    CTallorexView& view = window.view;
    const ReportGrid& grid = view.grid();
    auto* siteColumn = view.findChild<QTableView*>(QStringLiteral("siteColumn"));
    QVERIFY(siteColumn != nullptr);
    // The viewport is grabbed, not the whole widget, so that visualRect gives positions in the
    // same coordinates as the picture.
    const QImage shot = siteColumn->viewport()->grab().toImage();
    for (int row = grid.fixedRowCount(); row < grid.rowCount() && grid.RowSite(row); ++row) {
      // Three row numbers meet here: the loop runs over grid rows, ModelRow turns them into model
      // rows, and the model index leads to the place on screen.
      const QModelIndex index = view.model()->index(view.model()->ModelRow(row), 0);
      const QRect cell = siteColumn->visualRect(index);
      const RowMarks marks = view.model()->MarksOf(index.row());
      const std::string& name = grid.RowSite(row)->name;
      QCOMPARE(marks.rising, name == "BIGRISE" || name == "SMALLRISE");
      QCOMPARE(marks.watch, name == "WATCHED");
      const QColor background = MarkBackground(grid, row, 0, view.model()->markRule());
      QCOMPARE(background.isValid(), marks.any());
      if (background.isValid()) QVERIFY2(CountColour(shot, cell, background) > 20, name.c_str());
      // A rise draws red: its arrow and the risen nights of its sparkline.
      QCOMPARE(CountRedInk(shot, cell) > 0, marks.rising);
      // The name stays readable beside its marks and sparkline.
      QVERIFY(siteColumn->columnWidth(0) >=
              siteColumn->fontMetrics().horizontalAdvance(QString::fromStdString(name)) +
                  static_cast<int>(SiteExtras{}.Width(marks, HasSparkline(grid.Notes(row)))));
    }
  }

  void reportBarOffersTheNightFlowTrend() {
    CReportBar bar(words_, DateStyle::kDayMonthYear, CalendarDate{2024, 3, 7});
    QComboBox* kinds = bar.kindBox();
    QCOMPARE(kinds->count(), 3);
    QCOMPARE(kinds->itemText(2), QString::fromStdString(words_.GetItem(950)));
    // The list entry carries the kind's own number as data, so reading the selection back yields a
    // ReportKind and not a position in the list.
    QCOMPARE(kinds->itemData(2).toInt(), static_cast<int>(ReportKind::NightTrend));
    bar.SetReportSelection(2, PickerDate{1, 3, 124}, PickerDate{7, 3, 124});
    QCOMPARE(kinds->currentIndex(), 2);
    QCOMPARE(bar.GetReportSelection().kind, static_cast<int>(ReportKind::NightTrend));
    QVERIFY(QString::fromStdString(bar.GetReportSummary())
                .startsWith(QString::fromStdString(words_.GetItem(950))));
  }
};

}  // namespace tallorex::gui

// Supplies main with a QApplication, which the widgets need. The include after it brings in the
// meta-object code, because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(tallorex::gui::ReportMarksTest)
#include "report_marks_test.moc"
