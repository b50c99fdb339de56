// Fuzz entry of the suite configuration: loading "zentar.cfg" with its repairs, the logger
// database header it checks, the Persian calendar it may switch on, the answers built on the
// loaded record, and storing the logon path back into the damaged file.
#include <string>
#include <vector>

#include "core/config/date_text.h"
#include "core/config/system_config.h"
#include "core/config/word_file.h"
#include "core/datastore/guarded_file.h"
#include "fuzz/entries/fuzz_entries.h"
#include "fuzz/entries/fuzz_workspace.h"

namespace tallorex::fuzz {
namespace {

// Gives back every reference to the Persian table, so the next input loads its own file.
void ResetPersianCalendar() {
  DisablePersianCalendar();
  while (GetPersianCalendarStatus().useCount > 0) ReleasePersianCalendar();
}

}  // namespace

// Parts: zentar.cfg, DATA/loggerdb.idx, farsi.csv.
int RunSystemConfig(ByteSpan input) {
  Workspace& ws = Workspace::Get();
  ws.Reset();
  ResetPersianCalendar();
  const std::vector<ByteSpan> parts = SplitParts(input);
  ws.Write("zentar.cfg", parts[0]);
  if (parts.size() > 1) ws.Write("DATA/loggerdb.idx", parts[1]);
  if (parts.size() > 2) ws.Write("farsi.csv", parts[2]);

  static const WordFile words;  // every item missing: the defaults read "*****"
  {
    SystemConfig::Options options;
    options.clock = [] { return std::int64_t{1709640000}; };  // 5 March 2024, 12:00 UTC
    options.dateSample = [] { return std::string("30/10/2011"); };
    SystemConfig config(options);
    static const DaylightTable daylight = BuildDaylightTable();
    config.SetDaylightRules([] { return daylight; });
    config.Load(words);
    config.DataDirectory();
    config.SystemFilesDirectory();
    config.DateFormat();
    config.DaylightOffset();
    PackedDateTime packed;
    config.CurrentTimeWithDaylight(&packed);
    config.TimeOffsetShift(900);
    TALLOREX_FUZZ_CHECK(config.UnitScale() > 0);
    TALLOREX_FUZZ_CHECK(config.portCount() == SystemConfig::kPortCount);
    const FormattedDate date = FormatDate(MakeDate(2024, 3, 5), config.dateStyle());
    TALLOREX_FUZZ_CHECK(date.text.size() <= kPersianLineLimit);
    try {
      config.StoreLogonPath("/fuzz/logon");
    } catch (const FileError&) {
    }
  }
  ResetPersianCalendar();
  return 0;
}

}  // namespace tallorex::fuzz
