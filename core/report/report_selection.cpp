// The selection toolbars' model: date-picker rules, report-kind list, site-range lists and the
// range walk of Generate.
#include "core/report/report_selection.h"

#include <algorithm>

#include "core/config/date_text.h"
#include "core/config/word_file.h"
#include "core/engine/site_list.h"

namespace tallorex {

namespace {

// WritePickerDate reads this byte as 1900 + 100, so a missing picker stands for the year 2000.
constexpr std::uint8_t kYearByteWithoutPicker = 100;
constexpr int kFirstCenturyYearByte = 50;  // year bytes from here on are 19xx
// WritePickerDate and ParsePickerText keep to both limits; PickerSeconds tests only the lower one.
constexpr int kEarliestPickerYear = 1970;
constexpr int kLatestPickerYear = 3000;
constexpr CalendarDate kFallbackDate{2000, 1, 1};

// Returns a reference, so the empty case needs a string that outlives the call; the static one
// serves. A found name refers into the entries and lasts only until that list is refilled.
const std::string& ChosenName(const std::vector<SiteEntry>& entries, int selected) {
  static const std::string kNone;
  if (selected < 0 || static_cast<std::size_t>(selected) >= entries.size()) return kNone;
  return entries[static_cast<std::size_t>(selected)].name;
}

// The name is copied, but the pointer still leads into the site list, which therefore has to
// outlive the entry wherever the pointer is used.
SiteEntry EntryOf(const ReportSite& site) {
  return SiteEntry{&site, site.name, site.loggerType};
}

// The last entry named `name`, else 0; -1 for an empty list.
int ChooseEntry(const std::vector<SiteEntry>& entries, std::optional<std::string_view> name) {
  if (entries.empty()) return -1;
  if (name) {
    // The test comes before the decrement, so the unsigned index runs from size - 1 down to 0
    // without wrapping. Going backwards makes the last of several equal names win.
    for (std::size_t i = entries.size(); i-- > 0;)
      if (entries[i].name == *name) return static_cast<int>(i);
  }
  return 0;
}

}  // namespace

// Matching against each enumerator, instead of casting the number, keeps an unknown value from
// turning into a ReportKind that does not exist. A new kind needs its own case here as well as its
// entry in kReportKindEntries.
std::optional<ReportKind> ToReportKind(int kind) {
  switch (kind) {
    case static_cast<int>(ReportKind::FlowSummary):
      return ReportKind::FlowSummary;
    case static_cast<int>(ReportKind::DailyBalance):
      return ReportKind::DailyBalance;
    case static_cast<int>(ReportKind::NightTrend):
      return ReportKind::NightTrend;
    default:
      return std::nullopt;
  }
}

PickerDate ReadPickerDate(const CalendarDate* picker) {
  if (picker == nullptr) return PickerDate{1, 1, kYearByteWithoutPicker};
  // 2024 is stored as 124. The byte holds 1900..2155, and 2156 would already come out as 0.
  return PickerDate{static_cast<std::uint8_t>(picker->day),
                    static_cast<std::uint8_t>(picker->month),
                    static_cast<std::uint8_t>(picker->year - 1900)};
}

// Day and month come from the byte form, where they fit; the year is taken from the picker itself.
SuiteTime PickerSeconds(const CalendarDate* picker) {
  const PickerDate date = ReadPickerDate(picker);
  if (picker == nullptr) return MakeDate(date.year, date.month, date.day);
  // The year byte wraps for years the pickers can show after 2155, and MakeDate reads the
  // years 1900..1949 as 2000..2049; the full year keeps such dates what they are.
  if (picker->year < kEarliestPickerYear) return 0;  // what MakeDate gives before 1970
  const int year = std::min(picker->year, 9999);
  return MakeDate(year, date.month, date.day);
}

void WritePickerDate(const PackedDateTime& stored, CalendarDate& picker) {
  // Only values outside the fixed ranges are replaced here. Day 31 of February passes and is
  // settled by the day count below.
  const int month = stored.month == 0 || stored.month > 12 ? 1 : stored.month;
  const int day = stored.day == 0 || stored.day > 31 ? 1 : stored.day;
  // Bytes 0..49 give 2000..2049 and bytes from 50 on start at 1950. Bytes 50..69 thus land before
  // 1970 and take the fallback date.
  const int year = stored.year >= kFirstCenturyYearByte ? 1900 + stored.year : 2000 + stored.year;
  if (year < kEarliestPickerYear || year > kLatestPickerYear) {
    picker = kFallbackDate;
    return;
  }
  const std::int64_t timeOfDay = TimeOfDaySeconds(stored.hour, stored.minute, stored.second);
  // Counting in days lets an excess day run on: 31 February 2023 becomes 3 March 2023. The integer
  // division adds whole days only, so a time within the day leaves the date alone.
  picker = DateFromDays(DaysFromCivil(year, month, day) + timeOfDay / kSecondsPerDay);
}

std::string PickerText(const CalendarDate& picker, DateStyle style) {
  return FormatDate(DaysFromCivil(picker.year, picker.month, picker.day) * kSecondsPerDay, style)
      .text;
}

std::string TypedDateText(const CalendarDate& picker, DateStyle style) {
  return StyledDateText(picker.year, picker.month, picker.day, style);
}

// Splits the text into three numbers by position first; the style then decides which is the day,
// the month and the year. Spaces are dropped at the ends only, and the two separators need not be
// the same character.
std::optional<CalendarDate> ParsePickerText(std::string_view text, DateStyle style) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  std::array<int, 3> values{};
  std::array<std::size_t, 3> digits{};
  std::size_t part = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      // A fifth digit is refused before it is added, so a part stays at 9999 or below and cannot
      // overflow however long the text is.
      if (digits[part] == 4) return std::nullopt;
      values[part] = values[part] * 10 + (c - '0');
      ++digits[part];
    } else if ((c == '/' || c == '.' || c == '-') && digits[part] > 0 && part < 2) {
      ++part;
    } else {
      return std::nullopt;
    }
  }
  if (part != 2) return std::nullopt;
  // Day, month, year is the starting order, which is why the day-first styles change nothing in
  // the switch.
  std::size_t dayAt = 0, monthAt = 1, yearAt = 2;
  switch (style) {
    case DateStyle::kMonthDayShortYear:
    case DateStyle::kMonthDayYear:
      dayAt = 1;
      monthAt = 0;
      break;
    case DateStyle::kShortYearMonthDay:
    case DateStyle::kYearMonthDay:
      yearAt = 0;
      monthAt = 1;
      dayAt = 2;
      break;
    case DateStyle::kDayMonthShortYear:
    case DateStyle::kDayMonthYear:
      break;
  }
  if (digits[dayAt] > 2 || digits[monthAt] > 2) return std::nullopt;
  if (digits[yearAt] != 2 && digits[yearAt] != 4) return std::nullopt;
  CalendarDate date;
  date.day = values[dayAt];
  date.month = values[monthAt];
  date.year = values[yearAt];
  // 70 becomes 1970 and 49 becomes 2049, while 50..69 become 1950..1969 and are then refused by
  // the range check.
  if (digits[yearAt] == 2) date.year += date.year >= 50 ? 1900 : 2000;
  if (date.year < kEarliestPickerYear || date.year > kLatestPickerYear || !IsValidDate(date))
    return std::nullopt;
  return date;
}

ReportBarModel::ReportBarModel(CalendarDate today) : start_(today), end_(today) {
  FillReportKinds(0);
}

// Stores a position in kReportKindEntries, not the item data. Any index outside the array is kept
// as -1, the value the getters test before they look an entry up.
void ReportBarModel::FillReportKinds(int index) {
  selectedKind_ =
      index >= 0 && static_cast<std::size_t>(index) < kReportKindEntries.size() ? index : -1;
}

ReportSelection ReportBarModel::GetReportSelection() const {
  ReportSelection selection;
  if (selectedKind_ >= 0)
    selection.kind = kReportKindEntries[static_cast<std::size_t>(selectedKind_)].data;
  selection.start = PickerSeconds(&start_);
  selection.end = PickerSeconds(&end_);
  // Only the copies are exchanged. The pickers keep their order, so the summary can show the later
  // date first while the selection runs forward.
  if (selection.end < selection.start) std::swap(selection.start, selection.end);
  return selection;
}

void ReportBarModel::SetReportSelection(int kindIndex, PickerDate start, PickerDate end) {
  FillReportKinds(kindIndex);
  // The three leading zeros are second, minute and hour, so no time of day can move the date on.
  WritePickerDate(PackedDateTime{0, 0, 0, start.day, start.month, start.year}, start_);
  WritePickerDate(PackedDateTime{0, 0, 0, end.day, end.month, end.year}, end_);
}

std::string ReportBarModel::GetReportSummary(const WordFile& words, DateStyle style) const {
  std::string kind;
  if (selectedKind_ >= 0)
    kind = words.GetItem(kReportKindEntries[static_cast<std::size_t>(selectedKind_)].item);
  return kind + " : " + PickerText(start_, style) + " - " + PickerText(end_, style);
}

// A null list leaves no entries and a selection of -1. The pointer is kept because SetSiteRange
// and OnFirstSiteChanged refill from it.
void SiteRangeModel::FillFirstSites(const SiteList* sites, std::optional<std::string_view> select) {
  sites_ = sites;
  first_.clear();
  if (sites != nullptr)
    for (const ReportSite& site : sites->entries()) first_.push_back(EntryOf(site));
  firstSelected_ = ChooseEntry(first_, select);
}

void SiteRangeModel::FillLastSites(const SiteList* sites, std::optional<std::string_view> firstName,
                                   std::optional<std::string_view> select) {
  sites_ = sites;
  last_.clear();
  if (sites != nullptr) {
    bool started = !firstName.has_value();
    for (const ReportSite& site : sites->entries()) {
      // The first match starts the list and it stays started, so a later site of the same name is
      // listed too. For A, B, A and the first name A, all three are listed.
      if (!started && site.name == *firstName) started = true;
      if (started) last_.push_back(EntryOf(site));
    }
  }
  lastSelected_ = ChooseEntry(last_, select);
}

SiteRange SiteRangeModel::GetSiteRange() const {
  return SiteRange{ChosenName(first_, firstSelected_), ChosenName(last_, lastSelected_)};
}

// Works on the list remembered by an earlier fill; before one, both lists come out empty.
void SiteRangeModel::SetSiteRange(std::string_view first, std::string_view last) {
  // Copies: the names may be those of entries the refill replaces.
  const std::string firstName(first);
  const std::string lastName(last);
  FillFirstSites(sites_, firstName);
  FillLastSites(sites_, firstName, lastName);
}

bool SiteRangeModel::OnFirstSiteChanged(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= first_.size()) return false;
  // Set before the range is read, so that previous.first is already the new first site while
  // previous.last is still the old last one.
  firstSelected_ = index;
  const SiteRange previous = GetSiteRange();
  // The range holds its own strings, which survive the clearing of the list. With A, B, C, D and
  // last site C, choosing B keeps C; choosing D lists D alone, and D becomes the last site.
  FillLastSites(sites_, previous.first, previous.last);
  return true;
}

bool SiteRangeModel::SelectLastSite(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= last_.size()) return false;
  lastSelected_ = index;
  return true;
}

std::string SiteRangeModel::GetSiteSummary() const {
  return SiteSummary(GetSiteRange());
}

std::string SiteSummary(const SiteRange& range) {
  return " : " + range.first + " - " + range.last;
}

std::size_t MarkSiteRange(SiteList& sites, std::string_view first, std::string_view last) {
  // A separate pass, because the walk below may stop early and would leave old marks on the sites
  // behind it.
  for (ReportSite& site : sites.entries()) site.selected = false;
  std::size_t marked = 0;
  bool started = false;
  for (ReportSite& site : sites.entries()) {
    if (!started && site.name == first) started = true;
    if (started) {
      site.selected = true;
      ++marked;
    }
    // Tested after marking, so the last site belongs to the range and equal names mark one site.
    // In A, B, C, D the range B to C marks 2; C to B stops at B before anything has started and
    // marks 0.
    if (site.name == last) break;
  }
  return marked;
}

std::string ReportCaption(const ReportBarModel& reportBar, const SiteRangeModel& siteRange,
                          const WordFile& words, DateStyle style) {
  return reportBar.GetReportSummary(words, style) + siteRange.GetSiteSummary();
}

GenerateRequest Generate(const ReportBarModel& reportBar, const SiteRangeModel& siteRange,
                         SiteList& sites, const WordFile& words, DateStyle style) {
  return Generate(reportBar, siteRange.GetSiteRange(), sites, words, style);
}

// Changes the `selected` flags of `sites`, from which ReportRun takes the sites to report. The
// marking happens even when no kind is chosen, so the caller has to look at `kind` before
// building.
GenerateRequest Generate(const ReportBarModel& reportBar, const SiteRange& range, SiteList& sites,
                         const WordFile& words, DateStyle style) {
  GenerateRequest request;
  request.caption = reportBar.GetReportSummary(words, style) + SiteSummary(range);
  request.selection = reportBar.GetReportSelection();
  request.kind = ToReportKind(request.selection.kind);
  request.selectedSites = MarkSiteRange(sites, range.first, range.last);
  return request;
}

}  // namespace tallorex
