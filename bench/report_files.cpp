// Which files a report reads, found with the core library's own readers (untimed).
#include "bench/report_files.h"

#include <cstdio>
#include <filesystem>
#include <set>

#include "core/datastore/indexed_database.h"
#include "core/base/calendar.h"
#include "core/datastore/logger_data_files.h"
#include "core/engine/channel_reader.h"
#include "core/engine/site_list.h"
#include "core/installation/installation.h"
#include "core/platform/file_system.h"
#include "core/report/report_grid.h"
#include "core/report/report_layouts.h"

namespace tallorex::bench {
namespace {

namespace fs = std::filesystem;

// Pairs a family's letter, the first character of its file names, with its bit in the context's
// familyMask. A mask of 5 searches families A and U and leaves out M and I.
constexpr std::pair<char, std::uint16_t> kFamilies[] = {{'A', 1}, {'M', 2}, {'U', 4}, {'I', 8}};

// The error_code overload reports a failed lookup as false instead of throwing, so a missing path,
// a directory and an unreadable path all count as not there.
bool Exists(const std::string& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

// Every part of a sequence that exists, from part 001 on.
void AddParts(const std::string& firstPart, std::set<std::string>& out) {
  // The first gap ends the sequence: with parts 001, 002 and 004 on disk only 001 and 002 are
  // added.
  for (int part = 1; part <= logger_data::kLastPart; ++part) {
    const std::string name = WithPartNumber(firstPart, part);
    if (name.empty() || !Exists(name)) break;
    out.insert(name);
  }
}

// Finds the sets of one channel by their header files and keeps those whose span meets the
// half-open period from..to. Adding to a set makes it harmless to reach the same file twice.
void AddSetsOverlapping(const ReportContext& context, const std::string& site, int channel,
                        SuiteTime from, SuiteTime to, std::set<std::string>& out) {
  for (auto [family, bit] : kFamilies) {
    if ((context.familyMask & bit) == 0) continue;
    char tail[16];
    std::snprintf(tail, sizeof tail, "%c????001.%02dH", family, channel + 1);
    for (const auto& entry : platform::FindEntries(SiteDataPath(context, site) + "/" + tail)) {
      if (entry.isDirectory) continue;
      ChannelReader reader(context);
      ChannelHeader header;
      if (!reader.ReadChannelHeader(entry.path, header)) continue;
      // Both spans exclude their end, so a set that ends exactly at `from` or starts exactly at
      // `to` does not overlap.
      if (header.first >= to || header.end <= from) continue;
      out.insert(entry.path);
      // Data and status files are not matched by the pattern; their names come from the header's
      // path with another kind letter, and each sequence is followed from its own part 001.
      AddParts(WithKindLetter(entry.path, 'D'), out);
      AddParts(WithKindLetter(entry.path, 'S'), out);
    }
  }
}

}  // namespace

// Works out the database and set files by name and header span, then runs the real report to
// record what the engine opens. An installation that does not open gives empty lists.
ReportFiles FilesOfReport(const std::string& installation, bool flowSummary, int days,
                          const std::string& endDate) {
  ReportFiles files;
  const fs::path started = fs::current_path();
  platform::FileAccess access;
  auto result = Installation::Open(access, {installation});
  if (!result) return files;
  const Installation& folder = **result;

  int year = 0, month = 0, day = 0;
  std::sscanf(endDate.c_str(), "%d-%d-%d", &year, &month, &day);
  const SuiteTime last = MakeDate(year, month, day);
  // Both end days count: 7 days up to 2024-03-10 start on 2024-03-04.
  const SuiteTime first = last - (days - 1) * kSecondsPerDay;
  const std::shared_ptr<IndexedDatabase> database = folder.LoggerDatabase();
  const ReportContext context = folder.ContextFor(first, last);
  SiteList sites = BuildSiteList(*database);

  for (const auto& entry :
       platform::FindEntries(database->workingDirectory() + "/" + database->name() + ".*")) {
    const std::string& name = entry.name;
    const std::size_t n = name.size();
    // The length test must come first, since n - 4 would wrap around for a shorter name.
    const bool numbered = n >= 4 && name[n - 4] == '.' && std::isdigit(name[n - 3]) &&
                          std::isdigit(name[n - 2]) && std::isdigit(name[n - 1]);
    if (numbered || name.ends_with(".idx")) files.database.push_back(entry.path);
  }

  // Collects across all sites and channels, so each path is kept once and the final list is
  // sorted.
  std::set<std::string> sets;
  for (const ReportSite& site : sites.entries()) {
    int flow = -1, lastReadings = 0;
    for (int channel = 0; channel < kChannelCount; ++channel) {
      const std::int16_t kind = site.channelKinds[static_cast<std::size_t>(channel)];
      if (kind == kFlowChannelKind && flow < 0) {
        flow = channel;
        // `last` is 00:00 of the end date, so one more day is needed to take in that date itself.
        // Only the first flow channel of a site gets here.
        AddSetsOverlapping(context, site.name, channel, first, last + kSecondsPerDay, sets);
      } else if (flowSummary && kind == kLastReadingChannelKind && lastReadings < 2) {
        ++lastReadings;
        AddSetsOverlapping(context, site.name, channel, last, last + kSecondsPerDay, sets);
      }
    }
  }
  files.sets.assign(sets.begin(), sets.end());

  // Declared outside the block because the hook refers to it and the paths are read after
  // recording has ended.
  std::set<std::string> opened;
  {
    platform::FileSystemHooks hooks;
    hooks.beforeOpen = [&](const std::string& path, unsigned) {
      opened.insert(path);
      return 0;
    };
    platform::ScopedFileSystemHooks recording(hooks);
    SiteListRead read = folder.ReadSiteList(1, false);
    // Marks every site, to match the search above, which leaves none out.
    for (ReportSite& site : read.sites.entries()) site.selected = true;
    ReportContext engine = folder.ContextFor(first, last, &read);
    // The hook inserts into a plain set without a lock, so opens must not come from several
    // threads at once.
    engine.threads = 1;
    StoredChannelSource source(engine);
    ReportGrid grid;
    BuildReport(flowSummary ? ReportKind::FlowSummary : ReportKind::DailyBalance, grid, read.sites,
                source, folder.words());
  }
  std::set<std::string> directories;
  for (const std::string& path : opened) {
    // Paths are noted before the open is tried, so some of them may not exist.
    if (!Exists(path)) continue;
    files.engineFiles.push_back(path);
    directories.insert(fs::path(path).parent_path().string());
  }
  files.engineDirectories.assign(directories.begin(), directories.end());
  // The current directory belongs to the whole process, so the caller gets back the one it had.
  fs::current_path(started);
  return files;
}

}  // namespace tallorex::bench
