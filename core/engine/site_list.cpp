// Building and ordering the site list.
#include "core/engine/site_list.h"

#include <algorithm>

#include "core/datastore/indexed_database.h"
#include "core/platform/file_system.h"

namespace tallorex {

ReportSite MakeReportSite(ByteSpan loggerRecord) {
  namespace f = site_fields;
  // Only a short record needs the zeros of its missing bytes.
  Bytes padded;
  const std::uint8_t* p = loggerRecord.data();
  if (loggerRecord.size() < f::kRecordSize) {
    padded.assign(f::kRecordSize, 0);
    std::copy(loggerRecord.begin(), loggerRecord.end(), padded.begin());
    p = padded.data();
  }
  ReportSite site;
  site.loggerType = p[f::kLoggerType];
  site.name = ReadFixedText(p + f::kName, f::kNameLength);
  site.referenceFlow = ReadF32LE(p + f::kReferenceFlow);
  site.annualVolume1 = ReadF32LE(p + f::kAnnualVolume1);
  site.annualVolume2 = ReadF32LE(p + f::kAnnualVolume2);
  site.annualVolume3 = ReadF32LE(p + f::kAnnualVolume3);
  site.propertyCount1 = ReadI32LE(p + f::kPropertyCount1);
  site.propertyCount2 = ReadI32LE(p + f::kPropertyCount2);
  site.propertyCount3 = ReadI32LE(p + f::kPropertyCount3);
  site.exceptionalNightUse = ReadF32LE(p + f::kExceptionalNightUse);
  site.nightWindowStart = ReadI32LE(p + f::kNightWindowStart);
  site.nightWindowEnd = ReadI32LE(p + f::kNightWindowEnd);
  for (int i = 0; i < kChannelCount; ++i)
    site.channelKinds[static_cast<std::size_t>(i)] =
        ReadI16LE(p + f::kChannelKind + f::kChannelBlockSize * static_cast<std::size_t>(i));
  return site;
}

int CompareSiteNames(std::string_view existing, std::string_view newName) {
  int r = 0;
  for (std::size_t i = 0; i < existing.size() && r == 0; ++i) {
    // Past the end of the new name its terminating NUL takes part, as in the stored names.
    auto x = static_cast<signed char>(existing[i]);
    auto y = static_cast<signed char>(i < newName.size() ? newName[i] : '\0');
    if (x == y) continue;
    if (x == '_')
      r = -1;
    else if (y == '_')
      r = 1;
    else
      r = x > y ? 1 : -1;
    if (i >= newName.size()) break;
  }
  return -r;
}

ReportSite& SiteList::InsertSite(ReportSite site) {
  // Names of one length compare as a strict order (padding never takes part), so in an ordered
  // list a name after the last one goes to the end, where the walk below would put it.
  if (entries_.empty()) {
    nameLength_ = site.name.size();
  } else if (site.name.size() != nameLength_) {
    ordered_ = false;
  } else if (ordered_ && CompareSiteNames(entries_.back().name, site.name) > 0) {
    entries_.push_back(std::move(site));
    return entries_.back();
  }
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    int c = CompareSiteNames(it->name, site.name);
    if (c == 0) return *entries_.insert(std::next(it), std::move(site));
    if (c < 0) return *entries_.insert(it, std::move(site));
  }
  entries_.push_back(std::move(site));
  return entries_.back();
}

bool SiteList::Refill(ByteSpan loggerRecord) {
  ReportSite fresh = MakeReportSite(loggerRecord);
  ordered_ = false;
  for (ReportSite& entry : entries_) {
    if (!platform::EqualsIgnoringCase(entry.name, fresh.name)) continue;
    fresh.selected = entry.selected;
    entry = std::move(fresh);
    return true;
  }
  return false;
}

SiteList BuildSiteList(IndexedDatabase& loggerDatabase) {
  SiteList list;
  Bytes record;
  try {
    for (int r = loggerDatabase.ReadFirst(site_fields::kRecordSize, record); r == 1;
         r = loggerDatabase.ReadNext(site_fields::kRecordSize, record))
      list.InsertSite(MakeReportSite(record));
  } catch (const std::exception&) {
    // A database that fails while being read gives the sites read so far.
  }
  return list;
}

SiteList BuildSiteList(const DatabaseImage& loggerDatabase, int threads) {
  DatabaseDamage ignored;
  return BuildSiteList(loggerDatabase, threads, ignored);
}

SiteList BuildSiteList(const DatabaseImage& loggerDatabase, int threads, DatabaseDamage& damage) {
  SiteList list;
  try {
    loggerDatabase.ForEachRecord(
        site_fields::kRecordSize, [&](ByteSpan record) { list.InsertSite(MakeReportSite(record)); },
        threads, &damage);
  } catch (const std::exception&) {
    // A database that fails while being read gives the sites read so far.
    damage.readFailed = true;
  }
  return list;
}

}  // namespace tallorex
