// The report settings the user keeps between runs: below what share of readings a site is
// marked incomplete, and from what rise the night-flow trend calls a site rising; kept in the
// program's settings and edited in a small dialog.
#pragma once

#include <QDialog>

#include "core/report/night_trend.h"
#include "core/report/report_layouts.h"
#include "gui/report/report_marks.h"

class QDoubleSpinBox;

namespace tallorex {
class WordFile;
}

namespace tallorex::gui {

struct ReportSettings {
  double completenessPercent = kDefaultCompletenessPercent;
  RiseThresholds rise;

  bool operator==(const ReportSettings& other) const {
    return completenessPercent == other.completenessPercent &&
           rise.absolute == other.rise.absolute && rise.percent == other.rise.percent;
  }

  // What a report run and the grid's marks take of them.
  ReportOptions Options() const;
  MarkRule Rule() const { return MarkRule{completenessPercent}; }
};

// The settings keys.
inline constexpr const char* kCompletenessKey = "Reports/CompletenessPercent";
inline constexpr const char* kRiseLitresKey = "Reports/RiseLitresPerSecond";
inline constexpr const char* kRisePercentKey = "Reports/RisePercent";

// The kept settings; each that is missing, not a number or out of its range reads as its
// default, so a damaged settings file never gives a report a threshold nobody chose.
ReportSettings LoadReportSettings();
void SaveReportSettings(const ReportSettings& settings);

class ReportSettingsDialog : public QDialog {
  Q_OBJECT

 public:
  ReportSettingsDialog(const WordFile& words, const ReportSettings& settings,
                       QWidget* parent = nullptr);

  ReportSettings settings() const;
  QDoubleSpinBox* completenessBox() const { return completeness_; }
  QDoubleSpinBox* riseLitresBox() const { return riseLitres_; }
  QDoubleSpinBox* risePercentBox() const { return risePercent_; }

 private:
  QDoubleSpinBox* completeness_;
  QDoubleSpinBox* riseLitres_;
  QDoubleSpinBox* risePercent_;
};

}  // namespace tallorex::gui
