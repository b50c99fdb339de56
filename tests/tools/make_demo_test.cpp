// The demo installation written by tallorex-make-demo: deterministic, refused over other files,
// readable by the core, and with report figures a water engineer would believe.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "core/config/system_config.h"
#include "core/config/word_file.h"
#include "core/datastore/data_availability.h"
#include "core/datastore/indexed_database.h"
#include "core/datastore/logger_data_files.h"
#include "core/engine/channel_reader.h"
#include "core/engine/record_versions.h"
#include "core/installation/installation.h"
#include "core/engine/site_list.h"
#include "core/platform/installation_layout.h"
#include "core/report/report_grid.h"
#include "core/report/report_layouts.h"
#include "tests/support/test_support.h"
#include "tests/tools/program_runner.h"

namespace tallorex {
namespace {

namespace fs = std::filesystem;

// Runs the demo generator as a separate process and checks what it leaves on disk. The first tests
// each make demos in temporary folders of their own and look at exit codes, output and file bytes.
// The fixture makes one demo for its whole suite, parses the manifest into ManifestSite entries,
// and lets each test load the installation through the core library. The manifest then serves as
// the expected result: its traits are compared with the stored channel files and with the figures
// of the built reports.
constexpr const char* kEnd = "2024-03-10";

// Six sites over ten days ending on kEnd, so the data covers 1 to 10 March 2024, the range Build
// uses by default. Extra arguments go last, and tests that pass another `--seed` count on the
// later one winning.
std::vector<std::string> DemoArgs(const std::string& dir, std::vector<std::string> extra = {}) {
  std::vector<std::string> args = {dir,     "--sites", "6",      "--days", "10",
                                   "--end", kEnd,      "--seed", "7"};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

test::ProgramRun MakeDemo(const std::vector<std::string>& args) {
  return test::RunProgram(test::ToolPath("demo/tallorex-make-demo"), args);
}

// Counts newline characters, so a result of 1 also requires the line to be ended.
std::size_t Lines(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

using Tree = std::map<std::string, std::vector<std::uint8_t>>;

// Maps each regular file to its bytes under a path relative to `dir`, which lets demos in
// different folders be compared. Folders themselves are not recorded, so an empty one goes
// unnoticed.
Tree Snapshot(const std::string& dir) {
  Tree tree;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (entry.is_regular_file())
      tree[fs::relative(entry.path(), dir).string()] = test::ReadFile(entry.path().string());
  return tree;
}

// One site line of the manifest, used as the expected result for that site.
struct ManifestSite {
  std::string name;
  std::string zone;
  int sets = 0;
  std::set<std::string> traits;
  bool leak = false;
  SuiteTime leakNight = 0;  // 00:00 of the date of the leak's first night
  bool Has(const std::string& trait) const { return traits.count(trait) > 0; }
  // Traits that take more water than the site's figures expect, beside a leak.
  bool TakesMore() const {
    // Matched by prefix, because only leak traits are cut down to a bare word by ReadManifest; the
    // others keep their full text.
    return std::any_of(traits.begin(), traits.end(), [](const std::string& t) {
      return t.starts_with("burst") || t.starts_with("daytime-rise") || t.starts_with("night-spike");
    });
  }
};

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. A malformed date
// is recorded as a failure and the call still returns.
SuiteTime DateOf(const std::string& iso) {
  int y = 0, m = 0, d = 0;
  EXPECT_EQ(std::sscanf(iso.c_str(), "%d-%d-%d", &y, &m, &d), 3) << iso;
  return MakeDate(y, m, d);
}

// Skips two heading lines, blank lines and `#` lines. Each remaining line holds name, zone, number
// of sets and traits, separated by tabs, with commas between the traits.
std::vector<ManifestSite> ReadManifest(const std::string& dir) {
  std::istringstream in(test::ReadTextFile(dir + "/tallorex-demo.txt"));
  std::vector<ManifestSite> sites;
  std::string line;
  std::getline(in, line);  // signature
  std::getline(in, line);  // options
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    ManifestSite site;
    std::string sets, traits;
    std::getline(fields, site.name, '\t');
    std::getline(fields, site.zone, '\t');
    std::getline(fields, sets, '\t');
    std::getline(fields, traits, '\t');
    site.sets = std::stoi(sets);
    std::istringstream list(traits);
    for (std::string t; std::getline(list, t, ',');) {
      if (t.starts_with("leak from ")) {
        site.leak = true;
        // The prefix is 10 characters long, so "leak from 2024-03-05" leaves "2024-03-05" and
        // leakNight becomes 00:00 of 5 March.
        site.leakNight = DateOf(t.substr(10));
      }
      // The date is dropped from the stored trait so that Has("leak") finds it whatever the night.
      site.traits.insert(t.starts_with("leak") ? "leak" : t);
    }
    sites.push_back(site);
  }
  return sites;
}

// Compares whole folder trees byte by byte: across folders and worker counts, over a previous run,
// and against another seed, which has to change the data.
TEST(MakeDemoTest, SameOptionsWriteTheSameFiles) {
  test::TempDir a, b, c;
  test::ProgramRun first = MakeDemo(DemoArgs(a.path(), {"--jobs", "4"}));
  ASSERT_EQ(first.exitCode, 0) << first.err;
  EXPECT_EQ(Lines(first.out), 1u);
  EXPECT_TRUE(first.out.starts_with("tallorex-make-demo: 6 sites, ")) << first.out;
  const Tree original = Snapshot(a.path());

  // Another folder and another number of workers: only the configuration, which holds the
  // folder's path, differs.
  ASSERT_EQ(MakeDemo(DemoArgs(b.path(), {"--jobs", "1"})).exitCode, 0);
  const Tree other = Snapshot(b.path());
  // Equal sizes together with the lookup of each name below prove that both trees hold the same
  // set of files.
  ASSERT_EQ(other.size(), original.size());
  for (const auto& [name, bytes] : original) {
    ASSERT_TRUE(other.count(name)) << name;
    if (name != "zentar.cfg") {
      EXPECT_EQ(other.at(name), bytes) << name;
    }
  }

  // Generating over the previous demo replaces it with the same bytes.
  ASSERT_EQ(MakeDemo(DemoArgs(a.path())).exitCode, 0);
  // The folder is the same as in the first run, so here the configuration file has to match as
  // well.
  EXPECT_EQ(Snapshot(a.path()), original);

  ASSERT_EQ(MakeDemo(DemoArgs(c.path(), {"--seed", "8"})).exitCode, 0);
  // Without this check a generator that ignored the seed would pass everything above.
  EXPECT_NE(test::ReadFile(c / "DATA/loggerdb.000"), original.at("DATA/loggerdb.000"));
}

// Shrinks a demo from 30 sites to 2 in the same folder. Sites lie two levels down, DATA/zone/site,
// so counting the folders at that depth shows any that stayed from the first run.
TEST(MakeDemoTest, FewerSitesOverAPreviousDemoLeaveNoOldSiteBehind) {
  test::TempDir dir;
  ASSERT_EQ(MakeDemo({dir.path(), "--sites", "30", "--days", "3", "--end", kEnd}).exitCode, 0);
  ASSERT_EQ(MakeDemo({dir.path(), "--sites", "2", "--days", "3", "--end", kEnd}).exitCode, 0);
  std::size_t siteFolders = 0;
  for (const auto& zone : fs::directory_iterator(dir / "DATA"))
    if (zone.is_directory())
      for (const auto& site : fs::directory_iterator(zone.path()))
        siteFolders += site.is_directory();
  EXPECT_EQ(siteFolders, 2u);
}

// The user's file is added after the demo, if there is one, and the tree is recorded after that. A
// refusal must leave both the file and the old demo untouched.
TEST(MakeDemoTest, RefusesAFolderHoldingOtherFiles) {
  struct Case {
    const char* name;
    bool demoFirst;
    const char* userFile;
  } cases[] = {
      {"plain folder with a file", false, "notes.txt"},
      {"demo with a file beside it", true, "report.csv"},
      {"demo with a file in its data folder", true, "DATA/readme.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    if (c.demoFirst) {
      ASSERT_EQ(MakeDemo(DemoArgs(dir.path())).exitCode, 0);
    }
    test::WriteTextFile(dir / c.userFile, "mine");
    const Tree before = Snapshot(dir.path());
    // A different seed makes an overwrite visible: with the same seed the demo files would be
    // rewritten with identical bytes and the comparison could not tell.
    test::ProgramRun run = MakeDemo(DemoArgs(dir.path(), {"--seed", "9"}));
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(Lines(run.err), 1u) << run.err;
    EXPECT_TRUE(run.out.empty());
    EXPECT_EQ(Snapshot(dir.path()), before);
  }
}

// Each case must end with status 2 and a single line of error text. They cover a missing folder,
// values out of range or malformed, a date that does not exist, an option without its value, an
// unknown option and a second folder.
TEST(MakeDemoTest, CommandLineErrorsExitWithUsageStatus) {
  test::TempDir dir;
  // A path that does not exist yet, so the check after the loop can show that a rejected command
  // line creates nothing.
  const std::string d = dir / "demo";
  const std::vector<std::vector<std::string>> cases = {
      {},
      {d, "--sites", "0"},
      {d, "--sites", "12000"},
      {d, "--days", "ten"},
      {d, "--end", "2024-02-30"},
      {d, "--end", "24-01-01"},
      {d, "--sets", "daily"},
      {d, "--seed"},
      {d, "--bogus", "1"},
      {d, dir / "second"},
  };
  for (const auto& args : cases) {
    test::ProgramRun run = MakeDemo(args);
    EXPECT_EQ(run.exitCode, 2) << testing::PrintToString(args);
    EXPECT_EQ(Lines(run.err), 1u) << run.err;
  }
  EXPECT_FALSE(fs::exists(d));
  test::ProgramRun help = MakeDemo({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_TRUE(help.out.starts_with("usage: tallorex-make-demo DIR"));
  test::ProgramRun version = MakeDemo({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, std::string("tallorex-make-demo ") + platform::ProjectVersion() + "\n");
  EXPECT_FALSE(fs::exists(d));
}

// The words folder exists but is empty. The status is 1, which keeps a failure while running apart
// from the status 2 of a wrong command line.
TEST(MakeDemoTest, MissingWordFilesAreReported) {
  test::TempDir dir, words;
  test::ProgramRun run = MakeDemo(DemoArgs(dir / "demo", {"--words", words.path()}));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(Lines(run.err), 1u) << run.err;
}

// One small demo shared by the tests that read it.
class DemoInstallationTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, as generating a demo for every test would repeat
  // the same work. The manifest is read only after the program has succeeded.
  static void SetUpTestSuite() {
    dir_ = std::make_unique<test::TempDir>();
    test::ProgramRun run = MakeDemo(DemoArgs(dir_->path()));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    manifest_ = ReadManifest(dir_->path());
  }
  // Destroying the TempDir deletes the demo, so this has to wait until the last test is done.
  static void TearDownTestSuite() { dir_.reset(); }

  static const std::string& dir() { return dir_->path(); }

  // The configuration, words and site list as the programs load them.
  struct Loaded {
    // Members are destroyed in reverse order, so the site list, database and installation go
    // before the configuration and words they were made from. Keep that order when adding members.
    WordFile words;
    SystemConfig config;
    std::unique_ptr<Installation> installation;
    std::shared_ptr<IndexedDatabase> database;
    SiteList sites;
  };
  // Each call builds a fresh set of objects, so a test may change the site selection without
  // affecting another. The steps depend on each other: the configuration is loaded with the words,
  // and the installation needs both.
  static std::unique_ptr<Loaded> Load() {
    // config.Load is given no folder, so the demo is made the current directory for the scope; the
    // previous one is back when this returns.
    test::ScopedCurrentDirectory cd(dir());
    auto loaded = std::make_unique<Loaded>();
    loaded->words = WordFile(dir());
    loaded->words.LoadWordFiles(kTallorexWordSets);
    loaded->config.Load(loaded->words);
    loaded->installation = std::make_unique<Installation>(loaded->words, loaded->config);
    loaded->database = loaded->installation->LoggerDatabase();
    loaded->sites = BuildSiteList(*loaded->database);
    // Selects every site for the reports; the leak test narrows this down to one.
    for (ReportSite& s : loaded->sites.entries()) s.selected = true;
    return loaded;
  }

  // Builds one report over the given dates, by default all ten days of the demo. The context is
  // declared before the source made from it and so outlives it; the grid is returned by value.
  static ReportGrid Build(ReportKind kind, Loaded& loaded, SuiteTime from = MakeDate(2024, 3, 1),
                          SuiteTime to = MakeDate(2024, 3, 10)) {
    ReportContext context = loaded.installation->ContextFor(from, to);
    StoredChannelSource source(context);
    ReportGrid grid;
    BuildReport(kind, grid, loaded.sites, source, loaded.words);
    return grid;
  }

  // Looks up the manifest entry for a name read from a report. An unknown name throws and so fails
  // the test, rather than checking the row against the wrong site.
  static const ManifestSite& Site(const std::string& name) {
    for (const ManifestSite& s : manifest_)
      if (s.name == name) return s;
    throw std::runtime_error("no site " + name);
  }

  // Shared by all tests of the suite and filled in SetUpTestSuite. Tests must treat the folder and
  // the manifest as read-only, or their result would depend on the order they run in.
  static std::unique_ptr<test::TempDir> dir_;
  static std::vector<ManifestSite> manifest_;
};

std::unique_ptr<test::TempDir> DemoInstallationTest::dir_;
std::vector<ManifestSite> DemoInstallationTest::manifest_;

// Guards the tests below: they compare files with traits, which would prove little if six sites
// did not show these traits at all.
TEST_F(DemoInstallationTest, ManifestCoversEveryTraitOnASmallDemo) {
  ASSERT_EQ(manifest_.size(), 6u);
  for (const char* trait : {"leak", "overlap", "five-minute", "gap-records", "status-runs"}) {
    EXPECT_TRUE(std::any_of(manifest_.begin(), manifest_.end(), [&](const ManifestSite& s) {
      return s.Has(trait);
    })) << trait;
  }
  // Either trait means that some site has files of family A; all others have family M alone.
  EXPECT_TRUE(std::any_of(manifest_.begin(), manifest_.end(), [](const ManifestSite& s) {
    return s.Has("two-families") || s.Has("family-a");
  }));
  // A site without a leak is needed for the stricter limits that the report tests apply to such
  // sites.
  EXPECT_TRUE(std::any_of(manifest_.begin(), manifest_.end(),
                          [](const ManifestSite& s) { return !s.leak; }));
  std::set<std::string> zones;
  for (const ManifestSite& s : manifest_) {
    zones.insert(s.zone);
    // Names are the four characters of the zone followed by three more, matching the part lengths
    // of 4 and 3 that the configuration test expects.
    EXPECT_EQ(s.name.size(), 7u);
    EXPECT_EQ(s.name.substr(0, 4), s.zone);
  }
  EXPECT_GE(zones.size(), 2u);
}

// Opens the demo with the same core classes that the programs use and compares configuration, site
// list, zone records and single files with what was asked for.
TEST_F(DemoInstallationTest, LoadsThroughTheCore) {
  auto loaded = Load();
  EXPECT_TRUE(loaded->config.loaded());
  EXPECT_EQ(loaded->config.DataDirectory(), dir() + "/DATA");
  EXPECT_EQ(loaded->config.SystemFilesDirectory(), dir());
  // Both low bits must be set; the mask leaves other bits free to change.
  EXPECT_EQ(loaded->config.Record().dataFileFamilies() & 3, 3);
  EXPECT_EQ(loaded->config.databaseVersion(), 310);
  EXPECT_EQ(loaded->config.FirstPartLength(), 4);
  EXPECT_EQ(loaded->config.SecondPartLength(), 3);
  for (int item : {808, 816, 822, 827, 60, 61}) EXPECT_TRUE(loaded->words.HasItem(item)) << item;

  ASSERT_EQ(loaded->sites.size(), manifest_.size());
  // Walks the site list in step with the manifest, so the order has to agree too. The size
  // assertion above keeps the iterator in range.
  auto entry = loaded->sites.entries().begin();
  for (const ManifestSite& m : manifest_) {
    const ReportSite& s = *entry++;
    SCOPED_TRACE(m.name);
    EXPECT_EQ(s.name, m.name);
    EXPECT_EQ(s.channelKinds[0], kFlowChannelKind);
    EXPECT_EQ(s.channelKinds[1], kLastReadingChannelKind);
    // The third channel is in use only at sites with two pressures; the loop below expects all
    // later ones to be unused.
    EXPECT_EQ(s.channelKinds[2], m.Has("two-pressures") ? kLastReadingChannelKind : 0);
    for (int c = 3; c < kChannelCount; ++c)
      EXPECT_EQ(s.channelKinds[static_cast<std::size_t>(c)], 0);
    EXPECT_GT(s.referenceFlow, 0.0f);
    EXPECT_GT(s.propertyCount1, 0);
    EXPECT_GT(s.annualVolume1, 0.0f);
    EXPECT_LT(s.nightWindowStart, s.nightWindowEnd);
  }

  IndexedDatabase zones = IndexedDatabase::Zone(loaded->config.DataDirectory(), false);
  for (const ManifestSite& m : manifest_) {
    Bytes zone;
    // ASSERT rather than EXPECT, since the lines after it read from the buffer this call fills.
    ASSERT_EQ(ReadZoneRecord(zones, m.zone, zone), 0) << m.zone;
    EXPECT_EQ(ReadFixedText(zone.data(), zone_layout::kKeyWidth), m.zone);
    EXPECT_FALSE(ReadFixedText(zone.data() + zone_layout::kText, zone_layout::kTextWidth).empty());
  }

  const auto users = test::ReadFile(dir() + "/zentar.pwd");
  // The record is 50 bytes of text plus a 4-byte integer. The size is asserted first because both
  // are read at fixed offsets.
  ASSERT_EQ(users.size(), 54u);
  EXPECT_EQ(ReadFixedText(users.data(), 50), "Lumsat For Windows");
  EXPECT_EQ(ReadI32LE(users.data() + 50), 0);
  for (const char* name :
       {"S0001001.SOR", "S0002001.SOR", "rprtword.eng", "gnrlword.eng", "tlrxword.eng"})
    EXPECT_TRUE(fs::is_regular_file(dir() + "/" + name)) << name;
}

// Reads every flow set of every site back from disk and derives its traits from the data alone.
// Most comparisons go both ways: a trait must show where the manifest lists it and must be absent
// where it does not.
TEST_F(DemoInstallationTest, DownloadSetsShowTheTraitsOfTheManifest) {
  auto loaded = Load();
  ReportContext context =
      loaded->installation->ContextFor(MakeDate(2024, 3, 1), MakeDate(2024, 3, 10));
  for (const ManifestSite& m : manifest_) {
    SCOPED_TRACE(m.name);
    std::vector<ChannelHeader> flowSets;
    std::set<char> families;
    bool runs = false, zeroSamples = false;
    for (const auto& entry : fs::directory_iterator(SiteDataPath(context, m.name))) {
      const std::string name = entry.path().filename().string();
      // Keeps one header file per download set, so that the number of sets is not inflated by the
      // other files in the folder.
      if (!name.ends_with(".01H")) continue;
      ChannelReader reader(context);
      ChannelHeader h;
      ASSERT_TRUE(reader.ReadChannelHeader(entry.path().string(), h)) << name;
      // The first letter of the file name tells the family.
      families.insert(name[0]);
      DataAvailability availability(entry.path().string());
      // The status reader finds its start time in every family.
      EXPECT_EQ(availability.startTime(), h.first - h.skip * h.interval) << name;
      runs = runs || !availability.runs().empty();
      ChannelContents data = ReadChannelAll(WithKindLetter(entry.path().string(), 'D'), 4);
      // Samples are two bytes each, low byte first; the bound leaves out an odd byte at the end.
      for (std::size_t i = 0; i + 1 < data.bytes.size(); i += 2)
        zeroSamples = zeroSamples || ReadI16LE(data.bytes.data() + i) == 0;
      flowSets.push_back(h);
    }
    EXPECT_EQ(static_cast<int>(flowSets.size()), m.sets);
    if (m.Has("two-families"))
      EXPECT_EQ(families, (std::set<char>{'A', 'M'}));
    else
      EXPECT_EQ(families, (std::set<char>{m.Has("family-a") ? 'A' : 'M'}));
    // The interval is in seconds, so 300 stands for five minutes. One such set is enough to show
    // the trait.
    EXPECT_EQ(std::any_of(flowSets.begin(), flowSets.end(),
                          [](const ChannelHeader& h) { return h.interval == 300; }),
              m.Has("five-minute"));
    EXPECT_EQ(runs, m.Has("status-runs") || m.Has("gap-records"));
    // Flows never fall to zero, so zero samples are the positions of gap records.
    EXPECT_EQ(zeroSamples, m.Has("gap-records"));
    // Directory iteration has no defined order, so the sets are put in time order before
    // neighbours are compared.
    std::sort(flowSets.begin(), flowSets.end(),
              [](const ChannelHeader& a, const ChannelHeader& b) { return a.first < b.first; });
    bool overlap = false;
    for (std::size_t i = 1; i < flowSets.size(); ++i) {
      // A set that starts exactly where the previous one ends is neither hole nor overlap. An
      // earlier start counts as overlap, a later one fails here.
      EXPECT_LE(flowSets[i].first, flowSets[i - 1].end) << "no hole between downloads";
      overlap = overlap || flowSets[i].first < flowSets[i - 1].end;
    }
    EXPECT_EQ(overlap, m.Has("overlap"));
    // front() and back() on an empty vector are undefined, so the test stops here if no set was
    // found.
    ASSERT_FALSE(flowSets.empty());
    EXPECT_LE(flowSets.front().first, MakeDate(2024, 3, 1));
    // The end must reach 00:00 of 11 March for the whole of 10 March to be covered.
    EXPECT_GE(flowSets.back().end, MakeDate(2024, 3, 11));
  }
}

// A cell without a value is recorded as a failure and read as 0, because std::stod would throw on
// text that is no number. Calls that ignore the result use it only to require that a value is
// there.
double Number(const ReportGrid& grid, int row, int column) {
  const std::string& text = grid.Text(row, column);
  EXPECT_NE(text, kNoValue) << "row " << row << " column " << column;
  return text == kNoValue ? 0.0 : std::stod(text);
}

// Checks ranges rather than exact figures, so the generator can be tuned without breaking the test
// as long as the report stays believable.
TEST_F(DemoInstallationTest, FlowSummaryFiguresArePlausible) {
  auto loaded = Load();
  const ReportGrid grid = Build(ReportKind::FlowSummary, *loaded);
  const int n = static_cast<int>(manifest_.size());
  // Sites fill rows 1 to n. With six sites there are nine rows, 0 to 8, and the last one starts
  // with the number of sites.
  ASSERT_EQ(grid.rowCount(), n + 3);
  for (int row = 1; row <= n; ++row) {
    const ManifestSite& m = Site(grid.Text(row, 0));
    SCOPED_TRACE(m.name);
    const double reference = Number(grid, row, 1);
    const double average = Number(grid, row, 2);
    const double perProperty = Number(grid, row, 4);
    const double night = Number(grid, row, 5);
    Number(grid, row, 3);
    Number(grid, row, 6);
    EXPECT_GT(average, 0.5 * reference);
    EXPECT_LT(average, 3.0 * reference);
    EXPECT_GT(night, 0.0);
    EXPECT_LT(night, average);
    EXPECT_GT(perProperty, 0.0);
    // Column 8 is read only where the site has a second pressure; elsewhere it must hold no value,
    // which is checked below.
    for (int column = 7; column <= (m.Has("two-pressures") ? 8 : 7); ++column) {
      const double pressure = Number(grid, row, column);
      EXPECT_GT(pressure, 5.0);
      EXPECT_LT(pressure, 100.0);
    }
    if (!m.Has("two-pressures")) {
      EXPECT_EQ(grid.Text(row, 8), kNoValue);
    }
    if (m.leak) {
      EXPECT_LT(reference, average) << "a leak raises the flow above the reference";
    } else {
      EXPECT_LT(perProperty, 6.0);
      if (!m.TakesMore()) {
        // Only sites with neither a leak nor a trait that takes more water must keep within a
        // tenth of the reference: at 10 that allows 9 to 11.
        EXPECT_NEAR(average, reference, 0.1 * reference);
      }
    }
  }
  EXPECT_EQ(grid.Text(n + 2, 0), std::to_string(n));
}

// A leak of 0.5 to 3 l/s raises the night flow per property of the days from its first night on
// above that of the days before by that flow.
TEST_F(DemoInstallationTest, LeakRaisesTheNightFlowFromItsFirstNight) {
  auto loaded = Load();
  int leaks = 0;
  for (const ManifestSite& m : manifest_) {
    if (!m.leak) continue;
    SCOPED_TRACE(m.name);
    ++leaks;
    // The leak has to begin after the first day and by the last, or one of the two periods
    // compared below would be empty.
    ASSERT_GT(m.leakNight, MakeDate(2024, 3, 1));
    ASSERT_LE(m.leakNight, MakeDate(2024, 3, 10));
    // Leaves only this site selected, so its figures are in row 1 of both reports.
    for (ReportSite& s : loaded->sites.entries()) s.selected = s.name == m.name;
    const ReportSite& site = *std::find_if(
        loaded->sites.entries().begin(), loaded->sites.entries().end(),
        [&](const ReportSite& s) { return s.selected; });
    const double properties = site.propertyCount1 + site.propertyCount2 + site.propertyCount3;
    // The ranges include their last day, so this one stops a day before the leak. For a leak from
    // 5 March the periods are 1 to 4 and 5 to 10 March.
    const ReportGrid before =
        Build(ReportKind::FlowSummary, *loaded, MakeDate(2024, 3, 1), m.leakNight - kSecondsPerDay);
    const ReportGrid after =
        Build(ReportKind::FlowSummary, *loaded, m.leakNight, MakeDate(2024, 3, 10));
    const double rise = Number(after, 1, 4) - Number(before, 1, 4);  // l/prop/h
    // Litres per second times 3600 give litres per hour. With 600 properties, 0.5 l/s is 3
    // l/prop/h and 3 l/s is 18; the margin of a tenth widens the limits to 2.7 and 19.8.
    EXPECT_GT(rise, 0.9 * 0.5 * 3600 / properties);
    EXPECT_LT(rise, 1.1 * 3.0 * 3600 / properties);
  }
  // The loop passes over sites without a leak, so with none at all it would check nothing and
  // still succeed.
  EXPECT_GE(leaks, 1);
}

// Same approach as for the flow summary, with limits on the shares of the measured flow that the
// expected use explains.
TEST_F(DemoInstallationTest, DailyBalanceFiguresArePlausible) {
  auto loaded = Load();
  const ReportGrid grid = Build(ReportKind::DailyBalance, *loaded);
  const int n = static_cast<int>(manifest_.size());
  // One row above the sites and none after them, unlike the flow summary with its closing rows.
  ASSERT_EQ(grid.rowCount(), n + 1);
  for (int row = 1; row <= n; ++row) {
    const ManifestSite& m = Site(grid.Text(row, 0));
    SCOPED_TRACE(m.name);
    EXPECT_GT(Number(grid, row, 1), 0.0);
    EXPECT_GT(Number(grid, row, 2), 0.0);
    EXPECT_GT(Number(grid, row, 3), 0.0);
    const double demandShare = Number(grid, row, 4);
    const double volumeShare = Number(grid, row, 5);
    EXPECT_GT(demandShare, 0.3);
    EXPECT_LT(demandShare, 1.2);
    EXPECT_GT(volumeShare, 0.3);
    EXPECT_LT(volumeShare, 1.2);
    // Accepts 0.7 to 1.3, a loose band around equality.
    EXPECT_NEAR(Number(grid, row, 6), 1.0, 0.3);
    // Leakage is what the measured flow holds beyond the expected use.
    if (m.leak) {
      // Tighter than the general limit of 1.2: a leak adds to the measured volume but not to the
      // expected use, so the share has to drop.
      EXPECT_LT(volumeShare, 0.85);
    }
  }
}

}  // namespace
}  // namespace tallorex
