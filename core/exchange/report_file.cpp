// Saving and opening report configuration files.
#include "core/exchange/report_file.h"

#include <algorithm>

#include "core/datastore/guarded_file.h"
#include "core/datastore/tagged_record_file.h"
#include "core/engine/site_list.h"
#include "core/exchange/export_file.h"

namespace tallorex {

namespace layout = report_file_layout;

namespace {

// Ties each record number to its array in `payloads`. ReadReportFile decodes those same arrays
// after the read, so `payloads` must outlive the descriptors. The order counts too: ReadReportFile
// uses a descriptor's position as the index into `recordFound`.
std::array<RecordDescriptor, 3> DescriptorsFor(ReportFilePayloads& payloads) {
  return {RecordDescriptor(layout::kTag, layout::kKindNumber, payloads.kind),
          RecordDescriptor(layout::kTag, layout::kDatesNumber, payloads.dates),
          RecordDescriptor(layout::kTag, layout::kSitesNumber, payloads.sites)};
}

PickerDate StoredDate(SuiteTime date) {
  const PackedDateTime packed = TimeToPacked(date);
  return PickerDate{packed.day, packed.month, packed.year};
}

}  // namespace

// The payload arrays start zeroed and only the known fields are written over them, which is what
// keeps the reserved bytes zero. A field added here needs its counterpart in DecodeReportFile.
ReportFilePayloads EncodeReportFile(const ReportFileContents& contents) {
  ReportFilePayloads p;
  WriteU16LE(p.kind.data() + layout::kKindOffset, contents.kind);
  p.dates[layout::kStartDayOffset] = contents.start.day;
  p.dates[layout::kStartMonthOffset] = contents.start.month;
  p.dates[layout::kStartYearOffset] = contents.start.year;
  p.dates[layout::kEndDayOffset] = contents.end.day;
  p.dates[layout::kEndMonthOffset] = contents.end.month;
  p.dates[layout::kEndYearOffset] = contents.end.year;
  // The two names fill bytes 0 to 7 and 8 to 15 of the 24-byte record; the last 8 bytes stay zero.
  WriteFixedText(p.sites.data() + layout::kFirstSiteOffset, layout::kSiteNameSize,
                 contents.firstSite);
  WriteFixedText(p.sites.data() + layout::kLastSiteOffset, layout::kSiteNameSize,
                 contents.lastSite);
  return p;
}

// Takes the fields as they stand, without judging them: a day of 0 or an unknown kind passes
// through. ReadReportFile tests the kind afterwards, and the dates are left to the pickers'
// corrections when the contents are applied.
ReportFileContents DecodeReportFile(const ReportFilePayloads& p) {
  ReportFileContents contents;
  contents.kind = ReadU16LE(p.kind.data() + layout::kKindOffset);
  contents.start = PickerDate{p.dates[layout::kStartDayOffset], p.dates[layout::kStartMonthOffset],
                              p.dates[layout::kStartYearOffset]};
  contents.end = PickerDate{p.dates[layout::kEndDayOffset], p.dates[layout::kEndMonthOffset],
                            p.dates[layout::kEndYearOffset]};
  contents.firstSite =
      ReadFixedText(p.sites.data() + layout::kFirstSiteOffset, layout::kSiteNameSize);
  contents.lastSite =
      ReadFixedText(p.sites.data() + layout::kLastSiteOffset, layout::kSiteNameSize);
  return contents;
}

ReportFileContents ReportFileContentsOf(const ReportSelection& selection, const SiteRange& sites) {
  ReportFileContents contents;
  // The cast keeps the low 16 bits, so a kind of -1 is stored as 0xFFFF, the value for no kind.
  contents.kind = static_cast<std::uint16_t>(selection.kind);
  contents.start = StoredDate(selection.start);
  contents.end = StoredDate(selection.end);
  contents.firstSite = sites.first;
  contents.lastSite = sites.last;
  return contents;
}

namespace {

// Brings both ways of failing, a returned cause and a thrown FileError, down to one number. A
// thrown error with cause 0 becomes the generic cause, because WriteStatusOf would take 0 for
// success.
int WriteReportFileCause(const std::string& path, const ReportFileContents& contents) {
  ReportFilePayloads payloads = EncodeReportFile(contents);
  const std::array<RecordDescriptor, 3> descriptors = DescriptorsFor(payloads);
  try {
    return TaggedRecordFile::WriteRecordsCause(path, descriptors, WriteMode::Replace);
  } catch (const FileError& error) {
    // Reading the existing file failed; it was not replaced.
    return error.cause() != 0 ? error.cause() : platform::kCauseGeneric;
  }
}

}  // namespace

Status WriteReportFile(const std::string& path, const ReportFileContents& contents) {
  return WriteStatusOf(path, WriteReportFileCause(path, contents));
}

Status SaveReportFile(const std::string& path, const ReportBarModel& reportBar,
                      const SiteRangeModel& siteRange) {
  // Comes before the toolbars are read and the container is touched, so a bad target ends the save
  // here.
  if (Status target = CheckExportTarget(path); !target) return target;
  return WriteReportFile(
      path, ReportFileContentsOf(reportBar.GetReportSelection(), siteRange.GetSiteRange()));
}

// The result starts as kUnreadable and is raised only after a successful read, so the early return
// needs no status of its own.
ReportFileRead ReadReportFile(const std::string& path) {
  ReportFileRead result;
  ReportFilePayloads payloads;
  std::array<RecordDescriptor, 3> descriptors = DescriptorsFor(payloads);
  int status = -1;
  try {
    status = TaggedRecordFile::ReadRecords(path, descriptors);
  } catch (const FileError& error) {
    // Only a thrown error fills in `failure`. When ReadRecords merely returns a nonzero status,
    // the cause stays 0.
    result.failure = error.ToFailure();
    status = -1;
  }
  if (status != 0) return result;
  // A record that supplied no bytes counts as not found. Its array keeps its zeros, so a file
  // without record 0 decodes as kind 0, and `recordFound` is what tells that from a stored 0.
  for (std::size_t i = 0; i < descriptors.size(); ++i)
    result.recordFound[i] = descriptors[i].bytesRead > 0;
  result.contents = DecodeReportFile(payloads);
  // The contents are decoded before this test and kept either way, which lets OpenReportFile apply
  // the dates and sites of a file whose kind is unknown.
  result.status = ToReportKind(result.contents.kind) ? ReportFileStatus::kOpened
                                                     : ReportFileStatus::kUnknownKind;
  return result;
}

// Each end of the range is looked up separately, so a range whose first and last site are the same
// unlisted name returns that name twice.
std::vector<std::string> SitesNotInList(const ReportFileContents& contents, const SiteList& sites) {
  std::vector<std::string> lacking;
  for (const std::string* name : {&contents.firstSite, &contents.lastSite}) {
    if (name->empty()) continue;
    const bool listed = std::any_of(sites.entries().begin(), sites.entries().end(),
                                    [&](const ReportSite& site) { return site.name == *name; });
    if (!listed) lacking.push_back(*name);
  }
  return lacking;
}

std::string SiteNotInListMessage(const std::string& path, const std::string& site) {
  return "the report configuration '" + EchoText(path) + "' names the site '" + EchoText(site, 40) +
         "', which is not in the list";
}

void ApplyReportFile(const ReportFileContents& contents, ReportBarModel& reportBar,
                     SiteRangeModel& siteRange) {
  reportBar.SetReportSelection(contents.kind, contents.start, contents.end);
  siteRange.SetSiteRange(contents.firstSite, contents.lastSite);
}

// Hands back the status alone. A caller that needs the failure's cause or the records found has to
// call ReadReportFile and ApplyReportFile itself.
ReportFileStatus OpenReportFile(const std::string& path, ReportBarModel& reportBar,
                                SiteRangeModel& siteRange) {
  const ReportFileRead read = ReadReportFile(path);
  if (read.status != ReportFileStatus::kUnreadable)
    ApplyReportFile(read.contents, reportBar, siteRange);
  return read.status;
}

}  // namespace tallorex
