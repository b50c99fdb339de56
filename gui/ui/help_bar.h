// The help bar docked at the right of the main window: the help file in a read-only text box,
// its contents list, a full-text search with the hits in context, widen/restore and a drag
// resize at the left edge.
#pragma once

#include <QDockWidget>
#include <QPixmap>
#include <QTextCharFormat>
#include <string>

#include "core/config/help_file.h"

class QLabel;
class QLineEdit;
class QMainWindow;
class QTabBar;
class QTextEdit;
class QToolButton;
class QTreeWidget;

namespace tallorex {
class WordFile;
}

namespace tallorex::gui {

// The bar's texts; FromWords takes them from this program's word-file items.
struct HelpBarTexts {
  QString contentsTab;         // tab 0
  QString resultsTab;          // tab 1
  QString searchLabel;         // beside the search box
  QString resultsPlaceholder;  // results list before the first search
  QString noMatch;             // results list after a search that found nothing
  QString tabsTip;             // tooltips of the tabs, the close button, the search box,
  QString closeTip;            // the search button and the widen/restore button
  QString searchBoxTip;
  QString searchTip;
  QString widenTip;
  QString restoreTip;

  static HelpBarTexts FromWords(const WordFile& words);
};

class HelpBar : public QDockWidget {
  Q_OBJECT

 public:
  static constexpr const char* kTallorexTitle = "Vexmor Tallorex";
  static constexpr const char* kTallorexHelpName = "Tallorex Help";
  static constexpr const char* kLogoFile = "helpbarlogo.bmp";
  // The bar's width before anything is added: room for the title beside a logo of 48 pixels.
  static constexpr int kBaseWidth = 340;
  static constexpr int kResizeEdge = 15;  // a press this near the left edge starts a resize

  // Creates the bar for `frame` (which docks it: CMainFrame::SetHelpBar), loads the help file
  // "<helpName>.<languageExtension>" or "<helpName>.eng" from the current directory (else from
  // the installed package's data folder) and the logo "helpbarlogo.bmp" from there.
  HelpBar(QMainWindow* frame, const QString& title, const std::string& helpName,
          const HelpBarTexts& texts, const std::string& languageExtension);
  // This program's bar: title "Vexmor Tallorex", help "Tallorex Help", texts and language
  // from the word files.
  HelpBar(QMainWindow* frame, const WordFile& words);
  ~HelpBar() override;

  // Fills the text box and the contents list; the bar stays empty without a help file.
  void LoadHelpFile(const std::string& helpName);
  // Searches the help text for the search box's text (an empty text does nothing).
  void Search();
  // 0 shows the contents list, 1 the results list.
  void ShowTab(int tab);
  // Double-click in the contents list, or in the results list.
  void GoToTopic();
  void GoToResult();
  // Widens the bar by the frame's width, or restores the width it had before; returns whether
  // it is widened now.
  bool ToggleWide();

  // The width the bar asks for: the base width plus what widening and dragging added. The bar
  // is never made wider than the frame can give it.
  int barWidth() const { return kBaseWidth + extraWidth_; }
  int extraWidth() const { return extraWidth_; }
  bool widened() const { return widened_; }
  bool resultsActive() const { return resultsActive_; }
  int highlightStart() const { return highlightStart_; }
  int highlightEnd() const { return highlightEnd_; }
  bool hasLogo() const { return !logo_.isNull(); }
  const QString& title() const { return title_; }
  const HelpDocument& document() const { return document_; }
  const QTextCharFormat& defaultFormat() const { return defaultFormat_; }
  QTextCharFormat LineFormat(HelpLineStyle style) const;

  QTextEdit* textBox() const { return textBox_; }
  QTreeWidget* contentsList() const { return contentsList_; }
  QTreeWidget* resultsList() const { return resultsList_; }
  QLineEdit* searchEdit() const { return searchEdit_; }
  QTabBar* tabBar() const { return tabBar_; }
  QToolButton* closeButton() const { return closeButton_; }
  QToolButton* searchButton() const { return searchButton_; }
  QToolButton* widenButton() const { return widenButton_; }
  QWidget* panel() const { return panel_; }

 signals:
  // The close button: the frame hides the bar (CMainFrame::HideHelpBar).
  void closeRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateControls(const HelpBarTexts& texts);
  void LayOutControls();
  void PaintTitle();
  bool MouseEvent(QEvent* event);
  void ApplyWidth();
  void Highlight(int start, int length);
  void RemoveHighlight();
  void RestoreFormats(int start, int end);
  void ScrollToPosition(int position, int linesAbove);
  void FillPlaceholder(const QString& text);

  QMainWindow* frame_;
  QString title_;
  QString noMatchText_;
  QString widenTip_;
  QString restoreTip_;
  std::string languageExtension_;
  QFont titleFont_;
  QTextCharFormat defaultFormat_;
  int defaultHeight_ = 200;  // twentieths of a point, as the text box's format gives it
  HelpDocument document_;
  int extraWidth_ = 0;
  int savedExtraWidth_ = 0;
  bool widened_ = false;
  bool dragging_ = false;
  int dragStartX_ = 0;  // global x of the press
  int dragStartExtra_ = 0;
  int searchLength_ = 0;
  int highlightStart_ = -1;
  int highlightEnd_ = -1;
  bool resultsActive_ = false;
  QPixmap logo_;

  QWidget* panel_ = nullptr;
  QTabBar* tabBar_ = nullptr;
  QToolButton* closeButton_ = nullptr;
  QTextEdit* textBox_ = nullptr;
  QLabel* searchLabel_ = nullptr;
  QLineEdit* searchEdit_ = nullptr;
  QToolButton* searchButton_ = nullptr;
  QTreeWidget* contentsList_ = nullptr;
  QTreeWidget* resultsList_ = nullptr;
  QToolButton* widenButton_ = nullptr;
};

}  // namespace tallorex::gui
