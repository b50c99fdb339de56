// tallorex-report: builds a flow summary, daily balance or night flow trend of an installation on
// the command line, through the same selection model, layouts and CSV writer as the desktop
// program.
#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "core/base/calendar.h"
#include "core/config/system_config.h"
#include "core/config/word_file.h"
#include "core/engine/channel_reader.h"
#include "core/engine/report_context.h"
#include "core/engine/site_list.h"
#include "core/exchange/csv_export.h"
#include "core/exchange/report_file.h"
#ifdef TALLOREX_HAS_XLSX
#include "core/exchange/xlsx/xlsx_export.h"
#endif
#include "core/installation/installation.h"
#include "core/platform/file_access.h"
#include "core/platform/file_system.h"
#include "core/report/report_grid.h"
#include "core/report/report_run.h"
#include "core/report/report_selection.h"
#include "core/report/trend_layout.h"
#include "tools/report/logon.h"
#include "tools/report/report_options.h"
#include "tools/report/text_table.h"

namespace {

using namespace tallorex;

constexpr int kExitOk = 0;
constexpr int kExitOutput = 1;
constexpr int kExitUsage = 2;
constexpr int kExitReportFile = 3;
constexpr int kExitSitesMissing = 4;
constexpr int kExitLogon = 5;
// The report kinds' names, which name the workbook's sheet.
#ifdef TALLOREX_HAS_XLSX
constexpr int kFlowSummaryNameItem = 806;
constexpr int kDailyBalanceNameItem = 807;

int SheetNameItem(ReportKind kind) {
  switch (kind) {
    case ReportKind::DailyBalance: return kDailyBalanceNameItem;
    case ReportKind::NightTrend: return night_trend::kKindNameItem;
    case ReportKind::FlowSummary: break;
  }
  return kFlowSummaryNameItem;
}
#endif

int Fail(int code, const std::string& message) {
  std::cerr << "tallorex-report: " << message << "\n";
  return code;
}

void Warn(const std::string& message) {
  std::cerr << "tallorex-report: warning: " << message << "\n";
}

// The position of the first site named `name`, where the range walk of Generate starts or ends.
std::size_t SitePosition(const SiteList& sites, const std::string& name) {
  std::size_t position = 0;
  for (const ReportSite& site : sites.entries()) {
    if (site.name == name) break;
    ++position;
  }
  return position;
}

bool HasSite(const SiteList& sites, const std::string& name) {
  for (const auto& s : sites.entries())
    if (s.name == name) return true;
  return false;
}

// Site names compare exactly, as in the window; a name that differs from a site only in letter
// case is refused with that site as the hint.
std::string CaseHint(const SiteList& sites, const std::string& name) {
  for (const auto& s : sites.entries())
    if (platform::EqualsIgnoringCase(s.name, name)) return " (did you mean '" + s.name + "'?)";
  return {};
}

// Names given relative to where the program was started, resolved before it enters the
// installation folder.
std::optional<std::string> FromStartDirectory(const std::optional<std::string>& name) {
  if (!name || name->empty()) return name;
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(*name, error);
  if (error) return name;
  return absolute.string();
}

// What a report is read from and built into: the site list with the database image, the
// channel source with its caches, the grid. At utility scale that is some tens of megabytes in
// hundreds of thousands of blocks.
struct ReportWork {
  SiteListRead database;
  std::optional<ReportContext> context;
  std::optional<StoredChannelSource> source;
  ReportGrid grid;
};

// Keeps a finished report's work to the end of the process, which follows at once: the system
// takes the memory back whole, where freeing it block by block would add a few percent to the
// run. (Stored where it stays reachable, so a leak checker does not count it.) Nothing in it
// has anything left to do: its files were closed as they were read, its output is written.
ReportWork* volatile keptToTheEnd = nullptr;
void KeepToTheEnd(std::unique_ptr<ReportWork> work) { keptToTheEnd = work.release(); }

int Run(cli::ReportOptions options, platform::FileAccess& files) {
  options.out = FromStartDirectory(options.out);
  options.reportFile = FromStartDirectory(options.reportFile);
  options.xlsx = FromStartDirectory(options.xlsx);
  options.passwordFile = FromStartDirectory(options.passwordFile);
  const std::string cannotEnter =
      "cannot enter the installation folder '" + EchoText(options.install) + "'";
  // Word files found only beside the program make the program's folder current, where the
  // desktop program would then also take its configuration from; this one reports on the
  // installation it was given.
  auto opened = Installation::Open(files, {options.install});
  if (!opened) return Fail(kExitUsage, cannotEnter);
  Installation& installation = **opened;
  const WordFile& words = installation.words();
  const SystemConfig& config = installation.config();
  // Without a readable configuration the report is made with the defaults the desktop program
  // takes then, as long as the folder holds something of an installation; told, so that
  // figures from the default data folder are not taken for the configured one's.
  const bool configRead = installation.configurationRead();
  const std::string configName(SystemConfig::kConfigurationFileName);
  const bool databasePresent = installation.HasLoggerDatabase();
  if (!configRead) {
    // What the folder holds of the configuration and the word files, as the desktop program
    // decides it; the command line also counts a logger database alone as an installation.
    // Looked for only here: it reads every word file again, a round trip each on a file server.
    const InstallationFiles held = installation.Files();
    const bool wordFilesPresent = !held.wordFiles.empty();
    const bool configPresent = !held.configuration.empty();
    if (!configPresent && !wordFilesPresent && !databasePresent)
      return Fail(kExitUsage, "'" + EchoText(options.install) + "' holds no installation (no " +
                                  configName + ", no word files, no logger database)");
    Warn((configPresent ? "cannot read " : "no ") + configName + " in '" + EchoText(options.install) +
         "': reporting with the defaults, data folder '" + config.DataDirectory() + "'");
  }
  if (!words.HasItem(flow_summary::kHeaderItem)) {
    const std::string missing = " the report's texts show as " + std::string(WordFile::kMissingItem);
    if (!words.damagedFiles().empty())
      Warn("the word file '" + EchoText(words.damagedFiles().front()) + "' is damaged:" + missing);
    else
      Warn("no word files (rprtword.eng, gnrlword.eng) in '" + EchoText(options.install) +
           "' or beside the program:" + missing);
  }
  const std::string refused =
      cli::CheckLogon(installation, {options.user, options.passwordFile});
  if (!refused.empty()) return Fail(kExitLogon, refused);
  const ReportThreads chosen =
      installation.ThreadsForReports(options.threads.value_or(0), options.ioThreads.value_or(0));
  const int threads = chosen.threads;
  const int ioThreads = chosen.ioThreads;
  // One report per run: its site list and its channel calls read the database once, together.
  // A local working copy of a database that is not there would only leave an empty folder.
  // The database's data files are read by as many threads as may wait for files.
  auto work = std::make_unique<ReportWork>();
  work->database = installation.ReadSiteList(std::max(threads, ioThreads), databasePresent);
  SiteListRead& database = work->database;
  SiteList& sites = database.sites;
  const DatabaseDamage& damage = database.damage;
  // Sites lost to a damaged database must not pass for a complete report.
  if (damage.any()) {
    if (options.strict) return Fail(kExitSitesMissing, damage.Warning());
    std::cerr << "tallorex-report: warning: " << damage.Warning() << "\n";
  }

  ReportBarModel reportBar(LocalToday());
  reportBar.FillReportKinds(0);
  SiteRangeModel siteRange;
  siteRange.FillFirstSites(&sites, std::nullopt);
  siteRange.FillLastSites(&sites, std::nullopt, std::nullopt);

  std::optional<SiteRange> reversedRange;
  if (options.reportFile) {
    const std::string shownFile = EchoText(*options.reportFile);
    const ReportFileRead read = ReadReportFile(*options.reportFile);
    if (read.status == ReportFileStatus::kUnreadable)
      return Fail(kExitReportFile, "cannot read the report configuration '" + shownFile + "'");
    if (read.status == ReportFileStatus::kUnknownKind)
      return Fail(kExitReportFile,
                  "the report configuration '" + shownFile + "' holds an unknown report kind");
    // A range whose sites the list lacks would report on whatever the toolbar fell back to.
    for (const std::string& name : SitesNotInList(read.contents, sites))
      return Fail(kExitReportFile,
                  SiteNotInListMessage(*options.reportFile, name) + CaseHint(sites, name));
    ApplyReportFile(read.contents, reportBar, siteRange);
  } else {
    reportBar.SelectKind(*options.kind);
    reportBar.SetStartPicker({options.from->year, options.from->month, options.from->day});
    reportBar.SetEndPicker({options.to->year, options.to->month, options.to->day});
    for (const auto* name : {&options.first, &options.last})
      if (*name && !HasSite(sites, **name))
        return Fail(kExitUsage,
                    "no site named '" + EchoText(**name, 40) + "'" + CaseHint(sites, **name));
    std::optional<std::string_view> first, last;
    if (options.first) first = *options.first;
    if (options.last)
      last = *options.last;
    else if (!sites.empty())
      last = sites.entries().back().name;
    siteRange.FillFirstSites(&sites, first);
    siteRange.FillLastSites(&sites, first ? first : std::nullopt, last);
    // The toolbar's last list starts at the first site and cannot hold such a range; Generate's
    // walk over the names as given marks no site, where the lists would report the first alone.
    if (options.first && options.last &&
        SitePosition(sites, *options.last) < SitePosition(sites, *options.first)) {
      Warn("--last '" + *options.last + "' comes before --first '" + *options.first +
           "' in the site list: no site is selected");
      reversedRange = SiteRange{*options.first, *options.last};
    }
  }

  GenerateRequest request =
      reversedRange ? Generate(reportBar, *reversedRange, sites, words, config.dateStyle())
                    : Generate(reportBar, siteRange, sites, words, config.dateStyle());
  if (!request.kind) return Fail(kExitReportFile, "no report kind chosen");
  ReportOptions reportOptions;
  reportOptions.dateStyle = config.dateStyle();
  reportOptions.completenessColumn = options.completeness;
  if (*request.kind == ReportKind::NightTrend) {
    const Result<int> nights = TrendNights(request.selection.start, request.selection.end, words);
    if (!nights) return Fail(kExitUsage, nights.failure().message);
    reportOptions.rise.absolute = options.riseLs.value_or(reportOptions.rise.absolute);
    reportOptions.rise.percent = options.risePct.value_or(reportOptions.rise.percent);
    reportOptions.keepSiteOrder = options.siteOrder;
  } else if (options.riseLs || options.risePct || options.siteOrder) {
    return Fail(kExitUsage, "--rise-ls, --rise-pct and --order are options of the trend report");
  }
  ReportContext& context = work->context.emplace(
      installation.ContextFor(request.selection.start, request.selection.end, &database));
  context.threads = threads;
  context.ioThreads = ioThreads;
  StoredChannelSource& source = work->source.emplace(context);
  ReportGrid& grid = work->grid;
  const auto finished = [&work] {
    KeepToTheEnd(std::move(work));
    return kExitOk;
  };
  const ReportBuildResult built =
      ReportRun(*request.kind, sites, source, words, reportOptions).Fill(grid);
  if (built.refused) return Fail(kExitUsage, built.refused->message);

  if (options.xlsx) {
#ifndef TALLOREX_HAS_XLSX
    return Fail(kExitUsage, "this build has no workbook export (--xlsx): write CSV instead");
#else
    XlsxReportInfo info;
    info.sheetName = words.GetItem(SheetNameItem(*request.kind));
    info.caption = request.caption;
    info.period =
        ReportPeriodText(request.selection.start, request.selection.end, config.dateStyle());
    const XlsxSaveResult saved =
        SaveXlsx(WorkbookGrid(*request.kind, grid, words), *options.xlsx, info);
    if (!saved.saved()) return Fail(kExitOutput, CannotWriteMessage(*options.xlsx, saved.cause));
    if (!options.out && !options.table) return finished();
#endif
  }

  std::string text = options.table ? cli::RenderTextTable(grid, request.caption) : RenderCsv(grid);
  if (options.out) {
    if (options.table) {
      if (int cause = cli::WriteTextFile(*options.out, text))
        return Fail(kExitOutput, CannotWriteMessage(*options.out, cause));
    } else {
      CsvSaveResult saved = SaveCsv(grid, *options.out);
      if (saved.status != CsvSaveStatus::Saved)
        return Fail(kExitOutput, CannotWriteMessage(*options.out, saved.cause));
    }
    return finished();
  }
  std::cout << text;
  std::cout.flush();
  if (!std::cout) return Fail(kExitOutput, "cannot write the report to standard output");
  return finished();
}

// Without TZ, the C library examines /etc/localtime again on every local-time conversion, of
// which loading the configuration makes tens of thousands. Naming that same file once keeps the
// zone and the results and saves the status calls.
// (Windows takes the zone from the system, which has no such file.)
void NameDefaultTimeZone() {
#ifndef _WIN32
  const char* zone = std::getenv("TZ");
  if (zone == nullptr && ::access("/etc/localtime", R_OK) == 0)
    ::setenv("TZ", ":/etc/localtime", 1);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  NameDefaultTimeZone();
  PrepareProcessForReports();
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  auto options = cli::ParseReportOptions(args, error);
  if (!options) {
    std::cerr << "tallorex-report: " << error << " (see tallorex-report --help)\n";
    return kExitUsage;
  }
  if (options->help) {
    std::cout << cli::kReportUsage;
    return kExitOk;
  }
  if (options->version) {
    std::cout << ProgramVersionLine("tallorex-report");
    return kExitOk;
  }
  // Everything the run reads and writes goes through this one file access.
  platform::FileAccess files;
  files.SetLatency(options->latencyMs * 1000);
  const std::optional<std::string> countsFile = FromStartDirectory(options->ioCounts);
  if (countsFile) files.StartCounting();
  int status;
  {
    platform::ScopedFileAccess serving(&files);
    try {
      status = Run(*options, files);
    } catch (const std::exception& e) {
      status = Fail(kExitOutput, e.what());
    }
  }
  if (countsFile) {
    const platform::FileOperationCounts counts = files.Counts();
    std::ofstream out(*countsFile, std::ios::trunc);
    out << "opens " << counts.opens << "\nrepeated-opens " << counts.repeatedOpens
        << "\nlistings " << counts.listings << "\nstatuses " << counts.statuses << "\nreads "
        << counts.reads << "\nbytes " << counts.bytes << "\ncloses " << counts.closes << "\n";
    out.close();
    if (!out && status == kExitOk)
      status = Fail(kExitOutput, "cannot write the file operation counts '" +
                                     EchoText(*countsFile) + "'");
  }
  return status;
}
