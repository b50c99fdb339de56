// A date field of the report toolbar: the whole text is read in the configured date style
// whenever it is typed, so typing works without choosing a section first and a typed date is
// that date or visibly refused; a calendar pops up from the button at its right.
#pragma once

#include <QDate>
#include <QLineEdit>

#include "core/base/calendar.h"

class QCalendarWidget;
class QMenu;

namespace tallorex::gui {

class DateField : public QLineEdit {
  Q_OBJECT

 public:
  DateField(DateStyle style, QWidget* parent = nullptr);

  // Shows the date in the configured style; a date outside 1970..3000 is not taken.
  void setDate(const QDate& date);
  // The date the text stands for; while the text is refused, the last date it stood for.
  QDate date() const { return date_; }
  // False while the text is not a date of the configured style.
  bool hasValidText() const { return valid_; }
  // The text as it is shown for a date, e.g. as an example of the style.
  QString TextOf(const QDate& date) const;
  // Opens the calendar (also by the button or Alt+Down).
  void ShowCalendar();
  QCalendarWidget* calendar() const { return calendar_; }
  // Marks the field as refused (or clears the mark); `refused()` tells which it shows.
  void Mark(bool refused);
  bool refused() const { return property("refused").toBool(); }

 signals:
  void dateChanged(const QDate& date);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void ReadText();

  DateStyle style_;
  QDate date_;
  bool valid_ = true;
  QMenu* popup_ = nullptr;
  QCalendarWidget* calendar_ = nullptr;
};

}  // namespace tallorex::gui
