// The report settings, kept and edited.
#include "gui/app/report_settings.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLocale>
#include <QSettings>
#include <cmath>

#include "gui/ui/dialog_buttons.h"
#include "gui/ui/word_text.h"

namespace tallorex::gui {
namespace {

// This program's own words: the dialog's title and its three fields.
constexpr int kDialogTitleItem = 982;
constexpr int kCompletenessItem = 983;
constexpr int kRiseLitresItem = 984;
constexpr int kRisePercentItem = 985;

// Ranges of the three settings.
constexpr double kMaxPercent = 100;
constexpr double kMaxRiseLitres = 1000;
constexpr double kMaxRisePercent = 1000;

// The result lies between 0 and `high`, both included, or is the fallback. With `high` 100, a
// stored 100 is kept and a stored 100.5 gives the fallback.
double Kept(const QSettings& settings, const char* key, double fallback, double high) {
  bool number = false;
  const double value = settings.value(QLatin1String(key)).toDouble(&number);
  // The finiteness test is needed beside the bounds: the text "nan" converts to a number, and NaN
  // compares false with both limits, so it would pass as a threshold.
  if (!number || !std::isfinite(value) || value < 0 || value > high) return fallback;
  return value;
}

QDoubleSpinBox* NumberBox(QWidget* parent, const char* name, double value, double high,
                          int decimals, double step) {
  auto* box = new QDoubleSpinBox(parent);
  box->setObjectName(QLatin1String(name));
  // A '.' whatever the locale, as the reports show their figures.
  box->setLocale(QLocale::c());
  // Range and decimals go in before the value, because setValue clamps and rounds to whatever is
  // set at that moment. Under Qt's defaults (0 to 99.99, two decimals) a kept 250 would turn into
  // 99.99.
  box->setRange(0, high);
  box->setDecimals(decimals);
  box->setSingleStep(step);
  box->setValue(value);
  return box;
}

}  // namespace

// Only the rise thresholds travel this way; the completeness percentage reaches the grid's marks
// through Rule().
ReportOptions ReportSettings::Options() const {
  ReportOptions options;
  options.rise = rise;
  return options;
}

ReportSettings LoadReportSettings() {
  // A default-constructed QSettings finds its store by the application's organization and program
  // names, so loading and saving must run under the same ones.
  const QSettings settings;
  const ReportSettings defaults;
  ReportSettings kept;
  kept.completenessPercent =
      Kept(settings, kCompletenessKey, defaults.completenessPercent, kMaxPercent);
  kept.rise.absolute = Kept(settings, kRiseLitresKey, defaults.rise.absolute, kMaxRiseLitres);
  kept.rise.percent = Kept(settings, kRisePercentKey, defaults.rise.percent, kMaxRisePercent);
  return kept;
}

void SaveReportSettings(const ReportSettings& kept) {
  QSettings settings;
  // Values are stored unchecked; the range test takes place in Kept at the next load.
  settings.setValue(QLatin1String(kCompletenessKey), kept.completenessPercent);
  settings.setValue(QLatin1String(kRiseLitresKey), kept.rise.absolute);
  settings.setValue(QLatin1String(kRisePercentKey), kept.rise.percent);
}

ReportSettingsDialog::ReportSettingsDialog(const WordFile& words, const ReportSettings& settings,
                                           QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("reportSettingsDialog"));
  setWindowTitle(WordText(words, kDialogTitleItem));
  auto* form = new QFormLayout(this);
  completeness_ =
      NumberBox(this, "completenessPercent", settings.completenessPercent, kMaxPercent, 1, 1);
  riseLitres_ = NumberBox(this, "riseLitres", settings.rise.absolute, kMaxRiseLitres, 3, 0.1);
  risePercent_ = NumberBox(this, "risePercent", settings.rise.percent, kMaxRisePercent, 1, 1);
  form->addRow(WordText(words, kCompletenessItem), completeness_);
  form->addRow(WordText(words, kRiseLitresItem), riseLitres_);
  form->addRow(WordText(words, kRisePercentItem), risePercent_);
  QDialogButtonBox* buttons = OkCancelButtons(words, *this);
  form->addRow(buttons);
}

// Reads the boxes as they stand and stores nothing; the caller passes the result on. A value with
// more decimals than its box comes back rounded, so 12.34 percent returns as 12.3.
ReportSettings ReportSettingsDialog::settings() const {
  ReportSettings chosen;
  chosen.completenessPercent = completeness_->value();
  chosen.rise.absolute = riseLitres_->value();
  chosen.rise.percent = risePercent_->value();
  return chosen;
}

}  // namespace tallorex::gui
