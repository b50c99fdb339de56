// The help bar: layout, loading, search, highlight, scrolling, widening and the edge drag.
#include "gui/ui/help_bar.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyle>
#include <QTabBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <functional>

#include "core/config/word_file.h"
#include "core/installation/installation.h"
#include "gui/ui/bitmap_file.h"
#include "gui/ui/suite_look.h"
#include "gui/ui/word_text.h"

namespace tallorex::gui {
namespace {

namespace items {
// Builds and runs the help bar docked beside the main window. The constructor creates the
// controls, writes the help document into the text box and fills the contents list from its
// topics, while Search fills the results list. Activating a row in either list leads to Highlight
// and ScrollToPosition, which use offsets into the document's text directly as positions in the
// text box. The width has a path of its own: ToggleWide and edge drags change extraWidth_, and
// ApplyWidth fits the result to the frame. The panel's resize, paint and mouse events arrive
// through eventFilter.
constexpr int kContentsTab = 723;
constexpr int kResultsTab = 724;
constexpr int kSearchLabel = 725;
constexpr int kResultsPlaceholder = 726;  // also the search box's tooltip
constexpr int kSearchTip = 727;
constexpr int kCloseTip = 728;
constexpr int kNoMatch = 729;
constexpr int kTabsTip = 730;
constexpr int kWidenTip = 731;
constexpr int kRestoreTip = 732;
}  // namespace items

const QColor kListBackground(222, 239, 255);
const QColor kPlainText(0, 60, 181);
const QColor kPlaceholderText(128, 128, 128);
const QColor kHighlightText(255, 0, 0);
const QColor kInk(40, 60, 90);

// Pixel measures shared by LayOutControls, PaintTitle and the minimum size in the constructor; a
// row added to the layout has to be added to that minimum as well.
constexpr int kMargin = 6;
constexpr int kButtonSize = 24;
constexpr int kCloseRightGap = 4;
constexpr int kWidenGap = 8;
constexpr int kBoxInset = 2;
constexpr int kListHeight = 180;
constexpr int kTitleRowMinHeight = 36;
constexpr int kTitleGap = 10;
constexpr int kMinTextHeight = 80;
constexpr int kTitleHeight = 30;

// Runs the same painting on a 16 and a 32 pixel pixmap. The painter is scaled, so `paint` always
// draws in a 16 by 16 space and the larger picture gains real detail instead of being stretched.
QIcon DrawIcon(const std::function<void(QPainter&)>& paint) {
  QIcon icon;
  for (int scale : {1, 2}) {
    QPixmap pixmap(16 * scale, 16 * scale);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    paint(p);
    p.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

QIcon CloseIcon() {
  return DrawIcon([](QPainter& p) {
    p.setPen(QPen(kInk, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(4, 4), QPointF(12, 12));
    p.drawLine(QPointF(12, 4), QPointF(4, 12));
  });
}

QIcon SearchIcon() {
  return DrawIcon([](QPainter& p) {
    p.setPen(QPen(kInk, 1.6));
    p.setBrush(QColor(235, 244, 255));
    p.drawEllipse(QRectF(2.5, 2.5, 8, 8));
    p.setPen(QPen(kInk, 2.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(10, 10), QPointF(14, 14));
  });
}

// Two chevrons pointing left (widen: the bar grows to the left) or right (restore).
QIcon ChevronsIcon(bool left) {
  return DrawIcon([left](QPainter& p) {
    p.setPen(QPen(kInk, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Each chevron is 5 wide and 10 high; starting at 3 and 8, the pair spans 3 to 13 of the 16
    // units.
    for (double x : {3.0, 8.0}) {
      QPainterPath path;
      if (left) {
        path.moveTo(x + 5, 3);
        path.lineTo(x, 8);
        path.lineTo(x + 5, 13);
      } else {
        path.moveTo(x, 3);
        path.lineTo(x + 5, 8);
        path.lineTo(x, 13);
      }
      p.drawPath(path);
    }
  });
}

// Makes a tree widget look like a plain list: one column, no header, no branch marks and no
// indentation. Single selection matters to GoToTopic and GoToResult, which read just the first
// selected row.
QTreeWidget* MakeList(QWidget* parent, const char* name) {
  auto* list = new QTreeWidget(parent);
  list->setObjectName(name);
  list->setColumnCount(1);
  list->setHeaderHidden(true);
  list->setRootIsDecorated(false);
  list->setIndentation(0);
  list->setUniformRowHeights(true);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  QPalette palette = list->palette();
  palette.setColor(QPalette::Base, kListBackground);
  list->setPalette(palette);
  return list;
}

QTreeWidgetItem* AddRow(QTreeWidget* list, const QString& text, const QColor& colour) {
  auto* item = new QTreeWidgetItem(list, QStringList{text});
  item->setForeground(0, colour);
  return item;
}

// Latin-1 gives exactly one QChar for each byte, so byte offsets in the help text remain valid as
// character positions in the text box. A multi-byte decoding here would shift highlights and
// scroll targets.
QString FromHelpText(std::string_view text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// Help text is 8-bit: a search text with characters beyond Latin-1 cannot occur in it.
std::optional<std::string> ToHelpText(const QString& text) {
  for (QChar c : text)
    if (c.unicode() > 0xFF) return std::nullopt;
  return text.toLatin1().toStdString();
}

}  // namespace

HelpBarTexts HelpBarTexts::FromWords(const WordFile& words) {
  auto text = [&](int item) { return WordText(words, item); };
  HelpBarTexts texts;
  texts.contentsTab = text(items::kContentsTab);
  texts.resultsTab = text(items::kResultsTab);
  texts.searchLabel = text(items::kSearchLabel);
  texts.resultsPlaceholder = text(items::kResultsPlaceholder);
  texts.noMatch = text(items::kNoMatch);
  texts.tabsTip = text(items::kTabsTip);
  texts.closeTip = text(items::kCloseTip);
  texts.searchBoxTip = text(items::kResultsPlaceholder);
  texts.searchTip = text(items::kSearchTip);
  texts.widenTip = text(items::kWidenTip);
  texts.restoreTip = text(items::kRestoreTip);
  return texts;
}

// Supplies the title, help name, texts and language extension for this program and leaves all the
// work to the general constructor below.
HelpBar::HelpBar(QMainWindow* frame, const WordFile& words)
    : HelpBar(frame, kTallorexTitle, kTallorexHelpName, HelpBarTexts::FromWords(words),
              HelpLanguageExtension(words)) {}

// The order of the steps matters: the controls come first because the default height is taken from
// the text box's font, LoadHelpFile formats its lines with that height, and the logo must be
// loaded before the minimum size and the layout ask for its height.
HelpBar::HelpBar(QMainWindow* frame, const QString& title, const std::string& helpName,
                 const HelpBarTexts& texts, const std::string& languageExtension)
    : QDockWidget(frame),
      frame_(frame),
      title_(title),
      noMatchText_(texts.noMatch),
      widenTip_(texts.widenTip),
      restoreTip_(texts.restoreTip),
      languageExtension_(languageExtension) {
  setObjectName("helpBar");
  setWindowTitle(title);
  // The frame shows, hides and sizes the bar; it neither floats nor moves.
  setFeatures(QDockWidget::NoDockWidgetFeatures);
  setAllowedAreas(Qt::RightDockWidgetArea);
  // An empty widget takes the place of Qt's title bar; the visible title is painted on the panel
  // by PaintTitle.
  setTitleBarWidget(new QWidget(this));
  titleFont_ = PaintedTextFont(kTitleHeight, QFont::Bold);

  CreateControls(texts);

  QFont boxFont = textBox_->font();
  double points = boxFont.pointSizeF();
  // A font sized in pixels reports no positive point size, so its size is converted at 72 points
  // to the inch: 16 pixels at 96 dpi give 12 points.
  if (points <= 0) points = boxFont.pixelSize() * 72.0 / std::max(1, textBox_->logicalDpiY());
  // Kept in twentieths of a point, so 9 points are stored as 180; LineFormat divides by 20 again.
  defaultHeight_ = std::max(1, static_cast<int>(std::lround(points * 20)));
  defaultFormat_.setFont(boxFont);
  defaultFormat_.setForeground(textBox_->palette().color(QPalette::Text));

  LoadHelpFile(helpName);
  FillPlaceholder(texts.resultsPlaceholder);

  // The result can be ignored: on failure the pixmap is null, and both layout and painting then do
  // without a logo.
  LoadBitmapFile(logo_, kLogoFile);

  // Room for the controls above the text box and a few lines of text.
  const int titleRow = std::max(kTitleRowMinHeight, logo_.isNull() ? 0 : logo_.height());
  // Adds up the rows as LayOutControls stacks them. With no logo and tabs at most 24 high this is
  // 18 + 36 + 24 + 24 + 180 + 80 = 362, which leaves the text box 76 pixels after the gap below
  // the lists.
  panel_->setMinimumSize(kBaseWidth / 2, 3 * kMargin + titleRow + kButtonSize +
                                             std::max(kButtonSize, tabBar_->sizeHint().height()) +
                                             kListHeight + kMinTextHeight);

  // Lets eventFilter see the frame's resizes, after which the bar's width has to be fitted again.
  if (frame_) frame_->installEventFilter(this);
  ApplyWidth();
  LayOutControls();
}

HelpBar::~HelpBar() = default;

// Creates the panel and its children, which Qt deletes along with it. There is no layout object:
// LayOutControls places everything by hand, so a control added here needs a place there too.
void HelpBar::CreateControls(const HelpBarTexts& texts) {
  panel_ = new QWidget(this);
  panel_->setObjectName("helpBarPanel");
  // Without tracking, moves arrive only while a button is held, and the resize cursor would not
  // appear when the mouse merely passes over the edge.
  panel_->setMouseTracking(true);
  panel_->installEventFilter(this);
  setWidget(panel_);

  auto button = [&](const char* name, const QIcon& icon, const QString& tip) {
    auto* b = new QToolButton(panel_);
    b->setObjectName(name);
    b->setIcon(icon);
    b->setAutoRaise(true);
    b->setToolTip(tip);
    b->setStatusTip(tip);
    b->resize(kButtonSize, kButtonSize);
    return b;
  };
  closeButton_ = button("closeButton", CloseIcon(), texts.closeTip);
  widenButton_ = button("widenButton", ChevronsIcon(true), texts.widenTip);
  searchButton_ = button("searchButton", SearchIcon(), texts.searchTip);

  searchLabel_ = new QLabel(texts.searchLabel, panel_);
  searchEdit_ = new QLineEdit(panel_);
  searchEdit_->setObjectName("searchEdit");
  searchEdit_->setToolTip(texts.searchBoxTip);
  searchEdit_->setStatusTip(texts.searchBoxTip);

  tabBar_ = new QTabBar(panel_);
  tabBar_->setObjectName("helpTabs");
  tabBar_->setDrawBase(false);
  tabBar_->addTab(texts.contentsTab);
  // The tab's data is the page number that ShowTab expects, 0 for contents and 1 for results; the
  // currentChanged handler reads it back.
  tabBar_->setTabData(0, 0);
  tabBar_->addTab(texts.resultsTab);
  tabBar_->setTabData(1, 1);
  tabBar_->setToolTip(texts.tabsTip);
  tabBar_->setStatusTip(texts.tabsTip);

  contentsList_ = MakeList(panel_, "contentsList");
  resultsList_ = MakeList(panel_, "resultsList");
  // Both lists occupy the same rectangle, so one of them has to be hidden from the start.
  ShowTab(0);

  textBox_ = new QTextEdit(panel_);
  textBox_->setObjectName("helpText");
  textBox_->setReadOnly(true);
  // Highlighting edits character formats; with undo off, no history of those edits builds up.
  textBox_->setUndoRedoEnabled(false);
  textBox_->setLineWrapMode(QTextEdit::WidgetWidth);

  // The signals are connected after all controls exist. Adding the first tab already emits
  // currentChanged, and its handler needs both lists.
  connect(closeButton_, &QToolButton::clicked, this, &HelpBar::closeRequested);
  connect(widenButton_, &QToolButton::clicked, this, &HelpBar::ToggleWide);
  connect(searchButton_, &QToolButton::clicked, this, &HelpBar::Search);
  connect(searchEdit_, &QLineEdit::returnPressed, this, &HelpBar::Search);
  connect(tabBar_, &QTabBar::currentChanged, this,
          [this](int index) { ShowTab(tabBar_->tabData(index).toInt()); });
  connect(contentsList_, &QTreeWidget::itemActivated, this, &HelpBar::GoToTopic);
  connect(resultsList_, &QTreeWidget::itemActivated, this, &HelpBar::GoToResult);
}

// Stacks the rows from the top, with `y` as the running offset. The lists have a fixed height and
// the text box takes what is left; sizes are held at zero or above when the panel is too small.
void HelpBar::LayOutControls() {
  const int w = panel_->width();
  const int h = panel_->height();
  const int titleRow = std::max(kTitleRowMinHeight, logo_.isNull() ? 0 : logo_.height());

  int y = kMargin + titleRow + kMargin;
  const QSize label = searchLabel_->sizeHint();
  searchLabel_->setGeometry(kMargin, y + (kButtonSize - label.height()) / 2, label.width(),
                            label.height());
  searchButton_->move(w - kCloseRightGap - kButtonSize, y);
  const int editX = kMargin + label.width() + 4;
  searchEdit_->setGeometry(editX, y, std::max(0, searchButton_->x() - 4 - editX), kButtonSize);
  y += kButtonSize + kMargin;

  // The close and widen buttons sit at the right of the tabs.
  const int tabHeight = std::max(kButtonSize, tabBar_->sizeHint().height());
  // Worked out from the right edge: in a panel 300 wide the close button starts at 272, the widen
  // button at 240, and the tabs end at 232.
  const int closeX = w - kCloseRightGap - kButtonSize;
  const int widenX = closeX - kWidenGap - kButtonSize;
  closeButton_->move(closeX, y + (tabHeight - kButtonSize) / 2);
  widenButton_->move(widenX, y + (tabHeight - kButtonSize) / 2);
  tabBar_->setGeometry(kBoxInset, y, std::max(0, widenX - kWidenGap - kBoxInset), tabHeight);
  y += tabHeight;

  const int inner = std::max(0, w - 2 * kBoxInset);
  for (QTreeWidget* list : {contentsList_, resultsList_}) {
    list->setGeometry(kBoxInset, y, inner, kListHeight);
    // The division comes first and drops the remainder: a width of 296 gives 24 * 11 = 264, a
    // column slightly narrower than the list.
    list->setColumnWidth(0, list->width() / 12 * 11);
  }
  y += kListHeight + 4;
  textBox_->setGeometry(kBoxInset, y, inner, std::max(0, h - y));
}

// May run only while the panel handles a paint event, as eventFilter arranges, because Qt does not
// allow painting on a widget at other times.
void HelpBar::PaintTitle() {
  QPainter p(panel_);
  p.setPen(palette().color(QPalette::Mid));
  p.drawLine(0, 0, 0, panel_->height());
  int x = kMargin;
  if (!logo_.isNull()) {
    p.drawPixmap(QPoint(kMargin, kMargin), logo_);
    x = kMargin + logo_.width() + kTitleGap;
  }
  // White first, then black one pixel up and left: the title's shadow.
  p.setBackgroundMode(Qt::TransparentMode);
  DrawTextAt(p, titleFont_, Qt::white, QPoint(x, kMargin), title_);
  DrawTextAt(p, titleFont_, Qt::black, QPoint(x - 1, kMargin - 1), title_);
}

// Derives the whole look of a line from its style and the default height. At a default of 180 (9
// points) a title gets 270, which is 13.5 points, and other lines get 200, which is 10 points.
// LoadHelpFile and RestoreFormats both use it, so a line looks the same after a highlight is taken
// away.
QTextCharFormat HelpBar::LineFormat(HelpLineStyle style) const {
  QTextCharFormat format;
  format.setFontFamilies(QStringList{QStringLiteral("Arial")});
  const int height =
      style == HelpLineStyle::kTitle ? defaultHeight_ * 3 / 2 : defaultHeight_ * 10 / 9;
  format.setFontPointSize(height / 20.0);
  const bool bold = style == HelpLineStyle::kTitle || style == HelpLineStyle::kBold ||
                    style == HelpLineStyle::kBoldItalic;
  const bool italic = style == HelpLineStyle::kItalic || style == HelpLineStyle::kBoldItalic;
  format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
  format.setFontItalic(italic);
  format.setFontUnderline(false);
  format.setForeground(style == HelpLineStyle::kPlain ? kPlainText : QColor(Qt::black));
  return format;
}

// Replaces the document and rebuilds the text box and the contents list from it. The lines are
// inserted in order with nothing added between them; text added only to the box would break the
// match between document offsets and box positions that the jumps rely on.
void HelpBar::LoadHelpFile(const std::string& helpName) {
  document_ = LoadProgramHelp(helpName, languageExtension_, ShippedDataDirectory());
  // The old range belongs to the text being replaced; if kept, the next RemoveHighlight would
  // reformat unrelated characters of the new one.
  highlightStart_ = highlightEnd_ = -1;
  textBox_->clear();
  contentsList_->clear();

  QTextCursor cursor(textBox_->document());
  // Groups the inserts into one edit, so the document is not laid out again after every line.
  cursor.beginEditBlock();
  for (const HelpLine& line : document_.lines) {
    QString shown = FromHelpText(
        std::string_view(document_.text)
            .substr(static_cast<std::size_t>(line.start), static_cast<std::size_t>(line.length)));
    // A lone carriage return breaks the line as a line feed does; turning it into one keeps
    // one text-box position per character even where a line feed follows it.
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(shown, LineFormat(line.style));
  }
  cursor.endEditBlock();
  for (const HelpTopic& topic : document_.topics) {
    QTreeWidgetItem* item = AddRow(contentsList_, FromHelpText(topic.title), Qt::black);
    // GoToTopic reads this position back when the row is activated.
    item->setData(0, Qt::UserRole, QVariant::fromValue<qlonglong>(topic.position));
  }
  // The box's own cursor followed the inserted text; left at the end it would pull the view
  // there whenever the box makes its cursor visible.
  textBox_->moveCursor(QTextCursor::Start);
  textBox_->verticalScrollBar()->setValue(0);
  QPalette palette = textBox_->palette();
  palette.setColor(QPalette::Base, kListBackground);
  textBox_->setPalette(palette);
}

// Shows a single grey message row. Clearing resultsActive_ makes GoToResult ignore it; the row has
// no position stored, so activating it would otherwise read as 0 and jump to the start of the
// text.
void HelpBar::FillPlaceholder(const QString& text) {
  resultsList_->clear();
  AddRow(resultsList_, text, kPlaceholderText);
  resultsActive_ = false;
}

// Fills the results list from the search box and goes straight to the first hit. An empty search
// text changes nothing, while a search without a hit shows the no-match row and takes the old
// highlight away.
void HelpBar::Search() {
  const QString needle = searchEdit_->text();
  if (needle.isEmpty()) return;
  tabBar_->setCurrentIndex(1);
  ShowTab(1);
  // GoToResult returns at once unless this is set, and it takes the length of the highlight from
  // searchLength_, so both are set before it is called below.
  resultsActive_ = true;
  searchLength_ = static_cast<int>(needle.size());
  resultsList_->clear();

  std::vector<HelpResultRow> rows;
  // A text that does not fit Latin-1 leaves the rows empty and so ends in the no-match branch.
  if (std::optional<std::string> text = ToHelpText(needle))
    rows = SearchHelpDocument(document_, *text);
  QTreeWidgetItem* firstHit = nullptr;
  for (const HelpResultRow& row : rows) {
    QTreeWidgetItem* item = AddRow(resultsList_, FromHelpText(row.text), Qt::black);
    item->setData(0, Qt::UserRole, QVariant::fromValue<qlonglong>(row.data));
    // Title rows are listed but do not count as hits: if the rows hold nothing else, the list is
    // replaced by the no-match row.
    if (!firstHit && !row.IsTitle()) firstHit = item;
  }
  if (firstHit) {
    // In single selection mode the current row also becomes the selected one, which is what
    // GoToResult reads.
    resultsList_->setCurrentItem(firstHit);
    GoToResult();
  } else {
    FillPlaceholder(noMatchText_);
    RemoveHighlight();
  }
}

void HelpBar::ShowTab(int tab) {
  contentsList_->setVisible(tab == 0);
  contentsList_->setEnabled(tab == 0);
  resultsList_->setVisible(tab == 1);
  resultsList_->setEnabled(tab == 1);
}

void HelpBar::GoToTopic() {
  const QList<QTreeWidgetItem*> selected = contentsList_->selectedItems();
  if (selected.isEmpty()) return;
  const int position = static_cast<int>(selected.front()->data(0, Qt::UserRole).toLongLong());
  // The row shows the topic's title, so the length of its text is also the length to highlight.
  Highlight(position, static_cast<int>(selected.front()->text(0).size()));
  ScrollToPosition(position, 0);
}

void HelpBar::GoToResult() {
  if (!resultsActive_) return;
  const QList<QTreeWidgetItem*> selected = resultsList_->selectedItems();
  if (selected.isEmpty()) return;
  const qlonglong rowData = selected.front()->data(0, Qt::UserRole).toLongLong();
  // Title rows carry the bitwise complement of their position, which is negative even for position
  // 0: 0 is stored as -1 and 120 as -121, and `~` turns them back.
  if (rowData < 0) {
    const int position = static_cast<int>(~rowData);
    Highlight(position, static_cast<int>(selected.front()->text(0).size()));
    ScrollToPosition(position, 0);
    return;
  }
  Highlight(static_cast<int>(rowData), searchLength_);
  // A few lines of what precedes the hit stay in view: one for every three pages of text.
  const QScrollBar* bar = textBox_->verticalScrollBar();
  const int page = bar->pageStep();
  // The scroll range plus one page is the height of the text: a range of 900 with a page of 300
  // makes 4 pages, and 4 / 3 keeps one line above the hit.
  const int pages = page > 0 ? (bar->maximum() - bar->minimum() + page) / page : 0;
  ScrollToPosition(static_cast<int>(rowData), pages / 3);
}

// Moves the highlight to a new range, cut to the text: in a text of 100 characters, start 95 with
// length 10 marks 95 to 100. The old highlight goes first, even when the new range turns out
// empty. One range is remembered, so there is one highlight at a time.
void HelpBar::Highlight(int start, int length) {
  RemoveHighlight();
  const int size = static_cast<int>(document_.text.size());
  start = std::clamp(start, 0, size);
  const int end = std::clamp(start + std::max(0, length), start, size);
  if (end == start) return;
  QTextCursor cursor(textBox_->document());
  cursor.setPosition(start);
  cursor.setPosition(end, QTextCursor::KeepAnchor);
  QTextCharFormat red;
  red.setForeground(kHighlightText);
  red.setFontUnderline(true);
  // Merging changes just the colour and the underline; the line's font, size and weight stay.
  cursor.mergeCharFormat(red);
  highlightStart_ = start;
  highlightEnd_ = end;
}

void HelpBar::RemoveHighlight() {
  if (highlightStart_ >= 0 && highlightEnd_ > highlightStart_)
    RestoreFormats(highlightStart_, highlightEnd_);
  // With -1 in both, a second call finds nothing to restore.
  highlightStart_ = highlightEnd_ = -1;
}

// The highlighted characters get their line's own format back, so a title stays a title after
// it was shown.
void HelpBar::RestoreFormats(int start, int end) {
  std::int64_t index = LineAt(document_, start);
  if (index < 0) return;
  QTextCursor cursor(textBox_->document());
  for (auto i = static_cast<std::size_t>(index); i < document_.lines.size(); ++i) {
    const HelpLine& line = document_.lines[i];
    if (line.start >= end) break;
    const int from = std::max(start, static_cast<int>(line.start));
    const int to = std::min(end, static_cast<int>(line.start + line.length));
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    // Replaces the format instead of merging into it, so nothing of the highlight remains.
    cursor.setCharFormat(LineFormat(line.style));
  }
}

// Scrolls so that the display line holding `position`, less `linesAbove` lines, is the top one.
void HelpBar::ScrollToPosition(int position, int linesAbove) {
  QTextDocument* doc = textBox_->document();
  QAbstractTextDocumentLayout* layout = doc->documentLayout();
  QScrollBar* bar = textBox_->verticalScrollBar();
  const QTextBlock target = doc->findBlock(position);
  if (!target.isValid()) return;
  QTextCursor caret(doc);
  caret.setPosition(position);
  textBox_->setTextCursor(caret);
  bar->setValue(0);
  layout->blockBoundingRect(target);  // lays the text out up to the target

  // Counts display lines, that is, lines after wrapping, from the start of the document up to the
  // one holding the position. A block without laid-out lines counts as one, and the loop further
  // down must count in the same way.
  int line = 0;
  for (QTextBlock b = doc->begin(); b.isValid() && b != target; b = b.next())
    line += std::max(1, b.layout()->lineCount());
  const QTextLine hitLine = target.layout()->lineForTextPosition(position - target.position());
  if (hitLine.isValid()) line += hitLine.lineNumber();
  // A target near the top has fewer lines above it than asked for, so the count stops at the first
  // line.
  line = std::max(0, line - linesAbove);

  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
    const int count = std::max(1, b.layout()->lineCount());
    if (line < count) {
      double y = layout->blockBoundingRect(b).top();
      // A line's y is relative to its block; a block without that line is shown from its top.
      if (b.layout()->lineCount() > line) y += b.layout()->lineAt(line).y();
      // The scroll bar limits the value to its range, so a target on the last page may end up
      // below the top of the view.
      bar->setValue(static_cast<int>(std::lround(y)));
      return;
    }
    line -= count;
  }
}

// Widening adds the frame's whole width and leaves it to ApplyWidth to cut that to what fits.
// Restoring brings back the extra width saved before, so an edge drag made while widened is
// dropped. Returns the new state.
bool HelpBar::ToggleWide() {
  if (widened_) {
    extraWidth_ = savedExtraWidth_;
    widened_ = false;
  } else {
    savedExtraWidth_ = extraWidth_;
    extraWidth_ += frame_ ? frame_->width() : 0;
    widened_ = true;
  }
  ApplyWidth();
  // The icon shows what the next click does, so it is set after widened_ has changed.
  widenButton_->setIcon(ChevronsIcon(!widened_));
  widenButton_->setToolTip(widened_ ? restoreTip_ : widenTip_);
  widenButton_->setStatusTip(widened_ ? restoreTip_ : widenTip_);
  return widened_;
}

// A docked bar wider than the frame can hold would make the frame grow past the screen, so the
// width asked for is cut to the room beside the central widget's least width.
void HelpBar::ApplyWidth() {
  int width = barWidth();
  if (frame_) {
    int room = frame_->width() -
               frame_->style()->pixelMetric(QStyle::PM_DockWidgetSeparatorExtent, nullptr, frame_);
    if (QWidget* central = frame_->centralWidget())
      room -= std::max(central->minimumWidth(), central->minimumSizeHint().width());
    // The cut stops at kBaseWidth even where the room is smaller. A frame of 1000 with a separator
    // of 6 and a central widget needing 400 leaves room for 594.
    width = std::min(width, std::max(room, kBaseWidth));
  }
  setFixedWidth(width);
}

// Handles dragging the bar's left edge. True means the event was used up here; false lets the
// panel treat it as usual.
bool HelpBar::MouseEvent(QEvent* event) {
  auto* mouse = static_cast<QMouseEvent*>(event);
  const int x = panel_->mapTo(this, mouse->position().toPoint()).x();
  // The drag is measured in screen coordinates because the left edge itself moves as the width
  // changes, which would distort distances measured within the panel.
  const int globalX = static_cast<int>(mouse->globalPosition().x());
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      if (mouse->button() != Qt::LeftButton || x >= kResizeEdge) return false;
      dragging_ = true;
      dragStartX_ = globalX;
      dragStartExtra_ = extraWidth_;
      panel_->setCursor(Qt::SizeHorCursor);
      return true;
    case QEvent::MouseMove:
      if (dragging_ && (mouse->buttons() & Qt::LeftButton)) {
        // Moving left widens the bar: from 800 to 750 adds 50 to the extra width the drag began
        // with. Measuring from the start each time keeps rounding and cut widths from adding up,
        // and the extra width stops at zero.
        extraWidth_ = std::max(0, dragStartExtra_ + (dragStartX_ - globalX));
        ApplyWidth();
        return true;
      }
      // A move without the left button held also ends a drag whose release never arrived here.
      dragging_ = false;
      if (x < kResizeEdge)
        panel_->setCursor(Qt::SizeHorCursor);
      else
        panel_->unsetCursor();
      return false;
    case QEvent::MouseButtonRelease:
      if (!dragging_ || mouse->button() != Qt::LeftButton) return false;
      dragging_ = false;
      return true;
    default:
      return false;
  }
}

// Receives the events of two objects: the panel's for layout, painting and dragging, and the
// frame's for its size. Events not used up here go on to QDockWidget.
bool HelpBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == panel_) {
    switch (event->type()) {
      case QEvent::Resize:
        LayOutControls();
        break;
      case QEvent::Paint:
        PaintTitle();
        // True skips the panel's own paint handling; its child controls are painted through their
        // own events.
        return true;
      case QEvent::MouseButtonPress:
      case QEvent::MouseMove:
      case QEvent::MouseButtonRelease:
        return MouseEvent(event);
      default:
        break;
    }
  } else if (watched == frame_ && event->type() == QEvent::Resize) {
    // extraWidth_ keeps the width asked for, not the cut one, so a bar narrowed by a small frame
    // grows back when the frame does.
    ApplyWidth();
  }
  return QDockWidget::eventFilter(watched, event);
}

}  // namespace tallorex::gui
