#include "core/platform/heap.h"

#include <malloc.h>

namespace tallorex::platform {

void TuneHeapForReports() {
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  mallopt(M_TOP_PAD, 16 << 20);
}

}  // namespace tallorex::platform
