// The table of fuzz entries.
#include "fuzz/entries/fuzz_entries.h"

namespace tallorex::fuzz {
namespace {

// Pairs the entry functions with the names they are looked up by; Targets hands out the whole
// table, and FindTarget scans it in order, so a name listed twice would reach only its first
// function.
constexpr Target kTargets[] = {
    {"tagged_records", RunTaggedRecords},
    {"word_files", RunWordFiles},
    {"databases", RunDatabases},
    {"logger_data", RunLoggerData},
    {"channel_period", RunChannelPeriod},
    {"system_config", RunSystemConfig},
    {"report_file", RunReportFile},
    {"persian_calendar", RunPersianCalendar},
    {"record_versions", RunRecordVersions},
    {"users", RunUsers},
    {"help_file", RunHelpFile},
#ifdef TALLOREX_FUZZ_BITMAP
    {"bitmap", RunBitmap},
#endif
};

}  // namespace

std::span<const Target> Targets() {
  return kTargets;
}

// The match is exact, and bitmap gives null in a build without TALLOREX_FUZZ_BITMAP.
const Target* FindTarget(std::string_view name) {
  for (const Target& target : kTargets)
    if (target.name == name) return &target;
  return nullptr;
}

}  // namespace tallorex::fuzz
