// The report toolbar: report kind, start and end date pickers and the Generate button, a thin
// view of the core report-bar model.
#pragma once

#include <QToolBar>

#include "core/base/calendar.h"
#include "core/report/report_selection.h"

class QComboBox;
class QPushButton;
class QLabel;

namespace tallorex {
class WordFile;
}

namespace tallorex::gui {

class DateField;

class CReportBar : public QToolBar {
  Q_OBJECT

 public:
  CReportBar(const WordFile& words, DateStyle style, CalendarDate today, QWidget* parent = nullptr);

  // The model as the widgets show it now.
  ReportBarModel& model();
  // Shows the model's state in the widgets (after a report configuration was opened).
  void ShowModel();
  void SetReportSelection(int kindIndex, PickerDate start, PickerDate end);
  ReportSelection GetReportSelection() { return model().GetReportSelection(); }
  std::string GetReportSummary();

  QComboBox* kindBox() const { return kind_; }
  DateField* startPicker() const { return start_; }
  DateField* endPicker() const { return end_; }
  // The first date field whose text is not a date, with the message that names it; none when
  // both hold dates.
  DateField* RefusedPicker() const;
  QString RefusalText(const DateField* picker) const;
  QPushButton* generateButton() const { return generate_; }

 signals:
  void generateRequested();

 private:
  const WordFile& words_;
  DateStyle style_;
  ReportBarModel model_;
  QComboBox* kind_;
  DateField* start_;
  DateField* end_;
  QPushButton* generate_;
};

}  // namespace tallorex::gui
