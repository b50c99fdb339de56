// The sites a report can cover: one small entry per logger record, kept in name order.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <string>
#include <string_view>

#include "core/base/coding.h"

namespace tallorex {

class DatabaseImage;
class IndexedDatabase;
struct DatabaseDamage;

// Offsets of the fields the reports take from a logger record of the current layout.
namespace site_fields {
inline constexpr std::size_t kLoggerType = 0;
inline constexpr std::size_t kName = 1;  // 7 characters
inline constexpr std::size_t kNameLength = 7;
inline constexpr std::size_t kPropertyCount1 = 62;
inline constexpr std::size_t kExceptionalNightUse = 70;
inline constexpr std::size_t kChannelBlocks = 1788;  // 32 bytes a channel; the kind is the last two
inline constexpr std::size_t kChannelBlockSize = 32;
inline constexpr std::size_t kChannelKind = 1818;     // of channel 0
inline constexpr std::size_t kPropertyCount2 = 5832;
inline constexpr std::size_t kPropertyCount3 = 5836;
inline constexpr std::size_t kAnnualVolume1 = 5840;
inline constexpr std::size_t kAnnualVolume2 = 5844;
inline constexpr std::size_t kAnnualVolume3 = 5848;
inline constexpr std::size_t kReferenceFlow = 5852;
inline constexpr std::size_t kNightWindowStart = 5856;
inline constexpr std::size_t kNightWindowEnd = 5860;
inline constexpr std::size_t kRecordSize = 12476;
}  // namespace site_fields

inline constexpr int kChannelCount = 16;
inline constexpr std::int16_t kFlowChannelKind = 2;
inline constexpr std::int16_t kLastReadingChannelKind = 1;

struct ReportSite {
  std::string name;  // at most 7 characters
  std::uint8_t loggerType = 0;
  float referenceFlow = 0;
  float annualVolume1 = 0;
  float annualVolume2 = 0;
  float annualVolume3 = 0;
  std::int32_t propertyCount1 = 0;
  std::int32_t propertyCount2 = 0;
  std::int32_t propertyCount3 = 0;
  float exceptionalNightUse = 0;
  std::int32_t nightWindowStart = 0;  // seconds after midnight
  std::int32_t nightWindowEnd = 0;
  std::array<std::int16_t, kChannelCount> channelKinds{};
  bool selected = false;
};

// An entry filled from a logger record. A record shorter than the current layout reads as if
// zero-filled to its full size.
ReportSite MakeReportSite(ByteSpan loggerRecord);

// -1 when `newName` sorts before `existing`, 0 when they do not differ within the existing
// name's length, +1 when it sorts after. '_' sorts first; characters compare as signed bytes.
int CompareSiteNames(std::string_view existing, std::string_view newName);

// The list behind the site-range toolbar and the layouts. Entries keep their addresses for the
// list's life (the report grid points at them).
class SiteList {
 public:
  using Entries = std::list<ReportSite>;

  // Links the entry in name order: directly after the first entry comparing equal, or before
  // the first that sorts after it; equal names keep their reading order.
  ReportSite& InsertSite(ReportSite site);
  // Refills the first entry whose name matches the record's ignoring case, keeping its place
  // and its selected flag. False when no entry matches.
  bool Refill(ByteSpan loggerRecord);

  const Entries& entries() const { return entries_; }
  // Changing entries from outside may break their order, which InsertSite then no longer takes
  // for granted.
  Entries& entries() {
    ordered_ = false;
    return entries_;
  }
  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }

 private:
  Entries entries_;
  // Every name has nameLength_ characters and the entries are in order, as InsertSite alone
  // leaves them: a name sorting after the last one then sorts after all.
  bool ordered_ = true;
  std::size_t nameLength_ = 0;
};

// Reads every record of an open logger database, as taken, into a new list; a database that
// cannot be read gives an empty list.
SiteList BuildSiteList(IndexedDatabase& loggerDatabase);
// The same from an image of the database taken for a report, its files read and its records
// checked on `threads` threads; the list is the same for any number.
SiteList BuildSiteList(const DatabaseImage& loggerDatabase, int threads = 1);
// The same list, and what of the database could not be read: the sites of unreadable entries
// are left out as above, but `damage` says how many there were and why.
SiteList BuildSiteList(const DatabaseImage& loggerDatabase, int threads, DatabaseDamage& damage);

}  // namespace tallorex
