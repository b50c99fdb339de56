// Feeds kept inputs (regressions, corpora) to the entry of a fuzz target once each, as the
// fuzzer would: a crash, a sanitizer report, a failed check or an input that takes more heap
// than the fuzzers' limit ends the program abnormally.
//   tallorex-fuzz-replay TARGET PATH...   each PATH a file or a directory of files
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "fuzz/entries/fuzz_entries.h"

namespace fs = std::filesystem;

namespace {

// The fuzzers run with -malloc_limit_mb=256 and -rss_limit_mb=512; under their allocator's
// quarantine the resident size is about twice the live heap, so one input's live heap is held
// to the malloc limit.
constexpr std::size_t kHeapLimit = std::size_t{256} << 20;

std::atomic<std::size_t> liveHeap{0};
std::atomic<std::size_t> peakHeap{0};

void* Allocate(std::size_t n, std::size_t alignment = 0) {
  if (n == 0) n = 1;
  void* p = alignment > alignof(std::max_align_t)
                ? std::aligned_alloc(alignment, (n + alignment - 1) / alignment * alignment)
                : std::malloc(n);
  if (!p) throw std::bad_alloc();
  const std::size_t live = liveHeap += malloc_usable_size(p);
  std::size_t peak = peakHeap.load();
  while (live > peak && !peakHeap.compare_exchange_weak(peak, live)) {
  }
  return p;
}

void Release(void* p) noexcept {
  if (!p) return;
  liveHeap -= malloc_usable_size(p);
  std::free(p);
}

}  // namespace

// Every form of the global allocation functions, so that no block is taken by one allocator
// and given back to another.
void* operator new(std::size_t n) {
  return Allocate(n);
}
void* operator new[](std::size_t n) {
  return Allocate(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return Allocate(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept {
  return operator new(n, t);
}
void* operator new(std::size_t n, std::align_val_t a) {
  return Allocate(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a) {
  return Allocate(n, static_cast<std::size_t>(a));
}
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  try {
    return Allocate(n, static_cast<std::size_t>(a));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t& t) noexcept {
  return operator new(n, a, t);
}
void operator delete(void* p) noexcept {
  Release(p);
}
void operator delete[](void* p) noexcept {
  Release(p);
}
void operator delete(void* p, std::size_t) noexcept {
  Release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  Release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  Release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  Release(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  Release(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  Release(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  Release(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  Release(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  Release(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  Release(p);
}

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: tallorex-fuzz-replay TARGET PATH...\n");
    return 2;
  }
  const tallorex::fuzz::Target* target = tallorex::fuzz::FindTarget(argv[1]);
  if (!target) {
    std::fprintf(stderr, "tallorex-fuzz-replay: no target %s\n", argv[1]);
    return 2;
  }
  std::vector<fs::path> inputs;
  for (int i = 2; i < argc; ++i) {
    std::error_code ec;
    if (fs::is_directory(argv[i], ec)) {
      for (const auto& entry : fs::recursive_directory_iterator(argv[i], ec))
        if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
          inputs.push_back(entry.path());
    } else if (fs::is_regular_file(argv[i], ec)) {
      inputs.emplace_back(argv[i]);
    }
  }
  std::sort(inputs.begin(), inputs.end());
  double slowest = 0;
  std::string slowestName;
  for (const fs::path& path : inputs) {
    std::ifstream in(path, std::ios::binary);
    const tallorex::Bytes bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
    const std::size_t before = liveHeap.load();
    peakHeap = before;
    const auto start = std::chrono::steady_clock::now();
    target->run(bytes);
    if (peakHeap.load() - before > kHeapLimit) {
      std::fprintf(stderr, "%s: %s held %zu MiB of heap at once\n", argv[1], path.string().c_str(),
                   (peakHeap.load() - before) >> 20);
      return 1;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (seconds > slowest) {
      slowest = seconds;
      slowestName = path.filename().string();
    }
  }
  std::printf("%s: %zu inputs replayed, slowest %.3f s (%s)\n", argv[1], inputs.size(), slowest,
              slowestName.c_str());
  return 0;
}
