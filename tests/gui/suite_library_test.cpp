// The replacement suite library: the image list, the data directory check and its storing, the
// location editor's figures, checks and save, and both dialogs driven as a user would.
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
#include "core/datastore/tagged_record_file.h"
#include "core/engine/logger_record_writer.h"
#include "core/engine/record_versions.h"
#include "core/engine/report_context.h"
#include "core/engine/site_list.h"
#include "core/report/site_icons.h"
#include "gui/suite/database_path_dialog.h"
#include "gui/suite/location_editor.h"
#include "gui/suite/suite_image_list.h"
#include "tests/support/test_support.h"

namespace tallorex::gui {
namespace {

namespace cl = config_layout;
namespace sf = site_fields;
using test::TempDir;

const WordFile& EnglishWords() {
  static const WordFile* words = [] {
    auto* w = new WordFile(std::string(TALLOREX_WORDS_DIR));
    w->SetProgramDirectory("");
    w->LoadWordFiles(kTallorexWordSets);
    return w;
  }();
  return *words;
}

Bytes Pattern(std::size_t size, std::uint8_t seed) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<std::uint8_t>(seed + i * 13 + (i >> 8));
  return bytes;
}

void CreateLoggerDatabase(const std::string& directory, float version,
                          const std::vector<std::pair<std::string, Bytes>>& records = {}) {
  std::filesystem::create_directories(directory);
  std::vector<NewDatabaseRecord> list;
  for (const auto& [key, payload] : records) {
    NewDatabaseRecord record;
    record.key = key;
    record.payload = payload;
    list.push_back(record);
  }
  DatabaseHeaderFields header;
  header.version = version;
  QCOMPARE(DatabaseWriter(directory, IndexedDatabase::kLoggerDatabaseName).Create(header, list), 0);
}

// A logger record with every byte the figures do not name taken from a pattern, so that a
// save touching any other byte shows.
Bytes SiteRecord(const std::string& name, std::uint8_t seed) {
  LoggerRecordFields fields;
  fields.name = name;
  fields.loggerType = 56;
  fields.referenceFlow = 1.25f;
  fields.annualVolumes = {100.5f, 200.f, 300.f};
  fields.propertyCounts = {10, 20, 30};
  fields.exceptionalNightUse = 0.75f;
  fields.nightWindowStart = 2 * 3600;
  fields.nightWindowEnd = 4 * 3600 + 30 * 60;
  Bytes record = BuildLoggerRecord(fields, Pattern(sf::kRecordSize, seed));
  for (std::size_t i = 0; i < kChannelCount; ++i)
    WriteI16LE(record.data() + sf::kChannelKind + sf::kChannelBlockSize * i,
               static_cast<std::int16_t>(i % 3));
  return record;
}

Bytes StoredRecord(const std::string& directory, const std::string& key) {
  Bytes record;
  IndexedDatabase::Logger(directory, false)
      .ReadRecord(key, IndexedDatabase::kLoggerRecordSize, record);
  return record;
}

// Offsets of the bytes the figures occupy in a logger record.
std::vector<bool> FigureBytes() {
  std::vector<bool> mask(sf::kRecordSize, false);
  auto mark = [&mask](std::size_t offset, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) mask[offset + i] = true;
  };
  for (std::size_t offset :
       {sf::kReferenceFlow, sf::kAnnualVolume1, sf::kAnnualVolume2, sf::kAnnualVolume3,
        sf::kPropertyCount1, sf::kPropertyCount2, sf::kPropertyCount3, sf::kExceptionalNightUse,
        sf::kNightWindowStart, sf::kNightWindowEnd})
    mark(offset, 4);
  for (std::size_t i = 0; i < kChannelCount; ++i)
    mark(sf::kChannelKind + sf::kChannelBlockSize * i, 2);
  return mask;
}

// The offset of the payload of the first live record (tag 0x40, `number`) of a file image.
std::size_t PayloadOffset(const Bytes& image, int number) {
  RecordScanner scanner(image);
  RecordView record;
  while (scanner.Next(record))
    if (record.tag == cl::kTag && record.number == number)
      return static_cast<std::size_t>(record.payload.data() - image.data());
  return std::string::npos;
}

template <typename Widget>
Widget* OpenModal() {
  return dynamic_cast<Widget*>(QApplication::activeModalWidget());
}

}  // namespace

class SuiteLibraryTest : public QObject {
  Q_OBJECT

 private slots:
  // ---- Image list ----

  void everyIndexHasAnImageOfIconSize() {
    SuiteImageList images;
    std::set<int> given;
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
    QVERIFY(indices.size() > 20);
    std::vector<QImage> drawn;
    for (int index : indices) drawn.push_back(images.Pixmap(index).toImage());
    for (std::size_t a = 0; a < drawn.size(); ++a)
      for (std::size_t b = a + 1; b < drawn.size(); ++b)
        QVERIFY2(drawn[a] != drawn[b],
                 qPrintable(QStringLiteral("%1 and %2").arg(indices[a]).arg(indices[b])));
  }

  void indexWithoutImageShowsTheUnknownImage() {
    SuiteImageList images;
    const QImage unknown = images.Pixmap(kUnknownLoggerImage).toImage();
    QCOMPARE(images.Pixmap(999).toImage(), unknown);
    QCOMPARE(images.Pixmap(-1).toImage(), unknown);
    QCOMPARE(images.Icon(999).pixmap(QSize(16, 16), 1.0).toImage(), unknown);
  }

  // ---- Data directory check ----

  void checkDataDirectory_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("verdict");
    QTest::addColumn<int>("versionCode");
    QTest::newRow("missing directory")
        << "missing" << int(DataDirectoryVerdict::kNotADirectory) << -1;
    QTest::newRow("no database") << "empty" << int(DataDirectoryVerdict::kNoDatabase) << -1;
    QTest::newRow("truncated index") << "truncated" << int(DataDirectoryVerdict::kNoDatabase) << -1;
    QTest::newRow("version 3.20") << "3.20" << int(DataDirectoryVerdict::kUnsupportedVersion)
                                  << 320;
    QTest::newRow("version 3.10") << "3.10" << int(DataDirectoryVerdict::kAccepted) << 310;
    QTest::newRow("version 2.10") << "2.10" << int(DataDirectoryVerdict::kAccepted) << 210;
    QTest::newRow("negative version")
        << "-1.00" << int(DataDirectoryVerdict::kUnsupportedVersion) << -100;
  }

  void checkDataDirectory() {
    QFETCH(QString, setup);
    QFETCH(int, verdict);
    QFETCH(int, versionCode);
    TempDir dir;
    const std::string data = dir / "DATA";
    if (setup == "empty") {
      std::filesystem::create_directories(data);
    } else if (setup == "truncated") {
      CreateLoggerDatabase(data, 3.10f);
      test::Truncate(data + "/loggerdb.idx", 100);
    } else if (setup != "missing") {
      CreateLoggerDatabase(data, setup.toFloat());
    }
    const DataDirectoryCheck check =
        CheckDataDirectory(data, SystemConfig::kSupportedDatabaseVersion);
    QCOMPARE(int(check.verdict), verdict);
    QCOMPARE(check.versionCode, versionCode);
  }

  void checkRefusesAPathTheFieldCannotHold() {
    TempDir dir;
    std::string deep = dir.path();
    while (deep.size() <= 128) deep += "/deeper";
    CreateLoggerDatabase(deep, 3.10f);
    QCOMPARE(int(CheckDataDirectory(deep, 310).verdict), int(DataDirectoryVerdict::kTooLong));
  }

  // ---- Storing the data directory ----

  void storeChangesOnlyTheDataDirectoryField_data() {
    QTest::addColumn<int>("generalSize");
    QTest::newRow("general record of its full size") << int(cl::RecordCapacity(0));
    QTest::newRow("general record of an older, shorter size") << 140;
  }

  void storeChangesOnlyTheDataDirectoryField() {
    QFETCH(int, generalSize);
    TempDir dir;
    // Every record of the configuration, their bytes varied, as another program wrote them.
    ConfigFileBuilder builder;
    for (int number = 0; number < cl::kRecordCount; ++number) {
      std::span<std::uint8_t> stretch = builder.record().RecordBytes(number);
      const Bytes pattern = Pattern(stretch.size(), static_cast<std::uint8_t>(number));
      std::copy(pattern.begin(), pattern.end(), stretch.begin());
      if (number != cl::kGeneralRecord) builder.Choose(number);
    }
    builder.record().RecordBytes(cl::kRedirectRecord)[cl::kRedirectFlagOffset] = 0;
    builder.record().SetDataDirectory("/old/place/of/the/data/directory");
    const std::span<const std::uint8_t> general =
        builder.record().RecordBytes(cl::kGeneralRecord).first(std::size_t(generalSize));
    builder.RawRecord(cl::kGeneralRecord, Bytes(general.begin(), general.end()));
    QVERIFY(builder.Write(dir.path()));
    const std::string path = ConfigFileBuilder::PathIn(dir.path());
    const Bytes before = test::ReadFile(path);

    const std::string chosen = "/new/data";
    QCOMPARE(int(StoreDataDirectory(path, chosen, builder.record())),
             int(StoreDataDirectoryResult::kStored));
    const Bytes after = test::ReadFile(path);
    QCOMPARE(after.size(), before.size());
    const std::size_t field = PayloadOffset(before, cl::kGeneralRecord) + cl::kDataDirectoryOffset;
    QCOMPARE(std::memcmp(after.data() + field, chosen.data(), chosen.size()), 0);
    QCOMPARE(after[field + chosen.size()], std::uint8_t{0});
    for (std::size_t i = tagged_record::kChecksumSize; i < before.size(); ++i) {
      if (i >= field && i <= field + chosen.size()) continue;
      QVERIFY2(after[i] == before[i], qPrintable(QStringLiteral("byte %1").arg(i)));
    }
    QCOMPARE(TaggedRecordFile::Verify(after), VerifyResult::Valid);
  }

  void storedDirectoryIsWhatTheNextLoadUses_data() {
    QTest::addColumn<QString>("file");
    QTest::newRow("whole general record") << "whole";
    QTest::newRow("short general record") << "short";
    QTest::newRow("no general record") << "none";
    QTest::newRow("no file") << "missing";
    QTest::newRow("redirected data directory") << "redirect";
  }

  void storedDirectoryIsWhatTheNextLoadUses() {
    QFETCH(QString, file);
    TempDir dir;
    test::ScopedCurrentDirectory cwd(dir.path());
    const std::string path = ConfigFileBuilder::PathIn(dir.path());
    ConfigFileBuilder builder;
    builder.LogonPath("/logon");
    if (file == "whole") builder.DataDirectory("/old").VolumeUnit(2);
    if (file == "short") builder.RawRecord(cl::kGeneralRecord, Bytes(40, 'x'));
    if (file == "redirect")
      builder.DataDirectory("/old").VolumeUnit(2).Redirect("North Area", "DATA", "");
    if (file != "missing") QVERIFY(builder.Write(dir.path()));

    SystemConfig config;
    config.Load(EnglishWords());
    const std::string chosen = dir / "chosen";
    QCOMPARE(int(StoreDataDirectory(path, chosen, config.Record())),
             int(StoreDataDirectoryResult::kStored));

    SystemConfig again;
    QVERIFY(again.Load(EnglishWords()));
    QCOMPARE(again.DataDirectory(), chosen);
    if (file != "missing") {
      QCOMPARE(again.Record().logonPath(), std::string("/logon"));
      // The general record's other fields keep what the file or the configuration held.
      QCOMPARE(int(again.Record().volumeUnit()), file == "short" || file == "none" ? 0 : 2);
    }
    if (file == "redirect") {
      // Only the switch went off; the redirect's texts stay for the suite's other programs.
      QCOMPARE(again.Record().redirectName(), std::string("North Area"));
      QCOMPARE(again.Record().redirectFolder(), std::string("DATA"));
    }
  }

  void storeRefusesAndLeavesTheFileAlone_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("result");
    QTest::newRow("damaged file") << "damaged"
                                  << int(StoreDataDirectoryResult::kConfigurationUnreadable);
    QTest::newRow("path too long") << "long" << int(StoreDataDirectoryResult::kTooLong);
  }

  void storeRefusesAndLeavesTheFileAlone() {
    QFETCH(QString, fault);
    QFETCH(int, result);
    TempDir dir;
    ConfigFileBuilder builder;
    QVERIFY(builder.DataDirectory("/old").LogonPath("/logon").Write(dir.path()));
    const std::string path = ConfigFileBuilder::PathIn(dir.path());
    if (fault == "damaged") test::FlipByte(path, 40);
    const Bytes before = test::ReadFile(path);
    const std::string chosen = fault == "long" ? "/" + std::string(128, 'd') : "/new";
    QCOMPARE(int(StoreDataDirectory(path, chosen, builder.record())), result);
    QVERIFY(test::ReadFile(path) == before);
  }

  // ---- Location figures ----

  void figuresRoundTripThroughTheirTexts_data() {
    QTest::addColumn<float>("value");
    QTest::newRow("tenth") << 0.1f;
    QTest::newRow("large") << 123456.789f;
    QTest::newRow("negative") << -2.5f;
    QTest::newRow("tiny") << 1e-7f;
    QTest::newRow("subnormal") << 1e-40f;
    QTest::newRow("zero") << 0.0f;
  }

  void figuresRoundTripThroughTheirTexts() {
    QFETCH(float, value);
    LocationFigures figures;
    figures.referenceFlow = value;
    figures.annualVolumes = {value, 2 * value, 3 * value};
    figures.exceptionalNightUse = value;
    figures.nightWindowStart = 23 * 3600 + 15 * 60;
    figures.nightWindowEnd = 5 * 3600 + 7;
    const LocationParse parse = ParseLocationTexts(TextsOfFigures(figures), figures);
    QVERIFY(parse.figures);
    QCOMPARE(std::bit_cast<std::uint32_t>(parse.figures->referenceFlow),
             std::bit_cast<std::uint32_t>(value));
    QVERIFY(*parse.figures == figures);
  }

  void timesOfDay_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("seconds");  // -1: refused
    QTest::newRow("midnight") << "00:00" << 0;
    QTest::newRow("single hour digit") << "7:30" << 27000;
    QTest::newRow("with seconds") << "01:02:03" << 3723;
    QTest::newRow("end of day") << "24:00" << 86400;
    QTest::newRow("padded") << " 02:00 " << 7200;
    QTest::newRow("past the day") << "24:01" << -1;
    QTest::newRow("hour 25") << "25:00" << -1;
    QTest::newRow("minute 60") << "12:60" << -1;
    QTest::newRow("one minute digit") << "7:5" << -1;
    QTest::newRow("negative") << "-1:00" << -1;
    QTest::newRow("no colon") << "0700" << -1;
    QTest::newRow("letters") << "aa:bb" << -1;
    QTest::newRow("trailing colon") << "07:00:" << -1;
    QTest::newRow("empty") << "" << -1;
  }

  void timesOfDay() {
    QFETCH(QString, text);
    QFETCH(int, seconds);
    const std::optional<std::int32_t> parsed = ParseTimeOfDay(text.toStdString());
    QCOMPARE(parsed ? *parsed : -1, seconds);
    if (parsed) QVERIFY(ParseTimeOfDay(TimeOfDayText(*parsed)) == parsed);
  }

  void storedTimeOutsideTheDayMustBeCorrected() {
    for (std::int32_t stored : {-5, 90000}) QVERIFY(!ParseTimeOfDay(TimeOfDayText(stored)));
  }

  void validationRefusesBadInput_data() {
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("text");
    const int flow = int(LocationField::kReferenceFlow);
    const int volume = int(LocationField::kAnnualVolume);
    const int count = int(LocationField::kPropertyCount);
    const int night = int(LocationField::kExceptionalNightUse);
    const int end = int(LocationField::kNightWindowEnd);
    QTest::newRow("flow letters") << flow << 0 << "abc";
    QTest::newRow("flow empty") << flow << 0 << "";
    QTest::newRow("flow two points") << flow << 0 << "1.5.2";
    QTest::newRow("flow decimal comma") << flow << 0 << "1,5";
    QTest::newRow("flow not a number") << flow << 0 << "nan";
    QTest::newRow("flow infinite") << flow << 0 << "inf";
    QTest::newRow("volume beyond float") << volume << 1 << "1e40";
    QTest::newRow("count negative") << count << 2 << "-1";
    QTest::newRow("count fraction") << count << 0 << "1.5";
    QTest::newRow("count beyond 32 bits") << count << 1 << "99999999999";
    QTest::newRow("night use words") << night << 0 << "some";
    // Flows, volumes and counts below zero are no figures of a site.
    QTest::newRow("flow negative") << flow << 0 << "-0.5";
    QTest::newRow("volume negative") << volume << 2 << "-100";
    QTest::newRow("night use negative") << night << 0 << "-1e-3";
    QTest::newRow("count negative fraction") << count << 0 << "-0.5";
    QTest::newRow("night window end") << end << 0 << "24:30";
  }

  void validationRefusesBadInput() {
    QFETCH(int, field);
    QFETCH(int, item);
    QFETCH(QString, text);
    const LocationFigures original;
    LocationTexts texts = TextsOfFigures(original);
    const std::string t = text.toStdString();
    const auto k = static_cast<std::size_t>(item);
    switch (LocationField(field)) {
      case LocationField::kReferenceFlow:
        texts.referenceFlow = t;
        break;
      case LocationField::kAnnualVolume:
        texts.annualVolumes[k] = t;
        break;
      case LocationField::kPropertyCount:
        texts.propertyCounts[k] = t;
        break;
      case LocationField::kExceptionalNightUse:
        texts.exceptionalNightUse = t;
        break;
      case LocationField::kNightWindowEnd:
        texts.nightWindowEnd = t;
        break;
      default:
        QFAIL("field without a case");
    }
    const LocationParse parse = ParseLocationTexts(texts, original);
    QVERIFY(!parse.figures);
    QCOMPARE(int(parse.badField), field);
    QCOMPARE(parse.item, item);
  }

  void channelKindsMustBeKnownOrKept() {
    LocationFigures original;
    original.channelKinds[4] = 7;  // a code some other program stored
    LocationTexts texts = TextsOfFigures(original);
    QVERIFY(ParseLocationTexts(texts, original).figures);
    texts.channelKinds[3] = 3;
    const LocationParse parse = ParseLocationTexts(texts, original);
    QVERIFY(!parse.figures);
    QCOMPARE(parse.badField, LocationField::kChannelKind);
    QCOMPARE(parse.item, 3);
  }

  void writeFiguresTouchesOnlyTheirBytes() {
    const Bytes original = SiteRecord("ABC1234", 5);
    Bytes record = original;
    LocationFigures figures = FiguresOfRecord(record);
    figures.referenceFlow = 9.5f;
    figures.propertyCounts[1] = 77;
    figures.nightWindowEnd = 6 * 3600;
    figures.channelKinds[15] = 1;
    QVERIFY(WriteFigures(record, figures));
    QVERIFY(FiguresOfRecord(record) == figures);
    const std::vector<bool> mask = FigureBytes();
    for (std::size_t i = 0; i < record.size(); ++i)
      if (!mask[i]) QVERIFY2(record[i] == original[i], qPrintable(QString::number(i)));
    Bytes shortRecord(sf::kRecordSize - 1, 0xAB);
    QVERIFY(!WriteFigures(shortRecord, figures));
    QVERIFY(shortRecord == Bytes(sf::kRecordSize - 1, 0xAB));
  }

  // ---- Saving an edited location ----

  void editedFiguresAreSavedAndReadBack() {
    TempDir dir;
    const std::string data = dir / "DATA";
    const Bytes first = SiteRecord("ABC0001", 1);
    const Bytes second = SiteRecord("ABC0002", 2);
    CreateLoggerDatabase(data, 3.10f, {{"ABC0001", first}, {"ABC0002", second}});

    Bytes read;
    const IndexedDatabase database = IndexedDatabase::Logger(data, false);
    QCOMPARE(ReadLoggerRecord(database, "ABC0002", read, LoggerRecordDefaults{}), 0);
    LocationTexts texts = TextsOfFigures(FiguresOfRecord(read));
    texts.referenceFlow = "3.5";
    texts.annualVolumes = {"1000", "2000.25", "0"};
    texts.propertyCounts = {"1", "2", "345"};
    texts.exceptionalNightUse = "0.2";
    texts.nightWindowStart = "23:00";
    texts.nightWindowEnd = "05:00";
    texts.channelKinds.fill(0);
    texts.channelKinds[2] = 2;
    texts.channelKinds[9] = 1;
    const LocationParse parse = ParseLocationTexts(texts, FiguresOfRecord(read));
    QVERIFY(parse.figures);

    Bytes saved;
    QCOMPARE(int(SaveLocationFigures(data, "ABC0002", *parse.figures, saved)),
             int(LocationSaveResult::kSaved));
    QVERIFY(saved == StoredRecord(data, "ABC0002"));

    Bytes again;
    QCOMPARE(ReadLoggerRecord(database, "ABC0002", again, LoggerRecordDefaults{}), 0);
    const ReportSite site = MakeReportSite(again);
    QCOMPARE(site.name, std::string("ABC0002"));
    QCOMPARE(site.referenceFlow, 3.5f);
    QCOMPARE(site.annualVolume2, 2000.25f);
    QCOMPARE(site.propertyCount3, 345);
    QCOMPARE(site.exceptionalNightUse, 0.2f);
    QCOMPARE(site.nightWindowStart, 23 * 3600);
    QCOMPARE(site.nightWindowEnd, 5 * 3600);
    QCOMPARE(site.channelKinds[2], std::int16_t{2});
    QCOMPARE(site.channelKinds[9], std::int16_t{1});
    QCOMPARE(site.channelKinds[1], std::int16_t{0});

    // The stored bytes, not the normalised ones read for the editor, are kept.
    const std::vector<bool> mask = FigureBytes();
    for (std::size_t i = 0; i < saved.size(); ++i)
      if (!mask[i]) QVERIFY2(saved[i] == second[i], qPrintable(QString::number(i)));
    QVERIFY(StoredRecord(data, "ABC0001") == first);
  }

  void saveRefusals_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("result");
    QTest::newRow("unknown site") << "unknown" << int(LocationSaveResult::kNotFound);
    QTest::newRow("no database") << "none" << int(LocationSaveResult::kNotFound);
    QTest::newRow("older database") << "older" << int(LocationSaveResult::kOtherVersion);
    QTest::newRow("short stored record") << "short" << int(LocationSaveResult::kNotFound);
  }

  void saveRefusals() {
    QFETCH(QString, setup);
    QFETCH(int, result);
    TempDir dir;
    const std::string data = dir / "DATA";
    if (setup == "unknown") CreateLoggerDatabase(data, 3.10f, {{"OTHER01", SiteRecord("O", 1)}});
    if (setup == "older") CreateLoggerDatabase(data, 2.10f, {{"ABC0001", Bytes(1840, 1)}});
    if (setup == "short") CreateLoggerDatabase(data, 3.10f, {{"ABC0001", Bytes(6000, 1)}});
    Bytes saved{1, 2, 3};
    QCOMPARE(int(SaveLocationFigures(data, "ABC0001", LocationFigures{}, saved)), result);
    QVERIFY(saved == (Bytes{1, 2, 3}));
    if (setup == "older") QVERIFY(StoredRecord(data, "ABC0001") == Bytes(1840, 1));
  }

  // ---- The dialogs, driven ----

  // A negative figure another program stored passes while left alone, not once changed.
  void storedNegativeFiguresAreKeptOnlyWhenLeftAlone() {
    LocationFigures original;
    original.annualVolumes[1] = -4.0f;
    original.propertyCounts[2] = -1;
    LocationTexts texts = TextsOfFigures(original);
    QVERIFY(ParseLocationTexts(texts, original).figures);
    texts.annualVolumes[1] = "-3";
    QCOMPARE(ParseLocationTexts(texts, original).badField, LocationField::kAnnualVolume);
    texts = TextsOfFigures(original);
    texts.propertyCounts[2] = "-2";
    QCOMPARE(ParseLocationTexts(texts, original).badField, LocationField::kPropertyCount);
  }

  void zeroIsAFigureAndMinusZeroReadsAsZero() {
    const LocationFigures original;
    LocationTexts texts = TextsOfFigures(original);
    texts.referenceFlow = "-0";
    texts.annualVolumes[0] = "0";
    texts.propertyCounts[0] = "0";
    const LocationParse parse = ParseLocationTexts(texts, original);
    QVERIFY(parse.figures);
    QVERIFY(!std::signbit(parse.figures->referenceFlow));
  }

  // Every field is labelled with its unit, from this program's words; a refusal names the
  // field as labelled.
  void locationEditorLabelsCarryUnits() {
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
    QCOMPARE(labels, (QStringList{"Reference flow (l/s)", "Annual volume 1 (m3/year)",
                                  "Annual volume 2 (m3/year)", "Annual volume 3 (m3/year)",
                                  "Property count 1 (properties)",
                                  "Property count 2 (properties)",
                                  "Property count 3 (properties)", "Exceptional night use (l/h)",
                                  "Night window start (HH:MM)", "Night window end (HH:MM)"}));
    editor.annualVolumeEdit(1)->setText(QStringLiteral("-5"));
    editor.accept();
    QCOMPARE(editor.errorText(), QStringLiteral("Annual volume 2 (m3/year): enter a number from 0."));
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
    editor.SetConfirm([&](const QString& question) {
      questions << question;
      return answer;
    });
    // Unchanged figures: nothing to write, no question, the editor ends as cancelled.
    editor.accept();
    QCOMPARE(editor.result(), int(QDialog::Rejected));
    QVERIFY(questions.isEmpty());
    QCOMPARE(saves, 0);

    editor.referenceFlowEdit()->setText(QStringLiteral("2.5"));
    editor.accept();
    QCOMPARE(questions.size(), 1);
    QVERIFY(questions[0].contains(QStringLiteral("ABC0001")));
    QVERIFY(questions[0].contains(QStringLiteral("/srv/suite/DATA/loggerdb")));
    QCOMPARE(saves, 0);
    QCOMPARE(editor.result(), int(QDialog::Rejected));
    QVERIFY(editor.figures() == LocationFigures{});

    answer = true;
    editor.accept();
    QCOMPARE(saves, 1);
    QCOMPARE(editor.result(), int(QDialog::Accepted));
    QCOMPARE(editor.figures().referenceFlow, 2.5f);
  }

  void locationEditorAcceptsOnlyValidFields() {
    LocationFigures figures;
    figures.channelKinds[6] = 9;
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

    editor.propertyCountEdit(0)->setText(QStringLiteral("-3"));
    editor.accept();
    QCOMPARE(editor.result(), int(QDialog::Rejected));
    QVERIFY(saves.empty());
    QVERIFY(!editor.errorText().isEmpty());

    editor.propertyCountEdit(0)->setText(QStringLiteral("12"));
    editor.referenceFlowEdit()->setText(QStringLiteral("4.5"));
    editor.nightWindowStartEdit()->setText(QStringLiteral("22:30"));
    editor.channelKindBox(0)->setCurrentIndex(editor.channelKindBox(0)->findData(2));
    editor.accept();
    QCOMPARE(editor.result(), int(QDialog::Accepted));
    QCOMPARE(saves.size(), std::size_t{1});
    QCOMPARE(saves[0].propertyCounts[0], 12);
    QCOMPARE(saves[0].referenceFlow, 4.5f);
    QCOMPARE(saves[0].nightWindowStart, 22 * 3600 + 30 * 60);
    QCOMPARE(saves[0].channelKinds[0], std::int16_t{2});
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
    QCOMPARE(editor.result(), int(QDialog::Rejected));
    QCOMPARE(editor.errorText(), QStringLiteral("disk full"));
    QVERIFY(editor.figures() == LocationFigures{});
  }

  void editTallorexLocationSavesTheEditedRecord() {
    TempDir dir;
    test::ScopedCurrentDirectory cwd(dir.path());
    const std::string data = dir / "DATA";
    CreateLoggerDatabase(data, 3.10f, {{"ABC0001", SiteRecord("ABC0001", 3)}});
    QVERIFY(ConfigFileBuilder().DataDirectory(data).Write(dir.path()));
    SystemConfig config;
    QVERIFY(config.Load(EnglishWords()));

    bool driven = false;
    QString question;
    QTimer::singleShot(0, [&driven, &question] {
      LocationEditor* editor = OpenModal<LocationEditor>();
      if (!editor) return;
      driven = true;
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
    QVERIFY(driven);
    QVERIFY2(question.contains(QString::fromStdString(
                 (std::filesystem::path(data) / "loggerdb").string())),
             qPrintable(question));
    QCOMPARE(record.size(), sf::kRecordSize);
    QVERIFY(record == StoredRecord(data, "ABC0001"));
    SiteList list;
    list.InsertSite(MakeReportSite(SiteRecord("ABC0001", 3)));
    QVERIFY(list.Refill(record));
    QCOMPARE(list.entries().front().annualVolume3, 750.f);
    QCOMPARE(list.entries().front().nightWindowEnd, 4 * 3600 + 15 * 60);

    // Cancelling saves nothing and reports no change.
    const Bytes before = StoredRecord(data, "ABC0001");
    QTimer::singleShot(0, [] {
      if (LocationEditor* editor = OpenModal<LocationEditor>()) {
        editor->referenceFlowEdit()->setText(QStringLiteral("99"));
        editor->reject();
      }
    });
    Bytes untouched{7};
    QVERIFY(!EditTallorexLocation(nullptr, config, EnglishWords(), QStringLiteral("ABC0001"),
                                  untouched));
    QVERIFY(untouched == Bytes{7});
    QVERIFY(StoredRecord(data, "ABC0001") == before);

    // A site the database does not hold opens no editor.
    QVERIFY(!EditTallorexLocation(nullptr, config, EnglishWords(), QStringLiteral("NOSITE1"),
                                  untouched));
  }

  void displayDatabasePathStoresAnAcceptedDirectory() {
    TempDir dir;
    test::ScopedCurrentDirectory cwd(dir.path());
    const std::string newer = dir / "newer";
    const std::string good = dir / "good";
    CreateLoggerDatabase(newer, 3.20f);
    CreateLoggerDatabase(good, 2.10f);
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
      firstRefusal = dialog->errorText();
      dialog->directoryEdit()->setText(QFile::decodeName(good.c_str()));
      dialog->accept();
    });
    QVERIFY(DisplayDatabasePath(nullptr, config, EnglishWords()));
    QCOMPARE(found, QStringLiteral("3.20"));
    QCOMPARE(supported, QStringLiteral("3.10"));
    QCOMPARE(shownDirectory, QFile::decodeName(newer.c_str()));
    QVERIFY(firstRefusal.contains(QStringLiteral("3.20")));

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

  // ---- Version texts ----

  void versionTextsNameTheSameVersion() {
    const QString program = ProgramVersionText();
    QVERIFY(program.startsWith(QLatin1Char('V')));
    QVERIFY(program.size() > 1 && program[1].isDigit());
    QVERIFY(SuiteLibraryVersionText().endsWith(program));
    QVERIFY(SuiteLibraryVersionText() != program);
  }
};

}  // namespace tallorex::gui

QTEST_MAIN(tallorex::gui::SuiteLibraryTest)
#include "suite_library_test.moc"
