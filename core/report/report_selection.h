// What defines a report, as the two selection toolbars hold it: report kind and date range, the
// first and last site of the range, and the walk that marks the chosen sites before a report.
// Plain data, no user interface: the toolbars of the window and the command line both drive it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/calendar.h"
#include "core/datastore/time_handling.h"
#include "core/report/report_kind.h"

namespace tallorex {

class SiteList;
class WordFile;
struct ReportSite;

// The kind a selection's item data stands for; none for -1 or any other value.
std::optional<ReportKind> ToReportKind(int kind);

// One entry of the report-kind list: its word-file text and its item data.
struct ReportKindEntry {
  int item = 0;
  int data = 0;
};
inline constexpr std::array<ReportKindEntry, 3> kReportKindEntries{
    {{806, 0}, {807, 1}, {950, 2}}};

// Word-file items of the toolbars' labels and button.
namespace selection_items {
inline constexpr int kKindLabel = 799;
inline constexpr int kStartLabel = 800;
inline constexpr int kEndLabel = 801;
inline constexpr int kSiteRangeTitle = 802;
inline constexpr int kFirstSiteLabel = 803;
inline constexpr int kLastSiteLabel = 804;
inline constexpr int kGenerateButton = 805;
}  // namespace selection_items

// A date as the pickers hand it out and report files store it: day, month and year - 1900
// truncated to a byte (2024 gives 124; a stored two-digit 24 means 2024 as well).
struct PickerDate {
  std::uint8_t day = 0;
  std::uint8_t month = 0;
  std::uint8_t year = 0;
  bool operator==(const PickerDate&) const = default;
};

// A date picker's value is a CalendarDate: a valid date with a four-digit year.

// The date a picker shows; without a picker 1 January of year byte 100.
PickerDate ReadPickerDate(const CalendarDate* picker);
// 00:00 of the picker's date, through MakeDate so that the value matches the suite's dates.
SuiteTime PickerSeconds(const CalendarDate* picker);
// Sets the picker from a stored date and time (second, minute, hour, day, month, year byte),
// correcting it as the pickers always have: month 0 or above 12 and day 0 or above 31 become 1;
// a year byte of 50 or more is 1900 + byte, else 2000 + byte; a year outside 1970..3000 gives
// 1 January 2000. A day past the end of its month, and the time of day, carry over into the
// following days.
void WritePickerDate(const PackedDateTime& stored, CalendarDate& picker);
// The picker's text in the configured date style.
std::string PickerText(const CalendarDate& picker, DateStyle style);
// The picker's date as it is typed: day, month and year in the configured style's order and
// digits, in the Gregorian calendar whatever calendar the reports' texts use.
std::string TypedDateText(const CalendarDate& picker, DateStyle style);
// A date typed into a picker, read whole in the configured style's order of day, month and
// year: one or two digits for day and month, two or four for the year (two digits read as the
// stored year bytes are, 50..99 as 19xx and 00..49 as 20xx), separated by '/', '.' or '-'.
// None for any other text and for a date that does not exist or lies outside 1970..3000, so
// that a typed date is never silently taken as another one.
std::optional<CalendarDate> ParsePickerText(std::string_view text, DateStyle style);

// What Generate and the report configuration file take from the report toolbar.
struct ReportSelection {
  int kind = -1;  // item data of the chosen kind; -1 when none is chosen
  SuiteTime start = 0;
  SuiteTime end = 0;  // never earlier than start
};

// The report toolbar: report-kind list and the start and end date pickers.
class ReportBarModel {
 public:
  // Both pickers at `today`, the first kind chosen.
  explicit ReportBarModel(CalendarDate today);

  // The kind entries, and the one chosen; an index other than 0 or 1 leaves none chosen.
  void FillReportKinds(int index);
  std::span<const ReportKindEntry> kindEntries() const { return kReportKindEntries; }
  int selectedKindIndex() const { return selectedKind_; }
  // The user's choice of an entry.
  void SelectKind(int index) { FillReportKinds(index); }

  const CalendarDate& startPicker() const { return start_; }
  const CalendarDate& endPicker() const { return end_; }
  void SetStartPicker(CalendarDate date) { start_ = date; }
  void SetEndPicker(CalendarDate date) { end_ = date; }

  // Kind and the two picker dates, exchanged when the end picker is before the start picker.
  ReportSelection GetReportSelection() const;
  // Restores a saved selection: the kind by index, the dates at 00:00 with the picker's
  // corrections.
  void SetReportSelection(int kindIndex, PickerDate start, PickerDate end);
  // "kind : start - end", the dates in picker order as the pickers show them; an empty kind
  // text when none is chosen.
  std::string GetReportSummary(const WordFile& words, DateStyle style) const;

 private:
  int selectedKind_ = -1;
  CalendarDate start_;
  CalendarDate end_;
};

// One entry of a site list box. The name and logger type are taken when the list is filled, as
// the list box keeps its own copy; the view picks the icon from the logger type.
struct SiteEntry {
  const ReportSite* site = nullptr;
  std::string name;
  std::uint8_t loggerType = 0;
};

struct SiteRange {
  std::string first;
  std::string last;
  bool operator==(const SiteRange&) const = default;
};

// The site-range toolbar: the first-site list (every site) and the last-site list (the sites
// from the first site on), each with its chosen entry. Names compare exactly, case included.
class SiteRangeModel {
 public:
  // Lists every site of `sites` (none for a null list) and chooses the last entry named
  // `select`, or entry 0 when no name is given or none matches. Remembers the list.
  void FillFirstSites(const SiteList* sites, std::optional<std::string_view> select);
  // Lists the sites from the first one named `firstName` to the end (all of them when no first
  // name is given; none when no site has that name) and chooses the last listed entry named
  // `select`, else entry 0. Remembers the list.
  void FillLastSites(const SiteList* sites, std::optional<std::string_view> firstName,
                     std::optional<std::string_view> select);
  // The chosen names; a list without a chosen entry gives an empty name.
  SiteRange GetSiteRange() const;
  // Restores a saved range on the remembered list. A first name not in the list chooses entry 0
  // of the first list and leaves the last list empty.
  void SetSiteRange(std::string_view first, std::string_view last);
  // The user chose entry `index` of the first list: the last list is refilled from that site,
  // keeping the last site when it is still listed, otherwise choosing the new first site.
  // False (nothing changed) for an index that is not an entry.
  bool OnFirstSiteChanged(int index);
  // The user chose entry `index` of the last list; false for an index that is not an entry.
  bool SelectLastSite(int index);

  const std::vector<SiteEntry>& firstEntries() const { return first_; }
  const std::vector<SiteEntry>& lastEntries() const { return last_; }
  int firstSelected() const { return firstSelected_; }  // -1 for none
  int lastSelected() const { return lastSelected_; }

  // " : first - last" (SiteSummary of the chosen range).
  std::string GetSiteSummary() const;

 private:
  const SiteList* sites_ = nullptr;
  std::vector<SiteEntry> first_;
  std::vector<SiteEntry> last_;
  int firstSelected_ = -1;
  int lastSelected_ = -1;
};

// " : first - last".
std::string SiteSummary(const SiteRange& range);

// Clears every `selected` flag, then walks the list: the first site named `first` starts the
// range, every site from there on is marked, and the walk ends after the first site named
// `last`, started or not. A missing last name lets the range run to the end of the list.
// Returns the number of sites marked.
std::size_t MarkSiteRange(SiteList& sites, std::string_view first, std::string_view last);

// The window caption of a report: the report summary followed by the site summary.
std::string ReportCaption(const ReportBarModel& reportBar, const SiteRangeModel& siteRange,
                          const WordFile& words, DateStyle style);

struct GenerateRequest {
  std::string caption;
  ReportSelection selection;
  std::optional<ReportKind> kind;  // none: no report is built
  std::size_t selectedSites = 0;
};

// What the Generate command does before a layout is built: the caption, the selection read
// from the report toolbar and the sites of the chosen range marked in the list.
GenerateRequest Generate(const ReportBarModel& reportBar, const SiteRangeModel& siteRange,
                         SiteList& sites, const WordFile& words, DateStyle style);
// The same for a range named outside the toolbar's lists, such as one whose last site comes
// before its first (the walk then marks no site).
GenerateRequest Generate(const ReportBarModel& reportBar, const SiteRange& range, SiteList& sites,
                         const WordFile& words, DateStyle style);

}  // namespace tallorex
