// The fuzz entries: one function per parser family, each taking one input, laying it out as the
// files that parser reads and running every reading (and writing) operation over them. The
// libFuzzer targets and the regression replay call the same functions.
#pragma once

#include <span>
#include <string_view>

#include "core/base/coding.h"

namespace tallorex::fuzz {

int RunTaggedRecords(ByteSpan input);
int RunWordFiles(ByteSpan input);
int RunDatabases(ByteSpan input);
int RunLoggerData(ByteSpan input);
int RunChannelPeriod(ByteSpan input);
int RunSystemConfig(ByteSpan input);
int RunReportFile(ByteSpan input);
int RunPersianCalendar(ByteSpan input);
int RunRecordVersions(ByteSpan input);
int RunUsers(ByteSpan input);
int RunHelpFile(ByteSpan input);
// Only where the desktop program's picture decoder is built in (TALLOREX_FUZZ_BITMAP).
int RunBitmap(ByteSpan input);

struct Target {
  std::string_view name;
  int (*run)(ByteSpan input);
};

// Every target, by the name its fuzzer, corpus, dictionary and regressions go by.
std::span<const Target> Targets();
const Target* FindTarget(std::string_view name);

}  // namespace tallorex::fuzz
