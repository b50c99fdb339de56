// The site chart pane: reading a site's chart for the report's period, the pane's commands and
// its remembered visibility.
#include "gui/chart/site_chart_pane.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QSettings>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

#include "core/base/calendar.h"
#include "core/config/system_config.h"
#include "core/config/word_file.h"
#include "core/engine/channel_reader.h"
#include "core/engine/site_list.h"
#include "core/installation/installation.h"
#include "gui/ui/file_dialogs.h"
#include "gui/report/tallorex_view.h"
#include "gui/ui/word_text.h"
#include "gui/ui/write_failure.h"

namespace tallorex::gui {
namespace {

namespace items {
// Keys into the word file, looked up through WordText: changing one changes the text shown, not
// what the command does.
constexpr int kTitle = 838;
constexpr int kToggleTip = 839;
constexpr int kSavePng = 841;
constexpr int kSavePdf = 842;
constexpr int kPrint = 843;
constexpr int kSavePngTitle = 844;
constexpr int kSavePdfTitle = 845;
constexpr int kPngFilter = 846;
constexpr int kPdfFilter = 847;
}  // namespace items

// The wait cursor for the time a chart is read, given back however the reading ends.
class WaitCursor {
 public:
  WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
  // A copy would restore the cursor a second time and so take away an override set by other code.
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

// The texts are built from words_, so words_ must stay declared ahead of texts_ in the class:
// members are initialised in declaration order, whatever the order written here.
SiteChartPane::SiteChartPane(const Installation& installation, CTallorexView& view,
                             QWidget* parent)
    : QDockWidget(parent),
      installation_(installation),
      words_(installation.words()),
      view_(view),
      texts_(SiteChartTexts::From(words_)) {
  auto text = [&](int item) { return WordText(words_, item); };
  setObjectName("siteChartPane");
  setWindowTitle(text(items::kTitle));
  // Floating is left out, so the pane can be closed and moved between the allowed areas but not
  // torn off as a window of its own.
  setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
  setAllowedAreas(Qt::BottomDockWidgetArea | Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);

  // The dock widget makes and owns this checkable action and shows or hides the pane with it;
  // entering it in actions_ lets action() and commands() hand it out like the pane's own.
  QAction* toggle = toggleViewAction();
  toggle->setText(text(items::kTitle));
  toggle->setToolTip(text(items::kToggleTip));
  toggle->setStatusTip(text(items::kToggleTip));
  toggle->setData(static_cast<int>(Command::SiteChart));
  actions_[Command::SiteChart] = toggle;
  connect(AddAction(Command::SaveChartPng, text(items::kSavePng)), &QAction::triggered, this,
          [this] { SaveWithDialog(items::kSavePngTitle, items::kPngFilter, "png", false); });
  connect(AddAction(Command::SaveChartPdf, text(items::kSavePdf)), &QAction::triggered, this,
          [this] { SaveWithDialog(items::kSavePdfTitle, items::kPdfFilter, "pdf", true); });
  connect(AddAction(Command::PrintChart, text(items::kPrint)), &QAction::triggered, this,
          &SiteChartPane::Print);

  auto* body = new QWidget(this);
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* bar = new QToolBar(body);
  bar->setObjectName("siteChartToolBar");
  bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  for (Command c : {Command::SaveChartPng, Command::SaveChartPdf, Command::PrintChart})
    bar->addAction(actions_[c]);
  layout->addWidget(bar);
  // The chart keeps a reference to texts_, not a copy, so it must be given the member and not a
  // temporary.
  chart_ = new CSiteChart(texts_, installation_.config().dateStyle(), body);
  layout->addWidget(chart_, 1);
  setWidget(body);

  // Connected to triggered and not toggled: it fires when the user picks the action, not when
  // show() in ShowSite changes its check mark, which would read the same chart twice.
  connect(toggle, &QAction::triggered, this, [this](bool shown) {
    if (shown) Chart(view_.CurrentSite());
  });
  connect(&view_, &CTallorexView::showSiteChart, this, &SiteChartPane::ShowSite);
  connect(&view_, &CTallorexView::currentSiteChanged, this, &SiteChartPane::CurrentSiteChanged);

  if (auto* frame = qobject_cast<QMainWindow*>(parent))
    frame->addDockWidget(Qt::BottomDockWidgetArea, this);
  // Both calls end in setVisible, so remember_ is turned on only after them; otherwise hide()
  // would store false before RestoreVisibility reads the setting, and the pane would start hidden
  // every time.
  hide();
  RestoreVisibility();
  remember_ = true;
  UpdateExportCommands();
}

void SiteChartPane::UpdateExportCommands() {
  // Without a site's chart there is nothing to save or print: the commands say so by being off.
  const bool charted = chart_->data() != nullptr || chart_->trend() != nullptr;
  // The toggle is not in this list: the pane can be opened and closed with nothing charted.
  for (Command c : {Command::SaveChartPng, Command::SaveChartPdf, Command::PrintChart})
    actions_[c]->setEnabled(charted);
}

SiteChartPane::~SiteChartPane() {
  remember_ = false;
}

void SiteChartPane::setVisible(bool visible) {
  QDockWidget::setVisible(visible);
  // Every show and hide of the pane itself passes here (the toggle, the close button, the site
  // menu), a window minimised or closed with the pane open does not.
  if (remember_) QSettings().setValue(kVisibleKey, visible);
}

QAction* SiteChartPane::AddAction(Command command, const QString& text) {
  auto* a = new QAction(text, this);
  a->setData(static_cast<int>(command));
  actions_[command] = a;
  return a;
}

// Looks up with find, so a command the pane does not have gives null and adds no empty entry.
QAction* SiteChartPane::action(Command command) const {
  auto it = actions_.find(command);
  return it == actions_.end() ? nullptr : it->second;
}

std::vector<QAction*> SiteChartPane::commands() const {
  std::vector<QAction*> list;
  for (const auto& [command, a] : actions_) list.push_back(a);
  return list;
}

void SiteChartPane::RestoreVisibility() {
  setVisible(QSettings().value(kVisibleKey, false).toBool());
}

// The selection and caption are stored first because Chart takes its period and report kind from
// them. A hidden pane reads nothing here; the toggle charts the current site when the pane is
// opened.
void SiteChartPane::ReportBuilt(const ReportSelection& selection, const QString& caption) {
  reportBuilt_ = true;
  selection_ = selection;
  caption_ = caption;
  const ReportSite* current = view_.CurrentSite();
  // isHidden() stays false while only the main window is minimised or not yet shown, so an open
  // pane is still charted then.
  if (!isHidden() && current != nullptr) {
    Chart(current);
  } else {
    chart_->ShowMessage(texts_.selectRow);
  }
  UpdateExportCommands();
}

void SiteChartPane::ShowSite(const ReportSite* site) {
  if (site == nullptr) return;
  show();
  raise();
  Chart(site);
}

void SiteChartPane::CurrentSiteChanged(const ReportSite* site) {
  // A row without a site (labels, totals) leaves the last chart in place.
  if (isHidden() || site == nullptr) return;
  Chart(site);
}

// A selection kind that ToReportKind cannot map still gives a name, made as for the flow summary.
QString SiteChartPane::SuggestedName(const QString& suffix) const {
  return SuggestedChartFileName(chartedSite_, selection_.start, selection_.end, suffix,
                                ToReportKind(selection_.kind).value_or(ReportKind::FlowSummary));
}

// Shows one of three things: a prompt to select a row, the trend chart taken from the grid, or the
// flow chart read from the stored channels. Each way out calls UpdateExportCommands, since each
// may change whether there is a chart to export.
void SiteChartPane::Chart(const ReportSite* site) {
  chartedSite_ = site ? WordText(site->name) : QString();
  if (!reportBuilt_ || site == nullptr) {
    chart_->ShowMessage(texts_.selectRow);
    UpdateExportCommands();
    return;
  }
  // A kind without a mapping compares unequal here and goes on to the flow chart.
  if (ToReportKind(selection_.kind) == ReportKind::NightTrend) {
    // The row's own nightly minimums and trend, as the report computed them: nothing to read.
    const ReportGrid& grid = view_.grid();
    // Finds the row by the site's address, not its name, starting below the fixed rows; the first
    // match is charted.
    for (int row = grid.fixedRowCount(); row < grid.rowCount(); ++row) {
      if (grid.RowSite(row) != site) continue;
      // Its first night column is the night ending on the earlier of the report's two days.
      const std::int64_t firstNight = StartOfDay(std::min(selection_.start, selection_.end));
      const std::int64_t lastNight = StartOfDay(std::max(selection_.start, selection_.end));
      // Both end days count: days six apart give 6 + 1 = 7 nights, and the same day twice gives 1.
      // Ordering the days above keeps the difference from going negative when the selection runs
      // backwards.
      const auto nights = static_cast<std::size_t>((lastNight - firstNight) / kSecondsPerDay + 1);
      chart_->SetTrend(TrendChart(grid.Notes(row), site, firstNight, nights));
      UpdateExportCommands();
      return;
    }
    // The site has no row in the present grid, so there is no trend to take.
    chart_->ShowMessage(texts_.selectRow);
    UpdateExportCommands();
    return;
  }
  WaitCursor wait;
  // Read anew, over the period the report was built for, like a row of the report.
  const ReportContext context = installation_.ContextFor(selection_.start, selection_.end);
  StoredChannelSource source(context);
  // A failed read replaces the earlier chart with the no-data text, so an old site's curve is not
  // left under the new site's name.
  auto read = CatchFileFailure(
      [&] { return ReadSiteChart(source, *site, selection_.start, selection_.end); });
  if (read)
    chart_->SetData(std::move(*read));
  else
    chart_->ShowMessage(texts_.noData);
  UpdateExportCommands();
}

void SiteChartPane::ShowSaveFailure(const QString& fileName, int cause) {
  ShowWriteFailure(this, words_, fileName, cause);
}

// Tells the user of a failure itself, so SaveWithDialog can ignore the result.
bool SiteChartPane::SavePng(const QString& fileName) {
  const Status saved = chart_->SavePng(fileName);
  if (saved) return true;
  ShowSaveFailure(fileName, saved.failure().cause);
  return false;
}

bool SiteChartPane::SavePdf(const QString& fileName) {
  const Status saved = chart_->SavePdf(fileName, caption_);
  if (saved) return true;
  ShowSaveFailure(fileName, saved.failure().cause);
  return false;
}

void SiteChartPane::SaveWithDialog(int titleItem, int filterItem, const QString& suffix, bool pdf) {
  // Both places are filled in one call, so a percent sign in the word file's text is not taken for
  // a place; "png" gives a pattern ending in (*.png).
  const QString filter = QStringLiteral("%1 (*.%2)").arg(WordText(words_, filterItem), suffix);
  const QString file = AskFileName(
      this, {pdf ? FileDialogKind::kSaveChartPdf : FileDialogKind::kSaveChartPicture,
             WordText(words_, titleItem), filter, suffix, SuggestedName(suffix), true});
  if (file.isEmpty()) return;
  if (pdf) {
    SavePdf(file);
  } else {
    SavePng(file);
  }
}

void SiteChartPane::Print() {
  // Made on first use and kept, so the printer chosen in the dialog is offered again next time;
  // the orientation is set back to landscape before each dialog.
  if (!printer_) printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
  printer_->setPageOrientation(QPageLayout::Landscape);
  QPrintDialog dialog(printer_.get(), this);
  // The chart is a single page, so a page range would have no meaning.
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
  if (dialog.exec() == QDialog::Accepted) chart_->Render(*printer_, caption_);
}

}  // namespace tallorex::gui
