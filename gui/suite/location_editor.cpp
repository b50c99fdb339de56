// The site-location editor: figures to and from record bytes, their texts and checks, the save
// into the logger database, and the dialog.
#include "suite/location_editor.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "config/word_file.h"
#include "datastore/database_writer.h"
#include "datastore/guarded_file.h"
#include "datastore/indexed_database.h"
#include "engine/record_versions.h"
#include "ui/word_text.h"

namespace tallorex::gui {

namespace {

namespace sf = site_fields;

// Word-file items whose texts fit the dialog.
constexpr int kOkItem = 95;
constexpr int kCancelItem = 96;
constexpr int kReferenceFlowItem = 809;
constexpr int kEditLocationItem = 829;

constexpr std::int32_t kDaySeconds = 86400;

std::string FloatText(float value) {
  char text[64];
  const std::to_chars_result result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::optional<float> ParseFloat(std::string_view text) {
  text = Trimmed(text);
  if (text.empty()) return std::nullopt;
  float value = 0;
  const std::from_chars_result result =
      std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<std::int32_t> ParseCount(std::string_view text) {
  text = Trimmed(text);
  if (text.empty()) return std::nullopt;
  std::int32_t value = 0;
  const std::from_chars_result result =
      std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
  if (value < 0) return std::nullopt;
  return value;
}

// A part of a time of day: only digits, `minDigits` to 2 of them.
std::optional<int> ParseTimePart(std::string_view part, std::size_t minDigits) {
  if (part.size() < minDigits || part.size() > 2) return std::nullopt;
  int value = 0;
  for (char c : part) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

QString ChannelKindText(std::int16_t kind) {
  switch (kind) {
    case 0:
      return QStringLiteral("0 - not reported");
    case kLastReadingChannelKind:
      return QStringLiteral("1 - last reading");
    case kFlowChannelKind:
      return QStringLiteral("2 - flow");
    default:
      return QStringLiteral("%1 - kept as stored").arg(kind);
  }
}

QString FieldError(LocationField field, int item) {
  switch (field) {
    case LocationField::kNone:
      return {};
    case LocationField::kReferenceFlow:
      return QStringLiteral("Reference flow: enter a number.");
    case LocationField::kAnnualVolume:
      return QStringLiteral("Annual volume %1: enter a number.").arg(item + 1);
    case LocationField::kPropertyCount:
      return QStringLiteral("Property count %1: enter a whole number from 0.").arg(item + 1);
    case LocationField::kExceptionalNightUse:
      return QStringLiteral("Exceptional night use: enter a number.");
    case LocationField::kNightWindowStart:
      return QStringLiteral("Night window start: enter a time of day from 00:00 to 24:00.");
    case LocationField::kNightWindowEnd:
      return QStringLiteral("Night window end: enter a time of day from 00:00 to 24:00.");
    case LocationField::kChannelKind:
      return QStringLiteral("Channel %1: choose one of the channel kinds offered.").arg(item + 1);
  }
  return {};
}

}  // namespace

LocationFigures FiguresOfRecord(ByteSpan record) {
  const ReportSite site = MakeReportSite(record);
  LocationFigures figures;
  figures.referenceFlow = site.referenceFlow;
  figures.annualVolumes = {site.annualVolume1, site.annualVolume2, site.annualVolume3};
  figures.propertyCounts = {site.propertyCount1, site.propertyCount2, site.propertyCount3};
  figures.exceptionalNightUse = site.exceptionalNightUse;
  figures.nightWindowStart = site.nightWindowStart;
  figures.nightWindowEnd = site.nightWindowEnd;
  figures.channelKinds = site.channelKinds;
  return figures;
}

bool WriteFigures(std::span<std::uint8_t> record, const LocationFigures& figures) {
  if (record.size() < sf::kRecordSize) return false;
  std::uint8_t* p = record.data();
  WriteF32LE(p + sf::kReferenceFlow, figures.referenceFlow);
  WriteF32LE(p + sf::kAnnualVolume1, figures.annualVolumes[0]);
  WriteF32LE(p + sf::kAnnualVolume2, figures.annualVolumes[1]);
  WriteF32LE(p + sf::kAnnualVolume3, figures.annualVolumes[2]);
  WriteI32LE(p + sf::kPropertyCount1, figures.propertyCounts[0]);
  WriteI32LE(p + sf::kPropertyCount2, figures.propertyCounts[1]);
  WriteI32LE(p + sf::kPropertyCount3, figures.propertyCounts[2]);
  WriteF32LE(p + sf::kExceptionalNightUse, figures.exceptionalNightUse);
  WriteI32LE(p + sf::kNightWindowStart, figures.nightWindowStart);
  WriteI32LE(p + sf::kNightWindowEnd, figures.nightWindowEnd);
  for (std::size_t i = 0; i < figures.channelKinds.size(); ++i)
    WriteI16LE(p + sf::kChannelKind + sf::kChannelBlockSize * i, figures.channelKinds[i]);
  return true;
}

std::string TimeOfDayText(std::int32_t seconds) {
  if (seconds < 0 || seconds > kDaySeconds) return std::to_string(seconds);
  char text[16];
  const int h = seconds / 3600;
  const int m = seconds % 3600 / 60;
  const int s = seconds % 60;
  if (s == 0)
    std::snprintf(text, sizeof text, "%02d:%02d", h, m);
  else
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", h, m, s);
  return text;
}

std::optional<std::int32_t> ParseTimeOfDay(std::string_view text) {
  text = Trimmed(text);
  const std::size_t first = text.find(':');
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = text.find(':', first + 1);
  const auto hours = ParseTimePart(text.substr(0, first), 1);
  const auto minutes =
      ParseTimePart(text.substr(first + 1, second == std::string_view::npos ? std::string_view::npos
                                                                            : second - first - 1),
                    2);
  std::optional<int> seconds = 0;
  if (second != std::string_view::npos) seconds = ParseTimePart(text.substr(second + 1), 2);
  if (!hours || !minutes || !seconds || *minutes > 59 || *seconds > 59) return std::nullopt;
  const std::int32_t total = *hours * 3600 + *minutes * 60 + *seconds;
  if (total > kDaySeconds) return std::nullopt;
  return total;
}

LocationTexts TextsOfFigures(const LocationFigures& figures) {
  LocationTexts texts;
  texts.referenceFlow = FloatText(figures.referenceFlow);
  for (std::size_t i = 0; i < 3; ++i) {
    texts.annualVolumes[i] = FloatText(figures.annualVolumes[i]);
    texts.propertyCounts[i] = std::to_string(figures.propertyCounts[i]);
  }
  texts.exceptionalNightUse = FloatText(figures.exceptionalNightUse);
  texts.nightWindowStart = TimeOfDayText(figures.nightWindowStart);
  texts.nightWindowEnd = TimeOfDayText(figures.nightWindowEnd);
  texts.channelKinds = figures.channelKinds;
  return texts;
}

LocationParse ParseLocationTexts(const LocationTexts& texts, const LocationFigures& original) {
  LocationParse parse;
  LocationFigures figures;
  auto refuse = [&parse](LocationField field, int item) {
    parse.badField = field;
    parse.item = item;
    return parse;
  };

  if (auto v = ParseFloat(texts.referenceFlow))
    figures.referenceFlow = *v;
  else
    return refuse(LocationField::kReferenceFlow, 0);
  for (int i = 0; i < 3; ++i) {
    const auto k = static_cast<std::size_t>(i);
    if (auto v = ParseFloat(texts.annualVolumes[k]))
      figures.annualVolumes[k] = *v;
    else
      return refuse(LocationField::kAnnualVolume, i);
  }
  for (int i = 0; i < 3; ++i) {
    const auto k = static_cast<std::size_t>(i);
    if (auto v = ParseCount(texts.propertyCounts[k]))
      figures.propertyCounts[k] = *v;
    else
      return refuse(LocationField::kPropertyCount, i);
  }
  if (auto v = ParseFloat(texts.exceptionalNightUse))
    figures.exceptionalNightUse = *v;
  else
    return refuse(LocationField::kExceptionalNightUse, 0);
  if (auto v = ParseTimeOfDay(texts.nightWindowStart))
    figures.nightWindowStart = *v;
  else
    return refuse(LocationField::kNightWindowStart, 0);
  if (auto v = ParseTimeOfDay(texts.nightWindowEnd))
    figures.nightWindowEnd = *v;
  else
    return refuse(LocationField::kNightWindowEnd, 0);
  for (int i = 0; i < kChannelCount; ++i) {
    const auto k = static_cast<std::size_t>(i);
    const std::int16_t kind = texts.channelKinds[k];
    const bool known = std::find(kKnownChannelKinds.begin(), kKnownChannelKinds.end(), kind) !=
                       kKnownChannelKinds.end();
    if (!known && kind != original.channelKinds[k]) return refuse(LocationField::kChannelKind, i);
    figures.channelKinds[k] = kind;
  }
  parse.figures = figures;
  return parse;
}

LocationSaveResult SaveLocationFigures(const std::string& dataDirectory, std::string_view siteName,
                                       const LocationFigures& figures, Bytes& saved) {
  const std::string name = IndexedDatabase::kLoggerDatabaseName;
  Bytes stored;
  try {
    const IndexedDatabase database = IndexedDatabase::Logger(dataDirectory, false, name);
    const IndexHeaderInfo header = database.ReadIndexHeader();
    if (!header.read) return LocationSaveResult::kNotFound;
    // The figures' offsets are those of the current layout; an older record would be damaged.
    if (header.versionCode != kCurrentRecordVersion) return LocationSaveResult::kOtherVersion;
    if (database.ReadRecord(siteName, IndexedDatabase::kLoggerRecordSize, stored) != 0)
      return LocationSaveResult::kNotFound;
  } catch (const FileError&) {
    return LocationSaveResult::kNotFound;
  }
  if (stored.size() != IndexedDatabase::kLoggerRecordSize) return LocationSaveResult::kNotFound;
  WriteFigures(stored, figures);
  int result = -1;
  try {
    result = DatabaseWriter(dataDirectory, name).ReplaceRecord(siteName, stored);
  } catch (const FileError&) {
    result = -1;
  }
  if (result != 0) return LocationSaveResult::kWriteFailed;
  saved = std::move(stored);
  return LocationSaveResult::kSaved;
}

LocationEditor::LocationEditor(const WordFile& words, const QString& siteName,
                               const LocationFigures& figures, Save save, QWidget* parent)
    : QDialog(parent), original_(figures), accepted_(figures), save_(std::move(save)) {
  setWindowTitle(QStringLiteral("%1: %2").arg(
      WordTextOr(words, kEditLocationItem, QStringLiteral("Edit location")), siteName));
  const LocationTexts texts = TextsOfFigures(figures);

  auto* form = new QFormLayout;
  referenceFlow_ = AddEdit(QStringLiteral("referenceFlow"), texts.referenceFlow);
  form->addRow(WordTextOr(words, kReferenceFlowItem, QStringLiteral("Reference flow")),
               referenceFlow_);
  for (int i = 0; i < 3; ++i) {
    const auto k = static_cast<std::size_t>(i);
    annualVolumes_[k] =
        AddEdit(QStringLiteral("annualVolume%1").arg(i + 1), texts.annualVolumes[k]);
    form->addRow(QStringLiteral("Annual volume %1").arg(i + 1), annualVolumes_[k]);
  }
  for (int i = 0; i < 3; ++i) {
    const auto k = static_cast<std::size_t>(i);
    propertyCounts_[k] =
        AddEdit(QStringLiteral("propertyCount%1").arg(i + 1), texts.propertyCounts[k]);
    form->addRow(QStringLiteral("Property count %1").arg(i + 1), propertyCounts_[k]);
  }
  exceptionalNightUse_ = AddEdit(QStringLiteral("exceptionalNightUse"), texts.exceptionalNightUse);
  form->addRow(QStringLiteral("Exceptional night use"), exceptionalNightUse_);
  nightStart_ = AddEdit(QStringLiteral("nightWindowStart"), texts.nightWindowStart);
  nightStart_->setPlaceholderText(QStringLiteral("HH:MM"));
  form->addRow(QStringLiteral("Night window start"), nightStart_);
  nightEnd_ = AddEdit(QStringLiteral("nightWindowEnd"), texts.nightWindowEnd);
  nightEnd_->setPlaceholderText(QStringLiteral("HH:MM"));
  form->addRow(QStringLiteral("Night window end"), nightEnd_);

  auto* channels = new QGroupBox(QStringLiteral("Channel kinds"), this);
  auto* grid = new QGridLayout(channels);
  for (int i = 0; i < kChannelCount; ++i) {
    const auto k = static_cast<std::size_t>(i);
    auto* box = new QComboBox(channels);
    box->setObjectName(QStringLiteral("channelKind%1").arg(i + 1));
    for (std::int16_t kind : kKnownChannelKinds) box->addItem(ChannelKindText(kind), int{kind});
    // A code the editor does not know stays selectable, so leaving the channel alone keeps it.
    if (box->findData(int{figures.channelKinds[k]}) < 0)
      box->addItem(ChannelKindText(figures.channelKinds[k]), int{figures.channelKinds[k]});
    box->setCurrentIndex(box->findData(int{figures.channelKinds[k]}));
    channelKinds_[k] = box;
    const int row = i % 8;
    const int column = i / 8 * 2;
    grid->addWidget(new QLabel(QStringLiteral("Channel %1").arg(i + 1), channels), row, column);
    grid->addWidget(box, row, column + 1);
  }

  errorLabel_ = new QLabel(this);
  errorLabel_->setObjectName(QStringLiteral("error"));
  errorLabel_->setWordWrap(true);
  errorLabel_->setStyleSheet(QStringLiteral("color: #b00020;"));
  errorLabel_->hide();

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(WordTextOr(words, kOkItem, QStringLiteral("OK")));
  buttons->button(QDialogButtonBox::Cancel)
      ->setText(WordTextOr(words, kCancelItem, QStringLiteral("Cancel")));
  connect(buttons, &QDialogButtonBox::accepted, this, &LocationEditor::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &LocationEditor::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(channels);
  layout->addWidget(errorLabel_);
  layout->addWidget(buttons);
}

QLineEdit* LocationEditor::AddEdit(const QString& name, const std::string& text) {
  auto* edit = new QLineEdit(QString::fromLatin1(text.c_str()), this);
  edit->setObjectName(name);
  return edit;
}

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
  for (std::size_t i = 0; i < channelKinds_.size(); ++i)
    t.channelKinds[i] = static_cast<std::int16_t>(channelKinds_[i]->currentData().toInt());
  return t;
}

QString LocationEditor::errorText() const {
  return errorLabel_->isHidden() ? QString() : errorLabel_->text();
}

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

void LocationEditor::accept() {
  const LocationParse parse = ParseLocationTexts(texts(), original_);
  QString reason = FieldError(parse.badField, parse.item);
  if (parse.figures && save_) reason = save_(*parse.figures);
  if (!reason.isEmpty()) {
    errorLabel_->setText(reason);
    errorLabel_->show();
    if (QWidget* bad = FieldWidget(parse.badField, parse.item)) bad->setFocus();
    return;
  }
  errorLabel_->hide();
  accepted_ = *parse.figures;
  QDialog::accept();
}

}  // namespace tallorex::gui
