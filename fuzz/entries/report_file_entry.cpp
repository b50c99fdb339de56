// Fuzz entry of report configuration files: reading and applying a damaged file, and saving a
// selection over it.
#include <string>

#include "core/datastore/tagged_record_file.h"
#include "core/exchange/report_file.h"
#include "fuzz/entries/fuzz_entries.h"
#include "fuzz/entries/fuzz_workspace.h"

namespace tallorex::fuzz {
namespace {

// Whether a write into this image appends where every scan reaches.
bool RecordsReachTheEnd(ByteSpan image) {
  // A damaged container ends the question here: the round trip below is only demanded of images
  // that verify.
  if (TaggedRecordFile::Verify(image) != VerifyResult::Valid) return false;
  RecordScanner scanner(image);
  RecordView record;
  while (scanner.Next(record)) {
  }
  // The walk stops at the first place where no further record can be taken. If that is before the
  // end, a record added behind it would lie where a later read does not come, so only a stop
  // exactly at the image size counts.
  return scanner.position() == image.size();
}

}  // namespace

int RunReportFile(ByteSpan input) {
  Workspace& ws = Workspace::Get();
  ws.Reset();
  const std::string path = ws / "saved.rpt";
  ws.Write("saved.rpt", input);

  const ReportFileRead read = ReadReportFile(path);
  // Written with + 1, the bound lets a name fill the whole kSiteNameSize field but not exceed it.
  TALLOREX_FUZZ_CHECK(read.contents.firstSite.size() < report_file_layout::kSiteNameSize + 1);
  TALLOREX_FUZZ_CHECK(read.contents.lastSite.size() < report_file_layout::kSiteNameSize + 1);
  ReportBarModel reportBar(CalendarDate{2024, 3, 5});
  SiteRangeModel siteRange;
  siteRange.FillFirstSites(nullptr, std::nullopt);
  OpenReportFile(path, reportBar, siteRange);
  reportBar.GetReportSelection();
  siteRange.GetSiteRange();

  ReportFileContents contents;
  contents.kind = 1;
  contents.start = PickerDate{5, 3, 24};
  contents.end = PickerDate{6, 3, 24};
  contents.firstSite = "NRTH001";
  contents.lastSite = "STH";
  // This judges the input bytes, not the file after the write, because the write may change what a
  // scan can reach. A failed write or an unreachable end leaves the read-back unchecked.
  const bool reachable = RecordsReachTheEnd(input);
  if (WriteReportFile(path, contents) && reachable) {
    const ReportFileRead back = ReadReportFile(path);
    TALLOREX_FUZZ_CHECK(back.status == ReportFileStatus::kOpened);
    TALLOREX_FUZZ_CHECK(back.contents == contents);
  }
  return 0;
}

}  // namespace tallorex::fuzz
