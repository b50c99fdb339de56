// A text label that behaves as a link: coloured as a link, underlined while the pointer is over
// it, and opening its target with the desktop's associated program when clicked.
#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QRgb>
#include <QString>
#include <QUrl>
#include <functional>

namespace tallorex {
class WordFile;
}

namespace tallorex::gui {

// Result codes of opening a link, numbered as the suite's programs report them: above 32 the
// link was opened; 32 and below name the reason it was not.
namespace link_result {
inline constexpr int kOpened = 33;
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kNoAssociation = 31;
}  // namespace link_result

// The texts of the warning shown when a link could not be opened, from the word set.
struct LinkFailureTexts {
  QString message;        // the whole warning, "%s" standing for the reason
  QString fileNotFound;   // link_result::kFileNotFound
  QString pathNotFound;   // link_result::kPathNotFound
  QString noAssociation;  // link_result::kNoAssociation
  QString unknown;        // any other code, "%d" standing for it
};
LinkFailureTexts LinkFailureTextsFromWords(const WordFile& words);

// The reason shown for a failed open, by result code.
QString LinkFailureReason(const LinkFailureTexts& texts, int code);
// The whole text of the warning shown when a link could not be opened.
QString LinkFailureMessage(const LinkFailureTexts& texts, int code);

// The URL a target stands for: a text with a scheme as it is, a local path as a file, anything
// else ("www.example.com") as the desktop would read it typed into a browser.
QUrl LinkUrl(const QString& target);

// Opens the URL and gives a result code: a local file or folder that is not there gives 2 or
// 3, a failing desktop open 31, success 33.
int OpenLinkWithDesktop(const QUrl& url);

class LinkLabel : public QLabel {
  Q_OBJECT

 public:
  static constexpr QRgb kNormalColour = qRgb(0, 0, 140);
  static constexpr QRgb kVisitedColour = qRgb(85, 26, 139);
  static constexpr QRgb kHoverColour = qRgb(255, 0, 0);

  // Opens a URL and gives its result code; the default is OpenLinkWithDesktop.
  using Opener = std::function<int(const QUrl&)>;

  explicit LinkLabel(QWidget* parent = nullptr);

  // Stores the target, fits the label to its text and makes the tooltip show the target.
  void SetTarget(const QString& target);
  const QString& target() const { return target_; }

  void SetOpener(Opener opener) { opener_ = std::move(opener); }
  // The texts of the warning a failed open shows.
  void SetFailureTexts(LinkFailureTexts texts) { failureTexts_ = std::move(texts); }

  bool visited() const { return visited_; }
  bool hovering() const { return hovering_; }
  // The colour the text is drawn in now.
  QColor textColour() const;

  // What a click does: opens the target; on failure beeps and shows the warning. True when the
  // target was opened.
  bool OpenTarget();

 signals:
  void opened(bool success);

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void SetHovering(bool hovering);
  void ApplyLook();

  QString target_;
  Opener opener_;
  LinkFailureTexts failureTexts_;
  bool visited_ = false;
  bool hovering_ = false;
  QFont normalFont_;
  QFont underlinedFont_;
};

}  // namespace tallorex::gui
