// The site-location editor: the report figures of a logger record, their texts and checks, the
// save into the logger database, and the dialog that binds them to widgets.
#pragma once

#include <QDialog>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/base/coding.h"
#include "core/engine/logger_record_writer.h"
#include "core/engine/site_list.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QWidget;

namespace tallorex {
class WordFile;
}

namespace tallorex::gui {

// The figures of a site that the reports read from its logger record.
using LocationFigures = LoggerSiteFigures;

// The figures of a record of the current layout; a shorter record reads as if zero-filled.
LocationFigures FiguresOfRecord(ByteSpan record);
// Writes the figures at their places and touches no other byte; false (nothing written) for a
// record shorter than the current layout.
bool WriteFigures(std::span<std::uint8_t> record, const LocationFigures& figures);

// The figures as the editor's fields show them. Numbers are written in their shortest exact
// form, so a field left alone gives back the very value it showed.
struct LocationTexts {
  std::string referenceFlow;
  std::array<std::string, 3> annualVolumes;
  std::array<std::string, 3> propertyCounts;
  std::string exceptionalNightUse;
  std::string nightWindowStart;  // time of day, "HH:MM" (or "HH:MM:SS")
  std::string nightWindowEnd;
  std::array<std::int16_t, kChannelCount> channelKinds{};
};

LocationTexts TextsOfFigures(const LocationFigures& figures);

enum class LocationField {
  kNone,
  kReferenceFlow,
  kAnnualVolume,   // `item` 0..2
  kPropertyCount,  // `item` 0..2
  kExceptionalNightUse,
  kNightWindowStart,
  kNightWindowEnd,
  kChannelKind,  // `item` 0..15
};

struct LocationParse {
  std::optional<LocationFigures> figures;  // set when every field is valid
  LocationField badField = LocationField::kNone;
  int item = 0;
};

// Checks the texts: finite numbers from 0 for the flow and volume figures, whole numbers from 0
// for the property counts, times of day from 00:00 to 24:00, channel kinds among the known
// codes. A stored value outside these (a negative figure, an unknown channel kind that some
// other program wrote) is kept while its field is left alone.
LocationParse ParseLocationTexts(const LocationTexts& texts, const LocationFigures& original);

// Channel kinds the editor offers.
inline constexpr std::array<std::int16_t, 3> kKnownChannelKinds{0, kLastReadingChannelKind,
                                                                kFlowChannelKind};

// "HH:MM" for seconds after midnight from 0 to 86400 ("HH:MM:SS" when the seconds are not
// whole minutes); other values as their plain number, which ParseTimeOfDay refuses.
std::string TimeOfDayText(std::int32_t seconds);
// Seconds after midnight of "H:MM", "HH:MM" or "HH:MM:SS" from 00:00 to 24:00.
std::optional<std::int32_t> ParseTimeOfDay(std::string_view text);

enum class LocationSaveResult {
  kSaved,
  kNotFound,      // no live record of the site of the current size, or one that cannot be read
  kOtherVersion,  // the database is not of the current version, so its records are laid out
                  // otherwise
  kWriteFailed,
};

// Writes the figures into the site's stored record in the logger database of `dataDirectory`
// (read afresh, so that changes of other fields meanwhile stay) and replaces it at its size.
// `saved` then holds the record as stored.
LocationSaveResult SaveLocationFigures(const std::string& dataDirectory, std::string_view siteName,
                                       const LocationFigures& figures, Bytes& saved);

// The editor's dialog. Accepting checks the fields, asks before the changed figures are written
// into the logger database the suite shares (naming it), and saves through `save`; the dialog
// stays open with the reason when a field or the save refuses, or when the user says no.
// Accepting unchanged figures writes nothing and ends as a cancel.
class LocationEditor : public QDialog {
 public:
  // Saves the accepted figures: an empty text means saved, anything else is the reason shown.
  using Save = std::function<QString(const LocationFigures& figures)>;
  // Asks the question; true to write. The default asks with a message box.
  using Confirm = std::function<bool(const QString& question)>;

  // `databaseFile` names the logger database in the question before writing.
  LocationEditor(const WordFile& words, const QString& siteName, const LocationFigures& figures,
                 Save save, const QString& databaseFile, QWidget* parent = nullptr);

  void SetConfirm(Confirm confirm) { confirm_ = std::move(confirm); }
  QString ConfirmationText() const;

  // The figures accepted last (the original ones until an accept succeeds).
  const LocationFigures& figures() const { return accepted_; }
  // The fields' current texts.
  LocationTexts texts() const;
  QString errorText() const;

  QLineEdit* referenceFlowEdit() const { return referenceFlow_; }
  QLineEdit* annualVolumeEdit(int i) const { return annualVolumes_[static_cast<std::size_t>(i)]; }
  QLineEdit* propertyCountEdit(int i) const { return propertyCounts_[static_cast<std::size_t>(i)]; }
  QLineEdit* exceptionalNightUseEdit() const { return exceptionalNightUse_; }
  QLineEdit* nightWindowStartEdit() const { return nightStart_; }
  QLineEdit* nightWindowEndEdit() const { return nightEnd_; }
  QComboBox* channelKindBox(int channel) const {
    return channelKinds_[static_cast<std::size_t>(channel)];
  }

  void accept() override;

 private:
  QLineEdit* AddEdit(const QString& name, const std::string& text);
  QWidget* FieldWidget(LocationField field, int item) const;

  const WordFile& words_;
  QString siteName_;
  QString databaseFile_;
  LocationFigures original_;
  LocationFigures accepted_;
  Save save_;
  Confirm confirm_;
  QLineEdit* referenceFlow_ = nullptr;
  std::array<QLineEdit*, 3> annualVolumes_{};
  std::array<QLineEdit*, 3> propertyCounts_{};
  QLineEdit* exceptionalNightUse_ = nullptr;
  QLineEdit* nightStart_ = nullptr;
  QLineEdit* nightEnd_ = nullptr;
  std::array<QComboBox*, kChannelCount> channelKinds_{};
  QLabel* errorLabel_ = nullptr;
};

}  // namespace tallorex::gui
