// tallorex-screenshot: opens the main window on an installation, generates a report and writes
// pictures of the window, of the print preview and of the flow chart of a leaking site (the first
// the demo's manifest names), so that anyone can look at what a user sees.
//   tallorex-screenshot --install DIR --from YYYY-MM-DD --to YYYY-MM-DD [--kind 0|1|2] --out DIR
//                       [--chart SITE]   (the site whose chart is taken; default: a leaking one)
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTableView>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTimer>
#include <iostream>

#include "gui/app/date_field.h"
#include "gui/app/main_frame.h"
#include "gui/app/report_bar.h"
#include "gui/app/site_range_bar.h"
#include "gui/chart/site_chart_pane.h"
#include "core/config/system_config.h"
#include "core/config/word_file.h"
#include "core/installation/installation.h"
#include "gui/report/report_grid_model.h"
#include "gui/report/tallorex_view.h"
#include "gui/suite/suite_library.h"
#include "gui/ui/help_bar.h"
#include "gui/ui/startup_dialog.h"
#include "gui/ui/support_dialog.h"

#include <QLineEdit>

namespace {

// Takes the argument right after the first occurrence of `name`. A name that is absent or stands
// last on the command line gives the fallback.
QString Value(const QStringList& args, const QString& name, const QString& fallback = {}) {
  int i = static_cast<int>(args.indexOf(name));
  return i >= 0 && i + 1 < args.size() ? args[i + 1] : fallback;
}

// The first site the demo manifest lists with a leak; empty when there is none.
QString LeakingSite() {
  // The name is relative, so this finds the manifest only after main has changed into the
  // installation directory.
  QFile manifest("tallorex-demo.txt");
  if (!manifest.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  while (!manifest.atEnd()) {
    const QStringList fields = QString::fromLatin1(manifest.readLine()).trimmed().split('\t');
    // A line counts when it has at least four tab-separated fields, does not start with '#' and
    // mentions "leak" in its fourth field. The size test comes first because the later tests index
    // the list.
    if (fields.size() >= 4 && !fields[0].startsWith('#') && fields[3].contains("leak"))
      return fields[0];
  }
  return {};
}

// Selects the grid row of `site` (the pane follows the current row) and shows the chart pane.
bool ChartSite(tallorex::gui::CMainFrame& frame, const QString& site) {
  // Rows are looked up through the view, so the report must have been generated first. Returns
  // false when no row belongs to the site, which main treats as having no chart to take.
  tallorex::gui::CTallorexView* view = frame.view();
  for (int row = 0; row < view->model()->rowCount(); ++row) {
    const tallorex::ReportSite* entry = view->SiteOfRow(view->model()->GridRow(row));
    // Rows that stand for no site give a null entry and are passed over before the name is read.
    if (entry == nullptr || QString::fromLatin1(entry->name.c_str()) != site) continue;
    // The site is shown explicitly as well as selected: when its row is already the current one,
    // setting the index again signals no change that the pane could follow.
    frame.siteChart()->ShowSite(entry);
    view->table()->setCurrentIndex(view->model()->index(row, 0));
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // Qt needs the application object before any widget or pixmap is made, and arguments() returns
  // the list without the options Qt has taken for itself.
  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  const QString install = Value(args, "--install");
  const QString out = Value(args, "--out", ".");
  const QDate from = QDate::fromString(Value(args, "--from"), Qt::ISODate);
  const QDate to = QDate::fromString(Value(args, "--to"), Qt::ISODate);
  const int kind = Value(args, "--kind", "0").toInt();
  if (install.isEmpty() || !from.isValid() || !to.isValid()) {
    std::cerr << "usage: tallorex-screenshot --install DIR --from YYYY-MM-DD --to YYYY-MM-DD "
                 "[--kind 0|1|2] [--out DIR]\n";
    return 2;
  }
  // Made absolute before the change of directory below; otherwise a relative --out, such as the
  // default ".", would put the pictures inside the installation.
  const QString outDir = QDir(out).absolutePath();
  // From here on relative file names resolve inside the installation, which LeakingSite relies on.
  // Failures up to the opening of the installation exit with 2, failed pictures with 1.
  if (::chdir(install.toLocal8Bit().constData()) != 0) {
    std::cerr << "cannot enter " << install.toStdString() << "\n";
    return 2;
  }
  tallorex::FileAccess files;
  auto installation = tallorex::Installation::Open(files, {});
  if (!installation) return 2;
  const tallorex::WordFile& words = (*installation)->words();
  tallorex::SystemConfig& config = (*installation)->config();

  tallorex::gui::CMainFrame frame(**installation);
  frame.resize(1280, 800);
  frame.show();
  frame.reportBar()->kindBox()->setCurrentIndex(kind);
  frame.reportBar()->startPicker()->setDate(from);
  frame.reportBar()->endPicker()->setDate(to);
  QComboBox* last = frame.siteRangeBar()->lastBox();
  // The last entry widens the report to the end of the site list. The box reports changes made by
  // code too, so the choice reaches the range model; with an empty list the index is -1, which the
  // bar ignores.
  last->setCurrentIndex(last->count() - 1);
  frame.Generate();
  // The cast gives null when the help bar is some other widget, and the sample search is then left
  // out.
  if (auto* help = qobject_cast<tallorex::gui::HelpBar*>(frame.helpBar())) {
    help->searchEdit()->setText("night");
    help->Search();
  }
  // Lets the pending layout and paint events run, so that the picture shows the finished window
  // and not its state before the report and search were filled in.
  QApplication::processEvents();
  if (!frame.grab().save(outDir + "/main-window.png")) return 1;

  // Uses show() and not exec(), which would wait for a user. The dialog is hidden again so that
  // each picture is taken with just one of them open.
  auto grabDialog = [&](QDialog& dialog, const QString& name) {
    dialog.show();
    QApplication::processEvents();
    dialog.grab().save(outDir + "/" + name);
    dialog.hide();
  };
  auto startup = tallorex::gui::MakeStartupDialog(words, config, "V4.84", &frame);
  grabDialog(*startup, "startup-dialog.png");
  auto about = tallorex::gui::MakeAboutDialog(
      words, "V4.84",
      {{QString::fromStdString(config.StartDirectory()), std::nullopt},
       {" ", std::nullopt},
       {"SysConfig.DLL", tallorex::gui::SuiteLibraryVersionText()},
       {"SetupConfig.DLL", tallorex::gui::SuiteLibraryVersionText()}},
      &frame);
  grabDialog(*about, "about-box.png");
  // This dialog lives on the stack with the frame as its parent. Being declared after the frame it
  // is destroyed first and leaves the frame's child list, so the frame does not delete it again.
  tallorex::gui::SupportDialog support(tallorex::gui::SupportTextsFromWords(words), &frame);
  grabDialog(support, "support-dialog.png");

  QPrinter printer(QPrinter::HighResolution);
  QPrintPreviewDialog preview(&printer, &frame);
  preview.resize(1000, 800);
  QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &frame,
                   [&](QPrinter* p) { frame.view()->Render(*p, frame.caption()); });
  // Has to be armed before exec(), which blocks in its own event loop. Half a second later the
  // timer takes the picture, and accept() ends the loop so that the program goes on.
  QTimer::singleShot(500, &preview, [&] {
    preview.grab().save(outDir + "/print-preview.png");
    preview.accept();
  });
  preview.exec();
  std::cout << "wrote main-window.png, print-preview.png, startup-dialog.png, about-box.png and "
               "support-dialog.png into "
            << outDir.toStdString() << "\n";

  // The fallback is an ordinary argument, so the manifest is read even when --chart names a site.
  const QString leak = Value(args, "--chart", LeakingSite());
  // A report without such a site is a normal outcome: the pictures written so far stand and the
  // exit code is 0.
  if (leak.isEmpty() || !ChartSite(frame, leak)) {
    std::cout << "no leaking site in the report: no chart pictures\n";
    return 0;
  }
  // The resize also bears on SavePng below, which uses the chart's shown size when that is large
  // enough and a fixed size otherwise.
  frame.resize(1280, 1000);
  QApplication::processEvents();
  if (!frame.grab().save(outDir + "/main-window-chart.png")) return 1;
  if (!frame.siteChart()->chart()->SavePng(outDir + "/site-chart.png").ok()) return 1;
  if (!frame.siteChart()->chart()->SavePdf(outDir + "/site-chart.pdf", frame.caption()).ok())
    return 1;
  // A printer of its own, so that the landscape setting applies to the chart alone.
  QPrinter chartPrinter(QPrinter::HighResolution);
  chartPrinter.setPageOrientation(QPageLayout::Landscape);
  QPrintPreviewDialog chartPreview(&chartPrinter, &frame);
  chartPreview.resize(1000, 800);
  QObject::connect(&chartPreview, &QPrintPreviewDialog::paintRequested, &frame, [&](QPrinter* p) {
    frame.siteChart()->chart()->Render(*p, frame.caption());
  });
  // The same order as for the report's preview: timer first, then the blocking exec().
  QTimer::singleShot(500, &chartPreview, [&] {
    chartPreview.grab().save(outDir + "/chart-print-preview.png");
    chartPreview.accept();
  });
  chartPreview.exec();
  std::cout << "wrote the chart of " << leak.toStdString()
            << ": main-window-chart.png, site-chart.png, site-chart.pdf, chart-print-preview.png\n";
  return 0;
}
