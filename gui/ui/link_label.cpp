// The link label of the support dialog and the warning texts of a link that cannot be opened.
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

namespace tallorex::gui {

QString LinkFailureReason(int code) {
  switch (code) {
    case 0:
      return QStringLiteral("The operating system is out\nof memory or resources.");
    case 2:
      return QStringLiteral("The specified file was not found.");
    case 3:
      return QStringLiteral("The specified path was not found.");
    case 5:
      return QStringLiteral("The operating system denied\naccess to the specified file.");
    case 8:
      return QStringLiteral("There was not enough memory to complete the operation.");
    case 11:
      return QStringLiteral("The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image).");
    case 26:
      return QStringLiteral("A sharing violation occurred. ");
    case 27:
      return QStringLiteral("The filename association is\nincomplete or invalid.");
    case 28:
      return QStringLiteral(
          "The DDE transaction could not\nbe completed because the request timed out.");
    case 29:
      return QStringLiteral("The DDE transaction failed.");
    case 30:
      return QStringLiteral(
          "The DDE transaction could not\nbe completed because other DDE transactions\nwere "
          "being processed.");
    case 31:
      return QStringLiteral(
          "There is no application associated\nwith the given filename extension.");
    case 32:
      return QStringLiteral("The specified dynamic-link library was not found.");
    default:
      return QStringLiteral("Unknown Error (%1) occurred.").arg(code);
  }
}

QString LinkFailureMessage(int code) {
  return QStringLiteral("Unable to open hyperlink:\n\n") + LinkFailureReason(code);
}

QUrl LinkUrl(const QString& target) {
  const QString text = target.trimmed();
  if (text.isEmpty()) return QUrl();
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
  if (url.isLocalFile()) {
    const QFileInfo file(url.toLocalFile());
    if (!file.exists())
      return file.absoluteDir().exists() ? link_result::kFileNotFound : link_result::kPathNotFound;
  }
  return QDesktopServices::openUrl(url) ? link_result::kOpened : link_result::kNoAssociation;
}

LinkLabel::LinkLabel(QWidget* parent) : QLabel(parent), opener_(OpenLinkWithDesktop) {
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

bool LinkLabel::OpenTarget() {
  SetHovering(false);
  const int code = opener_ ? opener_(LinkUrl(target_)) : link_result::kNoAssociation;
  const bool success = code > 32;
  visited_ = success;
  ApplyLook();
  if (!success) {
    QApplication::beep();
    QMessageBox box(QMessageBox::Warning, QGuiApplication::applicationDisplayName(),
                    LinkFailureMessage(code), QMessageBox::Ok, this);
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

void LinkLabel::ApplyLook() {
  QPalette colours = palette();
  colours.setColor(QPalette::WindowText, textColour());
  setPalette(colours);
  setFont(hovering_ ? underlinedFont_ : normalFont_);
  update();
}

}  // namespace tallorex::gui
