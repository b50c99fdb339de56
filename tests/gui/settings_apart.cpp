// Every window test program keeps its settings in a temporary folder of its own, made when its
// application object starts: two runs of one program at once (a repeat, another build's tests)
// would otherwise read and write the same settings file, and each would see the other's values.
#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

namespace {

void KeepSettingsApart() {
  static QTemporaryDir folder;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder.path());
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(KeepSettingsApart)
