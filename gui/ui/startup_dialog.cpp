// The start-up dialog: its forms, the logon through the users core, and the painted title
// texts beside the suite's picture.
#include "gui/ui/startup_dialog.h"

#include <QCoreApplication>
#include <QFile>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

#include "core/config/system_config.h"
#include "core/config/user_rights.h"
#include "core/config/word_file.h"
#include "gui/ui/word_text.h"

namespace tallorex::gui {

namespace {

// Runs one dialog in three forms: a splash that closes on a timer, a logon checked against the
// user rights, and an about box. The controls of all forms are built in the constructor and stay
// hidden until Initialise picks the form, which it does once, from Run or from the first show. The
// mode, splash period and about lines must therefore be set before that. Closing passes through
// done, which stops the timer and sets the flag Run looks at. Title, subtitle, version and picture
// are not widgets; paintEvent draws them into space the layout keeps free.
constexpr int kTitleItem = 789;
constexpr int kSubtitleItem = 788;
constexpr int kVersionLabelItem = 88;
constexpr int kFooterItem = 89;
constexpr int kNameLabelItem = 92;
constexpr int kPasswordLabelItem = 93;
constexpr int kPathLabelItem = 94;
constexpr int kOkItem = 95;
constexpr int kCancelItem = 96;
// The logon messages are consecutive items from here on: message i is item 535 + i, and TryLogon
// subtracts the same base to get back to the index.
constexpr int kFirstLogonMessageItem = 535;

// One painted text line; top is a y position in the dialog. The values stack without overlap: 5 +
// 30 reaches the subtitle's 35, 35 + 18 stays above 55, and 55 + 16 = 71 stays within kTextBand.
struct PaintedLine {
  int pixelHeight;
  int weight;
  int top;
};
constexpr PaintedLine kTitleLine{30, 700, 5};
constexpr PaintedLine kSubtitleLine{18, 400, 35};
constexpr PaintedLine kVersionLine{16, 400, 55};
// Room above the controls of the right-hand column for the painted lines.
constexpr int kTextBand = 80;

// Joins with a blank when both parts are there, so a missing label or version leaves no stray
// space.
QString VersionLine(const StartupTexts& texts) {
  if (texts.versionLabel.isEmpty()) return texts.version;
  if (texts.version.isEmpty()) return texts.versionLabel;
  return texts.versionLabel + QLatin1Char(' ') + texts.version;
}

void WipeText(QString& text) {
  text.fill(QChar(u'\0'));
  text.clear();
}

// The wipe has to come before clear, which gives up the buffer without overwriting it. An empty
// array has no bytes to wipe.
void WipeBytes(QByteArray& bytes) {
  if (!bytes.isEmpty())
    SecureWipe(std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(bytes.data()),
                                       static_cast<std::size_t>(bytes.size())));
  bytes.clear();
}

// Returns UTF-8 copies, the program name first, which the caller owns and can overwrite after use.
std::vector<std::string> ApplicationArguments() {
  std::vector<std::string> arguments;
  for (const QString& argument : QCoreApplication::arguments())
    arguments.push_back(argument.toStdString());
  return arguments;
}

}  // namespace

StartupTexts StartupTextsFromWords(const WordFile& words, const QString& version) {
  auto text = [&](int item) { return WordText(words, item); };
  StartupTexts texts;
  texts.title = text(kTitleItem);
  texts.subtitle = text(kSubtitleItem);
  texts.versionLabel = text(kVersionLabelItem);
  texts.version = version;
  texts.footer = text(kFooterItem);
  texts.nameLabel = text(kNameLabelItem);
  texts.passwordLabel = text(kPasswordLabelItem);
  texts.pathLabel = text(kPathLabelItem);
  texts.okText = text(kOkItem);
  texts.cancelText = text(kCancelItem);
  // The array's size sets how many items are read, so a further message needs both a larger array
  // and the next item number in the word file.
  for (std::size_t i = 0; i < texts.logonMessages.size(); ++i)
    texts.logonMessages[i] = text(kFirstLogonMessageItem + static_cast<int>(i));
  return texts;
}

// Default options leave the arguments unset, in which case a logon reads the process's own command
// line.
StartupDialog::StartupDialog(const StartupTexts& texts, QWidget* parent)
    : StartupDialog(texts, Options{}, parent) {}

StartupDialog::StartupDialog(const StartupTexts& texts, Options options, QWidget* parent)
    : QDialog(parent), texts_(texts), options_(std::move(options)) {
  // The picture must be settled before BuildControls, which takes the size of the reserved area
  // and the footer's width from it. A picture that does not load is replaced by the drawn one.
  picture_ = LoadSplashPicture(options_.picture);
  installedPicture_ = !picture_.isNull();
  if (!installedPicture_) picture_ = DrawnSplashPicture();
  splashTimer_ = new QTimer(this);
  splashTimer_->setSingleShot(true);
  // Calls done directly instead of accept, so the timeout closes the dialog without going through
  // the form check.
  connect(splashTimer_, &QTimer::timeout, this, [this] { done(QDialog::Accepted); });
  BuildControls();
}

// Covers the ways out that skip TryLogon, such as Cancel with a password typed. The field is a
// child widget, so it still exists at this point.
StartupDialog::~StartupDialog() {
  if (passwordEdit_ != nullptr) passwordEdit_->clear();
}

void StartupDialog::BuildControls() {
  setWindowTitle(texts_.title);

  // An empty widget that holds the place of the picture; paintEvent draws the pixmap there.
  auto* pictureSpace = new QWidget(this);
  pictureSpace->setFixedSize(picture_.size());
  footerLabel_ = new QLabel(texts_.footer, this);
  footerLabel_->setWordWrap(true);
  footerLabel_->setMaximumWidth(picture_.width());
  footerLabel_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

  textColumn_ = new QWidget(this);
  // Measured with the same fonts paintEvent uses. The column's minimum is this width plus 8, but
  // at least 300: a widest line of 420 gives 428, one of 200 gives 300.
  int textWidth = 0;
  const std::pair<PaintedLine, QString> lines[] = {{kTitleLine, texts_.title},
                                                   {kSubtitleLine, texts_.subtitle},
                                                   {kVersionLine, VersionLine(texts_)}};
  for (const auto& [line, text] : lines)
    textWidth = std::max(
        textWidth,
        QFontMetrics(PaintedTextFont(line.pixelHeight, line.weight)).horizontalAdvance(text));

  nameLabel_ = new QLabel(texts_.nameLabel, textColumn_);
  passwordLabel_ = new QLabel(texts_.passwordLabel, textColumn_);
  pathLabel_ = new QLabel(texts_.pathLabel, textColumn_);
  nameEdit_ = new QLineEdit(textColumn_);
  nameEdit_->setMaxLength(kNameLimit);
  passwordEdit_ = new QLineEdit(textColumn_);
  passwordEdit_->setMaxLength(kPasswordLimit);
  passwordEdit_->setEchoMode(QLineEdit::Password);
  passwordEdit_->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData |
                                     Qt::ImhNoPredictiveText);
  pathEdit_ = new QLineEdit(textColumn_);
  pathEdit_->setMaxLength(kPathLimit);
  nameLabel_->setBuddy(nameEdit_);
  passwordLabel_->setBuddy(passwordEdit_);
  pathLabel_->setBuddy(pathEdit_);
  auto* logon = new QGridLayout;
  logon->addWidget(nameLabel_, 0, 0);
  logon->addWidget(nameEdit_, 0, 1);
  logon->addWidget(passwordLabel_, 1, 0);
  logon->addWidget(passwordEdit_, 1, 1);
  logon->addWidget(pathLabel_, 2, 0);
  logon->addWidget(pathEdit_, 2, 1);
  logon->setColumnStretch(1, 1);

  aboutEdit_ = new QPlainTextEdit(textColumn_);
  aboutEdit_->setReadOnly(true);
  aboutEdit_->setLineWrapMode(QPlainTextEdit::NoWrap);
  // The sample text sets the width of the name column: Initialise puts a tab between name and
  // value, so the values line up as long as the names are shorter than this.
  aboutEdit_->setTabStopDistance(
      QFontMetrics(aboutEdit_->font()).horizontalAdvance(QStringLiteral("SetupConfig.DLL  ")));
  aboutEdit_->setMinimumHeight(90);

  okButton_ = new QPushButton(texts_.okText, textColumn_);
  cancelButton_ = new QPushButton(texts_.cancelText, textColumn_);
  // Auto-default would let a focused button take over the Enter key; Initialise picks the default
  // button for the form instead.
  okButton_->setAutoDefault(false);
  cancelButton_->setAutoDefault(false);
  connect(okButton_, &QPushButton::clicked, this, &StartupDialog::accept);
  connect(cancelButton_, &QPushButton::clicked, this, &StartupDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(okButton_);
  buttons->addWidget(cancelButton_);

  auto* column = new QVBoxLayout(textColumn_);
  column->setContentsMargins(0, kTextBand, 0, 0);
  // The painted lines need the column at least as wide as the widest of them.
  column->addItem(
      new QSpacerItem(std::max(textWidth + 8, 300), 0, QSizePolicy::Minimum, QSizePolicy::Fixed));
  column->addLayout(logon);
  column->addWidget(aboutEdit_, 1);
  column->addStretch(1);
  column->addLayout(buttons);

  auto* left = new QVBoxLayout;
  left->setContentsMargins(0, 0, 0, 0);
  left->addWidget(pictureSpace);
  left->addWidget(footerLabel_);
  left->addStretch(1);

  auto* layout = new QHBoxLayout(this);
  // The left and top margins equal kPictureOrigin, which puts pictureSpace exactly where
  // paintEvent draws the picture. Change them together.
  layout->setContentsMargins(kPictureOrigin.x(), kPictureOrigin.y(), 16, 12);
  layout->setSpacing(20);
  layout->addLayout(left);
  layout->addWidget(textColumn_, 1);

  // Until a form is chosen only the close button shows.
  for (QWidget* w :
       std::initializer_list<QWidget*>{nameLabel_, passwordLabel_, pathLabel_, nameEdit_,
                                       passwordEdit_, pathEdit_, aboutEdit_, okButton_})
    w->hide();
}

// Takes effect when Initialise starts the timer; a timer already running keeps its period.
void StartupDialog::SetSplashPeriod(int milliseconds) {
  splashPeriod_ = milliseconds;
}

// Just a proposal in the edit field. logonPath_ is set from what the field holds when a logon
// succeeds.
void StartupDialog::SetLogonPath(const QString& path) {
  pathEdit_->setText(path);
}

void StartupDialog::SetFooterText(const QString& text) {
  texts_.footer = text;
  footerLabel_->setText(text);
}

void StartupDialog::SetAboutMode() {
  aboutMode_ = true;
}

// Without a value the line is the name alone; an empty string still adds the tab.
void StartupDialog::AddAboutLine(const QString& name, std::optional<QString> value) {
  aboutLines_.emplace_back(name, std::move(value));
}

// `rights` is kept as a pointer and not owned, so it must outlive the dialog's use of it. Setting
// it together with startupMode_ is what makes Initialise ask whether a logon is needed.
int StartupDialog::RunStartup(UserRights& rights) {
  startupMode_ = true;
  rights_ = &rights;
  return Run();
}

int StartupDialog::RunAbout() {
  SetAboutMode();
  return Run();
}

int StartupDialog::Run() {
  // Reset before Initialise, which can set it again through done. Calling exec after that would
  // reopen a dialog that is already closed.
  finished_ = false;
  Initialise();
  // A logon from the command line may already have closed the dialog.
  if (finished_) return result();
  return exec();
}

void StartupDialog::Initialise() {
  // Run and showEvent both call this. Without the guard the show inside exec would restart the
  // splash timer and repeat the logon setup.
  if (initialised_) return;
  initialised_ = true;

  bool logonMode = false;
  if (startupMode_ && rights_ != nullptr) {
    logonMode = LogonRequired();
    rights_->SetLogonRequired(logonMode);
  }
  // About wins over the other forms, and Logon is possible just in start-up mode; the rest is the
  // splash.
  form_ = aboutMode_ ? Form::About : (logonMode ? Form::Logon : Form::Splash);

  // An about box opened outside start-up gets no timer and stays until it is closed.
  if (startupMode_ && !logonMode) splashTimer_->start(splashPeriod_);

  if (logonMode) {
    for (QWidget* w : std::initializer_list<QWidget*>{nameLabel_, passwordLabel_, pathLabel_,
                                                      nameEdit_, passwordEdit_, pathEdit_})
      w->show();
    if (!aboutMode_) {
      okButton_->show();
      okButton_->setDefault(true);
      nameEdit_->setFocus();
      // Arguments passed in the options take precedence over the command line. They are moved out
      // and the option is reset, so the dialog keeps no second copy.
      std::vector<std::string> arguments =
          options_.arguments ? std::move(*options_.arguments) : ApplicationArguments();
      options_.arguments.reset();
      LogonArguments given = rights_->ParseLogonArguments(arguments);
      // The arguments may contain the password, so they are overwritten as soon as they are
      // parsed; the code below reads from `given`.
      for (std::string& argument : arguments) SecureWipe(argument);
      if (given.userName) nameEdit_->setText(QString::fromStdString(*given.userName));
      // The password goes through the edit field, so TryLogon handles it like a typed one.
      if (given.password) {
        QString password = QString::fromUtf8(given.password->view().data(),
                                             static_cast<qsizetype>(given.password->size()));
        passwordEdit_->setText(password);
        WipeText(password);
        given.password->Clear();
      }
      // One press: with only one of the two given the logon finds nothing to check.
      if (given.userName || given.password) accept();
    }
  }

  // Builds one line per entry, for example "Name", tab, "1.2", newline. With no entries the box
  // stays hidden.
  if (aboutMode_ && !aboutLines_.empty()) {
    QString text;
    for (const auto& [name, value] : aboutLines_) {
      text += name;
      if (value) text += QLatin1Char('\t') + *value;
      text += QLatin1Char('\n');
    }
    aboutEdit_->setPlainText(text);
    aboutEdit_->show();
  }
  // The about box is closed with its one button, which reads as OK there.
  if (aboutMode_) cancelButton_->setText(texts_.okText);
  // isVisibleTo asks whether OK would show once the dialog does. isVisible would be false here
  // even for a shown button, as the dialog itself is usually not on screen yet.
  cancelButton_->setDefault(!okButton_->isVisibleTo(this));
}

// Reached from OK, the Enter key and a command-line logon. In the logon form it does not close the
// dialog by itself; TryLogon does so on success.
void StartupDialog::accept() {
  if (form_ != Form::Logon) {
    done(QDialog::Accepted);
    return;
  }
  TryLogon();
}

// Dismissing a splash or about box is not a refusal, so the caller gets Accepted; Rejected means
// the logon was cancelled.
void StartupDialog::reject() {
  done(form_ == Form::Logon ? QDialog::Rejected : QDialog::Accepted);
}

// The timer stops first, so that a splash closed by hand is not closed again when the period runs
// out.
void StartupDialog::done(int result) {
  splashTimer_->stop();
  finished_ = true;
  QDialog::done(result);
}

// Reads the fields, lets the users core check them and acts on the result. The path is converted
// to the file system's encoding, name and password to UTF-8.
void StartupDialog::TryLogon() {
  if (rights_ == nullptr) return;
  const QString name = nameEdit_->text();
  const QString path = pathEdit_->text();
  QString password = passwordEdit_->text();
  QByteArray passwordBytes = password.toUtf8();
  WipeText(password);
  const std::string pathBytes = QFile::encodeName(path).toStdString();
  // The qualified name is needed: inside the class, plain TryLogon means this method.
  const LogonOutcome outcome = tallorex::TryLogon(
      *rights_, pathBytes, name.toStdString(),
      std::string_view(passwordBytes.constData(), static_cast<std::size_t>(passwordBytes.size())));
  WipeBytes(passwordBytes);
  // With nothing checked, the dialog stays open without a message and the fields keep what was
  // typed.
  if (outcome.result == LogonResult::kIncomplete) return;

  // Checked: the typed password is not kept, whatever the result.
  passwordEdit_->clear();
  if (outcome.result == LogonResult::kLoggedOn) {
    // Stored before done, so the results are in place when exec or Run returns to the caller.
    loggedOn_ = true;
    logonPath_ = path;
    rightsNumber_ = outcome.rightsNumber;
    done(QDialog::Accepted);
    return;
  }
  // Item 0 means there is no message for the result. Otherwise the item becomes an index again:
  // 537 - 535 = 2.
  const int item = LogonMessageItem(outcome.result);
  if (item != 0) ShowLogonMessage(item - kFirstLogonMessageItem);
}

// An index outside the message array shows nothing. After the box closes, the focus goes to the
// password field, which TryLogon has just emptied.
void StartupDialog::ShowLogonMessage(int index) {
  if (index < 0 || index >= static_cast<int>(texts_.logonMessages.size())) return;
  QMessageBox box(QMessageBox::Critical, QGuiApplication::applicationDisplayName(),
                  texts_.logonMessages[static_cast<std::size_t>(index)], QMessageBox::Ok, this);
  box.exec();
  passwordEdit_->setFocus();
}

void StartupDialog::showEvent(QShowEvent* event) {
  // A plain exec() of an about box built without RunAbout still gets its form.
  Initialise();
  QDialog::showEvent(event);
}

void StartupDialog::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const int x = textColumn_->geometry().left();
  const QFont title = PaintedTextFont(kTitleLine.pixelHeight, kTitleLine.weight);
  // The white copy goes first, one pixel right of and below the black one, and forms a light edge.
  // With x = 100 white is drawn at (100, 6) and black over it at (99, 5).
  DrawTextAt(painter, title, Qt::white, QPoint(x, kTitleLine.top + 1), texts_.title);
  DrawTextAt(painter, title, Qt::black, QPoint(x - 1, kTitleLine.top), texts_.title);
  DrawTextAt(painter, PaintedTextFont(kSubtitleLine.pixelHeight, kSubtitleLine.weight), Qt::black,
             QPoint(x - 1, kSubtitleLine.top), texts_.subtitle);
  DrawTextAt(painter, PaintedTextFont(kVersionLine.pixelHeight, kVersionLine.weight), Qt::black,
             QPoint(x - 1, kVersionLine.top), VersionLine(texts_));
  painter.drawPixmap(kPictureOrigin, picture_);
}

int SplashPeriodFor(const SystemConfig& config) {
  return config.Record().shortSplash() != 0 ? StartupDialog::kShortSplashPeriod
                                            : StartupDialog::kSplashPeriod;
}

// Uses the same encoding as the path TryLogon checked. Empty until a logon has succeeded.
std::string StartupDialog::LogonPathForFiles() const {
  return QFile::encodeName(logonPath_).toStdString();
}

std::unique_ptr<StartupDialog> MakeStartupDialog(const WordFile& words, const SystemConfig& config,
                                                 const QString& version, QWidget* parent,
                                                 StartupDialog::Options options) {
  auto dialog = std::make_unique<StartupDialog>(StartupTextsFromWords(words, version),
                                                std::move(options), parent);
  // decodeName reverses the encodeName in TryLogon, so a path left unedited goes back to the check
  // in file-system form. The caller still has to call RunStartup with the rights.
  dialog->SetLogonPath(QFile::decodeName(QByteArray::fromStdString(config.Record().logonPath())));
  dialog->SetSplashPeriod(SplashPeriodFor(config));
  return dialog;
}

std::unique_ptr<StartupDialog> MakeAboutDialog(
    const WordFile& words, const QString& version,
    const std::vector<std::pair<QString, std::optional<QString>>>& lines, QWidget* parent) {
  auto dialog = std::make_unique<StartupDialog>(StartupTextsFromWords(words, version), parent);
  // The mode is set here, so a plain exec is enough: showEvent runs Initialise, which finds the
  // mode and the lines in place.
  dialog->SetAboutMode();
  for (const auto& [name, value] : lines) dialog->AddAboutLine(name, value);
  return dialog;
}

}  // namespace tallorex::gui
