#include "core/platform/heap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <vector>

#if defined(__linux__)
#include <unistd.h>
#endif

namespace tallorex::platform {
namespace {

#if defined(__linux__)
// The process's resident memory in bytes, as the system counts it.
long long ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  long long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * ::sysconf(_SC_PAGESIZE);
}

// The heap settings grow the heap by room for huge pages, which must stay unwritten until a
// report uses it: taking it would add a hundred megabytes to every process that starts.
TEST(HeapForReports, ReservedRoomTakesNoMemoryUntilUsed) {
  const long long before = ResidentBytes();
  TuneHeapForReports();
  EXPECT_LT(ResidentBytes() - before, 8ll << 20);
  // The heap hands the room out as any other memory.
  std::vector<std::uint8_t> image(24u << 20, 0x5A);
  EXPECT_TRUE(std::all_of(image.begin(), image.end(), [](std::uint8_t b) { return b == 0x5A; }));
}
#endif

// Pages got in one call before the elements are made must not stand in for the elements'
// values: a large table of figures starts out as zeros, as a plain vector does.
TEST(HeapForReports, PreparedTablesStartAsValueInitialised) {
  for (std::size_t count : {std::size_t{0}, std::size_t{10}, std::size_t{1} << 20}) {
    const std::vector<double> table = PreparedVector<double>(count);
    ASSERT_EQ(table.size(), count);
    EXPECT_TRUE(std::all_of(table.begin(), table.end(), [](double v) { return v == 0.0; }))
        << count;
  }
}

}  // namespace
}  // namespace tallorex::platform
