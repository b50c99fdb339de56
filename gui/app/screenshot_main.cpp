// tallorex-screenshot: opens the main window on an installation, generates a report and writes
// pictures of the window and of the print preview, so that anyone can look at what a user sees.
//   tallorex-screenshot --install DIR --from YYYY-MM-DD --to YYYY-MM-DD [--kind 0|1] --out DIR
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTimer>
#include <iostream>

#include "app/main_frame.h"
#include "app/report_bar.h"
#include "app/site_range_bar.h"
#include "config/system_config.h"
#include "config/word_file.h"
#include "report/tallorex_view.h"

namespace {

QString Value(const QStringList& args, const QString& name, const QString& fallback = {}) {
  int i = static_cast<int>(args.indexOf(name));
  return i >= 0 && i + 1 < args.size() ? args[i + 1] : fallback;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  const QString install = Value(args, "--install");
  const QString out = Value(args, "--out", ".");
  const QDate from = QDate::fromString(Value(args, "--from"), Qt::ISODate);
  const QDate to = QDate::fromString(Value(args, "--to"), Qt::ISODate);
  const int kind = Value(args, "--kind", "0").toInt();
  if (install.isEmpty() || !from.isValid() || !to.isValid()) {
    std::cerr << "usage: tallorex-screenshot --install DIR --from YYYY-MM-DD --to YYYY-MM-DD "
                 "[--kind 0|1] [--out DIR]\n";
    return 2;
  }
  const QString outDir = QDir(out).absolutePath();
  if (::chdir(install.toLocal8Bit().constData()) != 0) {
    std::cerr << "cannot enter " << install.toStdString() << "\n";
    return 2;
  }
  tallorex::WordFile words;
  words.LoadWordFiles(tallorex::kTallorexWordSets);
  tallorex::SystemConfig config;
  config.Load(words);

  tallorex::gui::CMainFrame frame(words, config);
  frame.resize(1280, 800);
  frame.show();
  frame.reportBar()->kindBox()->setCurrentIndex(kind);
  frame.reportBar()->startPicker()->setDate(from);
  frame.reportBar()->endPicker()->setDate(to);
  QComboBox* last = frame.siteRangeBar()->lastBox();
  last->setCurrentIndex(last->count() - 1);
  frame.Generate();
  QApplication::processEvents();
  if (!frame.grab().save(outDir + "/main-window.png")) return 1;

  QPrinter printer(QPrinter::HighResolution);
  QPrintPreviewDialog preview(&printer, &frame);
  preview.resize(1000, 800);
  QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &frame,
                   [&](QPrinter* p) { frame.view()->Render(*p, frame.caption()); });
  QTimer::singleShot(500, &preview, [&] {
    preview.grab().save(outDir + "/print-preview.png");
    preview.accept();
  });
  preview.exec();
  std::cout << "wrote " << outDir.toStdString() << "/main-window.png and print-preview.png\n";
  return 0;
}
