// Fuzz entry of the logger data file sets: the channel reads across part files and the
// availability summary built from the header and status files.
#include <array>
#include <string>
#include <vector>

#include "core/datastore/data_availability.h"
#include "core/datastore/guarded_file.h"
#include "core/datastore/logger_data_files.h"
#include "fuzz/entries/fuzz_entries.h"
#include "fuzz/entries/fuzz_workspace.h"

namespace tallorex::fuzz {
namespace {

using namespace logger_data;

// The files of one set, in part order: header, data parts 1-3, status parts 1-2 of channel 1,
// the status file of channel 2.
constexpr std::array<const char*, 7> kFiles{"M0001001.01H", "M0001001.01D", "M0001002.01D",
                                            "M0001003.01D", "M0001001.01S", "M0001002.01S",
                                            "M0001001.02S"};

// What the parameter part asks: channel, element size, skip, count and fill of a range read.
struct RangeQuery {
  int channel = 4;
  int elementSize = 2;
  std::int64_t skip = 0;
  std::int64_t count = 64;
  std::uint8_t fill = 0;
};

RangeQuery QueryOf(ByteSpan p) {
  RangeQuery q;
  if (p.size() < 8) return q;
  q.channel = p[0];
  q.elementSize = 1 + p[1] % 4;
  q.skip = ReadU16LE(p.data() + 2);
  q.count = ReadU16LE(p.data() + 4);
  q.fill = p[6];
  return q;
}

void ReadChannels(const std::string& data, const RangeQuery& q) {
  for (int channel : {q.channel, 4, 33}) {
    std::optional<std::int64_t> count = ChannelByteCount(data, channel);
    if (count) TALLOREX_FUZZ_CHECK(*count >= 0);
    // At most 64 KiB, as a reader of a real set asks only for what it needs.
    Bytes destination(std::min<std::size_t>(static_cast<std::size_t>(q.count) *
                                                static_cast<std::size_t>(q.elementSize),
                                            std::size_t{1} << 16),
                      0xEE);
    const std::int64_t delivered =
        ReadChannelRange(data, channel, destination, q.elementSize, q.skip, q.count, q.fill);
    TALLOREX_FUZZ_CHECK(delivered >= 0 && delivered <= q.count);
    TALLOREX_FUZZ_CHECK(delivered * q.elementSize <= static_cast<std::int64_t>(destination.size()));
    ChannelContents all = ReadChannelAll(data, channel);
    TALLOREX_FUZZ_CHECK(static_cast<std::int64_t>(all.bytes.size()) <= kMaxAssembledBytes);
    if (all.result == 1) TALLOREX_FUZZ_CHECK(!all.bytes.empty());
  }
}

void CheckAvailability(const DataAvailability& a) {
  TALLOREX_FUZZ_CHECK(static_cast<std::int64_t>(a.statusWords().size()) <=
                      DataAvailability::kMaxStatusWords);
  SuiteTime previous = 0;
  for (const DataRun& run : a.runs()) {
    TALLOREX_FUZZ_CHECK(run.count > 0);
    TALLOREX_FUZZ_CHECK(run.firstTime <= run.lastTime);
    TALLOREX_FUZZ_CHECK(run.firstTime >= previous);
    previous = run.firstTime;
  }
  for (std::size_t i = 1; i < a.blocks().size(); ++i)
    TALLOREX_FUZZ_CHECK(a.blocks()[i - 1].firstTime <= a.blocks()[i].firstTime);
}

}  // namespace

// Parts: the range parameters (8 bytes, the last choosing the reads), then the files of kFiles in order.
int RunLoggerData(ByteSpan input) {
  Workspace& ws = Workspace::Get();
  ws.Reset();
  const std::vector<ByteSpan> parts = SplitParts(input);
  for (std::size_t i = 1; i < parts.size() && i <= kFiles.size(); ++i)
    ws.Write(kFiles[i - 1], parts[i]);
  const RangeQuery q = QueryOf(parts[0]);
  // The parameters' last byte chooses the channel reads or the availability summaries: one of
  // them per input keeps the pace.
  const bool availability = parts[0].size() >= 8 && (parts[0][7] & 1) != 0;
  try {
    if (!availability) {
      ReadChannels(ws / kFiles[1], q);
      ReadChannels(ws / kFiles[4], RangeQuery{kStatusNumber, 2, 0, 512, 1});
    } else {
      CheckAvailability(DataAvailability(ws / kFiles[0]));
      // Channel 1 has status files, channel 3 none.
      const std::array<std::int8_t, 3> mask{0, 1, 1};
      CheckAvailability(DataAvailability(ws / kFiles[1], mask));
    }
  } catch (const FileError&) {
  }
  return 0;
}

}  // namespace tallorex::fuzz
