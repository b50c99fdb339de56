// The technical-support dialog and the reading of its support text.
#include "gui/ui/support_dialog.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QStringDecoder>
#include <QVBoxLayout>

#include "core/config/help_file.h"
#include "core/config/word_file.h"
#include "gui/ui/link_label.h"
#include "gui/ui/suite_look.h"
#include "gui/ui/word_text.h"

namespace tallorex::gui {

namespace {

// Builds the support dialog from word-file texts, a support text file and a picture. The
// constructor reads the support text into CR LF lines of limited length, decodes it for the
// read-only box and lays out the links and the close button. The picture and the title are not
// widgets: the layout only keeps room for them, and paintEvent draws them there. Margins, title
// font and picture size therefore have to agree between the constructor and paintEvent.
constexpr int kTitleItem = 109;
constexpr int kWebLabelItem = 621;
constexpr int kHelpLabelItem = 622;
constexpr int kSalesLabelItem = 623;
constexpr int kWebAddressItem = 624;
constexpr int kHelpAddressItem = 625;
constexpr int kSalesAddressItem = 626;
// Items 89 and 96 also serve the start-up dialog, as its footer and cancel text, so rewording them
// in the word file affects both.
constexpr int kFooterItem = 89;
constexpr int kCloseItem = 96;

constexpr int kTitleHeight = 30;
constexpr int kTitleWeight = 700;
// Room above the text for the painted title.
constexpr int kTitleBand = 44;

// Installation texts are UTF-8 when they decode as such, otherwise single-byte Latin-1.
QString InstallationText(const std::string& bytes) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  // The conversion runs when the decoder's result is assigned to the QString, so the error can be
  // asked for only afterwards. One invalid sequence makes the whole text Latin-1, where each byte
  // is one character.
  if (!utf8.hasError()) return text;
  return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

// Splits at LF and drops every CR, wherever it stands. A final LF adds no empty line, and empty
// input gives an empty text.
std::string SupportTextFromBytes(const std::string& bytes) {
  std::string text;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t end = bytes.find('\n', at);
    const bool lastLine = end == std::string::npos;
    if (lastLine) end = bytes.size();
    std::string line;
    for (std::size_t i = at; i < end; ++i)
      if (bytes[i] != '\r') line.push_back(bytes[i]);
    at = lastLine ? bytes.size() : end + 1;
    std::size_t from = 0;
    // The body runs once even for an empty line, which keeps blank lines as a bare CR LF. A line
    // of 600 bytes becomes pieces of 253, 253 and 94; one of exactly 253 stays whole.
    do {
      const std::string piece = line.substr(from, kSupportLineLimit);
      // The 2 counts the CR LF. Seven full pieces take 7 * 255 = 1785 bytes; an eighth would reach
      // 2040, over 1999, so the text ends there, even if a later line were short enough to fit.
      if (text.size() + piece.size() + 2 > kSupportTextLimit) return text;
      text += piece;
      text += "\r\n";
      from += kSupportLineLimit;
    } while (from < line.size());
  }
  return text;
}

// A missing file and an empty one both give an empty string, so callers cannot tell them apart.
std::string ReadSupportText(const std::string& fileName) {
  const std::optional<std::string> text = ReadInstalledText(fileName);
  return text ? SupportTextFromBytes(*text) : std::string();
}

SupportTexts SupportTextsFromWords(const WordFile& words) {
  auto text = [&](int item) { return WordText(words, item); };
  SupportTexts texts;
  texts.title = text(kTitleItem);
  texts.webLabel = text(kWebLabelItem);
  texts.helpLabel = text(kHelpLabelItem);
  texts.salesLabel = text(kSalesLabelItem);
  texts.webAddress = text(kWebAddressItem);
  texts.helpAddress = text(kHelpAddressItem);
  texts.salesAddress = text(kSalesAddressItem);
  texts.footer = text(kFooterItem);
  texts.closeText = text(kCloseItem);
  texts.linkFailures = LinkFailureTextsFromWords(words);
  return texts;
}

SupportDialog::SupportDialog(const SupportTexts& texts, QWidget* parent)
    : SupportDialog(texts, Files{}, parent) {}

SupportDialog::SupportDialog(const SupportTexts& texts, const Files& files, QWidget* parent)
    : QDialog(parent), texts_(texts), supportText_(ReadSupportText(files.supportText)) {
  picture_ = LoadSplashPicture(files.picture);
  installedPicture_ = !picture_.isNull();
  if (!installedPicture_) picture_ = DrawnSplashPicture();
  setWindowTitle(texts.title);

  // An empty widget that reserves the picture's place in the layout; paintEvent draws the pixmap
  // behind it.
  auto* pictureSpace = new QWidget(this);
  pictureSpace->setFixedSize(picture_.size());
  footerLabel_ = new QLabel(texts.footer, this);
  footerLabel_->setWordWrap(true);
  footerLabel_->setMaximumWidth(picture_.width());
  footerLabel_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

  textColumn_ = new QWidget(this);
  textEdit_ = new QPlainTextEdit(textColumn_);
  textEdit_->setReadOnly(true);
  QString shown = InstallationText(supportText_);
  // The box gets plain LF lines without the last line end, which would show as an empty line:
  // "a\r\nb\r\n" becomes "a\nb". supportText_ keeps its CR LF form.
  shown.remove(QLatin1Char('\r'));
  if (shown.endsWith(QLatin1Char('\n'))) shown.chop(1);
  textEdit_->setPlainText(shown);
  textEdit_->setMinimumSize(360, 160);

  auto* links = new QGridLayout;
  // Labels and addresses are references into `texts`, valid while the constructor runs; the target
  // is a value because the "mailto:" strings are temporaries. `link` points to the member that
  // receives the new label.
  const struct {
    const QString& label;
    const QString& address;
    QString target;
    LinkLabel** link;
  } rows[] = {
      {texts.webLabel, texts.webAddress, texts.webAddress, &webLink_},
      {texts.helpLabel, texts.helpAddress, QStringLiteral("mailto:") + texts.helpAddress,
       &helpLink_},
      {texts.salesLabel, texts.salesAddress, QStringLiteral("mailto:") + texts.salesAddress,
       &salesLink_},
  };
  int row = 0;
  for (const auto& r : rows) {
    links->addWidget(new QLabel(r.label, textColumn_), row, 0);
    auto* link = new LinkLabel(textColumn_);
    link->SetFailureTexts(texts.linkFailures);
    link->setText(r.address);
    link->SetTarget(r.target);
    links->addWidget(link, row, 1, Qt::AlignLeft | Qt::AlignVCenter);
    *r.link = link;
    ++row;
  }
  links->setColumnStretch(1, 1);

  closeButton_ = new QPushButton(texts.closeText, textColumn_);
  closeButton_->setDefault(true);
  // Closing by the button ends the dialog as rejected, the same as the Escape key.
  connect(closeButton_, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(closeButton_);

  auto* column = new QVBoxLayout(textColumn_);
  column->setContentsMargins(0, kTitleBand, 0, 0);
  // The painted title needs the column at least as wide as itself.
  const QFontMetrics titleMetrics(PaintedTextFont(kTitleHeight, kTitleWeight));
  // The spacer has no height and only forces the width. It is measured with the font constants
  // paintEvent uses, so change them together.
  column->addItem(new QSpacerItem(titleMetrics.horizontalAdvance(texts.title) + 8, 0,
                                  QSizePolicy::Minimum, QSizePolicy::Fixed));
  column->addWidget(textEdit_, 1);
  column->addLayout(links);
  column->addLayout(buttons);

  auto* left = new QVBoxLayout;
  left->setContentsMargins(0, 0, 0, 0);
  left->addWidget(pictureSpace);
  left->addWidget(footerLabel_);
  left->addStretch(1);

  auto* layout = new QHBoxLayout(this);
  // The left and top margins must equal kPictureOrigin, or the painted picture would no longer lie
  // over its reserved place.
  layout->setContentsMargins(kPictureOrigin.x(), kPictureOrigin.y(), 16, 12);
  layout->setSpacing(16);
  layout->addLayout(left);
  layout->addWidget(textColumn_, 1);
}

void SupportDialog::SetFooterText(const QString& text) {
  texts_.footer = text;
  footerLabel_->setText(text);
}

void SupportDialog::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const QFont font = PaintedTextFont(kTitleHeight, kTitleWeight);
  // textEdit_'s geometry is relative to textColumn_, so both offsets are added to get dialog
  // coordinates. With the 200 pixel drawn picture this gives 16 + 200 + 16 = 232.
  const int x = textColumn_->geometry().left() + textEdit_->geometry().left();
  // The white copy goes down first, one pixel right of and below the black one, so it shows as an
  // edge behind the title.
  DrawTextAt(painter, font, Qt::white, QPoint(x - 1, 6), texts_.title);
  DrawTextAt(painter, font, Qt::black, QPoint(x - 2, 5), texts_.title);
  painter.drawPixmap(kPictureOrigin, picture_);
}

}  // namespace tallorex::gui
