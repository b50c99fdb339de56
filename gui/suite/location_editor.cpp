// The site-location editor's dialog: its fields, labels and refusals from the word set.
#include "gui/suite/location_editor.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QVBoxLayout>

#include "core/config/word_file.h"
#include "gui/ui/dialog_buttons.h"
#include "gui/ui/word_text.h"

namespace tallorex::gui {

namespace {

// Word-file items whose texts fit the dialog.
constexpr int kEditLocationItem = 829;
// This program's own words: the fields with their units, the channel kinds, the refusals and
// the question before the shared database is written.
constexpr int kReferenceFlowItem = 901;
// The volume, property count and channel items take a number as argument, so one text serves each
// numbered group.
constexpr int kAnnualVolumeItem = 902;
constexpr int kPropertyCountItem = 903;
constexpr int kExceptionalNightUseItem = 904;
constexpr int kNightWindowStartItem = 905;
constexpr int kNightWindowEndItem = 906;
constexpr int kChannelKindsItem = 907;
constexpr int kChannelItem = 908;
constexpr int kNotReportedItem = 909;
constexpr int kLastReadingItem = 910;
constexpr int kFlowItem = 911;
constexpr int kKeptAsStoredItem = 912;
constexpr int kNumberRefusedItem = 913;
constexpr int kCountRefusedItem = 914;
constexpr int kTimeRefusedItem = 915;
constexpr int kChannelRefusedItem = 916;
constexpr int kConfirmWriteItem = 917;


// Kind 0 is a channel left out of the report. A code without a text of its own is shown by its
// number, so the user can still tell which value is stored.
QString ChannelKindText(const WordFile& words, std::int16_t kind) {
  switch (kind) {
    case 0:
      return WordText(words, kNotReportedItem);
    case kLastReadingChannelKind:
      return WordText(words, kLastReadingItem);
    case kFlowChannelKind:
      return WordText(words, kFlowItem);
    default:
      return WordTextWith(words, kKeptAsStoredItem, {QString::number(kind)});
  }
}

// The field's label as the editor shows it, with its unit.
QString FieldLabel(const WordFile& words, LocationField field, int item) {
  // `item` counts from 0 but the labels count from 1: the third annual volume has item 2 and shows
  // "3". Fields that exist once ignore it.
  const QString number = QString::number(item + 1);
  switch (field) {
    case LocationField::kNone:
      return {};
    case LocationField::kReferenceFlow:
      return WordText(words, kReferenceFlowItem);
    case LocationField::kAnnualVolume:
      return WordTextWith(words, kAnnualVolumeItem, {number});
    case LocationField::kPropertyCount:
      return WordTextWith(words, kPropertyCountItem, {number});
    case LocationField::kExceptionalNightUse:
      return WordText(words, kExceptionalNightUseItem);
    case LocationField::kNightWindowStart:
      return WordText(words, kNightWindowStartItem);
    case LocationField::kNightWindowEnd:
      return WordText(words, kNightWindowEndItem);
    case LocationField::kChannelKind:
      return WordTextWith(words, kChannelItem, {number});
  }
  return {};
}

// Gives the refusal for the field the parser rejected, worded by the sort of value expected: a
// number, a count or a time. kNone gives empty text, which accept() reads as no refusal.
QString FieldError(const WordFile& words, LocationField field, int item) {
  const QString label = FieldLabel(words, field, item);
  switch (field) {
    case LocationField::kNone:
      return {};
    case LocationField::kReferenceFlow:
    case LocationField::kAnnualVolume:
    case LocationField::kExceptionalNightUse:
      return WordTextWith(words, kNumberRefusedItem, {label});
    case LocationField::kPropertyCount:
      return WordTextWith(words, kCountRefusedItem, {label});
    case LocationField::kNightWindowStart:
    case LocationField::kNightWindowEnd:
      return WordTextWith(words, kTimeRefusedItem, {label});
    case LocationField::kChannelKind:
      // This text is given the bare channel number, not the whole label: item 4 passes "5".
      return WordTextWith(words, kChannelRefusedItem, {QString::number(item + 1)});
  }
  return {};
}

}  // namespace

// The figures are copied twice: `original_` stays as given, to detect an unchanged edit, and
// `accepted_` is replaced once an accept succeeds. `words` is held by reference and must outlive
// the dialog.
LocationEditor::LocationEditor(const WordFile& words, const QString& siteName,
                               const LocationFigures& figures, Save save,
                               const QString& databaseFile, QWidget* parent)
    : QDialog(parent),
      words_(words),
      siteName_(siteName),
      databaseFile_(databaseFile),
      original_(figures),
      accepted_(figures),
      save_(std::move(save)) {
  setWindowTitle(QStringLiteral("%1: %2").arg(
      WordTextOr(words, kEditLocationItem, QStringLiteral("Edit location")), siteName));
  // The default question, which SetConfirm can replace. No is the preset button, so pressing Enter
  // does not write to the shared database, and any answer other than Yes counts as a refusal.
  confirm_ = [this](const QString& question) {
    return QMessageBox::question(this, windowTitle(), question, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
  };
  // The fields start from the core's text form of the figures; accept() sends the edited texts
  // back through the matching parser.
  const LocationTexts texts = TextsOfFigures(figures);

  auto* form = new QFormLayout;
  auto addRow = [&](LocationField field, int item, QLineEdit* edit) {
    form->addRow(FieldLabel(words, field, item), edit);
  };
  referenceFlow_ = AddEdit(QStringLiteral("referenceFlow"), texts.referenceFlow);
  addRow(LocationField::kReferenceFlow, 0, referenceFlow_);
  for (int i = 0; i < 3; ++i) {
    const auto k = static_cast<std::size_t>(i);
    // Object names count from 1 like the labels, so index 0 is "annualVolume1".
    annualVolumes_[k] =
        AddEdit(QStringLiteral("annualVolume%1").arg(i + 1), texts.annualVolumes[k]);
    addRow(LocationField::kAnnualVolume, i, annualVolumes_[k]);
  }
  for (int i = 0; i < 3; ++i) {
    const auto k = static_cast<std::size_t>(i);
    propertyCounts_[k] =
        AddEdit(QStringLiteral("propertyCount%1").arg(i + 1), texts.propertyCounts[k]);
    addRow(LocationField::kPropertyCount, i, propertyCounts_[k]);
  }
  exceptionalNightUse_ = AddEdit(QStringLiteral("exceptionalNightUse"), texts.exceptionalNightUse);
  addRow(LocationField::kExceptionalNightUse, 0, exceptionalNightUse_);
  nightStart_ = AddEdit(QStringLiteral("nightWindowStart"), texts.nightWindowStart);
  nightStart_->setPlaceholderText(QStringLiteral("HH:MM"));
  addRow(LocationField::kNightWindowStart, 0, nightStart_);
  nightEnd_ = AddEdit(QStringLiteral("nightWindowEnd"), texts.nightWindowEnd);
  nightEnd_->setPlaceholderText(QStringLiteral("HH:MM"));
  addRow(LocationField::kNightWindowEnd, 0, nightEnd_);

  auto* channels = new QGroupBox(WordText(words, kChannelKindsItem), this);
  auto* grid = new QGridLayout(channels);
  for (int i = 0; i < kChannelCount; ++i) {
    const auto k = static_cast<std::size_t>(i);
    auto* box = new QComboBox(channels);
    box->setObjectName(QStringLiteral("channelKind%1").arg(i + 1));
    // Each entry carries its code as an int. findData() below searches for an int and texts()
    // reads one back, so the type must stay the same in all three places.
    for (std::int16_t kind : kKnownChannelKinds)
      box->addItem(ChannelKindText(words, kind), int{kind});
    // A code the editor does not know stays selectable, so leaving the channel alone keeps it.
    if (box->findData(int{figures.channelKinds[k]}) < 0)
      box->addItem(ChannelKindText(words, figures.channelKinds[k]), int{figures.channelKinds[k]});
    // The lookup cannot fail here, because a missing code has just been added; the box therefore
    // starts on the stored kind and not blank.
    box->setCurrentIndex(box->findData(int{figures.channelKinds[k]}));
    channelKinds_[k] = box;
    // Channels run down in blocks of eight, each block using two grid columns, label then box.
    // Channel index 9 goes to row 1 with its label in column 2 and its box in column 3.
    const int row = i % 8;
    const int column = i / 8 * 2;
    grid->addWidget(new QLabel(FieldLabel(words, LocationField::kChannelKind, i), channels), row,
                    column);
    grid->addWidget(box, row, column + 1);
  }

  errorLabel_ = new QLabel(this);
  errorLabel_->setObjectName(QStringLiteral("error"));
  errorLabel_->setWordWrap(true);
  errorLabel_->setStyleSheet(QStringLiteral("color: #b00020;"));
  // Stays hidden until accept() refuses something; errorText() depends on this state.
  errorLabel_->hide();

  QDialogButtonBox* buttons = OkCancelButtons(words, *this);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(channels);
  layout->addWidget(errorLabel_);
  layout->addWidget(buttons);
}

// Names the site and the database file, so the user sees what is about to be overwritten and
// where.
QString LocationEditor::ConfirmationText() const {
  return WordTextWith(words_, kConfirmWriteItem, {siteName_, databaseFile_});
}

// The edit is owned by the dialog through its parent. The text is read as Latin-1, and texts()
// converts back with the same encoding, so the two must be changed together.
QLineEdit* LocationEditor::AddEdit(const QString& name, const std::string& text) {
  auto* edit = new QLineEdit(QString::fromLatin1(text.c_str()), this);
  edit->setObjectName(name);
  return edit;
}

// Collects the fields just as they stand, without trimming or checking; judging them is left to
// ParseLocationTexts.
LocationTexts LocationEditor::texts() const {
  auto text = [](const QLineEdit* edit) { return edit->text().toLatin1().toStdString(); };
  LocationTexts t;
  t.referenceFlow = text(referenceFlow_);
  for (std::size_t i = 0; i < 3; ++i) {
    t.annualVolumes[i] = text(annualVolumes_[i]);
    t.propertyCounts[i] = text(propertyCounts_[i]);
  }
  t.exceptionalNightUse = text(exceptionalNightUse_);
  t.nightWindowStart = text(nightStart_);
  t.nightWindowEnd = text(nightEnd_);
  // The kind is read from the entry's data and not from its position, as a box may hold an extra
  // entry for an unknown code. The values came from 16-bit codes, so the cast back loses nothing.
  for (std::size_t i = 0; i < channelKinds_.size(); ++i)
    t.channelKinds[i] = static_cast<std::int16_t>(channelKinds_[i]->currentData().toInt());
  return t;
}

QString LocationEditor::errorText() const {
  return errorLabel_->isHidden() ? QString() : errorLabel_->text();
}

// Finds the widget to focus after a refusal. `item` is the index from 0 within a numbered group
// and is not range-checked, so it must fit the field's array; single fields ignore it, and kNone
// gives null.
QWidget* LocationEditor::FieldWidget(LocationField field, int item) const {
  const auto k = static_cast<std::size_t>(item);
  switch (field) {
    case LocationField::kNone:
      return nullptr;
    case LocationField::kReferenceFlow:
      return referenceFlow_;
    case LocationField::kAnnualVolume:
      return annualVolumes_[k];
    case LocationField::kPropertyCount:
      return propertyCounts_[k];
    case LocationField::kExceptionalNightUse:
      return exceptionalNightUse_;
    case LocationField::kNightWindowStart:
      return nightStart_;
    case LocationField::kNightWindowEnd:
      return nightEnd_;
    case LocationField::kChannelKind:
      return channelKinds_[k];
  }
  return nullptr;
}

// Runs in a fixed order: parse, compare with the original, ask, save, close. The user is therefore
// never asked about figures that do not parse or have not changed, and nothing is saved before a
// yes.
void LocationEditor::accept() {
  const LocationParse parse = ParseLocationTexts(texts(), original_);
  QString reason = FieldError(words_, parse.badField, parse.item);
  if (parse.figures) {
    // Nothing changed: nothing to write into the database that every program shares.
    if (*parse.figures == original_) {
      // Ends with the Rejected result, so the caller sees a cancel, and `accepted_` keeps its
      // earlier value. The label is hidden first so that no old refusal remains readable through
      // errorText().
      errorLabel_->hide();
      QDialog::reject();
      return;
    }
    // An earlier refusal no longer applies once the fields parse, so it goes before the question
    // appears.
    errorLabel_->hide();
    // A no returns without closing, and the fields keep what was typed. An empty confirm function
    // counts as a no, so clearing it blocks saving and does not skip the question.
    if (!confirm_ || !confirm_(ConfirmationText())) return;
    // The save's answer replaces the reason, so a failed save is shown through the same path as a
    // bad field. Without a save function the figures are accepted but stored nowhere by this
    // dialog.
    if (save_) reason = save_(*parse.figures);
  }
  if (!reason.isEmpty()) {
    errorLabel_->setText(reason);
    errorLabel_->show();
    // Only a refused field has a widget to go to; with kNone the result is null and the focus
    // stays where it is.
    if (QWidget* bad = FieldWidget(parse.badField, parse.item)) bad->setFocus();
    return;
  }
  errorLabel_->hide();
  // Set only after the save has agreed, so figures() does not return values that were refused.
  accepted_ = *parse.figures;
  QDialog::accept();
}

}  // namespace tallorex::gui
