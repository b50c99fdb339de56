// The report view: the grid filling the main window's centre, its two layouts, printing and
// the site context menu.
#include "report/tallorex_view.h"

#include <algorithm>

#include <QAbstractPrintDialog>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTableView>
#include <QVBoxLayout>

#include "config/word_file.h"
#include "engine/site_list.h"
#include "exchange/csv_export.h"
#include "report/report_grid_model.h"
#include "report/report_layouts.h"
#include "report/report_printer.h"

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

class CTallorexView::Impl {
 public:
  QTableView* table = nullptr;
  ReportGridModel* model = nullptr;
};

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

// Column widths from the figures, with header texts wrapped onto up to three lines instead of
// clipped; row heights fit the wrapped labels row.
void FitColumns(QTableView& table) {
  QHeaderView* header = table.horizontalHeader();
  const QFontMetrics metrics(header->font());
  const int pad = 3 * metrics.averageCharWidth();
  const int wrapLimit = 18 * metrics.averageCharWidth();
  int headerHeight = 0;
  for (int c = 0; c < table.model()->columnCount(); ++c) {
    const QString text = table.model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    int widestWord = 0;
    for (const QString& word : text.split(' ', Qt::SkipEmptyParts))
      widestWord = std::max(widestWord, metrics.horizontalAdvance(word));
    int body = 0;
    const QFontMetrics cellMetrics(table.font());
    for (int r = 0; r < table.model()->rowCount(); ++r) {
      const QModelIndex index = table.model()->index(r, c);
      // Texts of several words (the labels row) wrap; figures and names stay on one line.
      const QString cell = index.data(Qt::DisplayRole).toString();
      int w = 0;
      for (const QString& word : cell.split(' ', Qt::SkipEmptyParts))
        w = std::max(w, cellMetrics.horizontalAdvance(word));
      if (!cell.contains(' ')) w = cellMetrics.horizontalAdvance(cell);
      w += pad;
      if (!index.data(Qt::DecorationRole).isNull()) w += table.iconSize().width() + pad / 2 + 16;
      body = std::max(body, w);
    }
    const int width = std::max({body, widestWord + pad,
                                std::min(metrics.horizontalAdvance(text) + pad, wrapLimit)});
    header->resizeSection(c, width);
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
  impl_->table = new QTableView(this);
  impl_->model = new ReportGridModel(grid_, images_, this);
  QTableView* table = impl_->table;
  table->setModel(impl_->model);
  layout->addWidget(table);

  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setDragEnabled(false);
  table->setDragDropMode(QAbstractItemView::NoDragDrop);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table->setSortingEnabled(false);
  table->setCornerButtonEnabled(false);
  // The header row is the horizontal header: a click on it neither sorts nor selects.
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
  impl_->model->BeginRebuild(CellColours::From(impl_->table->palette()));
  LayoutProgress progress;
  progress.headersWritten = [&steps] { steps.HeadersWritten(); };
  progress.rowsWritten = [&steps] { steps.RowsWritten(); };
  if (rowProgress_) progress.rowsComputed = rowProgress_;
  const ReportBuildResult result = tallorex::BuildReport(kind, grid_, sites, source, words_, progress);
  FitColumns(*impl_->table);
  return result;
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

int CTallorexView::Render(QPrinter& printer, const QString& caption) {
  ReportPrinter renderer(grid_, images_, impl_->model->colours(), caption);
  return renderer.Print(printer);
}

void CTallorexView::Print(const QString& caption) {
  QPrinter& printer = Printer();
  printer.setPrintRange(QPrinter::AllPages);
  ReportPrinter renderer(grid_, images_, impl_->model->colours(), caption);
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
