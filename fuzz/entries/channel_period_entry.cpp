// Fuzz entry of a channel's readings over a report period: two download sets of one site and
// its channel settings file, read through the report engine.
#include <array>
#include <bit>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/datastore/database_writer.h"
#include "core/datastore/guarded_file.h"
#include "core/datastore/indexed_database.h"
#include "core/engine/channel_reader.h"
#include "core/engine/report_caches.h"
#include "core/engine/site_list.h"
#include "fuzz/entries/fuzz_entries.h"
#include "fuzz/entries/fuzz_workspace.h"

namespace tallorex::fuzz {
namespace {

constexpr const char* kSite = "NRTH001";
// Below the site's data directory, in part order after the parameters.
constexpr std::array<const char*, 7> kSetFiles{"M0001001.01H", "M0001001.01D", "M0001002.01D",
                                               "M0001001.01S", "M0002001.01H", "M0002001.01D",
                                               "M0002001.01S"};

// The logger database of the one site, written once by the database writer and kept in memory.
struct DatabaseFiles {
  Bytes index;
  Bytes data;
};

const DatabaseFiles& SiteDatabase(Workspace& ws) {
  static const DatabaseFiles files = [&] {
    ws.Reset();
    const std::string dir = ws / "database-template";
    std::filesystem::create_directories(dir);
    Bytes record(site_fields::kRecordSize, 0);
    WriteFixedText(record.data() + site_fields::kName, 8, kSite);
    NewDatabaseRecord entry;
    entry.key = kSite;
    entry.payload = record;
    DatabaseWriter(dir, "loggerdb").Create({}, {entry});
    DatabaseFiles f;
    ReadWholeFile(dir + "/loggerdb.idx", f.index);
    ReadWholeFile(dir + "/loggerdb.000", f.data);
    return f;
  }();
  return files;
}

// The same readings, a NaN equal to a NaN.
bool SameSeries(const ChannelSeries& a, const ChannelSeries& b) {
  if (a.start != b.start || a.interval != b.interval || a.flags != b.flags ||
      a.values.size() != b.values.size())
    return false;
  for (std::size_t i = 0; i < a.values.size(); ++i)
    if (std::bit_cast<std::uint32_t>(a.values[i]) != std::bit_cast<std::uint32_t>(b.values[i]))
      return false;
  return true;
}

}  // namespace

// Parts: parameters (time offset code, days, volume unit, which read), the set files of kSetFiles,
// then the channel settings file (written for settings numbers 0 and 1).
int RunChannelPeriod(ByteSpan input) {
  Workspace& ws = Workspace::Get();
  const DatabaseFiles& database = SiteDatabase(ws);
  ws.Reset();
  const std::vector<ByteSpan> parts = SplitParts(input);
  const ByteSpan params = parts[0];

  ReportContext context;
  context.dataDirectory = ws / "DATA";
  context.systemFilesDirectory = ws.path();
  context.familyMask = 0x0F;
  context.timeOffsetCode = static_cast<std::int8_t>(params.size() > 0 ? params[0] % 9 - 4 : 0);
  const int days = params.size() > 1 ? 1 + params[1] % 3 : 1;
  context.volumeUnit = params.size() > 2 ? params[2] % 3 : 0;
  context.startDate = MakeDate(2024, 3, 5);
  context.endDate = context.startDate + (days - 1) * kSecondsPerDay;

  ws.WriteKept("DATA/loggerdb.idx", database.index);
  ws.WriteKept("DATA/loggerdb.000", database.data);
  const std::string siteDirectory =
      std::filesystem::path(SiteDataPath(context, kSite)).lexically_relative(ws.path()).string();
  for (std::size_t i = 1; i < parts.size() && i <= kSetFiles.size(); ++i)
    ws.Write(siteDirectory + "/" + kSetFiles[i - 1], parts[i]);
  if (parts.size() > kSetFiles.size() + 1) {
    ws.Write("S0000001.SOR", parts[kSetFiles.size() + 1]);
    ws.Write("S0001001.SOR", parts[kSetFiles.size() + 1]);
  }
  context.loggerDatabase =
      std::make_shared<IndexedDatabase>(IndexedDatabase::Logger(context.dataDirectory, false));

  ReportSite site;
  site.name = kSite;
  // One read per input keeps the pace: the period, the last value (which reads the end date the
  // same way), the period through the report's caches, or both periods, which must agree.
  const int mode = params.size() > 3 ? params[3] % 4 : 0;
  if (mode == 1) {
    GetChannelLastValue(context, site, 0);
    return 0;
  }
  ChannelSeries series;
  if (mode != 2) series = GetChannelPeriod(context, site, 0);
  if (mode >= 2) {
    ReportContext cached = context;
    cached.caches = std::make_shared<ReportCaches>();
    ChannelSeries again = GetChannelPeriod(cached, site, 0);
    if (mode == 3) TALLOREX_FUZZ_CHECK(SameSeries(series, again));
    series = std::move(again);
  }
  TALLOREX_FUZZ_CHECK(series.values.size() == series.flags.size());
  TALLOREX_FUZZ_CHECK(series.values.size() <= static_cast<std::size_t>(days + 1) * kSecondsPerDay);
  // Only the delivered bits leave the engine, never its own mark of an unreached position.
  for (std::uint16_t flag : series.flags) TALLOREX_FUZZ_CHECK((flag & ~kSampleUsableMask) == 0);
  return 0;
}

}  // namespace tallorex::fuzz
