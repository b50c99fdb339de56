// The link label of the support dialog and the warning of a link that cannot be opened, its texts
// from the word set.
#include "gui/ui/link_label.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QEnterEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPalette>
#include <QSizePolicy>

#include "core/config/word_file.h"
#include "gui/ui/word_text.h"

namespace tallorex::gui {

namespace {

// This program's own words: the warning and the reasons an open gives.
constexpr int kMessageItem = 932;
constexpr int kFileNotFoundItem = 933;
constexpr int kPathNotFoundItem = 934;
constexpr int kNoAssociationItem = 935;
constexpr int kUnknownItem = 936;

// A word text's line breaks as the message box shows them.
QString Lines(const WordFile& words, int item) {
  return WordText(words, item).replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

}  // namespace

// Reads the texts out of the word set up front, so the result no longer needs `words`. A label
// shows them after SetFailureTexts hands them over.
LinkFailureTexts LinkFailureTextsFromWords(const WordFile& words) {
  LinkFailureTexts texts;
  texts.message = Lines(words, kMessageItem);
  texts.fileNotFound = Lines(words, kFileNotFoundItem);
  texts.pathNotFound = Lines(words, kPathNotFoundItem);
  texts.noAssociation = Lines(words, kNoAssociationItem);
  texts.unknown = Lines(words, kUnknownItem);
  return texts;
}

// Meant for failed codes: the default branch takes whatever the three named cases do not, so code
// 5 gives the unknown text with "5" in its place.
QString LinkFailureReason(const LinkFailureTexts& texts, int code) {
  switch (code) {
    case link_result::kFileNotFound:
      return texts.fileNotFound;
    case link_result::kPathNotFound:
      return texts.pathNotFound;
    case link_result::kNoAssociation:
      return texts.noAssociation;
    default:
      return FillPlaces(texts.unknown, {QString::number(code)});
  }
}

QString LinkFailureMessage(const LinkFailureTexts& texts, int code) {
  return FillPlaces(texts.message, {LinkFailureReason(texts, code)});
}

// Tries the readings from strict to loose. Blank text gives an invalid QUrl, which
// OpenLinkWithDesktop reports as kFileNotFound.
QUrl LinkUrl(const QString& target) {
  const QString text = target.trimmed();
  if (text.isEmpty()) return QUrl();
  // mid(1) drops just the tilde, so "~/docs" becomes the home path followed by "/docs".
  if (text.startsWith(QLatin1Char('/')) || text.startsWith(QLatin1String("~/")))
    return QUrl::fromLocalFile(text.startsWith(QLatin1Char('~')) ? QDir::homePath() + text.mid(1)
                                                                 : text);
  QUrl url(text, QUrl::StrictMode);
  // A one-letter scheme is a Windows drive ("C:\..."), not a scheme.
  if (url.isValid() && url.scheme().size() > 1) return url;
  return QUrl::fromUserInput(text);
}

int OpenLinkWithDesktop(const QUrl& url) {
  if (!url.isValid()) return link_result::kFileNotFound;
  // Local targets are checked before the desktop is asked, because openUrl returns just true or
  // false and could not tell the two reasons apart. For a missing /a/b.txt the code is 2 if /a
  // exists and 3 if it does not.
  if (url.isLocalFile()) {
    const QFileInfo file(url.toLocalFile());
    if (!file.exists())
      return file.absoluteDir().exists() ? link_result::kFileNotFound : link_result::kPathNotFound;
  }
  return QDesktopServices::openUrl(url) ? link_result::kOpened : link_result::kNoAssociation;
}

LinkLabel::LinkLabel(QWidget* parent) : QLabel(parent), opener_(OpenLinkWithDesktop) {
  // Both fonts are taken once, here. ApplyLook puts one of them back at each change of look, so a
  // font set on the label from outside later does not last.
  normalFont_ = font();
  underlinedFont_ = normalFont_;
  underlinedFont_.setUnderline(true);
  setCursor(Qt::PointingHandCursor);
  setBackgroundRole(QPalette::Button);
  setAutoFillBackground(true);
  setTextFormat(Qt::PlainText);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  ApplyLook();
}

// The label's own text is not touched, and adjustSize measures the text present at this call.
// visited_ also keeps its value when the target changes.
void LinkLabel::SetTarget(const QString& target) {
  target_ = target;
  setToolTip(target);
  adjustSize();
  updateGeometry();
}

QColor LinkLabel::textColour() const {
  if (hovering_) return QColor::fromRgb(kHoverColour);
  return QColor::fromRgb(visited_ ? kVisitedColour : kNormalColour);
}

// Hovering ends first, so the label is not left red and underlined while the warning is up.
// visited_ follows the latest attempt: a failure takes back the visited colour of an earlier
// success. An empty opener counts as kNoAssociation.
bool LinkLabel::OpenTarget() {
  SetHovering(false);
  const int code = opener_ ? opener_(LinkUrl(target_)) : link_result::kNoAssociation;
  const bool success = code > 32;
  visited_ = success;
  ApplyLook();
  if (!success) {
    QApplication::beep();
    QMessageBox box(QMessageBox::Warning, QGuiApplication::applicationDisplayName(),
                    LinkFailureMessage(failureTexts_, code), QMessageBox::Ok, this);
    // exec blocks until the warning is dismissed, so opened(false) reaches its receivers after
    // that.
    box.exec();
  }
  emit opened(success);
  return success;
}

void LinkLabel::enterEvent(QEnterEvent* event) {
  SetHovering(true);
  QLabel::enterEvent(event);
}

void LinkLabel::leaveEvent(QEvent* event) {
  SetHovering(false);
  QLabel::leaveEvent(event);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  // A release outside the label does not open the link, so a press can be called off by dragging
  // away.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    event->accept();
    OpenTarget();
    return;
  }
  QLabel::mouseReleaseEvent(event);
}

void LinkLabel::SetHovering(bool hovering) {
  if (hovering_ == hovering) return;
  hovering_ = hovering;
  ApplyLook();
}

// Changes one role in a copy of the current palette, which keeps the Button background. Call it
// after any change to hovering_ or visited_, since both feed textColour.
void LinkLabel::ApplyLook() {
  QPalette colours = palette();
  colours.setColor(QPalette::WindowText, textColour());
  setPalette(colours);
  setFont(hovering_ ? underlinedFont_ : normalFont_);
  update();
}

}  // namespace tallorex::gui
