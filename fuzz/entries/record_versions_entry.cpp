// Fuzz entry of logger records of every version: the upgrade chain from any stored version,
// the default record overlaid from "defloctn.cfg", and the normalisation of a current record.
#include <string>
#include <vector>

#include "core/datastore/guarded_file.h"
#include "core/engine/record_versions.h"
#include "core/engine/site_list.h"
#include "fuzz/entries/fuzz_entries.h"
#include "fuzz/entries/fuzz_workspace.h"

namespace tallorex::fuzz {

// Parts: a record of the version the first two bytes choose (an index into the version table,
// or any other code), then "defloctn.cfg".
int RunRecordVersions(ByteSpan input) {
  Workspace& ws = Workspace::Get();
  ws.Reset();
  const std::vector<ByteSpan> parts = SplitParts(input);
  const ByteSpan first = parts[0];
  if (parts.size() > 1) ws.Write(kDefaultLocationFile, parts[1]);
  int code = kCurrentRecordVersion;
  ByteSpan record = first;
  if (first.size() >= 2) {
    const std::uint16_t selector = ReadU16LE(first.data());
    code = selector < kRecordVersions.size() ? kRecordVersions[selector].code
                                             : static_cast<std::int16_t>(selector);
    record = first.subspan(2);
  }
  const int volumeUnit = record.empty() ? 0 : record[0] % 3;

  LoggerRecordDefaults defaults;
  defaults.startDirectory = ws.path();
  defaults.volumeUnit = volumeUnit;
  defaults.defaultSiteText = "site";
  try {
    const Bytes defaultRecord = DefaultLoggerRecord(defaults);
    TALLOREX_FUZZ_CHECK(defaultRecord.size() == logger_layout::kRecordSize);
    Bytes upgraded(5, 0x77);
    UpgradeLoggerRecord(record, code, upgraded, defaults);
    if (code == kCurrentRecordVersion)
      TALLOREX_FUZZ_CHECK(upgraded == Bytes(5, 0x77));
    else
      TALLOREX_FUZZ_CHECK(upgraded.size() == logger_layout::kRecordSize);
    MakeReportSite(upgraded);
  } catch (const FileError&) {
  }

  // The chain's own steps, on a record of exactly their source size.
  for (const UpgradeStep& step : UpgradeSteps()) {
    if (step.from != code) continue;
    const RecordVersion* to = FindRecordVersion(step.to);
    Bytes source(LoggerRecordSize(step.from), 0);
    std::copy_n(record.begin(), std::min(record.size(), source.size()), source.begin());
    Bytes target(to->loggerSize, 0);
    TALLOREX_FUZZ_CHECK(RunUpgradeStep(step, source, target));
  }

  Bytes current(record.begin(), record.end());
  const bool longEnough = current.size() >= logger_layout::kRecordSize;
  TALLOREX_FUZZ_CHECK(NormaliseLoggerRecord(current, volumeUnit) == longEnough);
  if (!longEnough) current.resize(logger_layout::kRecordSize, 0);
  TALLOREX_FUZZ_CHECK(NormaliseLoggerRecord(current, volumeUnit));
  TALLOREX_FUZZ_CHECK(ReadF32LE(&current[logger_layout::kUnitScale]) > 0.0f ||
                      ReadF32LE(&current[logger_layout::kUnitScale]) !=
                          ReadF32LE(&current[logger_layout::kUnitScale]));
  MakeReportSite(current);
  return 0;
}

}  // namespace tallorex::fuzz
