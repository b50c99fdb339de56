// The desktop program.
#include <QApplication>

#include "app/application.h"
#include "platform/heap.h"

int main(int argc, char** argv) {
  tallorex::platform::TuneHeapForReports();
  QApplication app(argc, argv);
  QCoreApplication::setOrganizationName("Local AppWizard-Generated Applications");
  QCoreApplication::setApplicationName("Tallorex");
  tallorex::gui::CTallorexApp tallorex;
  if (!tallorex.InitInstance()) return 0;
  return app.exec();
}
