// The report toolbar's widgets and their binding to the core model.
#include "gui/app/report_bar.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "gui/app/date_field.h"
#include "core/config/word_file.h"
#include "gui/ui/word_text.h"

namespace tallorex::gui {
namespace {

// "%s: "%s" is not a date ... such as %s.", this program's own word.
constexpr int kDateRefusedItem = 900;

// The width is a minimum measured in average characters of the label's own font, so a longer text
// can still widen the label.
QLabel* Label(QWidget* parent, const QString& text, int chars, Qt::Alignment align) {
  auto* label = new QLabel(text, parent);
  label->setAlignment(align | Qt::AlignVCenter);
  label->setMinimumWidth(label->fontMetrics().averageCharWidth() * chars);
  return label;
}

QDate ToQDate(const CalendarDate& d) { return QDate(d.year, d.month, d.day); }
CalendarDate FromQDate(const QDate& d) { return {d.year(), d.month(), d.day()}; }

}  // namespace

CReportBar::CReportBar(const WordFile& words, DateStyle style, CalendarDate today, QWidget* parent)
    : QToolBar(parent), words_(words), style_(style), model_(today) {
  setObjectName("reportBar");
  setMovable(false);
  setFloatable(false);
  const int charWidth = fontMetrics().averageCharWidth();

  addWidget(Label(this, WordText(words, selection_items::kKindLabel), 15, Qt::AlignCenter));
  kind_ = new QComboBox(this);
  kind_->setMinimumWidth(charWidth * 30);
  model_.FillReportKinds(0);
  // Entries go in in the model's order, because model() passes the box's current index straight to
  // SelectKind.
  for (const auto& entry : model_.kindEntries())
    kind_->addItem(WordText(words, entry.item), entry.data);
  addWidget(kind_);

  auto picker = [&](int labelItem) {
    addWidget(Label(this, WordText(words, labelItem), 15, Qt::AlignCenter));
    auto* edit = new DateField(style, this);
    edit->setObjectName(labelItem == selection_items::kStartLabel ? "startPicker" : "endPicker");
    edit->setMinimumWidth(charWidth * 20);
    edit->setMaximumWidth(charWidth * 24);
    edit->setDate(ToQDate(today));
    addWidget(edit);
    return edit;
  };
  // The picker calls also place the widgets, so their order here is the order on the toolbar.
  start_ = picker(selection_items::kStartLabel);
  end_ = picker(selection_items::kEndLabel);
  addSeparator();
  generate_ = new QPushButton(WordText(words, selection_items::kGenerateButton), this);
  generate_->setMinimumWidth(charWidth * 12);
  addWidget(generate_);
  connect(generate_, &QPushButton::clicked, this, &CReportBar::generateRequested);
  ShowModel();
}

// Copies the kind and both dates from the widgets into the model before returning it, so a caller
// works with what is on screen. Later edits in the widgets reach the model only at the next call.
ReportBarModel& CReportBar::model() {
  model_.SelectKind(kind_->currentIndex());
  model_.SetStartPicker(FromQDate(start_->date()));
  model_.SetEndPicker(FromQDate(end_->date()));
  return model_;
}

// The opposite direction to model(): the widgets take the model's values.
void CReportBar::ShowModel() {
  kind_->setCurrentIndex(model_.selectedKindIndex());
  start_->setDate(ToQDate(model_.startPicker()));
  end_->setDate(ToQDate(model_.endPicker()));
}

// Changes model_ directly and then updates the widgets. Without ShowModel() the next model() call
// would read the old widget values back over the new selection.
void CReportBar::SetReportSelection(int kindIndex, PickerDate start, PickerDate end) {
  model_.SetReportSelection(kindIndex, start, end);
  ShowModel();
}

// The start picker is checked first, so it is the one returned when both texts are invalid; null
// means both are valid.
DateField* CReportBar::RefusedPicker() const {
  for (DateField* picker : {start_, end_})
    if (!picker->hasValidText()) return picker;
  return nullptr;
}

QString CReportBar::RefusalText(const DateField* picker) const {
  // A picker other than start_ is named with the end label.
  const int label =
      picker == start_ ? selection_items::kStartLabel : selection_items::kEndLabel;
  QString text = WordText(words_, kDateRefusedItem);
  // The word text is never used as a format: its places are filled in order.
  const QString example = picker->TextOf(QDate(2026, 11, 20));
  // Filled in order: the picker's label, the text as typed, then a sample date in the picker's own
  // style, whose day 20 cannot be mistaken for a month. A text with fewer places leaves the
  // remaining values out.
  for (const QString& value : {WordText(words_, label), picker->text(), example}) {
    const auto at = text.indexOf(QLatin1String("%s"));
    if (at < 0) break;
    text.replace(at, 2, value);
  }
  return text;
}

// Goes through model() so that the summary describes the current widget values, which is why it
// cannot be const.
std::string CReportBar::GetReportSummary() { return model().GetReportSummary(words_, style_); }

}  // namespace tallorex::gui
