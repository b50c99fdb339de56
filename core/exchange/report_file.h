// Report configuration files ("*.rpt"): the report kind, date range and site range of the two
// selection toolbars, kept as three 'X' records of a tagged-record container.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/base/result.h"
#include "core/report/report_selection.h"

namespace tallorex {

namespace report_file_layout {
inline constexpr std::uint8_t kTag = 'X';
// Record 0: the report kind.
inline constexpr std::uint8_t kKindNumber = 0;
inline constexpr std::size_t kKindRecordSize = 52;
inline constexpr std::size_t kKindOffset = 0;  // uint16: item data of the kind, 0xFFFF for none
// Record 1: the date range, each date as day, month and year modulo 100.
inline constexpr std::uint8_t kDatesNumber = 1;
inline constexpr std::size_t kDatesRecordSize = 56;
inline constexpr std::size_t kStartDayOffset = 0;
inline constexpr std::size_t kStartMonthOffset = 1;
inline constexpr std::size_t kStartYearOffset = 2;
inline constexpr std::size_t kEndDayOffset = 3;
inline constexpr std::size_t kEndMonthOffset = 4;
inline constexpr std::size_t kEndYearOffset = 5;
// Record 2: the site range, two NUL-terminated, zero-padded names.
inline constexpr std::uint8_t kSitesNumber = 2;
inline constexpr std::size_t kSitesRecordSize = 24;
inline constexpr std::size_t kFirstSiteOffset = 0;
inline constexpr std::size_t kLastSiteOffset = 8;
inline constexpr std::size_t kSiteNameSize = 8;  // at most 7 characters and the NUL
// The rest of every record is reserved: written as zero, ignored on reading.
}  // namespace report_file_layout

// The fields of a report configuration file as stored.
struct ReportFileContents {
  std::uint16_t kind = 0;
  PickerDate start;  // year modulo 100
  PickerDate end;
  std::string firstSite;
  std::string lastSite;
  bool operator==(const ReportFileContents&) const = default;
};

struct ReportFilePayloads {
  std::array<std::uint8_t, report_file_layout::kKindRecordSize> kind{};
  std::array<std::uint8_t, report_file_layout::kDatesRecordSize> dates{};
  std::array<std::uint8_t, report_file_layout::kSitesRecordSize> sites{};
};

ReportFilePayloads EncodeReportFile(const ReportFileContents& contents);
// Names are read up to their NUL and never beyond their field.
ReportFileContents DecodeReportFile(const ReportFilePayloads& payloads);

// What a save stores for a selection: the kind's low 16 bits, the dates' day, month and year
// modulo 100, the names.
ReportFileContents ReportFileContentsOf(const ReportSelection& selection, const SiteRange& sites);

// Writes the three records in Replace mode, so other records of an existing file stay as they
// are, crash-safely. The failure names the cause and the file when it cannot be written or
// created (it is then unchanged).
Status WriteReportFile(const std::string& path, const ReportFileContents& contents);
// Saves what the two toolbars hold. A file or folder that cannot be written is told at once, as
// for a CSV export, instead of after the retries.
Status SaveReportFile(const std::string& path, const ReportBarModel& reportBar,
                      const SiteRangeModel& siteRange);

// The names of the file's range (first, then last) that the list lacks; an empty name is no
// site and never lacking. Names compare exactly, as the toolbars compare them.
std::vector<std::string> SitesNotInList(const ReportFileContents& contents, const SiteList& sites);
// "the report configuration 'PATH' names the site 'NAME', which is not in the list", both cut
// to a readable length.
std::string SiteNotInListMessage(const std::string& path, const std::string& site);

enum class ReportFileStatus {
  kOpened = 0,
  kUnreadable = 1,   // missing, unreadable, damaged or failing the container check
  kUnknownKind = 2,  // read, but the kind is none this program builds: no report can be made from it
};

struct ReportFileRead {
  ReportFileStatus status = ReportFileStatus::kUnreadable;
  // The stored fields; a missing record reads as zeros (kind 0, dates of year 2000, no names).
  ReportFileContents contents;
  std::array<bool, 3> recordFound{};  // records 0, 1 and 2
  // Why a file is unreadable when a read of it failed: the cause and the file. A missing or
  // damaged file leaves the cause 0.
  Failure failure;
};

ReportFileRead ReadReportFile(const std::string& path);

// Sets the toolbars from the stored fields: the kind by index, the dates with the pickers'
// corrections, the site range on the site list the site-range model was last filled from.
void ApplyReportFile(const ReportFileContents& contents, ReportBarModel& reportBar,
                     SiteRangeModel& siteRange);
// Reads the file and, unless it is unreadable, applies it (a file with an unknown kind is
// applied too, leaving no kind chosen). An unreadable file changes nothing.
ReportFileStatus OpenReportFile(const std::string& path, ReportBarModel& reportBar,
                                SiteRangeModel& siteRange);

}  // namespace tallorex
