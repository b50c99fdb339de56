// Sums and scans over blocks of a fixed length, a shape the compiler turns into vector
// instructions: the byte sums the suite's files are checked with, and the search of status and
// flag words for marked ones.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/base/coding.h"

namespace tallorex {

namespace block_loops {

// The sum of `kBlock` bytes from `p`, each XORed with `flip`, in 16 bits: up to 257 bytes of at
// most 255 each cannot overflow them, so the 16-bit sum is exact. A fixed count and 16-bit
// lanes let the compiler add eight or sixteen bytes per instruction.
template <std::size_t kBlock>
std::uint16_t BlockSum(const std::uint8_t* p, std::uint8_t flip) {
  static_assert(kBlock * 255 <= 0xFFFF, "the block's sum must fit 16 bits");
  std::uint16_t sum = 0;
  for (std::size_t j = 0; j < kBlock; ++j)
    sum = static_cast<std::uint16_t>(sum + static_cast<std::uint8_t>(p[j] ^ flip));
  return sum;
}

}  // namespace block_loops

// The wrapping 32-bit sum of the bytes, each XORed with `flip` first: long blocks, then short
// ones, then the last few bytes one by one.
inline std::uint32_t SumOfBytes(ByteSpan bytes, std::uint8_t flip = 0) {
  constexpr std::size_t kLongBlock = 256;
  constexpr std::size_t kShortBlock = 16;
  const std::uint8_t* p = bytes.data();
  const std::size_t n = bytes.size();
  std::uint32_t sum = 0;
  std::size_t i = 0;
  for (; n - i >= kLongBlock; i += kLongBlock)
    sum += block_loops::BlockSum<kLongBlock>(p + i, flip);
  for (; n - i >= kShortBlock; i += kShortBlock)
    sum += block_loops::BlockSum<kShortBlock>(p + i, flip);
  for (; i < n; ++i) sum += static_cast<std::uint8_t>(p[i] ^ flip);
  return sum;
}

// The wrapping 16-bit sum of the bytes, each taken as a signed byte, so 0xFF adds -1. A byte b
// taken as signed is (b XOR 0x80) - 128, so the sum is that of the flipped bytes less 128 for
// each byte.
inline std::uint16_t SumOfSignedBytes(ByteSpan bytes) {
  const std::uint32_t flipped = SumOfBytes(bytes, 0x80);
  return static_cast<std::uint16_t>(flipped - static_cast<std::uint32_t>(bytes.size()) * 128u);
}

// Whether any of the `kBlock` words from `p` has a bit of `mask` set: long stretches of
// unmarked words are passed a block at a time.
template <std::size_t kBlock>
bool AnyWordHasBits(const std::uint16_t* p, std::uint16_t mask) {
  std::uint16_t any = 0;
  for (std::size_t j = 0; j < kBlock; ++j) any = static_cast<std::uint16_t>(any | p[j]);
  return (any & mask) != 0;
}

}  // namespace tallorex
