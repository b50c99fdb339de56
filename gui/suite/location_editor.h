// The site-location editor's dialog: the figures' fields bound to widgets, with the texts and
// checks of the core's site-location edit.
#pragma once

#include <QDialog>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "core/engine/site_location.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QWidget;

namespace tallorex {
class WordFile;
}

namespace tallorex::gui {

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
