// Writes the seed corpus of every fuzz target, each seed built by the project's own writers of
// the format, so the fuzzers start from files as the suite's programs leave them.
//   tallorex-fuzz-seeds OUTDIR   writes OUTDIR/<target>/seed-NN
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/config/config_file_builder.h"
#include "core/config/help_file.h"
#include "core/config/password_file.h"
#include "core/config/user_rights.h"
#include "core/config/word_file.h"
#include "core/config/word_file_writer.h"
#include "core/datastore/database_writer.h"
#include "core/datastore/guarded_file.h"
#include "core/datastore/logger_data_writer.h"
#include "core/datastore/tagged_record_file.h"
#include "core/engine/logger_record_writer.h"
#include "core/engine/record_versions.h"
#include "core/engine/site_list.h"
#include "core/exchange/report_file.h"
#include "fuzz/entries/fuzz_entries.h"
#include "fuzz/entries/fuzz_workspace.h"

namespace tallorex::fuzz {
namespace {

namespace fs = std::filesystem;

// Being noreturn, it lets callers use a result directly after testing it, as Encoded does with its
// optional.
[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "tallorex-fuzz-seeds: %s\n", what.c_str());
  std::exit(1);
}

Bytes Text(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

Bytes Load(const std::string& path) {
  Bytes bytes;
  if (!ReadWholeFile(path, bytes)) Fail("cannot read " + path);
  return bytes;
}

// A scratch directory for the writers that only write files.
class Scratch {
 public:
  // mkdtemp replaces the six X characters in place with a unique suffix, so it needs a writable
  // string, and the path is kept only after the call.
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "tallorex-seeds-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) Fail("cannot create a scratch directory");
    path_ = pattern;
  }
  ~Scratch() {
    // The error code form keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  // A fresh subdirectory.
  std::string Fresh() {
    // The counter rises before use, so the directories are "1", "2" and so on. Separate
    // directories keep seeds that use the same file name, such as "loggerdb.idx", from finding
    // each other's files.
    std::string dir = path_ + "/" + std::to_string(++count_);
    fs::create_directories(dir);
    return dir;
  }

 private:
  std::string path_;
  int count_ = 0;
};

// Numbers the seeds of each target separately and writes them under the root directory, one
// subdirectory for each target.
class Corpus {
 public:
  explicit Corpus(std::string root) : root_(std::move(root)) {}

  void Add(const std::string& target, const Bytes& bytes) {
    // An unknown target stops the program before a directory is made for it, so a misspelt name
    // cannot leave a corpus that no target reads.
    if (!FindTarget(target)) Fail("no target " + target);
    const fs::path dir = fs::path(root_) / target;
    fs::create_directories(dir);
    char name[32];
    // A target's count starts at zero when the map first creates it, so its first file is
    // "seed-01". The numbers follow the order of the calls, and a second run into the same
    // directory overwrites the same names.
    std::snprintf(name, sizeof name, "seed-%02d", ++counts_[target]);
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) Fail("cannot write " + (dir / name).string());
  }
  // The parts as SplitParts will see them again.
  void AddParts(const std::string& target, const std::vector<Bytes>& parts) {
    // The joined bytes are split again as a test. A separator inside a part would add a part and
    // shift the later ones onto the wrong files.
    const Bytes joined = JoinParts(parts);
    if (SplitParts(joined).size() != parts.size())
      Fail("a part of a " + target + " seed holds the separator");
    Add(target, joined);
  }

 private:
  std::string root_;
  std::map<std::string, int> counts_;
};

Bytes Container(
    std::initializer_list<std::pair<std::pair<std::uint8_t, std::uint8_t>, Bytes>> records,
    WriteMode mode = WriteMode::Replace) {
  Bytes image = TaggedRecordFile::NewContainer();
  for (const auto& [key, payload] : records) {
    const RecordDescriptor d = RecordDescriptor::Source(key.first, key.second, payload);
    // Each record is a write of its own, in list order. In Replace mode a later record with the
    // same tag and number takes the earlier one's place; in Append mode both stay.
    if (!TaggedRecordFile::ApplyWrites(image, std::span(&d, 1), mode)) Fail("container");
  }
  return image;
}

// Lays out the bytes as QueryOf reads them: tag, number, little-endian capacity, then the image. A
// capacity of 258 becomes the bytes 02 01.
Bytes WithQuery(std::uint8_t tag, std::uint8_t number, std::uint16_t capacity, const Bytes& image) {
  Bytes out{tag, number};
  PutU16LE(out, capacity);
  PutBytes(out, image);
  return out;
}

Bytes ReportFileImage(Scratch& scratch, const ReportFileContents& contents) {
  // The fresh directory ensures that the writer starts without an older "saved.rpt", whose records
  // it might otherwise keep.
  const std::string path = scratch.Fresh() + "/saved.rpt";
  if (!WriteReportFile(path, contents)) Fail("report file");
  return Load(path);
}

ReportFileContents SampleReport() {
  ReportFileContents c;
  c.kind = 0;
  c.start = PickerDate{1, 3, 24};
  c.end = PickerDate{7, 3, 24};
  c.firstSite = "NRTH001";
  c.lastSite = "STH0099";
  return c;
}

// The interval is in seconds, so 96 samples make one day. The values climb from 100.0 in steps of
// 3.5 to 432.5 at sample 95, and sample 96 starts again at 100.0.
DownloadSetPlan SampleSet(int set, SuiteTime first, std::size_t samples, std::uint8_t dataType) {
  DownloadSetPlan download;
  download.family = 'M';
  download.setNumber = set;
  download.channel = 1;
  download.firstTime = first;
  download.interval = 900;
  download.dataTypeCode = dataType;
  download.settingsNumber = 1;
  download.durable = false;
  for (std::size_t i = 0; i < samples; ++i)
    download.samples.push_back(100.0 + static_cast<double>(i % 96) * 3.5);
  return download;
}

// The images of a set by the last twelve characters of their names.
std::map<std::string, Bytes> SetFiles(const DownloadSetPlan& download) {
  std::optional<DownloadSetImages> images = BuildDownloadSet(download);
  if (!images) Fail("download set");
  std::map<std::string, Bytes> files;
  for (const FileImage& f : images->files)
    files[f.path.substr(f.path.size() - logger_data::kNameSuffixLength)] = f.bytes;
  return files;
}

// A name the set did not produce gives an empty part instead of an error, so the parts after it
// keep their positions.
Bytes Get(const std::map<std::string, Bytes>& files, const std::string& name) {
  auto it = files.find(name);
  return it == files.end() ? Bytes() : it->second;
}

void TaggedRecordSeeds(Corpus& corpus, Scratch& scratch) {
  const std::string target = "tagged_records";
  corpus.Add(target, WithQuery('X', 0, 52, TaggedRecordFile::NewContainer()));
  corpus.Add(target, WithQuery('X', 1, 56, ReportFileImage(scratch, SampleReport())));
  // The second 'Q' 7 record replaces the first, leaving two records. Its text is 16 bytes long, so
  // the capacity of 16 holds it exactly.
  corpus.Add(target, WithQuery('Q', 7, 16,
                               Container({{{'Q', 7}, Text("first")},
                                          {{'Q', 7}, Text("replaced, longer")},
                                          {{'R', 0}, Text("other")}})));
  // Appending keeps both records with the same tag and number, so a search for 'Q' 7 meets a
  // duplicate.
  corpus.Add(target, WithQuery('Q', 7, 8,
                               Container({{{'Q', 7}, Text("one")}, {{'Q', 7}, Text("two")}},
                                         WriteMode::Append)));
  corpus.Add(target, WithQuery(0x40, 40, 258,
                               ConfigFileBuilder().LogonPath("/logon").VolumeUnit(1).Image()));
  DownloadSetPlan download = SampleSet(1, MakeDate(2024, 3, 5), 40, 4);
  download.gaps = {{10, 5}};
  download.blocks = {{MakeDate(2024, 3, 5) + 3600, 4}};
  download.statusRuns = {{3, 2, 1}};
  const auto files = SetFiles(download);
  // One download set supplies three kinds of container, its H, D and S files, each with a query of
  // its own.
  corpus.Add(target, WithQuery('A', 48, 10, Get(files, "M0001001.01H")));
  corpus.Add(target, WithQuery(0x22, 4, 200, Get(files, "M0001001.01D")));
  corpus.Add(target, WithQuery(0x22, 0xFF, 6, Get(files, "M0001001.01S")));
}

WordFileImage WordImage(std::initializer_list<std::string> texts) {
  WordFileImage image;
  int n = 0;
  for (const std::string& text : texts) {
    WordRecord record;
    // The labels count from ITEM0 in list order, so a text's position can be read from its label.
    record.label = "ITEM" + std::to_string(n++);
    record.text = text;
    image.records.push_back(record);
  }
  return image;
}

Bytes Encoded(const WordFileImage& image) {
  std::optional<Bytes> bytes = EncodeWordFile(image);
  if (!bytes) Fail("word file");
  return *bytes;
}

Bytes LanguageFile(const std::string& name, const std::string& extension) {
  LanguageSelection selection;
  selection.name = name;
  selection.extension = extension;
  std::optional<Bytes> bytes = EncodeLanguageSelection(selection);
  if (!bytes) Fail("language selection");
  return *bytes;
}

void WordFileSeeds(Corpus& corpus) {
  const std::string target = "word_files";
  const Bytes report = Encoded(WordImage(
      {"&Generate", "Flow<TAB>summary", "Line<CR>break", "Daily balance", "", "First site"}));
  // The doubled backslash puts a backslash and a "t" into the text, not a tab character; the
  // report words use the "<TAB>" form instead. The three tail bytes give the round trip something
  // to keep after the last record.
  WordFileImage general = WordImage({"*", "&File", "E&xit\\tAlt+F4", "Site"});
  general.tail = {1, 2, 3};
  const Bytes generalBytes = Encoded(general);
  corpus.AddParts(target, {report, generalBytes});
  // These are the five parts in the order RunWordFiles takes them. "fra" passes SafeExtension, so
  // the last two become "rprtword.fra" and "gnrlword.fra".
  corpus.AddParts(target, {report, generalBytes, LanguageFile("Francais", "fra"),
                           Encoded(WordImage({"&Produire", "Bilan<TAB>journalier"})),
                           Encoded(WordImage({"Fichier", "Quitter"}))});
  // One word file has no records at all, and the extension "eng" makes SafeExtension return
  // nothing, so the English files serve alone.
  corpus.AddParts(target, {Encoded(WordImage({})), Encoded(WordImage({"one"})),
                           LanguageFile("English", "eng")});
}

Bytes LoggerRecord(const std::string& name, std::int16_t flowKind) {
  LoggerRecordFields fields;
  fields.name = name;
  fields.referenceFlow = 2.5f;
  fields.propertyCounts = {120, 4, 0};
  LoggerChannelFields flow;
  flow.kind = flowKind;
  flow.name = "Flow";
  fields.channels[0] = flow;
  // The builder gets default-constructed defaults, so the record does not depend on any directory
  // or configuration of the machine.
  return BuildLoggerRecord(fields, LoggerRecordDefaults{});
}

std::vector<Bytes> DatabaseParts(const std::string& dir, const std::string& name, int dataFiles) {
  // The index file comes first, then the data files from number 0 upwards. The count must match
  // the files the writer made, since Load ends the program on one it cannot read.
  std::vector<Bytes> parts{Load(dir + "/" + name + ".idx")};
  for (int i = 0; i < dataFiles; ++i)
    parts.push_back(Load(dir + "/" + dbformat::DataFileName(name, i)));
  return parts;
}

// A database seed once for each group of reads, which the input's last byte chooses.
void AddDatabaseSeed(Corpus& corpus, std::vector<Bytes> parts) {
  for (std::uint8_t group = 0; group < 3; ++group) {
    // Each group starts from a fresh copy, so the last part gains exactly one byte. Appending to
    // the same list would pile up the bytes of earlier groups. The list must not be empty, because
    // back() is used.
    std::vector<Bytes> chosen = parts;
    chosen.back().push_back(group);
    corpus.AddParts("databases", chosen);
  }
}

void DatabaseSeeds(Corpus& corpus, Scratch& scratch) {
  {
    const std::string dir = scratch.Fresh();
    std::vector<NewDatabaseRecord> records;
    for (const char* site : {"NRTH001", "NRTH002", "STH0001"}) {
      NewDatabaseRecord r;
      r.key = site;
      r.payload = LoggerRecord(site, 2);
      records.push_back(r);
    }
    // Placing the second logger in data file 1 gives the database two data files, which is why two
    // are loaded below.
    records[1].dataFile = 1;
    NewDatabaseRecord gone;
    gone.key = "OLD0001";
    // The deleted record is 49 bytes long, unlike the live ones, so readers meet a leftover that
    // does not have the form of a logger record.
    gone.payload = Bytes(49, 7);
    gone.deleted = true;
    records.push_back(gone);
    // Create returns 0 on success.
    if (DatabaseWriter(dir, "loggerdb").Create({}, records) != 0) Fail("database");
    AddDatabaseSeed(corpus, DatabaseParts(dir, "loggerdb", 2));
  }
  {
    // Zone records, as the zone database holds them.
    const std::string dir = scratch.Fresh();
    std::vector<NewDatabaseRecord> records;
    for (const char* zone : {"NRTH", "STH"}) {
      NewDatabaseRecord r;
      r.key = zone;
      r.payload = Bytes(zone_layout::kRecordSize, 0);
      // The rest of the record stays zero; only the text field is filled.
      WriteFixedText(r.payload.data() + zone_layout::kText, zone_layout::kTextWidth, "North zone");
      records.push_back(r);
    }
    if (DatabaseWriter(dir, "zonedb").Create({}, records) != 0) Fail("zone database");
    AddDatabaseSeed(corpus, DatabaseParts(dir, "zonedb", 1));
  }
  // Databases of older versions, whose records are upgraded when read.
  for (int code : {100, 220, 250, 300}) {
    const std::string dir = scratch.Fresh();
    DatabaseHeaderFields header;
    // The header holds the version as a number with decimals: code 250 is stored as 2.5.
    header.version = static_cast<float>(code) / 100.0f;
    NewDatabaseRecord r;
    r.key = "NRTH001";
    r.payload = LoggerRecord("NRTH001", 2);
    // The record is built in the current layout and then cut, or filled up with zeros, to the old
    // version's size. Its length is right for that version, but its fields are not moved to their
    // older places.
    r.payload.resize(LoggerRecordSize(code));
    NewDatabaseRecord z;
    z.key = "NRTH";
    // The zone record shares the database with the logger record, so both record sizes of the old
    // version occur in one seed.
    z.payload.assign(ZoneRecordSize(code), 'z');
    if (DatabaseWriter(dir, "loggerdb").Create(header, {r, z}) != 0) Fail("old database");
    AddDatabaseSeed(corpus, DatabaseParts(dir, "loggerdb", 1));
  }
}

Bytes Params(std::initializer_list<std::uint8_t> bytes) {
  return Bytes(bytes);
}

void LoggerDataSeeds(Corpus& corpus) {
  const std::string target = "logger_data";
  // Three D names are listed because a set can be split into parts: 80 samples at no more than 30
  // to a part fill three of them.
  const std::vector<std::string> names{"M0001001.01H", "M0001001.01D", "M0001002.01D",
                                       "M0001003.01D", "M0001001.01S", "M0001002.01S"};
  struct Variant {
    std::uint8_t dataType;
    std::size_t perPart;
    bool gaps;
  };
  for (const Variant v :
       {Variant{4, 0, false}, Variant{4, 30, true}, Variant{5, 25, true}, Variant{33, 0, true}}) {
    DownloadSetPlan download = SampleSet(1, MakeDate(2024, 3, 5), 80, v.dataType);
    download.maxSamplesPerPart = v.perPart;
    download.samplesPerRecord = 16;
    if (v.gaps) {
      download.gaps = {{20, 6}, {50, 3}};
      download.statusGaps = {{30, 4}};
    }
    download.statusRuns = {{0, 2, 1}, {40, 5, 2}};
    // The later block, two hours into the day, is listed before the one at one hour, so the block
    // times are not in ascending order.
    download.blocks = {{MakeDate(2024, 3, 5) + 7200, 8}, {MakeDate(2024, 3, 5) + 3600, 3}};
    const auto files = SetFiles(download);
    // The second channel differs from the first only in its number and status runs; just its S
    // file is used, as the last part.
    DownloadSetPlan second = download;
    second.channel = 2;
    second.statusRuns = {{10, 3, 1}};
    for (std::uint8_t reads : {std::uint8_t{0}, std::uint8_t{1}}) {  // channel reads, availability
      // A seed has eight parts: the parameters, the six named files and the second channel's
      // status file. The last parameter byte selects the reads, so each variant's files are stored
      // twice with only that byte changed.
      std::vector<Bytes> parts{Params({v.dataType, 1, 3, 0, 64, 0, 0, reads})};
      for (const std::string& name : names) parts.push_back(Get(files, name));
      parts.push_back(Get(SetFiles(second), "M0001001.02S"));
      corpus.AddParts(target, parts);
    }
  }
}

void ChannelPeriodSeeds(Corpus& corpus, Scratch& scratch) {
  const std::string target = "channel_period";
  const std::string sor = scratch.Fresh();
  // The settings file can only be had by writing it to disk, so it is written to a scratch
  // directory and loaded back.
  if (!WriteChannelSettings(sor, 1, 1, 0.0f)) Fail("channel settings");
  const Bytes settings = Load(sor + "/S0001001.SOR");
  const SuiteTime day = MakeDate(2024, 3, 5);
  struct Variant {
    std::uint8_t dataType;
    std::int64_t secondInterval;
    std::uint8_t offset;
    std::uint8_t read;  // the period, the last value, through the caches, or both compared
  };
  for (const Variant v : {Variant{33, 900, 4, 0}, Variant{4, 300, 6, 3}, Variant{5, 1800, 3, 2},
                          Variant{4, 900, 4, 1}}) {
    // At 900 seconds, 288 samples cover three days, from 4 March to the end of 6 March. The limit
    // of 150 samples splits them into two parts, hence the two D files below.
    DownloadSetPlan older = SampleSet(1, day - kSecondsPerDay, 288, v.dataType);
    older.maxSamplesPerPart = 150;
    older.statusRuns = {{100, 6, 1}, {130, 4, 2}};
    // The newer set starts on 5 March at 06:00 and lasts two days at any interval: 192 samples at
    // 900 seconds, 576 at 300. It therefore overlaps the older set until midnight at the end of 6
    // March and runs six hours beyond it.
    DownloadSetPlan newer = SampleSet(2, day + 6 * 3600, 2 * 86400 / v.secondInterval, v.dataType);
    newer.interval = v.secondInterval;
    newer.gaps = {{12, 4}};
    newer.statusRuns = {{20, 3, 1}};
    const auto a = SetFiles(older);
    const auto b = SetFiles(newer);
    corpus.AddParts(target,
                    {Params({v.offset, 0, 0}), Get(a, "M0001001.01H"), Get(a, "M0001001.01D"),
                     Get(a, "M0001002.01D"), Get(a, "M0001001.01S"), Get(b, "M0002001.01H"),
                     Get(b, "M0002001.01D"), Get(b, "M0002001.01S"), settings});
  }
}

Bytes LoggerIndex(Scratch& scratch) {
  const std::string dir = scratch.Fresh();
  NewDatabaseRecord r;
  r.key = "NRTH001";
  r.payload = LoggerRecord("NRTH001", 2);
  if (DatabaseWriter(dir, "loggerdb").Create({}, {r}) != 0) Fail("database");
  return Load(dir + "/loggerdb.idx");
}

// The lines mix what a hand-edited table may hold: a space before the second date, a blank line, a
// line without dates, and line ends both with and without a carriage return.
const char* kFarsi =
    "05/03/2024,15/12/1402\r\n06/03/2024, 16/12/1402\r\n\r\n"
    "not a date,skipped\n01/01/2000,11/10/1378\n";

void SystemConfigSeeds(Corpus& corpus, Scratch& scratch) {
  const std::string target = "system_config";
  const Bytes index = LoggerIndex(scratch);
  // The data directory must be "DATA", because RunSystemConfig writes the index part to
  // "DATA/loggerdb.idx".
  corpus.AddParts(target, {ConfigFileBuilder().DataDirectory("DATA").Image(), index});
  // Switching the Persian calendar on needs the third part, which the entry stores as "farsi.csv".
  corpus.AddParts(target, {ConfigFileBuilder()
                               .DataDirectory("DATA")
                               .PersianCalendar(1)
                               .DateStyleByte(4)
                               .TimeOffsetCode(3)
                               .LogonPath("/old/logon")
                               .DaylightTableOn(false)
                               .FixedDaylightOffset(3600)
                               .Image(),
                           index, Text(kFarsi)});
  corpus.AddParts(target, {ConfigFileBuilder()
                               .DataDirectory("DATA")
                               .Redirect("North Zone", "DATA", "")
                               .DataFileFamilies(0x0F)
                               .VolumeUnit(2)
                               .Image(),
                           index});
  ConfigFileBuilder all;
  all.DataDirectory("DATA").ChooseAll();
  corpus.AddParts(target, {all.Image(), index});
  // An older file: the old export records instead of the new ones.
  ConfigFileBuilder old;
  old.DataDirectory("DATA").RawRecord(3, Bytes(40, 'e')).RawRecord(4, Bytes(40, 'f'));
  // With a single part no index file is written, so this seed also covers a data directory without
  // a logger database.
  corpus.AddParts(target, {old.Image()});
}

void ReportFileSeeds(Corpus& corpus, Scratch& scratch) {
  const std::string target = "report_file";
  corpus.Add(target, ReportFileImage(scratch, SampleReport()));
  ReportFileContents other = SampleReport();
  other.kind = 1;
  // The site names take two extremes, an empty first site and a last site of eight characters.
  other.firstSite = "";
  other.lastSite = "LONGNAME";
  corpus.Add(target, ReportFileImage(scratch, other));
  corpus.Add(
      target,
      Container({{{'X', 0}, Bytes(40, 1)}, {{'X', 2}, Text("A\0B")}, {{'Y', 0}, Text("?")}}));
  // A container without records is sound but holds no selection, and the entry's write then adds
  // the first ones.
  corpus.Add(target, TaggedRecordFile::NewContainer());
}

void PersianSeeds(Corpus& corpus) {
  const std::string target = "persian_calendar";
  corpus.Add(target, Text(kFarsi));
  // The line has 311 characters before its end, 11 for the date and comma and 300 for the text, to
  // exercise the handling of overlong lines.
  std::string long_line = "05/03/2024," + std::string(300, 'x') + "\n";
  corpus.Add(target, Text(long_line));
  std::string table;
  for (int d = 1; d <= 28; ++d) {
    char line[64];
    // Two-digit padding makes each row 23 bytes long with its line end, well within the buffer,
    // and the whole table 644 bytes.
    std::snprintf(line, sizeof line, "%02d/02/2024,%02d/11/1402\r\n", d, d + 11);
    table += line;
  }
  corpus.Add(target, Text(table));
}

void RecordVersionSeeds(Corpus& corpus, Scratch& scratch) {
  const std::string target = "record_versions";
  const std::string dir = scratch.Fresh();
  Bytes overlay(120, 0);
  overlay[0] = 60;
  // The text field covers bytes 78 to 108, inside the 120 bytes of the overlay.
  WriteFixedText(overlay.data() + 78, 31, "From defloctn");
  const RecordDescriptor d =
      RecordDescriptor::Source(kDefaultLocationTag, kDefaultLocationNumber, overlay);
  if (!TaggedRecordFile::WriteRecords(dir + "/" + kDefaultLocationFile, std::span(&d, 1),
                                      WriteMode::Replace))
    Fail("defloctn.cfg");
  const Bytes defloctn = Load(dir + "/" + kDefaultLocationFile);
  const Bytes current = LoggerRecord("NRTH001", 2);
  for (std::uint16_t i = 0; i < kRecordVersions.size(); ++i) {
    Bytes record;
    // The entry reads these two bytes as an index into the version table, not as a version code,
    // so counting through the table gives one seed for each version.
    PutU16LE(record, i);
    // The body is the leading piece of a current record. No version in the table may have a
    // loggerSize above the current record's size, or this range would run past its end.
    Bytes body(current.begin(),
               current.begin() + static_cast<std::ptrdiff_t>(kRecordVersions[i].loggerSize));
    PutBytes(record, body);
    // Versions 0, 3, 6 and so on also carry "defloctn.cfg", so the corpus has upgrades with and
    // without the overlaid defaults.
    if (i % 3 == 0)
      corpus.AddParts(target, {record, defloctn});
    else
      corpus.Add(target, record);
  }
}

PasswordUser User(const char* name, const char* password, std::uint8_t rights) {
  PasswordUser user;
  user.name = name;
  user.detail1 = "Network team";
  user.password = SecretText(password);
  user.userKind = 1;
  user.rightsNumber = rights;
  return user;
}

void UserSeeds(Corpus& corpus, Scratch& scratch) {
  const std::string target = "users";
  // The list mixes both record layouts: a current user with its companion record, then an older
  // record, which the entry converts.
  std::vector<PasswordRecord> records{EncodeUserRecord(User("engineer", "secret", 1)),
                                      EncodeCompanionRecord("engineer")};
  PasswordRecord older;
  if (!EncodeOlderUserRecord(User("viewer", "look", 2), older)) Fail("older user record");
  records.push_back(older);
  const Bytes passwords = EncodePasswordFile(1, records);
  Bytes profiles = TaggedRecordFile::NewContainer();
  // The profile numbers 1 and 2 match the rights numbers given to "engineer" and "viewer". The
  // second profile has only three bytes, so looking up a higher index meets a short one.
  const std::vector<RightsProfile> rights{{1, "Engineers", Bytes(40, 1)},
                                          {2, "Viewers", Bytes{0, 1, 0}}};
  if (!AddRightsProfiles(profiles, rights)) Fail("rights profiles");
  const std::string dbs = scratch.Fresh() + "/zentar.dbs";
  if (!WriteSuiteDatabases(dbs, Bytes(300, 'd'))) Fail("database list");
  // The name and password match a stored record, so the logon gets past the user lookup; the next
  // seed does the same for the older layout.
  corpus.AddParts(target, {passwords, profiles, Load(dbs), Text("engineer"), Text("secret")});
  corpus.AddParts(target, {passwords, profiles, Load(dbs), Text("viewer"), Text("look")});
  // With no users and only two parts, the entry falls back on its own name and password and finds
  // no database list.
  corpus.AddParts(target, {EncodePasswordFile(0, {}), profiles});
}

// The same mark opens and closes the bold text, an empty line stands before the last title, and
// only the final line ends without a carriage return.
const char* kHelpText =
    "<VEXMOR HELP FILE>\r\n<T>Tallorex\r\nTallorex turns downloaded readings into reports.\r\n"
    "<T>Flow summary\r\n<B>Reference flow<B> against the average flow.\r\n<I>Night flow\r\n"
    "<BI>Totals\r\n\r\n<T>Daily balance\r\nExpected against measured flow.\n";

void HelpSeeds(Corpus& corpus) {
  const std::string target = "help_file";
  // The title after the line of 2100 characters shows whether reading picks up again behind an
  // overlong line.
  std::string longLine = "<VEXMOR HELP FILE>\n" + std::string(2100, 'w') + "\n<T>After\n";
  corpus.AddParts(target, {Text(kHelpText), Text(kHelpText), Text("flow")});
  // The first text lacks the marker line that heads the other help files. The word "TOTALS"
  // differs from the text's "Totals" only in case.
  corpus.AddParts(target, {Text("no marker\n<T>Title\n"), Text(kHelpText), Text("TOTALS")});
  corpus.AddParts(target, {Text(longLine), Bytes(), Text("w")});
}

// A ".bmp" file as a paint program writes it: file header, 40-byte information header, then
// the colour table (or bit-field masks) and the pixel rows.
Bytes Bitmap(std::int32_t width, std::int32_t height, std::uint16_t bits, std::uint32_t compression,
             const std::vector<std::uint32_t>& table, const Bytes& pixels) {
  Bytes info;
  PutU32LE(info, 40);
  PutI32LE(info, width);
  PutI32LE(info, height);
  PutU16LE(info, 1);
  PutU16LE(info, bits);
  PutU32LE(info, compression);
  PutU32LE(info, static_cast<std::uint32_t>(pixels.size()));
  PutI32LE(info, 2835);
  PutI32LE(info, 2835);
  // Bit-field images have no palette, so their colour count is 0; otherwise it is the number of
  // table entries.
  PutU32LE(info, compression == 3 ? 0 : static_cast<std::uint32_t>(table.size()));
  PutU32LE(info, 0);
  for (std::uint32_t colour : table) PutU32LE(info, colour);
  Bytes file{'B', 'M'};
  // The information part already includes the colour table, so both sums are 14 bytes of file
  // header plus what follows. With two colours the pixels start at 14 + 40 + 8 = 62.
  PutU32LE(file, static_cast<std::uint32_t>(14 + info.size() + pixels.size()));
  PutU32LE(file, 0);
  PutU32LE(file, static_cast<std::uint32_t>(14 + info.size()));
  PutBytes(file, info);
  PutBytes(file, pixels);
  return file;
}

void BitmapSeeds(Corpus& corpus) {
  const std::string target = "bitmap";
  // A build without the bitmap target skips these seeds, where Add would end the program.
  if (!FindTarget(target)) return;
  // 2 x 2 true colour, rows padded to four bytes, bottom row first.
  corpus.Add(target,
             Bitmap(2, 2, 24, 0, {}, {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0}));
  // The negative height means the top row comes first. Three pixels of one byte each are padded to
  // four bytes a row.
  corpus.Add(target, Bitmap(3, -2, 8, 0, {0x000000, 0xff0000, 0x00ff00}, {0, 1, 2, 0, 2, 1, 0, 0}));
  corpus.Add(target,
             Bitmap(4, 2, 4, 0, {0x000000, 0xffffff}, {0x01, 0x10, 0, 0, 0x11, 0x00, 0, 0}));
  // One byte holds the row's eight pixels, highest bit first: 0xa5 is 1 0 1 0 0 1 0 1. Three bytes
  // of padding follow.
  corpus.Add(target, Bitmap(8, 1, 1, 0, {0x000000, 0x00ffff}, {0xa5, 0, 0, 0}));
  // Run-length data of eight bits: four pixels of colour 1, end of line, three literal pixels 2 1
  // 2 with a padding byte, a jump of one pixel to the right, then end of bitmap. The third row is
  // never drawn.
  corpus.Add(target, Bitmap(4, 3, 8, 1, {0x000000, 0x0000ff, 0xffff00},
                            {4, 1, 0, 0, 0, 3, 2, 1, 2, 0, 0, 2, 1, 0, 0, 1}));
  // In the four-bit form, 6 and 0x10 draw six pixels alternating between colours 1 and 0. After
  // the end of line, four literal pixels 1 1 0 1 fill two bytes and so need no padding.
  corpus.Add(target,
             Bitmap(6, 2, 4, 2, {0x000000, 0x808080}, {6, 0x10, 0, 0, 0, 4, 0x11, 0x01, 0, 1}));
  Bytes masks;
  for (std::uint32_t m : {0xf800u, 0x07e0u, 0x001fu}) PutU32LE(masks, m);
  Bytes bitfields = Bitmap(2, 1, 16, 3, {}, {0x1f, 0xf8, 0xe0, 0x07});
  bitfields.insert(bitfields.begin() + 54, masks.begin(), masks.end());
  corpus.Add(target, bitfields);
}

}  // namespace
}  // namespace tallorex::fuzz

int main(int argc, char** argv) {
  using namespace tallorex::fuzz;
  if (argc != 2) {
    std::fprintf(stderr, "usage: tallorex-fuzz-seeds OUTDIR\n");
    return 2;
  }
  Corpus corpus(argv[1]);
  // The scratch directory must outlive every call that takes it; it is removed when main returns.
  Scratch scratch;
  TaggedRecordSeeds(corpus, scratch);
  WordFileSeeds(corpus);
  DatabaseSeeds(corpus, scratch);
  LoggerDataSeeds(corpus);
  ChannelPeriodSeeds(corpus, scratch);
  SystemConfigSeeds(corpus, scratch);
  ReportFileSeeds(corpus, scratch);
  PersianSeeds(corpus);
  RecordVersionSeeds(corpus, scratch);
  UserSeeds(corpus, scratch);
  HelpSeeds(corpus);
  BitmapSeeds(corpus);
  return 0;
}
