#include "core/platform/heap.h"

#include <malloc.h>

namespace tallorex::platform {

// glibc's allocator: large blocks from the heap rather than fresh mappings, and the heap kept
// rather than trimmed between the many allocations of a report. Other allocators keep their own
// rules.
void TuneHeapForReports() {
#ifdef __GLIBC__
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  mallopt(M_TOP_PAD, 16 << 20);
#endif
}

}  // namespace tallorex::platform
