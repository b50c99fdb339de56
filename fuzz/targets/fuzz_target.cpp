// The libFuzzer target of one entry, chosen at compile time by TALLOREX_FUZZ_TARGET.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/entries/fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const tallorex::fuzz::Target* target = [] {
    const tallorex::fuzz::Target* found = tallorex::fuzz::FindTarget(TALLOREX_FUZZ_TARGET);
    if (!found) {
      std::fprintf(stderr, "no fuzz entry named %s\n", TALLOREX_FUZZ_TARGET);
      std::abort();
    }
    return found;
  }();
  return target->run(tallorex::ByteSpan(data, size));
}
