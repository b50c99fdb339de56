// The technical-support dialog: the installation's support text ("techsprt.txt"), links to the
// maker's web site and its support and sales addresses, under the suite's picture and title.
#pragma once

#include <QDialog>
#include <QPixmap>
#include <QString>
#include <string>

#include "gui/ui/link_label.h"
#include "gui/ui/suite_look.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace tallorex {
class WordFile;
}

namespace tallorex::gui {

class LinkLabel;

inline constexpr char kSupportTextFile[] = "techsprt.txt";
// The support text holds at most this many characters; reading stops before a line that would
// not fit.
inline constexpr std::size_t kSupportTextLimit = 1999;
// Longer lines of the file are continued on the next line of the text.
inline constexpr std::size_t kSupportLineLimit = 253;

// The support text of a file's bytes: each line without its line end, followed by CR LF.
std::string SupportTextFromBytes(const std::string& bytes);
// The support text of `fileName` (relative names from the current directory); empty when the
// file is missing.
std::string ReadSupportText(const std::string& fileName = kSupportTextFile);

struct SupportTexts {
  QString title;     // painted over the text, item 109
  QString webLabel;  // items 621, 622 and 623
  QString helpLabel;
  QString salesLabel;
  QString webAddress;    // item 624, opened as it is
  QString helpAddress;   // item 625, opened as "mailto:"
  QString salesAddress;  // item 626, opened as "mailto:"
  QString footer;        // under the picture, item 89
  QString closeText;     // the close button, item 96
  LinkFailureTexts linkFailures;  // the warning of a link that cannot be opened
};

// The texts the support command gives the dialog, from the word file.
SupportTexts SupportTextsFromWords(const WordFile& words);

class SupportDialog : public QDialog {
  Q_OBJECT

 public:
  struct Files {
    std::string supportText = kSupportTextFile;
    std::string picture = kSplashPictureFile;
  };

  explicit SupportDialog(const SupportTexts& texts, QWidget* parent = nullptr);
  SupportDialog(const SupportTexts& texts, const Files& files, QWidget* parent = nullptr);

  void SetFooterText(const QString& text);

  // The text as read, lines ending in CR LF.
  const std::string& supportText() const { return supportText_; }
  QPlainTextEdit* textEdit() const { return textEdit_; }
  LinkLabel* webLink() const { return webLink_; }
  LinkLabel* helpLink() const { return helpLink_; }
  LinkLabel* salesLink() const { return salesLink_; }
  QLabel* footerLabel() const { return footerLabel_; }
  QPushButton* closeButton() const { return closeButton_; }
  // The installation's picture was loaded (otherwise our own is shown).
  bool hasInstalledPicture() const { return installedPicture_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  SupportTexts texts_;
  std::string supportText_;
  QPixmap picture_;
  bool installedPicture_ = false;
  QWidget* textColumn_ = nullptr;
  QPlainTextEdit* textEdit_ = nullptr;
  LinkLabel* webLink_ = nullptr;
  LinkLabel* helpLink_ = nullptr;
  LinkLabel* salesLink_ = nullptr;
  QLabel* footerLabel_ = nullptr;
  QPushButton* closeButton_ = nullptr;
};

}  // namespace tallorex::gui
