// The workbook export command of the desktop program.
#include "gui/exchange/workbook_export.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QIcon>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>

#include "gui/ui/commands.h"
#include "core/config/word_file.h"
#include "core/report/report_layouts.h"
#include "gui/report/report_grid_model.h"
#include "gui/report/tallorex_view.h"
#include "gui/ui/file_dialogs.h"
#include "gui/ui/word_text.h"

namespace tallorex::gui {
namespace {

namespace items {
constexpr int kFlowSummaryName = 806;
constexpr int kDailyBalanceName = 807;
constexpr int kSaveWorkbook = 833;
constexpr int kSaveWorkbookTip = 834;
constexpr int kDialogTitle = 835;
constexpr int kFilter = 836;
}  // namespace items

// Packs the colour as 0xRRGGBB, masking off the alpha byte that QColor::rgb() puts on top:
// QColor(40, 60, 90) gives 0x283C5A. An invalid colour yields `fallback`.
std::uint32_t RgbOf(const QColor& colour, std::uint32_t fallback) {
  return colour.isValid() ? static_cast<std::uint32_t>(colour.rgb() & 0xFFFFFF) : fallback;
}

}  // namespace

QIcon WorkbookIcon() {
  // A sheet with a green title band and a bold "x", in the main toolbar's style.
  QIcon icon;
  // Two pixmaps, 24x20 and 48x40, let QIcon choose the finer one on dense screens. The painter is
  // scaled instead of the coordinates, so one set of numbers draws both.
  for (int scale : {1, 2}) {
    QPixmap pixmap(24 * scale, 20 * scale);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    p.setPen(QPen(QColor(40, 60, 90), 1.2));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(5.5, 2.5, 15, 15));
    p.setBrush(QColor(30, 120, 70));
    p.drawRect(QRectF(1.5, 5.5, 10, 10));
    p.setPen(QPen(Qt::white, 1.8));
    p.drawLine(QPointF(4, 8), QPointF(9, 13));
    p.drawLine(QPointF(9, 8), QPointF(4, 13));
    p.setPen(QPen(QColor(40, 60, 90), 0.8));
    for (double y : {7.5, 11.0, 14.5}) p.drawLine(QPointF(13, y), QPointF(19, y));
    // The painter must let go of the pixmap before the icon takes it.
    p.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

QAction* AddWorkbookAction(const WordFile& words, QObject* parent) {
  auto* action = new QAction(WorkbookIcon(), WordText(words, items::kSaveWorkbook), parent);
  // The command travels in the action's data as an int, so a handler can tell from the action
  // alone what to run; nothing is connected here.
  action->setData(static_cast<int>(Command::SaveWorkbook));
  action->setToolTip(WordText(words, items::kSaveWorkbookTip));
  action->setStatusTip(WordText(words, items::kSaveWorkbookTip));
  return action;
}

// A report without a kind keeps the default sheet name and period of XlsxReportInfo; the caption
// and colours are filled in either way.
XlsxReportInfo WorkbookInfo(const CTallorexView& view, const GenerateRequest& report,
                            const WordFile& words, DateStyle style) {
  XlsxReportInfo info;
  if (report.kind) {
    info.sheetName =
        words.GetItem(*report.kind == ReportKind::DailyBalance ? items::kDailyBalanceName
                                                               : items::kFlowSummaryName);
    info.period = ReportPeriodText(report.selection.start, report.selection.end, style);
  }
  info.caption = report.caption;
  // The colours are those the model was given at its last BeginRebuild, not the current palette's,
  // so the workbook matches the grid shown. Each default is passed as its own fallback and so
  // survives an unset colour.
  const CellColours& colours = view.model()->colours();
  info.colours.buttonFace = RgbOf(colours.buttonFace, info.colours.buttonFace);
  info.colours.windowText = RgbOf(colours.windowText, info.colours.windowText);
  return info;
}

XlsxSaveResult SaveReportWorkbook(const CTallorexView& view, const QString& path,
                                  const GenerateRequest& report, const WordFile& words,
                                  DateStyle style) {
  const std::string file = QFile::encodeName(path).toStdString();
  const XlsxReportInfo info = WorkbookInfo(view, report, words, style);
  // Without a kind the grid is written as it stands; otherwise WorkbookGrid first derives the grid
  // to write from the one shown.
  if (!report.kind) return SaveXlsx(view.grid(), file, info);
  return SaveXlsx(WorkbookGrid(*report.kind, view.grid(), words), file, info);
}

QString AskWorkbookFile(QWidget* parent, const WordFile& words, const QString& suggestedName) {
  // The word file supplies only the filter's description; the pattern is added here.
  return AskFileName(parent, {FileDialogKind::kSaveWorkbook, WordText(words, items::kDialogTitle),
                              QStringLiteral("%1 (*.xlsx)").arg(WordText(words, items::kFilter)),
                              QStringLiteral("xlsx"), suggestedName, true});
}

}  // namespace tallorex::gui
