// The replacement suite library: the image list, and both dialogs driven as a user would, with
// their texts from the word set and the reasons of the core's refusals.
#include "gui/suite/suite_library.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFormLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>

#include "core/config/config_file_builder.h"
#include "core/config/system_config.h"
#include "core/config/word_file.h"
#include "core/datastore/database_writer.h"
#include "core/datastore/indexed_database.h"
#include "core/engine/logger_record_writer.h"
#include "core/engine/record_versions.h"
#include "core/engine/report_context.h"
#include "core/engine/site_list.h"
#include "core/report/site_icons.h"
#include "gui/suite/database_path_dialog.h"
#include "gui/suite/location_editor.h"
#include "gui/suite/suite_image_list.h"
#include "tests/support/suite_fixtures.h"
#include "tests/support/test_support.h"

namespace tallorex::gui {
namespace {

namespace sf = site_fields;
using test::TempDir;

using test::EnglishWords;
using test::PatternedSiteRecord;
using test::StoredLoggerRecord;

// QVERIFY returns from the function it stands in, so a failure here ends this helper and not the
// test that called it. The failure is still recorded and the test is reported as failed, but its
// remaining lines run without the database.
void CreateLoggerDatabase(const std::string& directory, float version,
                          const std::vector<std::pair<std::string, Bytes>>& records = {}) {
  QVERIFY(test::CreateLoggerDatabase(directory, version, records));
}

// Gives null both when no modal widget is up and when the one on top is of another type, so
// callers test the result before using it. It is called from timer callbacks, the only place where
// a test can act while a modal dialog blocks the test function.
template <typename Widget>
Widget* OpenModal() {
  return dynamic_cast<Widget*>(QApplication::activeModalWidget());
}

}  // namespace

// Qt Test runs the private slots as test functions. Each one builds its own dialogs, configuration
// and temporary directory, so none depends on what another left behind.
class SuiteLibraryTest : public QObject {
  Q_OBJECT

 private slots:
  // ---- Image list ----

  void everyIndexHasAnImageOfIconSize() {
    SuiteImageList images;
    std::set<int> given;
    // Runs through all 256 values a byte can hold. The set drops repeats, so each image index is
    // checked once however many types share it.
    for (int type = 0; type <= 255; ++type) given.insert(SiteIconIndex(type));
    const std::vector<int> indices = images.Indices();
    for (int index : given) {
      QVERIFY2(std::find(indices.begin(), indices.end(), index) != indices.end(),
               qPrintable(QString::number(index)));
      const QPixmap pixmap = images.Pixmap(index);
      QVERIFY(!pixmap.isNull());
      QCOMPARE(pixmap.size(), QSize(16, 16));
      const QIcon icon = images.Icon(index);
      QVERIFY(!icon.isNull());
      QCOMPARE(icon.pixmap(QSize(16, 16), 1.0).size(), QSize(16, 16));
      // The high-density variant is drawn, not stretched from the small one.
      QCOMPARE(icon.pixmap(QSize(16, 16), 2.0).size(), QSize(32, 32));
    }
  }

  void distinctFamiliesHaveDistinctImages() {
    SuiteImageList images;
    const std::vector<int> indices = images.Indices();
    // Without a lower bound, the pairwise check below would pass on an empty or nearly empty list.
    QVERIFY(indices.size() > 20);
    std::vector<QImage> drawn;
    // The pixmaps are turned into QImage because QImage compares pixel by pixel, while QPixmap has
    // no such comparison.
    for (int index : indices) drawn.push_back(images.Pixmap(index).toImage());
    // The inner loop starts after the outer index, so each pair is compared once and no image is
    // compared with itself.
    for (std::size_t a = 0; a < drawn.size(); ++a)
      for (std::size_t b = a + 1; b < drawn.size(); ++b)
        QVERIFY2(drawn[a] != drawn[b],
                 qPrintable(QStringLiteral("%1 and %2").arg(indices[a]).arg(indices[b])));
  }

  void indexWithoutImageShowsTheUnknownImage() {
    SuiteImageList images;
    const QImage unknown = images.Pixmap(kUnknownLoggerImage).toImage();
    // Both an index above the known ones and a negative one must fall back to the same picture,
    // through Pixmap as well as through Icon.
    QCOMPARE(images.Pixmap(999).toImage(), unknown);
    QCOMPARE(images.Pixmap(-1).toImage(), unknown);
    QCOMPARE(images.Icon(999).pixmap(QSize(16, 16), 1.0).toImage(), unknown);
  }

  // ---- The dialogs, driven ----

  // Every field is labelled with its unit, from this program's words; a refusal names the
  // field as labelled.
  void locationEditorLabelsCarryUnits() {
    // No save function is needed, since both accepts below are refused at the field checks before
    // anything could be written.
    LocationEditor editor(EnglishWords(), QStringLiteral("ABC0001"), LocationFigures{},
                          nullptr, QStringLiteral("DATA/loggerdb"));
    auto* form = editor.findChild<QFormLayout*>();
    QVERIFY(form);
    QStringList labels;
    for (int row = 0; row < form->rowCount(); ++row) {
      auto* label = qobject_cast<QLabel*>(form->itemAt(row, QFormLayout::LabelRole)->widget());
      QVERIFY(label);
      labels << label->text();
    }
    // The whole list is compared at once, so a missing, extra or reordered row fails the test just
    // as a changed text does.
    QCOMPARE(labels, (QStringList{"Reference flow (l/s)", "Annual volume 1 (m3/year)",
                                  "Annual volume 2 (m3/year)", "Annual volume 3 (m3/year)",
                                  "Property count 1 (properties)",
                                  "Property count 2 (properties)",
                                  "Property count 3 (properties)", "Exceptional night use (l/h)",
                                  "Night window start (HH:MM)", "Night window end (HH:MM)"}));
    // The edits count from 0 and the labels from 1: annualVolumeEdit(1) is the field labelled
    // "Annual volume 2".
    editor.annualVolumeEdit(1)->setText(QStringLiteral("-5"));
    editor.accept();
    QCOMPARE(editor.errorText(), QStringLiteral("Annual volume 2 (m3/year): enter a number from 0."));
    // The volume is made valid first so that the next refusal can come from the property count.
    // 2.5 is a number not below 0, so it is refused only for not being whole.
    editor.annualVolumeEdit(1)->setText(QStringLiteral("5"));
    editor.propertyCountEdit(2)->setText(QStringLiteral("2.5"));
    editor.accept();
    QCOMPARE(editor.errorText(),
             QStringLiteral("Property count 3 (properties): enter a whole number from 0."));
  }

  // The shared database is written only after the user said yes to a question naming it.
  void locationEditorAsksBeforeWriting() {
    int saves = 0;
    QStringList questions;
    bool answer = false;
    LocationEditor editor(
        EnglishWords(), QStringLiteral("ABC0001"), LocationFigures{},
        [&saves](const LocationFigures&) {
          ++saves;
          return QString();
        },
        QStringLiteral("/srv/suite/DATA/loggerdb"));
    // Takes the place of the question to the user, so it must be set before the first accept. The
    // answer is captured by reference: changing the variable later changes what the same function
    // returns.
    editor.SetConfirm([&](const QString& question) {
      questions << question;
      return answer;
    });
    // Unchanged figures: nothing to write, no question, the editor ends as cancelled.
    editor.accept();
    // A QDialog starts with the result Rejected, so this check alone would also pass if accept had
    // done nothing. The checks on questions and saves complete it.
    QCOMPARE(editor.result(), int(QDialog::Rejected));
    QVERIFY(questions.isEmpty());
    QCOMPARE(saves, 0);

    // A changed figure makes accept ask. The answer is still no, so the question is recorded but
    // nothing is saved.
    editor.referenceFlowEdit()->setText(QStringLiteral("2.5"));
    editor.accept();
    QCOMPARE(questions.size(), 1);
    QVERIFY(questions[0].contains(QStringLiteral("ABC0001")));
    QVERIFY(questions[0].contains(QStringLiteral("/srv/suite/DATA/loggerdb")));
    QCOMPARE(saves, 0);
    QCOMPARE(editor.result(), int(QDialog::Rejected));
    // figures() keeps the values the editor was opened with until a save has succeeded, even
    // though the field already reads 2.5.
    QVERIFY(editor.figures() == LocationFigures{});

    // The refused 2.5 is still in the field, so accepting again with the answer yes is enough to
    // save it.
    answer = true;
    editor.accept();
    QCOMPARE(saves, 1);
    QCOMPARE(editor.result(), int(QDialog::Accepted));
    QCOMPARE(editor.figures().referenceFlow, 2.5f);
  }

  void locationEditorAcceptsOnlyValidFields() {
    LocationFigures figures;
    figures.channelKinds[6] = 9;
    // Keeps a copy of each set of figures handed to the save function, so the test can tell a
    // refused accept (no entry) from a repeated save (more than one).
    std::vector<LocationFigures> saves;
    LocationEditor editor(EnglishWords(), QStringLiteral("ABC0001"), figures,
                          [&saves](const LocationFigures& f) {
                            saves.push_back(f);
                            return QString();
                          },
                          QStringLiteral("loggerdb"));
    editor.SetConfirm([](const QString&) { return true; });
    QVERIFY(editor.windowTitle().contains(QStringLiteral("ABC0001")));
    // The unknown stored code is offered, and selected, so leaving it alone keeps it.
    QCOMPARE(editor.channelKindBox(6)->currentData().toInt(), 9);

    // Confirmation would be given here, so the empty list of saves shows that the field check
    // stopped the accept.
    editor.propertyCountEdit(0)->setText(QStringLiteral("-3"));
    editor.accept();
    QCOMPARE(editor.result(), int(QDialog::Rejected));
    QVERIFY(saves.empty());
    QVERIFY(!editor.errorText().isEmpty());

    editor.propertyCountEdit(0)->setText(QStringLiteral("12"));
    editor.referenceFlowEdit()->setText(QStringLiteral("4.5"));
    editor.nightWindowStartEdit()->setText(QStringLiteral("22:30"));
    // The entry is looked up by its stored code and not by its position in the box, so the order
    // of the choices may change without breaking the test.
    editor.channelKindBox(0)->setCurrentIndex(editor.channelKindBox(0)->findData(2));
    editor.accept();
    QCOMPARE(editor.result(), int(QDialog::Accepted));
    QCOMPARE(saves.size(), std::size_t{1});
    QCOMPARE(saves[0].propertyCounts[0], 12);
    QCOMPARE(saves[0].referenceFlow, 4.5f);
    // Times are held as seconds since midnight: 22:30 is 22 * 3600 + 30 * 60 = 81000.
    QCOMPARE(saves[0].nightWindowStart, 22 * 3600 + 30 * 60);
    QCOMPARE(saves[0].channelKinds[0], std::int16_t{2});
    // Channel 6 was not touched, so its code 9 must come through the save although other fields
    // changed.
    QCOMPARE(saves[0].channelKinds[6], std::int16_t{9});
    QVERIFY(editor.figures() == saves[0]);
  }

  void locationEditorStaysOpenWhenTheSaveFails() {
    LocationEditor editor(EnglishWords(), QStringLiteral("ABC0001"), LocationFigures{},
                          [](const LocationFigures&) { return QStringLiteral("disk full"); },
                          QStringLiteral("loggerdb"));
    editor.SetConfirm([](const QString&) { return true; });
    editor.propertyCountEdit(0)->setText(QStringLiteral("3"));
    editor.accept();
    // A failed save must not end the dialog as accepted. The reason is shown unaltered, and
    // figures() stays at the opening values although 3 was typed and confirmed.
    QCOMPARE(editor.result(), int(QDialog::Rejected));
    QCOMPARE(editor.errorText(), QStringLiteral("disk full"));
    QVERIFY(editor.figures() == LocationFigures{});
  }

  void editTallorexLocationSavesTheEditedRecord() {
    TempDir dir;
    test::ScopedCurrentDirectory cwd(dir.path());
    const std::string data = dir / "DATA";
    // The database must exist before the configuration that points to it is used. Load is given no
    // path, so the working directory was moved above to where the configuration file is written.
    CreateLoggerDatabase(data, 3.10f, {{"ABC0001", PatternedSiteRecord("ABC0001", 3)}});
    QVERIFY(ConfigFileBuilder().DataDirectory(data).Write(dir.path()));
    SystemConfig config;
    QVERIFY(config.Load(EnglishWords()));

    bool driven = false;
    QString question;
    // EditTallorexLocation blocks until its dialog closes, so the user's part has to be queued
    // before the call. The zero timer fires once the dialog's event loop runs, when the editor is
    // the active modal widget.
    QTimer::singleShot(0, [&driven, &question] {
      LocationEditor* editor = OpenModal<LocationEditor>();
      if (!editor) return;
      driven = true;
      // Without this replacement accept would wait for a real answer. It also keeps the question
      // so that the path in it can be checked later.
      editor->SetConfirm([&question](const QString& asked) {
        question = asked;
        return true;
      });
      editor->annualVolumeEdit(2)->setText(QStringLiteral("750"));
      editor->nightWindowEndEdit()->setText(QStringLiteral("04:15"));
      editor->accept();
    });
    Bytes record;
    QVERIFY(
        EditTallorexLocation(nullptr, config, EnglishWords(), QStringLiteral("ABC0001"), record));
    // Proves that the callback found the editor and that the result did not come about some other
    // way.
    QVERIFY(driven);
    QVERIFY2(question.contains(QString::fromStdString(
                 (std::filesystem::path(data) / "loggerdb").string())),
             qPrintable(question));
    QCOMPARE(record.size(), sf::kRecordSize);
    // The record handed back must be byte for byte the one now stored, so a caller can use it
    // without reading the database again.
    QVERIFY(record == StoredLoggerRecord(data, "ABC0001"));
    // A list is filled with the original record and then refilled with the edited one, which shows
    // that the bytes decode to the typed values: 750 for the third volume and 04:15 as 15300
    // seconds.
    SiteList list;
    list.InsertSite(MakeReportSite(PatternedSiteRecord("ABC0001", 3)));
    QVERIFY(list.Refill(record));
    QCOMPARE(list.entries().front().annualVolume3, 750.f);
    QCOMPARE(list.entries().front().nightWindowEnd, 4 * 3600 + 15 * 60);

    // Cancelling saves nothing and reports no change.
    const Bytes before = StoredLoggerRecord(data, "ABC0001");
    // A figure is typed before the cancel, so the test would notice if an edit were saved on the
    // way out.
    QTimer::singleShot(0, [] {
      if (LocationEditor* editor = OpenModal<LocationEditor>()) {
        editor->referenceFlowEdit()->setText(QStringLiteral("99"));
        editor->reject();
      }
    });
    // The single byte 7 is a marker: if it is still there afterwards, the cancelled call did not
    // write to its output argument.
    Bytes untouched{7};
    QVERIFY(!EditTallorexLocation(nullptr, config, EnglishWords(), QStringLiteral("ABC0001"),
                                  untouched));
    QVERIFY(untouched == Bytes{7});
    QVERIFY(StoredLoggerRecord(data, "ABC0001") == before);

    // A site the database does not hold opens no editor.
    QVERIFY(!EditTallorexLocation(nullptr, config, EnglishWords(), QStringLiteral("NOSITE1"),
                                  untouched));
  }

  void displayDatabasePathStoresAnAcceptedDirectory() {
    TempDir dir;
    test::ScopedCurrentDirectory cwd(dir.path());
    const std::string newer = dir / "newer";
    const std::string good = dir / "good";
    // Version 3.20 lies above the newest supported 3.10 and must be refused, while the older 2.10
    // is accepted.
    CreateLoggerDatabase(newer, 3.20f);
    CreateLoggerDatabase(good, 2.10f);
    // The logon path is set only to check later that storing a new data directory leaves the other
    // settings alone.
    QVERIFY(ConfigFileBuilder().DataDirectory(newer).LogonPath("/logon").Write(dir.path()));
    SystemConfig config;
    QVERIFY(config.Load(EnglishWords()));
    QVERIFY(!config.CheckDatabaseVersion());

    QString found;
    QString supported;
    QString firstRefusal;
    QString shownDirectory;
    QTimer::singleShot(0, [&] {
      auto* dialog = OpenModal<DatabasePathDialog>();
      if (!dialog) return;
      found = dialog->findChild<QLabel*>(QStringLiteral("foundVersion"))->text();
      supported = dialog->findChild<QLabel*>(QStringLiteral("supportedVersion"))->text();
      shownDirectory = dialog->directoryEdit()->text();
      dialog->accept();  // the directory it came with still holds the newer database
      // Read before the next accept, because that one succeeds and closes the dialog.
      firstRefusal = dialog->errorText();
      dialog->directoryEdit()->setText(QFile::decodeName(good.c_str()));
      dialog->accept();
    });
    QVERIFY(DisplayDatabasePath(nullptr, config, EnglishWords()));
    QCOMPARE(found, QStringLiteral("3.20"));
    QCOMPARE(supported, QStringLiteral("3.10"));
    QCOMPARE(shownDirectory, QFile::decodeName(newer.c_str()));
    QVERIFY(firstRefusal.contains(QStringLiteral("3.20")));

    // A second object loads the file afresh, so these checks see what was written to disk and not
    // what the first object holds in memory.
    SystemConfig again;
    QVERIFY(again.Load(EnglishWords()));
    QCOMPARE(again.DataDirectory(), good);
    QCOMPARE(again.Record().logonPath(), std::string("/logon"));
    QVERIFY(again.CheckDatabaseVersion());

    // Cancelling ends with false and leaves the file as it was.
    const Bytes before = test::ReadFile(ConfigFileBuilder::PathIn(dir.path()));
    QTimer::singleShot(0, [] {
      if (auto* dialog = OpenModal<DatabasePathDialog>()) dialog->reject();
    });
    QVERIFY(!DisplayDatabasePath(nullptr, again, EnglishWords()));
    QVERIFY(test::ReadFile(ConfigFileBuilder::PathIn(dir.path())) == before);
  }

  // The dialog's texts come from the word set as they read in English; a refusal of the store
  // shows the reason the configuration file gave.
  void databasePathDialogShowsItsTextsAndTheStoreRefusal() {
    TempDir dir;
    test::ScopedCurrentDirectory cwd(dir.path());
    const std::string good = dir / "good";
    CreateLoggerDatabase(good, 3.10f);
    // This directory is not created, so the dialog opens with the text for an unreadable database
    // instead of a version found.
    QVERIFY(ConfigFileBuilder().DataDirectory(dir / "none").Write(dir.path()));
    SystemConfig config;
    QVERIFY(config.Load(EnglishWords()));
    // The byte is flipped after Load has succeeded, so the damage is first met when a directory is
    // to be stored.
    test::FlipByte(ConfigFileBuilder::PathIn(dir.path()), 40);
    // Taken after the flip: the comparison at the end shows that the refused store left the
    // damaged file exactly as it found it.
    const Bytes before = test::ReadFile(ConfigFileBuilder::PathIn(dir.path()));

    QString title;
    QStringList labels;
    QStringList refusals;
    QTimer::singleShot(0, [&] {
      auto* dialog = OpenModal<DatabasePathDialog>();
      if (!dialog) return;
      title = dialog->windowTitle();
      // Labels with an object name, such as foundVersion, show values that vary, so only the
      // unnamed ones with fixed texts are collected.
      for (const QLabel* label : dialog->findChildren<QLabel*>())
        if (label->objectName().isEmpty()) labels << label->text();
      // Each directory brings out a different refusal. The third has 1 + 130 = 131 characters,
      // over the limit of 128, and does not exist either; the expected text shows that length is
      // judged before existence. The last is a good directory, so it gets as far as the store.
      for (const QString& directory :
           {QString::fromStdString(dir / "missing"), QString::fromStdString(dir.path()),
            QStringLiteral("/") + QString(130, QLatin1Char('d')),
            QFile::decodeName(good.c_str())}) {
        dialog->directoryEdit()->setText(directory);
        dialog->accept();
        refusals << dialog->errorText();
      }
      // Every accept was refused and left the dialog open, so it has to be rejected for the
      // blocked call to return false.
      dialog->reject();
    });
    QVERIFY(!DisplayDatabasePath(nullptr, config, EnglishWords()));
    QCOMPARE(title, QStringLiteral("Logger database location"));
    QCOMPARE(labels, (QStringList{"The logger database could not be read.", "Version found:",
                                  "Newest version supported:",
                                  "Choose the data directory that holds the logger database:"}));
    QCOMPARE(refusals,
             (QStringList{"There is no such directory.",
                          "No readable logger database was found in this directory.",
                          "The directory path is longer than 128 characters, which the suite "
                          "configuration cannot hold.",
                          "The suite configuration file is damaged; the data directory cannot "
                          "be stored in it."}));
    QVERIFY(test::ReadFile(ConfigFileBuilder::PathIn(dir.path())) == before);
  }

  // ---- Version texts ----

  void versionTextsNameTheSameVersion() {
    const QString program = ProgramVersionText();
    QVERIFY(program.startsWith(QLatin1Char('V')));
    QVERIFY(program.size() > 1 && program[1].isDigit());
    // The library text must end with the program's version and also carry something before it, so
    // the two cannot drift apart.
    QVERIFY(SuiteLibraryVersionText().endsWith(program));
    QVERIFY(SuiteLibraryVersionText() != program);
  }
};

}  // namespace tallorex::gui

// Supplies main with a QApplication, which must exist before any widget, pixmap or icon in these
// tests is made.
QTEST_MAIN(tallorex::gui::SuiteLibraryTest)
#include "suite_library_test.moc"
