// Fuzz entry of "farsi.csv": loading the Persian calendar table and looking dates up in it.
#include <string>

#include "core/config/date_text.h"
#include "fuzz/entries/fuzz_entries.h"
#include "fuzz/entries/fuzz_workspace.h"

namespace tallorex::fuzz {

// Runs the input as the calendar file through one cycle of load, enable, format and release. The
// calendar's state belongs to the process, so it is disabled and its use count drained to zero
// both before the file is written and at the end, to start each input alike.
int RunPersianCalendar(ByteSpan input) {
  Workspace& ws = Workspace::Get();
  ws.Reset();
  DisablePersianCalendar();
  while (GetPersianCalendarStatus().useCount > 0) ReleasePersianCalendar();
  ws.Write("farsi.csv", input);

  LoadPersianCalendar();
  const PersianCalendarStatus status = GetPersianCalendarStatus();
  TALLOREX_FUZZ_CHECK(status.loaded && status.fileOpened && !status.readFailed);
  TALLOREX_FUZZ_CHECK(status.entries <= kMaxPersianCalendarEntries);
  // A file of 5 bytes may account for at most 3 lines, an empty one for 1.
  TALLOREX_FUZZ_CHECK(status.entries + status.skippedLines <= input.size() / 2 + 1);
  EnablePersianCalendar();
  for (SuiteTime day : {MakeDate(2024, 3, 5), MakeDate(2000, 1, 1), MakeDate(2049, 12, 31),
                        SuiteTime{0}, SuiteTime{-1}}) {
    const FormattedDate date = FormatDate(day, DateStyle::kDayMonthYear);
    TALLOREX_FUZZ_CHECK(date.text.size() <= kPersianLineLimit);
  }
  DisablePersianCalendar();
  while (GetPersianCalendarStatus().useCount > 0) ReleasePersianCalendar();
  return 0;
}

}  // namespace tallorex::fuzz
