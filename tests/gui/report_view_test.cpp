// The report view: the model over the grid, the builds, the site menu, header clicks, the
// printed pages and the CSV save.
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QtTest>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/config/word_file.h"
#include "core/engine/channel_series.h"
#include "core/engine/site_list.h"
#include "core/exchange/csv_export.h"
#include "gui/report/report_grid_model.h"
#include "core/report/report_layouts.h"
#include "gui/report/report_printer.h"
#include "core/report/site_icons.h"
#include "gui/report/tallorex_view.h"
#include "gui/suite/suite_image_list.h"
#include "tests/gui/blank_page.h"
#include "tests/support/test_support.h"

namespace tallorex::gui {
namespace {

using test::BlankPage;

using test::TempDir;

// Logger types of three different images, given to the sites in turn.
constexpr int kLoggerTypes[] = {1, 51, 3};

// Every site delivers a day of hourly flow readings and a last reading; a hook sees the view
// while the rows are computed.
class FakeSource : public ChannelSource {
 public:
  // The hook runs before the failure is raised, and the call is counted first of all, so a test
  // can see the view in the middle of a build and can also make that build fail.
  ChannelSeries Period(const ReportSite& site, int) override {
    ++periods;
    if (onPeriod) onPeriod();
    if (fail) throw std::runtime_error("channel data unreadable");
    ChannelSeries series;
    series.interval = 3600;
    for (int hour = 0; hour < 24; ++hour) {
      // Twenty-four readings climbing by one an hour from half the reference flow: site 1 runs
      // from 0.5 to 23.5, site 2 from 1 to 24. Different sites therefore show different figures.
      series.values.push_back(site.referenceFlow / 2 + static_cast<float>(hour));
      series.flags.push_back(0);
    }
    return series;
  }
  std::optional<float> LastValue(const ReportSite& site, int) override {
    return site.referenceFlow * 10;
  }

  // May be left empty; Period tests it before the call.
  std::function<void()> onPeriod;
  bool fail = false;
  int periods = 0;
};

// Pads the number to four digits with zeros: 7 becomes ZON0007. Names of this form sort in the
// order of their numbers.
QString SiteName(int number) {
  return QStringLiteral("ZON%1").arg(number, 4, 10, QLatin1Char('0'));
}

// Site i is number i + 1 in its name and in its reference flow. A count of zero leaves the list
// empty, which the tests of reports without sites use.
void AddSites(SiteList& sites, int count) {
  for (int i = 0; i < count; ++i) {
    ReportSite site;
    site.name = SiteName(i + 1).toStdString();
    // Goes round the three types, so the fourth site has the first one's type and icon again, and
    // neighbouring rows always differ.
    site.loggerType = static_cast<std::uint8_t>(kLoggerTypes[i % 3]);
    site.channelKinds[0] = kFlowChannelKind;
    site.channelKinds[1] = kLastReadingChannelKind;
    site.referenceFlow = static_cast<float>(i + 1);
    site.annualVolume1 = 365;
    site.propertyCount1 = 10;
    // Reports take only the selected sites; secondBuildLeavesNoOldRows relies on this by clearing
    // the flag on some of them.
    site.selected = true;
    sites.InsertSite(site);
  }
}

// Every text a model shows, its header first, as rows of cells.
std::vector<QStringList> ModelTexts(const QAbstractItemModel& model) {
  // Starts with one row for the header, so the result lines up with GridTexts, where the header is
  // grid row 0.
  std::vector<QStringList> rows(1);
  for (int column = 0; column < model.columnCount(); ++column) {
    rows[0].append(model.headerData(column, Qt::Horizontal).toString());
  }
  for (int row = 0; row < model.rowCount(); ++row) {
    QStringList cells;
    for (int column = 0; column < model.columnCount(); ++column) {
      cells.append(model.data(model.index(row, column)).toString());
    }
    rows.push_back(cells);
  }
  return rows;
}

// Gives the grid in the same shape as ModelTexts, with each text passed through CellText as the
// model would show it. The two lists can then be compared as a whole.
std::vector<QStringList> GridTexts(const ReportGrid& grid) {
  std::vector<QStringList> rows;
  for (int row = 0; row < grid.rowCount(); ++row) {
    QStringList cells;
    for (int column = 0; column < grid.columnCount(); ++column) {
      cells.append(CellText(grid.Text(row, column)));
    }
    rows.push_back(cells);
  }
  // ModelTexts returns a header row even for an empty model, so an empty grid gets one as well.
  if (rows.empty()) rows.emplace_back();
  return rows;
}

// Rendered at one size and brought to one pixel format, so that two icons can be compared by their
// pixels and not by how they are stored.
QImage IconImage(const QVariant& decoration) {
  return decoration.value<QIcon>().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Counts the page objects in the file's raw bytes. The look-ahead keeps out /Type /Pages, the node
// that lists the pages, which would otherwise add to the count. Latin-1 maps each byte to one
// character, so binary parts of the file do no harm to the search.
int PdfPageCount(const std::string& pdf) {
  static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?!s)"));
  const QString text = QString::fromLatin1(pdf.data(), static_cast<qsizetype>(pdf.size()));
  int count = 0;
  for (auto it = page.globalMatch(text); it.hasNext(); it.next()) ++count;
  return count;
}

// One call of the printer's cellDrawn hook, kept for checks after all pages are drawn. The row is
// a grid row, with 0 for the header.
struct DrawnCell {
  int page;
  int row;
  int column;
  QRectF rect;
};

}  // namespace

// Each test fills its own SiteList and builds a report in a fresh view, with FakeSource in place
// of real channel data. Grid rows count the header as 0, model rows start at the first site, so
// the two differ by one; the tests use both and the difference matters when rows are added.
class ReportViewTest : public QObject {
  Q_OBJECT

 private:
  // Texts go through CellText, as those of the model do, so expected and shown words compare
  // alike.
  QString Item(int item) const { return CellText(words_.GetItem(item)); }

  WordFile words_{std::string(TALLOREX_WORDS_DIR)};
  SuiteImageList images_;

 private slots:
  void initTestCase() {
    words_.SetProgramDirectory("");
    QCOMPARE(words_.LoadWordFiles(kTallorexWordSets), int(kTallorexWordSets.size()));
    // Checks one known word as well as the number of sets. The flow summary's column titles are
    // the items from 808 on, so this is also the title of column 0.
    QCOMPARE(Item(808), QStringLiteral("Site"));
  }

  void modelShowsEveryCell_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("sites");
    QTest::newRow("flow summary of five") << int(ReportKind::FlowSummary) << 5;
    QTest::newRow("daily balance of five") << int(ReportKind::DailyBalance) << 5;
    // Without a selected site the report still has its header, and the model must agree with the
    // grid in that case too.
    QTest::newRow("flow summary of none") << int(ReportKind::FlowSummary) << 0;
    QTest::newRow("daily balance of none") << int(ReportKind::DailyBalance) << 0;
  }

  void modelShowsEveryCell() {
    QFETCH(int, kind);
    QFETCH(int, sites);
    SiteList list;
    AddSites(list, sites);
    FakeSource source;
    CTallorexView view(words_, images_);
    view.BuildReport(static_cast<ReportKind>(kind), list, source);

    ReportGrid expected;
    // The reference build gets its own source, so the two builds share the sites and the words but
    // no state of the source.
    FakeSource referenceSource;
    // Builds the same report without a view. The view's grid must match it exactly, which shows
    // that the view adds and drops nothing.
    tallorex::BuildReport(static_cast<ReportKind>(kind), expected, list, referenceSource, words_);
    QCOMPARE(GridTexts(view.grid()), GridTexts(expected));
    QCOMPARE(view.table()->model(), view.model());
    QCOMPARE(view.model()->rowCount(), expected.rowCount() - 1);
    QCOMPARE(ModelTexts(*view.model()), GridTexts(expected));
  }

  void modelRoles() {
    SiteList list;
    AddSites(list, 3);
    FakeSource source;
    CTallorexView view(words_, images_);
    QPalette palette = view.table()->palette();
    // Unlikely colours, so that a match further down can only come from this palette and not from
    // the desktop's.
    palette.setColor(QPalette::Button, QColor(0x12, 0x34, 0x56));
    palette.setColor(QPalette::WindowText, QColor(0x65, 0x43, 0x21));
    view.table()->setPalette(palette);
    view.BuildFlowSummary(list, source);
    const ReportGridModel& model = *view.model();
    // With three sites the labels row is model row 3 and the totals row is model row 4.
    const int labels = 3;  // model rows: three sites, the labels row, the totals row
    QCOMPARE(model.rowCount(), 5);

    for (int row = 0; row < model.rowCount(); ++row) {
      for (int column = 0; column < model.columnCount(); ++column) {
        const QModelIndex index = model.index(row, column);
        const QVariant decoration = model.data(index, Qt::DecorationRole);
        if (row < labels && column == 0) {
          // AddSites hands out the types in turn, so for the first three rows the row number is
          // also the index of the type.
          const QImage expected = IconImage(images_.Icon(SiteIconIndex(kLoggerTypes[row])));
          QCOMPARE(IconImage(decoration), expected);
        } else {
          QVERIFY2(!decoration.isValid(), qPrintable(QStringLiteral("%1,%2").arg(row).arg(column)));
        }
        const QVariant background = model.data(index, Qt::BackgroundRole);
        const QVariant foreground = model.data(index, Qt::ForegroundRole);
        // The labels row is coloured only in its first columns; the rest of that row must stay
        // without a background like any other cell.
        if (row == labels && column < flow_summary::kColouredLabelColumns) {
          QCOMPARE(background.value<QBrush>().color(), QColor(0x12, 0x34, 0x56));
          QCOMPARE(foreground.value<QBrush>().color(), QColor(0x65, 0x43, 0x21));
        } else {
          QVERIFY(!background.isValid());
          QVERIFY(!foreground.isValid());
        }
        QVERIFY(!(model.flags(index) & Qt::ItemIsEditable));
        QVERIFY(model.flags(index) & Qt::ItemIsSelectable);
      }
    }
    // Guards the icon check above: if each icon came out blank, all comparisons with the expected
    // image would pass, but this one would fail.
    QVERIFY(IconImage(model.data(model.index(0, 0), Qt::DecorationRole)) !=
            IconImage(model.data(model.index(1, 0), Qt::DecorationRole)));

    // The colours are those of the moment of the build.
    palette.setColor(QPalette::Button, Qt::red);
    // The palette changes here without a build, and the model has to keep the old colour. The
    // build further down then picks up the new one.
    view.table()->setPalette(palette);
    QCOMPARE(model.data(model.index(labels, 0), Qt::BackgroundRole).value<QBrush>().color(),
             QColor(0x12, 0x34, 0x56));
    view.BuildFlowSummary(list, source);
    QCOMPARE(model.data(model.index(labels, 0), Qt::BackgroundRole).value<QBrush>().color(),
             QColor(Qt::red));

    // Positions and roles outside what the model shows.
    QVERIFY(!model.data(QModelIndex()).isValid());
    // An index one past the last row or column is invalid, so a view cannot reach beyond the grid.
    QVERIFY(!model.index(model.rowCount(), 0).isValid());
    QVERIFY(!model.index(0, model.columnCount()).isValid());
    QCOMPARE(model.flags(QModelIndex()), Qt::NoItemFlags);
    QVERIFY(!model.data(model.index(0, 0), Qt::EditRole).isValid());
    QVERIFY(!model.headerData(model.columnCount(), Qt::Horizontal).isValid());
    QVERIFY(!model.headerData(0, Qt::Vertical).isValid());
    QCOMPARE(model.GridRow(0), 1);
    // Both conversions answer -1 where there is no partner row: past the last model row here, and
    // for the header row in the next check.
    QCOMPARE(model.GridRow(model.rowCount()), -1);
    QCOMPARE(model.ModelRow(0), -1);
    QCOMPARE(model.ModelRow(5), 4);
  }

  void secondBuildLeavesNoOldRows() {
    SiteList list;
    AddSites(list, 6);
    FakeSource source;
    CTallorexView view(words_, images_);
    view.BuildFlowSummary(list, source);
    // Six sites, the labels row and the totals row.
    QCOMPARE(view.model()->rowCount(), 8);

    int kept = 0;
    // Keeps the first two sites selected and clears the other four. The counter goes up for every
    // site, whether it is kept or not.
    for (ReportSite& site : list.entries()) site.selected = kept++ < 2;
    QSignalSpy resets(view.model(), &QAbstractItemModel::modelReset);
    view.BuildDailyBalance(list, source);
    // One build, one reset: views attached to the model must not see a half-built state in
    // between.
    QCOMPARE(resets.count(), 1);
    // The daily balance has no labels or totals row, so two sites make two rows. The table shrinks
    // in rows and changes its columns in the same build.
    QCOMPARE(view.model()->rowCount(), 2);
    QCOMPARE(view.model()->columnCount(), daily_balance::kColumns);
    QCOMPARE(view.table()->horizontalHeader()->count(), daily_balance::kColumns);
    const std::vector<QStringList> texts = ModelTexts(*view.model());
    for (const QStringList& row : texts) {
      // The sites that were cleared, numbers 3 to 6, must not appear in any cell, the header
      // included.
      for (int old = 3; old <= 6; ++old) QVERIFY(!row.contains(SiteName(old)));
    }
    QCOMPARE(texts, GridTexts(view.grid()));

    view.BuildFlowSummary(list, source);
    QCOMPARE(view.model()->rowCount(), 4);
    // Rows 0 and 1 are the two sites, row 2 the labels and row 3 the totals, whose first cell is
    // the number of sites.
    QCOMPARE(view.model()->data(view.model()->index(2, 0)).toString(), Item(817));
    QCOMPARE(view.model()->data(view.model()->index(3, 0)).toString(), QStringLiteral("2"));
  }

  void headersShowWithWaitCursorWhileRowsAreComputed() {
    SiteList list;
    AddSites(list, 4);
    FakeSource source;
    CTallorexView view(words_, images_);
    int seen = 0;
    // Called from inside the build, once per site. A failed check returns from the lambda only and
    // not from the test, but Qt Test still records the failure.
    source.onPeriod = [&] {
      ++seen;
      const QCursor* cursor = QGuiApplication::overrideCursor();
      QVERIFY(cursor != nullptr);
      QCOMPARE(cursor->shape(), Qt::WaitCursor);
      // The model must already be out of its rebuild, with all rows and headers in place, although
      // the figures are still being worked out.
      QVERIFY(!view.model()->rebuilding());
      QCOMPARE(view.model()->rowCount(), 4 + 2);
      QCOMPARE(view.model()->headerData(1, Qt::Horizontal).toString(), Item(809));
      QCOMPARE(view.table()->horizontalHeader()->count(), flow_summary::kColumns);
    };
    view.BuildFlowSummary(list, source);
    // One call per site. This also proves that the checks in the hook have run at all.
    QCOMPARE(seen, 4);
    // The cursor override is a stack of the application; one left behind would keep the wait
    // cursor on every window.
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);

    // A build that fails part-way gives the cursor back and leaves the model readable.
    source.onPeriod = nullptr;
    // The hook was removed first, because its checks expect the flow summary's size and would fail
    // for the daily balance.
    source.fail = true;
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, view.BuildDailyBalance(list, source));
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    QVERIFY(!view.model()->rebuilding());
    // After the exception the model still has to match the grid as far as it was laid out, already
    // with the new report's columns.
    QCOMPARE(view.model()->rowCount(), view.grid().rowCount() - 1);
    QCOMPARE(view.model()->columnCount(), daily_balance::kColumns);
  }

  void siteMenu_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("site");
    // The rows below are grid rows: 0 is the header and 1 to 3 the sites. An empty site name means
    // that no menu is expected.
    const int flow = int(ReportKind::FlowSummary);
    const int balance = int(ReportKind::DailyBalance);
    QTest::newRow("flow summary header") << flow << 0 << QString();
    QTest::newRow("flow summary first site") << flow << 1 << SiteName(1);
    QTest::newRow("flow summary last site") << flow << 3 << SiteName(3);
    // The flow summary has two more rows after its sites, so row 6 is the first past the end. The
    // daily balance has none, and its end comes at row 4.
    QTest::newRow("flow summary labels") << flow << 4 << QString();
    QTest::newRow("flow summary totals") << flow << 5 << QString();
    QTest::newRow("flow summary past the end") << flow << 6 << QString();
    QTest::newRow("negative row") << flow << -1 << QString();
    QTest::newRow("daily balance header") << balance << 0 << QString();
    QTest::newRow("daily balance last site") << balance << 3 << SiteName(3);
    QTest::newRow("daily balance past the end") << balance << 4 << QString();
  }

  void siteMenu() {
    QFETCH(int, kind);
    QFETCH(int, row);
    QFETCH(QString, site);
    SiteList list;
    AddSites(list, 3);
    FakeSource source;
    CTallorexView view(words_, images_);
    view.BuildReport(static_cast<ReportKind>(kind), list, source);
    std::unique_ptr<QMenu> menu = view.SiteMenu(row);
    if (site.isEmpty()) {
      QVERIFY(menu == nullptr);
      // SiteOfRow and SiteMenu must agree on which rows belong to a site.
      QCOMPARE(view.SiteOfRow(row), nullptr);
      return;
    }
    QVERIFY(menu != nullptr);
    const ReportSite* expected = nullptr;
    // Looks up the entry in the list itself, because the comparison below is by address: the view
    // has to hand out the list's own site and not a copy of it.
    for (const ReportSite& entry : list.entries()) {
      if (CellText(entry.name) == site) expected = &entry;
    }
    QCOMPARE(view.SiteOfRow(row), expected);
    const QList<QAction*> actions = menu->actions();
    QCOMPARE(actions.size(), 3);
    QCOMPARE(actions[0]->text(), QStringLiteral("%1: %2...").arg(Item(828), site));
    QCOMPARE(actions[1]->text(), QStringLiteral("%1: %2...").arg(Item(829), site));
    QCOMPARE(actions[2]->text(), QStringLiteral("%1: %2...").arg(Item(840), site));

    // Each signal has a list of its own, so a check sees both that the right signal came once and
    // that the others stayed silent.
    std::vector<const ReportSite*> viewed;
    std::vector<const ReportSite*> edited;
    connect(&view, &CTallorexView::viewSiteData, this,
            [&](const ReportSite* chosen) { viewed.push_back(chosen); });
    connect(&view, &CTallorexView::editSiteLocation, this,
            [&](const ReportSite* chosen) { edited.push_back(chosen); });
    actions[0]->trigger();
    QCOMPARE(viewed, std::vector<const ReportSite*>{expected});
    QVERIFY(edited.empty());
    actions[1]->trigger();
    QCOMPARE(edited, std::vector<const ReportSite*>{expected});
    QCOMPARE(viewed.size(), std::size_t{1});
    std::vector<const ReportSite*> charted;
    connect(&view, &CTallorexView::showSiteChart, this,
            [&](const ReportSite* chosen) { charted.push_back(chosen); });
    // Connected after the first two actions were triggered; the sizes of the other lists show that
    // this action raises its own signal only.
    actions[2]->trigger();
    QCOMPARE(charted, std::vector<const ReportSite*>{expected});
    QCOMPARE(edited.size(), std::size_t{1});
  }

  void siteMenuShowsAmpersandsOfNames() {
    SiteList list;
    ReportSite site;
    // In the text of a Qt action a single & marks the shortcut letter and is not shown. It has to
    // be doubled for the name to appear as A&B.
    site.name = "A&B";
    site.selected = true;
    list.InsertSite(site);
    FakeSource source;
    CTallorexView view(words_, images_);
    view.BuildDailyBalance(list, source);
    std::unique_ptr<QMenu> menu = view.SiteMenu(1);
    QVERIFY(menu != nullptr);
    QCOMPARE(menu->actions()[0]->text(), QStringLiteral("%1: A&&B...").arg(Item(828)));
  }

  void rightClickOpensTheMenuOnSiteRowsOnly_data() {
    QTest::addColumn<int>("modelRow");
    QTest::addColumn<QString>("site");
    // These are model rows, unlike those of siteMenu: row 1 is the second site, row 3 the labels
    // and row 4 the totals.
    QTest::newRow("site row") << 1 << SiteName(2);
    QTest::newRow("labels row") << 3 << QString();
    QTest::newRow("totals row") << 4 << QString();
  }

  void rightClickOpensTheMenuOnSiteRowsOnly() {
    QFETCH(int, modelRow);
    QFETCH(QString, site);
    SiteList list;
    AddSites(list, 3);
    FakeSource source;
    CTallorexView view(words_, images_);
    view.resize(900, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.BuildFlowSummary(list, source);

    QStringList shown;
    bool looked = false;
    // Queued before the event is sent, because an open menu blocks in its own loop. The timer then
    // fires inside that loop, reads the actions and closes the menu; without it the test would
    // hang.
    QTimer::singleShot(0, this, [&] {
      looked = true;
      if (auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        // The texts are copied out at once, since the menu may be gone when the checks run.
        for (QAction* action : popup->actions()) shown.append(action->text());
        popup->close();
      }
    });
    QTableView* table = view.table();
    // A cell in column 2, clear of the separate site column that lies over the table's first
    // column.
    const QPoint position = table->visualRect(view.model()->index(modelRow, 2)).center();
    // Sent straight to the viewport, the widget that receives real right clicks. The position is
    // in viewport coordinates and the global one says where a menu would open.
    QContextMenuEvent event(QContextMenuEvent::Mouse, position,
                            table->viewport()->mapToGlobal(position));
    QApplication::sendEvent(table->viewport(), &event);
    // The menu, when there is one, runs its own loop in which the timer fires; otherwise the
    // timer fires here.
    QCoreApplication::processEvents();
    // Without this check, a timer that never ran would look the same as a row without a menu.
    QVERIFY(looked);
    if (site.isEmpty()) {
      QVERIFY(shown.isEmpty());
    } else {
      QCOMPARE(shown, QStringList({QStringLiteral("%1: %2...").arg(Item(828), site),
                                   QStringLiteral("%1: %2...").arg(Item(829), site),
                                   QStringLiteral("%1: %2...").arg(Item(840), site)}));
      // The click also makes the row current, so the site named in the menu is the one the table
      // shows as chosen.
      QCOMPARE(table->currentIndex().row(), modelRow);
    }
  }

  void headerClicksChangeNeitherOrderNorSelection() {
    SiteList list;
    AddSites(list, 5);
    FakeSource source;
    CTallorexView view(words_, images_);
    view.resize(900, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.BuildFlowSummary(list, source);
    QCOMPARE(view.table()->geometry(), view.rect());

    QTableView* table = view.table();
    table->selectRow(2);
    // Taken before the clicks and compared after them; counting the indexes as well shows that the
    // whole row is selected and not a single cell.
    const QModelIndexList selected = table->selectionModel()->selectedRows();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(table->selectionModel()->selectedIndexes().size(), flow_summary::kColumns);
    const std::vector<QStringList> before = ModelTexts(*view.model());

    QHeaderView* header = table->horizontalHeader();
    // The first column, its neighbour and one further to the right. The events go directly to this
    // header's viewport, so column 0 is reached even though the site column covers it.
    for (int column : {0, 1, 6}) {
      const QPoint position(header->sectionViewportPosition(column) + 4, header->height() / 2);
      // Makes sure the point really hits the intended column before anything is concluded from the
      // clicks.
      QCOMPARE(header->logicalIndexAt(position), column);
      QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, position);
      // Double and shift clicks are tried too, since headers can react to them differently from a
      // plain click.
      QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, position);
      QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::ShiftModifier, position);
    }
    QCOMPARE(ModelTexts(*view.model()), before);
    QCOMPARE(table->selectionModel()->selectedRows(), selected);
    QCOMPARE(table->selectionModel()->selectedIndexes().size(), flow_summary::kColumns);
    QVERIFY(!table->isSortingEnabled());

    // A click in the body selects the whole row.
    const QPoint cell = table->visualRect(view.model()->index(4, 3)).center();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell);
    QCOMPARE(table->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(table->selectionModel()->selectedRows()[0].row(), 4);
    QCOMPARE(table->selectionModel()->selectedIndexes().size(), flow_summary::kColumns);
  }

  void renderPrintsTheHeaderRowOnEveryPage() {
    SiteList list;
    // Enough rows to fill several pages; the page range further down needs at least three.
    AddSites(list, 200);
    FakeSource source;
    CTallorexView view(words_, images_);
    view.BuildFlowSummary(list, source);
    const int rows = view.grid().rowCount();
    TempDir dir;

    // To a PDF file: several pages, as many as the file holds.
    const std::string file = dir / "report.pdf";
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(file));
    printer.setPageSize(QPageSize(QPageSize::A4));
    const int pages = view.Render(printer, QStringLiteral("Flow summary"));
    QVERIFY2(pages > 1, qPrintable(QString::number(pages)));
    // The returned number is checked against the finished file, so it must be the pages written
    // and not just the pages planned.
    QCOMPARE(PdfPageCount(test::ReadTextFile(file)), pages);

    // Each page drawn onto an image: the header row on every page, each body row once, in order.
    const QImage blank = BlankPage(1240, 1754);
    ReportPrinter renderer(view.grid(), images_, view.model()->colours(),
                           QStringLiteral("Flow summary"));
    std::vector<DrawnCell> drawn;
    // Records each cell with its page and place, as the pixels alone could not tell which rows
    // were drawn.
    renderer.cellDrawn = [&](int page, int row, int column, const QRectF& rect) {
      drawn.push_back({page, row, column, rect});
    };
    // Paginate comes before RenderPage: it lays out the columns and rows for the given device and
    // size and so fixes which rows each page holds.
    const int count = renderer.Paginate(blank, blank.size());
    QVERIFY(count > 1);
    std::vector<QImage> images;
    for (int page = 0; page < count; ++page) {
      // Each page starts from a fresh copy of the blank, so nothing from an earlier page can show
      // through.
      QImage image = blank;
      QPainter painter(&image);
      renderer.RenderPage(painter, page);
      painter.end();
      images.push_back(image);
    }
    std::vector<int> bodyRows;
    for (int page = 0; page < count; ++page) {
      int headerCells = 0;
      for (const DrawnCell& cell : drawn) {
        if (cell.page != page) continue;
        // Half a pixel of tolerance, because scaled column widths are fractions and their sum may
        // end slightly past the edge.
        QVERIFY(cell.rect.right() <= blank.width() + 0.5);
        QVERIFY(cell.rect.bottom() <= blank.height());
        if (cell.row == 0) {
          ++headerCells;
          QCOMPARE(cell.rect.top(), renderer.tableTop());
        } else if (cell.column == 0) {
          // Taken at column 0 only, so each body row is noted once however many columns it has.
          bodyRows.push_back(cell.row);
        }
      }
      QCOMPARE(headerCells, flow_summary::kColumns);
    }
    std::vector<int> expectedRows;
    // Every row after the header once, in rising order. A row lost, repeated or split at a page
    // break would make the lists differ.
    for (int row = 1; row < rows; ++row) expectedRows.push_back(row);
    QCOMPARE(bodyRows, expectedRows);

    // The pixels of the header band, text included, are the same on every page, and the page
    // numbers at the foot are not.
    const QRect band(0, static_cast<int>(renderer.tableTop()), blank.width(),
                     static_cast<int>(renderer.headerRowHeight()));
    const QImage firstHeader = images[0].copy(band);
    int dark = 0;
    for (int y = 0; y < firstHeader.height(); ++y) {
      for (int x = 0; x < firstHeader.width(); ++x) {
        if (qGray(firstHeader.pixel(x, y)) < 96) ++dark;
      }
    }
    // Proves that the band holds text. Without it, equal empty bands would satisfy the comparison
    // below.
    QVERIFY2(dark > 100, qPrintable(QString::number(dark)));
    const QRect foot(0, blank.height() - 60, blank.width(), 60);
    for (int page = 1; page < count; ++page) {
      QCOMPARE(images[page].copy(band), firstHeader);
      // The foot must differ from the first page's, as it carries the page number, while the part
      // above the table must be the same.
      QVERIFY(images[page].copy(foot) != images[0].copy(foot));
      QCOMPARE(images[page].copy(0, 0, blank.width(), band.top()),
               images[0].copy(0, 0, blank.width(), band.top()));
    }

    // A page range prints those pages only.
    const std::string part = dir / "part.pdf";
    QPrinter partPrinter(QPrinter::HighResolution);
    partPrinter.setOutputFormat(QPrinter::PdfFormat);
    partPrinter.setOutputFileName(QString::fromStdString(part));
    partPrinter.setPageSize(QPageSize(QPageSize::A4));
    partPrinter.setPrintRange(QPrinter::PageRange);
    // Pages count from 1 and both ends are included, so 2 to 3 prints two pages. The range takes
    // effect through the print range mode set just before.
    partPrinter.setFromTo(2, 3);
    QCOMPARE(view.Render(partPrinter, QStringLiteral("Flow summary")), 2);
    QCOMPARE(PdfPageCount(test::ReadTextFile(part)), 2);
  }

  void columnsFitThePageWidth_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("scaled");
    // The table fits a page 5000 wide at full size, but has to be scaled down for one of 500.
    QTest::newRow("wide page") << 5000 << false;
    QTest::newRow("narrow page") << 500 << true;
  }

  void columnsFitThePageWidth() {
    QFETCH(int, width);
    QFETCH(bool, scaled);
    SiteList list;
    AddSites(list, 3);
    FakeSource source;
    CTallorexView view(words_, images_);
    view.BuildFlowSummary(list, source);
    ReportPrinter renderer(view.grid(), images_, view.model()->colours(), QStringLiteral("c"));
    double right = 0;
    renderer.cellDrawn = [&](int, int, int, const QRectF& rect) {
      // Keeps the rightmost edge of all cells drawn, which is where the table ends.
      right = std::max(right, rect.right());
    };
    QImage image = BlankPage(width, 1000);
    QCOMPARE(renderer.Paginate(image, image.size()), 1);
    QPainter painter(&image);
    renderer.RenderPage(painter, 0);
    painter.end();
    QVERIFY(right <= width + 0.5);
    if (scaled) {
      QVERIFY(renderer.tableScale() < 1);
      // When the table is scaled it must use the page fully: its right edge lies within half a
      // pixel of the page's.
      QVERIFY(right >= width - 0.5);
    } else {
      // A table that fits is not stretched, so the factor stays exactly 1 and white space remains
      // at the right.
      QCOMPARE(renderer.tableScale(), 1.0);
    }
  }

  // Alignment follows what a cell holds, not what its text looks like.
  void alignmentFollowsTheCellKind() {
    ReportGrid grid;
    grid.SetFixedRowCount(1);
    grid.Resize(2, 6);
    // A text that looks like a figure. It must stay at the left, while the real number 1 in the
    // next column goes to the right.
    grid.SetText(1, 1, "1.000");
    grid.SetValue(1, 2, ReportValue::Number(1));
    grid.SetValue(1, 3, ReportValue::Count(40));
    // A missing figure still counts as a figure and lines up with the numbers of its column.
    grid.SetValue(1, 4, ReportValue::Missing(NoValueReason::kZeroDivisor));
    grid.SetText(1, 5, "Number of sites");
    // The first entry is for column 0, which was never filled: an empty cell is aligned left but
    // is no label cell.
    const Qt::Alignment expected[] = {Qt::AlignLeft, Qt::AlignLeft, Qt::AlignRight,
                                      Qt::AlignRight, Qt::AlignRight, Qt::AlignLeft};
    for (int column = 0; column < 6; ++column) {
      // The mask drops the vertical part of the alignment, which is not under test.
      QCOMPARE(CellAlignment(grid, 1, column) & Qt::AlignHorizontal_Mask, expected[column]);
      QCOMPARE(IsLabelCell(grid, 1, column), column == 1 || column == 5);
    }
  }

  // Figures sit at the right of their cells; names and the labels row's words at the left.
  void figuresAreRightAligned() {
    SiteList list;
    AddSites(list, 3);
    FakeSource source;
    CTallorexView view(words_, images_);
    view.BuildFlowSummary(list, source);
    const ReportGridModel& model = *view.model();
    // The model returns the alignment as a plain number, so it is turned back into flags before
    // the vertical part is removed.
    auto alignment = [&](int row, int column) {
      return Qt::Alignment::fromInt(
                 model.data(model.index(row, column), Qt::TextAlignmentRole).toInt()) &
             Qt::AlignHorizontal_Mask;
    };
    for (int row = 0; row < 3; ++row) {
      QCOMPARE(alignment(row, 0), Qt::AlignLeft);
      // Column 0 holds the name; every column after it holds figures in a site row.
      for (int column = 1; column < flow_summary::kColumns; ++column)
        QCOMPARE(alignment(row, column), Qt::AlignRight);
    }
    const int labels = 3;
    const int totals = 4;
    QCOMPARE(alignment(labels, 0), Qt::AlignLeft);
    // Column 6 holds words in the labels row but a figure in the totals row, so one column shows
    // both alignments.
    QCOMPARE(alignment(labels, 6), Qt::AlignLeft);
    QCOMPARE(alignment(totals, 1), Qt::AlignRight);
    QCOMPARE(alignment(totals, 6), Qt::AlignRight);
  }

  // The widths follow the figures and the header words: the labels row's long text wraps
  // instead of widening its column, and no header takes more than three lines.
  void columnWidthsFollowFiguresAndHeaderWords() {
    SiteList list;
    AddSites(list, 3);
    FakeSource source;
    CTallorexView view(words_, images_);
    view.resize(1400, 600);
    view.BuildFlowSummary(list, source);
    QTableView& table = *view.table();
    const QFontMetrics header(table.horizontalHeader()->font());
    const QFontMetrics body(table.font());
    const int labelsRow = 3;
    for (int column = 0; column < flow_summary::kColumns; ++column) {
      const int width = table.columnWidth(column);
      // The titles are consecutive word items, so column c has item 808 + c.
      const QString title = Item(808 + column);
      // Wraps the title as the header would, in the column's width less three average characters
      // for the margins. The height of 10000 is only there so as not to limit the text.
      const QRect used = header.boundingRect(QRect(0, 0, width - 3 * header.averageCharWidth(),
                                                   10000),
                                             Qt::AlignLeft | Qt::TextWordWrap, title);
      QVERIFY2(used.height() <= 3 * header.lineSpacing(), qPrintable(title));
      for (int row = 0; row < labelsRow; ++row) {
        const QString figure = view.model()->index(row, column).data().toString();
        // A figure has to fit on one line with room to spare. The labels row is left out of the
        // loop because its text is meant to wrap.
        QVERIFY(width > body.horizontalAdvance(figure));
      }
    }
    const QString ratio = Item(821);
    // The ratio's words are wider than their column, so they must wrap, and the next check finds
    // the taller row that results.
    QVERIFY(table.columnWidth(6) < body.horizontalAdvance(ratio));
    QVERIFY(table.rowHeight(labelsRow) > table.rowHeight(0));

    // On paper by the same rule: the ratio wraps in a taller row, headers keep to three lines.
    const QImage page = BlankPage(1240, 1754);
    ReportPrinter renderer(view.grid(), images_, view.model()->colours(), QStringLiteral("c"));
    renderer.Paginate(page, page.size());
    const std::vector<double>& widths = renderer.columnWidths();
    double narrowest = widths[0];
    for (double w : widths) narrowest = std::min(narrowest, w);
    // Had the column been widened for the long text it would be far wider than the narrowest one;
    // less than three times shows that it was not.
    QVERIFY(widths[6] < 3 * narrowest);
    // The printer counts grid rows, so the labels row is one higher here than in the table, and
    // row 1 is the first site.
    QVERIFY(renderer.rowHeight(labelsRow + 1) > renderer.rowHeight(1));
    // The columns keep the screen's proportions within a few per cent.
    double screenTotal = 0;
    double paperTotal = 0;
    for (int column = 0; column < flow_summary::kColumns; ++column) {
      screenTotal += table.columnWidth(column);
      paperTotal += widths[static_cast<std::size_t>(column)];
    }
    for (int column = 0; column < flow_summary::kColumns; ++column) {
      // Screen and paper measure in different units, so each column is compared by its share of
      // the whole width. A share may differ by less than 0.03.
      const double onScreen = table.columnWidth(column) / screenTotal;
      const double onPaper = widths[static_cast<std::size_t>(column)] / paperTotal;
      QVERIFY2(std::abs(onScreen - onPaper) < 0.03,
               qPrintable(QStringLiteral("%1: %2 %3").arg(column).arg(onScreen).arg(onPaper)));
    }
  }

  // Scrolled to the right, the Site column still shows the sites, row for row.
  void siteColumnStaysInViewWhenScrolledRight() {
    SiteList list;
    AddSites(list, 60);
    FakeSource source;
    CTallorexView view(words_, images_);
    // Small on purpose: 60 rows and all columns do not fit, so the table can be scrolled both
    // ways.
    view.resize(420, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.BuildFlowSummary(list, source);
    QTableView& table = *view.table();
    auto* sites = view.findChild<QTableView*>(QStringLiteral("siteColumn"));
    QVERIFY(sites);
    QScrollBar* across = table.horizontalScrollBar();
    // Without room to scroll, the checks that follow would hold trivially.
    QVERIFY(across->maximum() > 0);
    across->setValue(across->maximum());
    table.verticalScrollBar()->setValue(20);
    QCoreApplication::processEvents();
    QVERIFY(sites->isVisible());
    // The site column starts just inside the table's frame, covering the table's own first column,
    // which has been scrolled away.
    QCOMPARE(sites->geometry().left(), table.frameWidth());
    QCOMPARE(sites->columnWidth(0), table.columnWidth(0));
    QCOMPARE(sites->verticalScrollBar()->value(), table.verticalScrollBar()->value());
    // The site column's first visible row is the table's.
    const QModelIndex top = sites->indexAt(QPoint(5, 2));
    // Asks both tables at the same height, one near its left edge and one near its right. The same
    // row number means that names and figures stand side by side.
    QCOMPARE(top.row(), table.indexAt(QPoint(table.viewport()->width() - 5, 2)).row());
    // The sites are in the order they were added, so model row r shows site number r + 1.
    QCOMPARE(top.data().toString(), SiteName(top.row() + 1));

    // Choosing a site there keeps the figures the user scrolled to.
    table.setCurrentIndex(view.model()->index(top.row() + 1, 0));
    QCOMPARE(across->value(), across->maximum());
    // One row below the top one, hence number top + 2.
    QCOMPARE(view.CurrentSite()->name, SiteName(top.row() + 2).toStdString());
  }

  // The page foot carries the date and time of printing at its left.
  void pageFootCarriesThePrintingTime() {
    SiteList list;
    AddSites(list, 3);
    FakeSource source;
    CTallorexView view(words_, images_);
    view.BuildFlowSummary(list, source);
    QVERIFY(!view.PrintedText().isEmpty());
    // Takes a function that supplies the text, so a fixed one can replace the clock and the result
    // is the same on each run.
    view.SetPrintedText([] { return QStringLiteral("Printed 18/12/2026 10:00:00"); });
    QCOMPARE(view.PrintedText(), QStringLiteral("Printed 18/12/2026 10:00:00"));

    // Prints the first page with the given note and cuts out the left third of its lowest 60
    // pixels. The page number does not upset the comparison, as both calls print the same page.
    auto foot = [&](const QString& note) {
      QImage page = BlankPage(1240, 1754);
      ReportPrinter renderer(view.grid(), images_, view.model()->colours(), QStringLiteral("c"));
      renderer.SetFootNote(note);
      renderer.Paginate(page, page.size());
      QPainter painter(&page);
      renderer.RenderPage(painter, 0);
      painter.end();
      return page.copy(0, page.height() - 60, page.width() / 3, 60);
    };
    const QImage without = foot(QString());
    const QImage with = foot(view.PrintedText());
    QVERIFY(with != without);
    // The difference found above could be a faint one; counting dark pixels shows that readable
    // text was drawn.
    int dark = 0;
    for (int y = 0; y < with.height(); ++y)
      for (int x = 0; x < with.width(); ++x)
        if (qGray(with.pixel(x, y)) < 96) ++dark;
    QVERIFY2(dark > 50, qPrintable(QString::number(dark)));
  }

  void printPreviewDrawsThroughTheRenderer() {
    SiteList list;
    AddSites(list, 200);
    FakeSource source;
    CTallorexView view(words_, images_);
    view.BuildFlowSummary(list, source);
    // Stays at -1 when the dialog is not found, so the test fails at the end instead of passing
    // unnoticed.
    int previewPages = -1;
    // Set up before the preview opens, because PrintPreview returns only when its dialog is
    // closed. The timer fires in the dialog's own loop, reads the page count and rejects the
    // dialog to end that loop.
    QTimer::singleShot(0, this, [&] {
      auto* dialog = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      previewPages = dialog->findChild<QPrintPreviewWidget*>()->pageCount();
      dialog->reject();
    });
    view.PrintPreview(QStringLiteral("Flow summary"));
    QVERIFY2(previewPages > 1, qPrintable(QString::number(previewPages)));
  }

  void saveGridCsvWritesTheCoreBytes() {
    SiteList list;
    AddSites(list, 3);
    FakeSource source;
    CTallorexView view(words_, images_);
    view.BuildFlowSummary(list, source);
    TempDir dir;
    const std::string file = dir / "report.csv";
    // The target already exists, so the save has to replace its contents.
    test::WriteTextFile(file, "an older and much longer file than the report's own text\r\n");
    // Zero stands for success. On failure the same call returns the cause, as checked further
    // down.
    QCOMPARE(view.SaveGridCsv(QString::fromStdString(file)), 0);
    QCOMPARE(test::ReadTextFile(file), RenderCsv(view.grid()));

    // The directory does not exist, so the file cannot be opened. The save must report that and
    // not create the path.
    const std::string missing = dir / "no such directory/report.csv";
    const CsvSaveResult direct = SaveCsv(view.grid(), missing);
    QCOMPARE(direct.status, CsvSaveStatus::NotOpened);
    QVERIFY(direct.cause > 0);
    // The view has to pass on the cause unchanged. It is compared with a direct save to the same
    // path, as the number itself depends on the system.
    QCOMPARE(view.SaveGridCsv(QString::fromStdString(missing)), direct.cause);
    const CsvSaveResult viaView = view.SaveGridCsvResult(QString::fromStdString(missing));
    QCOMPARE(viaView.status, CsvSaveStatus::NotOpened);
    QCOMPARE(viaView.cause, direct.cause);
    QVERIFY(!QFile::exists(QString::fromStdString(missing)));
  }
};

}  // namespace tallorex::gui

// Gives the test its main function and the QApplication that views, menus and dialogs need before
// the first of them is made.
QTEST_MAIN(tallorex::gui::ReportViewTest)
#include "report_view_test.moc"
