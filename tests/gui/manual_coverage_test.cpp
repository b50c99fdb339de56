// The shipped manual against the window: every command a user can reach from a menu, a toolbar,
// the status bar or the site menu is named in it, with every key that runs it, and every column
// of each report kind has its own heading in that report's section. The names are read from the
// built window, so a command, key or column added later fails here until the manual describes it.
#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>
#include <QtTest>
#include <cctype>
#include <filesystem>

#include "gui/app/main_frame.h"
#include "gui/app/date_field.h"
#include "gui/app/mnemonics.h"
#include "gui/app/report_bar.h"
#include "core/config/config_file_builder.h"
#include "core/config/help_file.h"
#include "core/config/system_config.h"
#include "core/config/word_file.h"
#include "core/datastore/database_writer.h"
#include "core/engine/logger_record_writer.h"
#include "core/report/report_grid.h"
#include "gui/report/tallorex_view.h"
#include "tests/support/test_support.h"

using namespace tallorex;
using namespace tallorex::gui;

namespace {

constexpr const char* kSiteName = "A01";
constexpr int kFlowSummaryName = 806;
constexpr int kDailyBalanceName = 807;

// An installation of one site with a flow and a last-reading channel and no logger data: every
// row and column of both reports exists, the figures are not needed.
struct DemoFolder {
  test::TempDir dir;

  DemoFolder() {
    const std::string data = dir / "DATA";
    std::filesystem::create_directories(data);
    for (const char* f : {"rprtword.eng", "gnrlword.eng", "tlrxword.eng"})
      std::filesystem::copy_file(std::string(TALLOREX_WORDS_DIR) + "/" + f, dir / f);
    ConfigFileBuilder().DataDirectory(data).Write(dir.path());
    LoggerRecordFields fields;
    fields.name = kSiteName;
    fields.loggerType = 56;
    for (auto& channel : fields.channels) channel = LoggerChannelFields{};
    fields.channels[0]->kind = 2;
    fields.channels[1]->kind = 1;
    NewDatabaseRecord record;
    record.key = kSiteName;
    record.payload = BuildLoggerRecord(fields, LoggerRecordDefaults{});
    DatabaseWriter(data, "loggerdb").Create({}, {record});
  }
};

// What a user reads as the name of a command: the text without its mnemonic mark, its shortcut,
// a trailing "..." or ":", and, in the site menu, the site's name after ": ".
QString CommandName(QString text) {
  text = WithoutMnemonic(text.section('\t', 0, 0)).trimmed();
  while (text.endsWith('.') || text.endsWith(':')) text.chop(1);
  return text.trimmed();
}

void AddMenu(const QMenu* menu, const QString& where, QList<QPair<QString, QString>>& names) {
  for (const QAction* action : menu->actions()) {
    if (action->isSeparator()) continue;
    if (action->menu()) {
      AddMenu(action->menu(), where + " > " + CommandName(action->text()), names);
    } else {
      names.append({CommandName(action->text()), where});
    }
  }
}

bool IsWordCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

// Whether the manual names `name` as the window writes it, as words of their own, in [from, to)
// (to < 0: the end): the button "Stop" is not named by "stop" or "Stopping".
bool Names(const HelpDocument& manual, const QString& name, std::int64_t from = 0,
           std::int64_t to = -1) {
  const std::string needle = name.toLatin1().toStdString();
  const std::string& text = manual.text;
  const auto size = static_cast<std::int64_t>(needle.size());
  if (to < 0) to = static_cast<std::int64_t>(text.size());
  for (auto at = static_cast<std::int64_t>(text.find(needle, static_cast<std::size_t>(from)));
       at >= 0 && at + size <= to;
       at = static_cast<std::int64_t>(text.find(needle, static_cast<std::size_t>(at + 1)))) {
    const bool startsWord =
        at == 0 || !IsWordCharacter(needle.front()) || !IsWordCharacter(text[at - 1]);
    const bool endsWord = at + size == static_cast<std::int64_t>(text.size()) ||
                          !IsWordCharacter(needle.back()) || !IsWordCharacter(text[at + size]);
    if (startsWord && endsWord) return true;
  }
  return false;
}

// The text range of the section whose title holds `words`; {-1, -1} when there is none.
std::pair<std::int64_t, std::int64_t> Section(const HelpDocument& manual, const std::string& words) {
  for (std::size_t i = 0; i < manual.topics.size(); ++i) {
    if (FindIgnoringCase(manual.topics[i].title, words, 0) < 0) continue;
    const std::int64_t end = i + 1 < manual.topics.size()
                                 ? manual.topics[i + 1].position
                                 : static_cast<std::int64_t>(manual.text.size());
    return {manual.topics[i].position, end};
  }
  return {-1, -1};
}

// Whether a bold heading inside [from, to) names `header`.
bool HasHeading(const HelpDocument& manual, std::int64_t from, std::int64_t to,
                const std::string& header) {
  for (const HelpLine& line : manual.lines) {
    if (line.style != HelpLineStyle::kBold || line.start < from || line.start >= to) continue;
    const std::string heading = manual.text.substr(static_cast<std::size_t>(line.start),
                                                   static_cast<std::size_t>(line.length));
    if (FindIgnoringCase(heading, header, 0) >= 0) return true;
  }
  return false;
}

}  // namespace

class ManualCoverageTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<DemoFolder> install_;
  std::unique_ptr<test::ScopedCurrentDirectory> cwd_;
  std::unique_ptr<WordFile> words_;
  std::unique_ptr<SystemConfig> config_;
  std::unique_ptr<CMainFrame> frame_;
  HelpDocument manual_;

  void Generate(int kindItem) {
    QComboBox* kind = frame_->reportBar()->kindBox();
    const int index = kind->findText(QString::fromLatin1(words_->GetItem(kindItem).c_str()));
    QVERIFY(index >= 0);
    kind->setCurrentIndex(index);
    frame_->reportBar()->startPicker()->setDate(QDate(2024, 3, 1));
    frame_->reportBar()->endPicker()->setDate(QDate(2024, 3, 7));
    frame_->Generate();
  }

 private slots:
  void initTestCase() {
    manual_ = LoadHelpDocument("Tallorex Help", "eng", std::string(TALLOREX_HELP_DIR));
    QVERIFY(!manual_.topics.empty());
    install_ = std::make_unique<DemoFolder>();
    cwd_ = std::make_unique<test::ScopedCurrentDirectory>(install_->dir.path());
    words_ = std::make_unique<WordFile>();
    words_->LoadWordFiles(kTallorexWordSets);
    SystemConfig::Options options;
    options.clock = [] { return MakeDate(2024, 3, 8); };
    config_ = std::make_unique<SystemConfig>(options);
    config_->Load(*words_);
    CMainFrame::Options frameOptions;
    frameOptions.today = [] { return CalendarDate{2024, 3, 7}; };
    frame_ = std::make_unique<CMainFrame>(*words_, *config_, frameOptions);
  }

  void cleanupTestCase() {
    frame_.reset();
    config_.reset();
    words_.reset();
    cwd_.reset();
    install_.reset();
  }

  void everyCommandIsNamed() {
    QList<QPair<QString, QString>> names;  // the command's name and where the user finds it
    for (const QAction* menu : frame_->menuBar()->actions())
      AddMenu(menu->menu(), CommandName(menu->text()) + " menu", names);

    // The toolbars: buttons by their action, and what the selection bars show beside them. The
    // site boxes list sites, not commands.
    for (const QToolBar* bar : frame_->findChildren<QToolBar*>()) {
      const QString where = "toolbar " + bar->objectName();
      for (const QAction* action : bar->actions())
        if (!action->isSeparator() && !action->text().isEmpty())
          names.append({CommandName(action->text()), where});
      for (const QLabel* label : bar->findChildren<QLabel*>())
        if (!label->text().trimmed().isEmpty()) names.append({CommandName(label->text()), where});
      for (const QPushButton* button : bar->findChildren<QPushButton*>())
        names.append({CommandName(button->text()), where});
    }
    const QComboBox* kinds = frame_->reportBar()->kindBox();
    for (int i = 0; i < kinds->count(); ++i)
      names.append({CommandName(kinds->itemText(i)), "report kinds"});
    for (const QPushButton* button : frame_->statusBar()->findChildren<QPushButton*>())
      names.append({CommandName(button->text()), "status bar"});

    Generate(kFlowSummaryName);
    std::unique_ptr<QMenu> siteMenu = frame_->view()->SiteMenu(1);
    QVERIFY(siteMenu != nullptr);
    for (const QAction* action : siteMenu->actions())
      if (!action->isSeparator())
        names.append({CommandName(action->text().section(": ", 0, 0)), "site menu"});

    // The ones every user meets must be among them, or the walk above missed a place.
    QStringList found;
    for (const auto& [name, where] : names) found << name;
    for (int item : {796, 805, 828, 833, 838, 857})
      QVERIFY2(found.contains(CommandName(QString::fromLatin1(words_->GetItem(item).c_str()))),
               words_->GetItem(item).c_str());

    QStringList missing;
    for (const auto& [name, where] : names) {
      if (name.isEmpty()) continue;
      if (!Names(manual_, name)) missing << QString("\"%1\" (%2)").arg(name, where);
    }
    QVERIFY2(missing.isEmpty(), qPrintable("not named in the manual: " + missing.join(", ")));
  }

  // A key that runs a command is only found by a user who reads of it.
  void everyShortcutIsNamed() {
    QStringList missing;
    for (const QAction* action : frame_->findChildren<QAction*>()) {
      for (const QKeySequence& keys : action->shortcuts()) {
        const QString name = keys.toString(QKeySequence::PortableText);
        if (!Names(manual_, name))
          missing << QString("%1 (%2)").arg(name, CommandName(action->text()));
      }
    }
    QVERIFY2(missing.isEmpty(), qPrintable("shortcuts not named in the manual: " +
                                           missing.join(", ")));
  }

  void everyColumnIsExplainedInItsReportSection_data() {
    QTest::addColumn<int>("kindItem");
    QTest::newRow("flow summary") << kFlowSummaryName;
    QTest::newRow("daily balance") << kDailyBalanceName;
  }

  void everyColumnIsExplainedInItsReportSection() {
    QFETCH(int, kindItem);
    Generate(kindItem);
    const ReportGrid& grid = frame_->view()->grid();
    QVERIFY(grid.columnCount() > 1);
    const auto [from, to] = Section(manual_, words_->GetItem(kindItem));
    QVERIFY2(from >= 0, words_->GetItem(kindItem).c_str());

    QStringList missing;
    for (int column = 0; column < grid.columnCount(); ++column) {
      const std::string& header = grid.Text(0, column);
      if (!HasHeading(manual_, from, to, header)) missing << QString::fromLatin1(header.c_str());
    }
    // Rows below the site rows without a site of their own (the labels and totals rows): the
    // labels name the totals, each explained in the section's text.
    for (int row = 1; row < grid.rowCount(); ++row) {
      if (grid.ItemData(row, 0) != nullptr) continue;
      for (int column = 0; column < grid.columnCount(); ++column) {
        const QString label = QString::fromLatin1(grid.Text(row, column).c_str());
        bool figure = false;
        label.toDouble(&figure);
        if (label.isEmpty() || figure || label == "***") continue;
        if (!Names(manual_, label, from, to)) missing << label;
      }
    }
    QVERIFY2(missing.isEmpty(), qPrintable("not explained in the manual's section: " +
                                           missing.join(", ")));
  }
};

QTEST_MAIN(ManualCoverageTest)
#include "manual_coverage_test.moc"
