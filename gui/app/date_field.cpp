// The report toolbar's date field.
#include "gui/app/date_field.h"

#include <QAction>
#include <QCalendarWidget>
#include <QKeyEvent>
#include <QMenu>
#include <QStyle>
#include <QWidgetAction>

#include "core/report/report_selection.h"

namespace tallorex::gui {

DateField::DateField(DateStyle dateStyle, QWidget* parent) : QLineEdit(parent), style_(dateStyle) {
  popup_ = new QMenu(this);
  calendar_ = new QCalendarWidget(popup_);
  calendar_->setDateRange(QDate(1970, 1, 1), QDate(3000, 12, 31));
  auto* holder = new QWidgetAction(popup_);
  holder->setDefaultWidget(calendar_);
  popup_->addAction(holder);
  connect(calendar_, &QCalendarWidget::clicked, this, [this](QDate picked) {
    popup_->close();
    setDate(picked);
    emit dateChanged(date_);
  });
  QAction* open = addAction(style()->standardIcon(QStyle::SP_ArrowDown), TrailingPosition);
  connect(open, &QAction::triggered, this, &DateField::ShowCalendar);
  connect(this, &QLineEdit::textEdited, this, [this] {
    ReadText();
    // A date typed whole clears the mark at once; a refusal is marked when the user leaves the
    // field or presses Enter, not at every keystroke on the way to a date.
    if (valid_) Mark(false);
  });
  // A date typed in a shorter form is shown as every date is once the user is done with it.
  connect(this, &QLineEdit::editingFinished, this, [this] {
    if (valid_ && text() != TextOf(date_)) setText(TextOf(date_));
    Mark(!valid_);
  });
  setDate(QDate(2000, 1, 1));
}

QString DateField::TextOf(const QDate& date) const {
  return QString::fromStdString(
      TypedDateText(CalendarDate{date.year(), date.month(), date.day()}, style_));
}

void DateField::setDate(const QDate& date) {
  if (!date.isValid() || date < QDate(1970, 1, 1) || date > QDate(3000, 12, 31)) return;
  date_ = date;
  valid_ = true;
  setText(TextOf(date));
  Mark(false);
}

void DateField::ReadText() {
  const std::optional<CalendarDate> typed =
      ParsePickerText(text().toLatin1().toStdString(), style_);
  valid_ = typed.has_value();
  if (!typed) return;
  const QDate date(typed->year, typed->month, typed->day);
  if (date == date_) return;
  date_ = date;
  emit dateChanged(date_);
}

void DateField::Mark(bool refused) {
  if (property("refused").toBool() == refused) return;
  setProperty("refused", refused);
  setStyleSheet(refused ? QStringLiteral("QLineEdit { background: #ffd7d7; color: #8b0000; }")
                        : QString());
}

void DateField::ShowCalendar() {
  calendar_->setSelectedDate(date_);
  popup_->popup(mapToGlobal(QPoint(0, height())));
}

void DateField::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier)) {
    ShowCalendar();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void DateField::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  Mark(!valid_);
}

}  // namespace tallorex::gui
