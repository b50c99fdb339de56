#include "core/platform/heap.h"

#include <malloc.h>

#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace tallorex::platform {

namespace {

// The room is glibc's heap's. A sanitizer's allocator keeps its own, and would only write its
// bookkeeping for the blocks.
#if defined(__GLIBC__) && defined(__linux__) && defined(MADV_HUGEPAGE) && \
    !defined(__SANITIZE_ADDRESS__)
#define TALLOREX_HUGE_PAGE_ROOM 1
#endif

#ifdef TALLOREX_HUGE_PAGE_ROOM
// Grows the heap by 128 MiB, in blocks below the size glibc maps on their own, taken from it and
// handed back at once, and asks the system to back that room with huge pages (2 MiB) where it
// offers them on request. A report's large images and tables are then carved from it: a page
// fault or one request fills 2 MiB instead of 4 KiB, and the process's end frees a few hundred
// pages instead of tens of thousands. The room costs no memory until it is written.
void ReserveHugePageRoom() {
  constexpr std::uintptr_t kHugePage = 2 << 20;
  constexpr std::size_t kBlockBytes = 16 << 20;
  constexpr int kBlocks = 8;
  void* taken[kBlocks] = {};
  for (void*& block : taken) block = std::malloc(kBlockBytes);
  // Marked only where the blocks follow each other without a gap: anything between them could
  // belong to another mapping.
  auto start = reinterpret_cast<std::uintptr_t>(taken[0]);
  std::uintptr_t end = start + kBlockBytes;
  bool adjoining = taken[0] != nullptr;
  for (int i = 1; i < kBlocks && adjoining; ++i) {
    const auto at = reinterpret_cast<std::uintptr_t>(taken[i]);
    adjoining = taken[i] != nullptr && at >= end && at - end <= 64;
    end = at + kBlockBytes;
  }
  for (int i = kBlocks - 1; i >= 0; --i) std::free(taken[i]);
  if (!adjoining) return;
  const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = end & ~(kHugePage - 1);
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}
#endif

}  // namespace

// glibc's allocator: large blocks from the heap rather than fresh mappings, and the heap kept
// rather than trimmed between the many allocations of a report. Other allocators keep their own
// rules.
void TuneHeapForReports() {
#ifdef __GLIBC__
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  mallopt(M_TOP_PAD, 16 << 20);
#endif
#ifdef TALLOREX_HUGE_PAGE_ROOM
  ReserveHugePageRoom();
#endif
}

void PrepareForFilling(void* data, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  constexpr std::size_t kWorthFrom = 256 << 10;
  if (bytes < kWorthFrom) return;
  static const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + page - 1) & ~(page - 1);
  const std::uintptr_t end = (begin + bytes) & ~(page - 1);
  if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#else
  (void)data;
  (void)bytes;
#endif
}

}  // namespace tallorex::platform
