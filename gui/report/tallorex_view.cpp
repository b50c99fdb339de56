// The report view: the grid filling the main window's centre, its two layouts, printing and
// the site context menu.
#include "gui/report/tallorex_view.h"

#include <algorithm>

#include <QAbstractPrintDialog>
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTableView>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "core/config/word_file.h"
#include "core/engine/site_list.h"
#include "core/exchange/csv_export.h"
#include "gui/report/report_grid_model.h"
#include "gui/report/report_marks.h"
#include "core/report/report_run.h"
#include "core/report/trend_layout.h"
#include "gui/report/report_printer.h"
#include "gui/ui/event_hook.h"

namespace tallorex::gui {
namespace {

constexpr int kViewDataItem = 828;
constexpr int kEditLocationItem = 829;
constexpr int kShowChartItem = 840;

// "%s: %s..." of a word-file item and a site name, as a menu text: an '&' of either shows as
// itself rather than marking a shortcut.
QString SiteMenuText(const WordFile& words, int item, const ReportSite& site) {
  QString text =
      QStringLiteral("%1: %2...").arg(CellText(words.GetItem(item)), CellText(site.name));
  return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

}  // namespace

// The marks and sparkline of a site cell on screen, sized by the view's icons.
SiteExtras ScreenExtras(const QTableView& table) {
  SiteExtras extras;
  extras.iconSize = table.iconSize().height() > 0 ? table.iconSize().height() : 16;
  extras.gap = std::max(2.0, extras.iconSize / 5);
  extras.sparkline = extras.iconSize * 4;
  return extras;
}

// Draws a site cell as the table does, its name and site icon in the room the marks and the
// sparkline at its right leave.
class SiteCellDelegate : public QStyledItemDelegate {
 public:
  SiteCellDelegate(const QTableView& table, QObject* parent)
      : QStyledItemDelegate(parent), table_(table) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const auto* model = qobject_cast<const ReportGridModel*>(index.model());
    if (model == nullptr || index.column() != 0) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    const int row = model->GridRow(index.row());
    const RowMarks marks = model->MarksOf(index.row());
    const RowNotes& notes = model->grid().Notes(row);
    if (!marks.any() && !HasSparkline(notes)) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    QStyleOptionViewItem whole = option;
    initStyleOption(&whole, index);
    whole.text.clear();
    whole.icon = QIcon();
    whole.features &= ~QStyleOptionViewItem::HasDecoration;
    const QWidget* widget = option.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &whole, painter, widget);
    painter->save();
    const QRectF room = DrawSiteExtras(*painter, QRectF(option.rect).adjusted(0, 0, -2, 0),
                                       ScreenExtras(table_), marks, notes);
    painter->restore();
    QStyleOptionViewItem name = option;
    name.rect = room.toRect();
    QStyledItemDelegate::paint(painter, name, index);
  }

 private:
  const QTableView& table_;
};

class CTallorexView::Impl {
 public:
  QTableView* table = nullptr;
  ReportGridModel* model = nullptr;
  // The Site column drawn again over the table's left edge, so that it stays in view while
  // the figures scroll to the right; it shares the table's model and selection.
  QTableView* siteColumn = nullptr;

  void CreateSiteColumn(QWidget& owner);
  // Places the site column over the table's first column and gives it the table's row heights.
  void FollowTable();
};

namespace {

// The report's table: a cell of the Site column, which stays in view over the table's left
// edge, is brought into view by scrolling rows only, so that choosing a site there keeps the
// figures the user scrolled to.
class ReportTable : public QTableView {
 public:
  using QTableView::QTableView;

  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override {
    if (index.column() != 0) {
      QTableView::scrollTo(index, hint);
      return;
    }
    const int across = horizontalScrollBar()->value();
    QTableView::scrollTo(index, hint);
    horizontalScrollBar()->setValue(across);
  }
};

}  // namespace

void CTallorexView::Impl::CreateSiteColumn(QWidget& owner) {
  siteColumn = new QTableView(table);
  siteColumn->setObjectName(QStringLiteral("siteColumn"));
  siteColumn->setModel(model);
  siteColumn->setSelectionModel(table->selectionModel());
  siteColumn->setFocusPolicy(Qt::NoFocus);
  siteColumn->setEditTriggers(QAbstractItemView::NoEditTriggers);
  siteColumn->setSelectionBehavior(QAbstractItemView::SelectRows);
  siteColumn->setSelectionMode(QAbstractItemView::ExtendedSelection);
  siteColumn->setWordWrap(true);
  siteColumn->verticalHeader()->hide();
  siteColumn->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  siteColumn->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  siteColumn->setVerticalScrollMode(table->verticalScrollMode());
  siteColumn->setStyleSheet(QStringLiteral("QTableView { border: none; }"));
  QHeaderView* header = siteColumn->horizontalHeader();
  header->setSectionsClickable(false);
  header->setHighlightSections(false);
  header->setSectionsMovable(false);
  header->setContextMenuPolicy(Qt::PreventContextMenu);
  header->setDefaultAlignment(table->horizontalHeader()->defaultAlignment());
  siteColumn->setContextMenuPolicy(Qt::CustomContextMenu);
  table->viewport()->stackUnder(siteColumn);
  QObject::connect(siteColumn->verticalScrollBar(), &QAbstractSlider::valueChanged,
                   table->verticalScrollBar(), &QAbstractSlider::setValue);
  QObject::connect(table->verticalScrollBar(), &QAbstractSlider::valueChanged,
                   siteColumn->verticalScrollBar(), &QAbstractSlider::setValue);
  QObject::connect(table->horizontalHeader(), &QHeaderView::sectionResized, &owner,
                   [this](int, int, int) { FollowTable(); });
  QObject::connect(table->verticalHeader(), &QHeaderView::sectionResized, &owner,
                   [this](int row, int, int size) { siteColumn->setRowHeight(row, size); });
  QObject::connect(model, &QAbstractItemModel::modelReset, &owner, [this] { FollowTable(); });
  table->installEventFilter(new EventHook(
      QEvent::Resize,
      [this](QEvent*) {
        FollowTable();
        return false;
      },
      &owner));
}

void CTallorexView::Impl::FollowTable() {
  if (siteColumn == nullptr) return;
  const int columns = model->columnCount();
  for (int c = 1; c < columns; ++c) siteColumn->setColumnHidden(c, true);
  if (columns == 0) {
    siteColumn->hide();
    return;
  }
  siteColumn->setColumnHidden(0, false);
  siteColumn->setColumnWidth(0, table->columnWidth(0));
  siteColumn->horizontalHeader()->setMinimumHeight(table->horizontalHeader()->height());
  siteColumn->horizontalHeader()->setFixedHeight(table->horizontalHeader()->height());
  for (int r = 0; r < model->rowCount(); ++r) siteColumn->setRowHeight(r, table->rowHeight(r));
  const int frame = table->frameWidth();
  siteColumn->setGeometry(frame, frame, table->columnWidth(0),
                          table->viewport()->height() + table->horizontalHeader()->height());
  siteColumn->verticalScrollBar()->setValue(table->verticalScrollBar()->value());
  siteColumn->show();
}

namespace {

// Paints the grid at once, not at the next event loop pass: a build runs inside one command and
// the user is to see the headers while the rows are computed.
void RepaintNow(QTableView& table) {
  table.doItemsLayout();
  table.repaint();
}

// One build of a layout: the headers are shown before the rows are computed, the wait cursor
// while they are. Whatever way the build ends, the model is attached again and the cursor
// given back.
class BuildSteps {
 public:
  BuildSteps(ReportGridModel& model, QTableView& table) : model_(model), table_(table) {}
  BuildSteps(const BuildSteps&) = delete;
  BuildSteps& operator=(const BuildSteps&) = delete;
  ~BuildSteps() {
    model_.EndRebuild();
    if (waiting_) QGuiApplication::restoreOverrideCursor();
  }

  void HeadersWritten() {
    model_.EndRebuild();
    RepaintNow(table_);
    if (!waiting_) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    waiting_ = true;
  }
  void RowsWritten() {
    model_.EndRebuild();
    model_.RowsChanged();
    RepaintNow(table_);
    if (waiting_) QGuiApplication::restoreOverrideCursor();
    waiting_ = false;
  }

 private:
  ReportGridModel& model_;
  QTableView& table_;
  bool waiting_ = false;
};

// Column widths by the rule the printout follows too, the headers wrapped onto their lines;
// row heights fit the wrapped labels row.
void FitColumns(QTableView& table, const ReportGrid& grid, const MarkRule& rule) {
  QHeaderView* header = table.horizontalHeader();
  const QFontMetrics metrics(header->font());
  const int pad = 3 * metrics.averageCharWidth();
  ColumnMeasure measure{QFontMetricsF(table.font()), QFontMetricsF(header->font())};
  measure.padding = pad;
  measure.iconWidth = table.iconSize().width() + pad / 2 + 16;
  const SiteExtras extras = ScreenExtras(table);
  measure.siteExtras = [&](int row) {
    return extras.Width(MarksOfRow(grid, row, rule), HasSparkline(grid.Notes(row)));
  };
  const std::vector<double> widths = ReportColumnWidths(grid, measure);
  int headerHeight = 0;
  for (int c = 0; c < table.model()->columnCount() && c < static_cast<int>(widths.size()); ++c) {
    const int width = static_cast<int>(widths[static_cast<std::size_t>(c)]);
    header->resizeSection(c, width);
    const QString text = table.model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    const QRect needed = metrics.boundingRect(QRect(0, 0, width - pad, 10 * metrics.height()),
                                              Qt::AlignCenter | Qt::TextWordWrap, text);
    headerHeight = std::max(headerHeight, needed.height());
  }
  header->setMinimumHeight(headerHeight + metrics.height() / 2);
  table.resizeRowsToContents();
}

}  // namespace

CTallorexView::CTallorexView(const WordFile& words, const SuiteImageList& images, QWidget* parent)
    : QWidget(parent), words_(words), images_(images), impl_(std::make_unique<Impl>()) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  impl_->table = new ReportTable(this);
  impl_->model = new ReportGridModel(grid_, images_, words_, this);
  QTableView* table = impl_->table;
  table->setModel(impl_->model);
  table->setItemDelegateForColumn(0, new SiteCellDelegate(*table, this));
  layout->addWidget(table);

  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setDragEnabled(false);
  table->setDragDropMode(QAbstractItemView::NoDragDrop);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table->setSortingEnabled(false);
  table->setCornerButtonEnabled(false);
  // The header row is the horizontal header: a click on it never selects, and sorts only a
  // report that sorts (SetHeaderSort).
  QHeaderView* header = table->horizontalHeader();
  header->setSectionsClickable(false);
  header->setSortIndicatorShown(false);
  header->setHighlightSections(false);
  header->setSectionsMovable(false);
  header->setContextMenuPolicy(Qt::PreventContextMenu);
  header->setDefaultAlignment(Qt::Alignment::fromInt(Qt::AlignCenter | Qt::TextWordWrap));
  table->setWordWrap(true);
  // No fixed columns: rows have no header of their own.
  table->verticalHeader()->hide();
  table->verticalHeader()->setContextMenuPolicy(Qt::PreventContextMenu);

  table->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(table, &QWidget::customContextMenuRequested, this, &CTallorexView::ShowContextMenu);
  // Figures scroll by pixels, so that they pass smoothly under the site column.
  table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  impl_->CreateSiteColumn(*this);
  impl_->siteColumn->setItemDelegateForColumn(0, new SiteCellDelegate(*table, this));
  connect(header, &QHeaderView::sectionClicked, this, &CTallorexView::SortByColumn);
  connect(impl_->siteColumn->horizontalHeader(), &QHeaderView::sectionClicked, this,
          &CTallorexView::SortByColumn);
  connect(impl_->siteColumn, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& position) {
            ShowContextMenu(impl_->table->viewport()->mapFromGlobal(
                impl_->siteColumn->viewport()->mapToGlobal(position)));
          });
  impl_->FollowTable();
  connect(table->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this] { emit currentSiteChanged(CurrentSite()); });
}

CTallorexView::~CTallorexView() = default;

QTableView* CTallorexView::table() const {
  return impl_->table;
}

ReportGridModel* CTallorexView::model() const {
  return impl_->model;
}

ReportBuildResult CTallorexView::BuildFlowSummary(const SiteList& sites, ChannelSource& source) {
  return BuildReport(ReportKind::FlowSummary, sites, source);
}

ReportBuildResult CTallorexView::BuildDailyBalance(const SiteList& sites, ChannelSource& source) {
  return BuildReport(ReportKind::DailyBalance, sites, source);
}

ReportBuildResult CTallorexView::BuildReport(ReportKind kind, const SiteList& sites,
                                             ChannelSource& source) {
  BuildSteps steps(*impl_->model, *impl_->table);
  // The labels row takes the desktop's colours of the moment the report is built.
  impl_->model->BeginRebuild(CellColours::From(impl_->table->palette()), markRule_);
  LayoutProgress progress = rowWatch_;
  progress.headersWritten = [&steps] { steps.HeadersWritten(); };
  progress.rowsWritten = [&steps] { steps.RowsWritten(); };
  const ReportBuildResult result =
      ReportRun(kind, sites, source, words_, options_).Fill(grid_, progress);
  FitColumns(*impl_->table, grid_, markRule_);
  // The night-flow trend sorts by a click on a column header.
  SetHeaderSort(kind == ReportKind::NightTrend && !result.refused);
  impl_->FollowTable();
  return result;
}

void CTallorexView::SetHeaderSort(bool sorts) {
  headerSorts_ = sorts;
  sortColumn_ = -1;
  for (QTableView* view : {impl_->table, impl_->siteColumn}) {
    QHeaderView* header = view->horizontalHeader();
    header->setSectionsClickable(sorts);
    header->setSortIndicatorShown(false);
  }
}

void CTallorexView::SortByColumn(int column) {
  if (!headerSorts_ || !grid_.IsValid(0, column)) return;
  // The first click puts the largest figures first and the names in order; the next one on the
  // same column turns the order round.
  sortDescending_ = column == sortColumn_ ? !sortDescending_ : column != 0;
  sortColumn_ = column;
  const ReportSite* current = CurrentSite();
  SortReportRows(grid_, column, sortDescending_);
  impl_->model->RowsChanged();
  const Qt::SortOrder order = sortDescending_ ? Qt::DescendingOrder : Qt::AscendingOrder;
  for (QTableView* view : {impl_->table, impl_->siteColumn}) {
    view->horizontalHeader()->setSortIndicatorShown(true);
    view->horizontalHeader()->setSortIndicator(column, order);
  }
  // The current site stays current in its new place.
  if (current != nullptr) {
    for (int row = 0; row < grid_.rowCount(); ++row) {
      if (grid_.RowSite(row) != current) continue;
      const QModelIndex at = impl_->model->index(impl_->model->ModelRow(row),
                                                 std::max(0, impl_->table->currentIndex().column()));
      impl_->table->selectionModel()->setCurrentIndex(
          at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
      break;
    }
  }
  emit rowsSorted(column, sortDescending_);
}

CsvSaveResult CTallorexView::SaveGridCsvResult(const QString& fileName) {
  return SaveCsv(grid_, QFile::encodeName(fileName).toStdString());
}

int CTallorexView::SaveGridCsv(const QString& fileName) {
  const CsvSaveResult result = SaveGridCsvResult(fileName);
  if (result.saved()) return 0;
  return result.cause != 0 ? result.cause : -1;
}

QPrinter& CTallorexView::Printer() {
  if (!printer_) printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
  return *printer_;
}

QString CTallorexView::PrintedText() const {
  if (printed_) return printed_();
  return QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
}

int CTallorexView::Render(QPrinter& printer, const QString& caption) {
  ReportPrinter renderer(grid_, images_, impl_->model->colours(), caption);
  renderer.SetMarkRule(impl_->model->markRule());
  renderer.SetFootNote(PrintedText());
  return renderer.Print(printer);
}

void CTallorexView::Print(const QString& caption) {
  QPrinter& printer = Printer();
  printer.setPrintRange(QPrinter::AllPages);
  ReportPrinter renderer(grid_, images_, impl_->model->colours(), caption);
  renderer.SetMarkRule(impl_->model->markRule());
  const int pages = renderer.Paginate(printer, QSizeF(printer.width(), printer.height()));
  QPrintDialog dialog(&printer, this);
  dialog.setMinMax(1, pages);
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
  dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
  dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
  if (dialog.exec() == QDialog::Accepted) Render(printer, caption);
  printer.setPrintRange(QPrinter::AllPages);
}

void CTallorexView::PrintDirect(const QString& caption) {
  // The default printer with the page set-up of the view's printer; nothing to print on when
  // the system has no default printer.
  const QPrinterInfo target = QPrinterInfo::defaultPrinter();
  if (target.isNull()) return;
  QPrinter printer(target, QPrinter::HighResolution);
  printer.setPageLayout(Printer().pageLayout());
  Render(printer, caption);
}

void CTallorexView::PrintPreview(const QString& caption) {
  QPrinter& printer = Printer();
  printer.setPrintRange(QPrinter::AllPages);
  QPrintPreviewDialog dialog(&printer, this);
  connect(&dialog, &QPrintPreviewDialog::paintRequested, this,
          [this, &caption](QPrinter* target) { Render(*target, caption); });
  dialog.exec();
  printer.setPrintRange(QPrinter::AllPages);
}

void CTallorexView::PageSetup() {
  QPageSetupDialog dialog(&Printer(), this);
  dialog.exec();
}

const ReportSite* CTallorexView::SiteOfRow(int row) const {
  return row > 0 ? grid_.RowSite(row) : nullptr;
}

const ReportSite* CTallorexView::CurrentSite() const {
  const QModelIndex current = impl_->table->currentIndex();
  if (!current.isValid()) return nullptr;
  return SiteOfRow(impl_->model->GridRow(current.row()));
}

std::unique_ptr<QMenu> CTallorexView::SiteMenu(int row) {
  const ReportSite* site = SiteOfRow(row);
  if (site == nullptr) return nullptr;
  auto menu = std::make_unique<QMenu>();
  QAction* view = menu->addAction(SiteMenuText(words_, kViewDataItem, *site));
  QAction* edit = menu->addAction(SiteMenuText(words_, kEditLocationItem, *site));
  connect(view, &QAction::triggered, this, [this, site] { emit viewSiteData(site); });
  connect(edit, &QAction::triggered, this, [this, site] { emit editSiteLocation(site); });
  QAction* chart = menu->addAction(SiteMenuText(words_, kShowChartItem, *site));
  connect(chart, &QAction::triggered, this, [this, site] { emit showSiteChart(site); });
  return menu;
}

void CTallorexView::ShowContextMenu(const QPoint& position) {
  const QModelIndex index = impl_->table->indexAt(position);
  if (!index.isValid()) return;
  impl_->table->setCurrentIndex(index);
  std::unique_ptr<QMenu> menu = SiteMenu(impl_->model->GridRow(index.row()));
  if (menu) menu->exec(impl_->table->viewport()->mapToGlobal(position));
}

}  // namespace tallorex::gui
