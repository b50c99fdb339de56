// Sums and scans over blocks of a fixed length, a shape the compiler turns into vector
// instructions: the byte sums the suite's files are checked with, and the search of status and
// flag words for marked ones.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "core/base/coding.h"

namespace tallorex {

namespace block_loops {

// Bytes are summed in rows of kSumLanes, each byte of a row into its own 16-bit lane: the
// compiler keeps the lanes in vector registers and adds a whole row per instruction, without
// gathering the lanes into one sum after every few rows. Up to kSumRows rows of bytes of at most
// 255 cannot overflow a lane, so each lane's sum is exact.
inline constexpr std::size_t kSumLanes = 16;
inline constexpr std::size_t kSumRows = 256;
static_assert(kSumRows * 255 <= 0xFFFF, "a lane's sum must fit 16 bits");

// The sum of `rows` (at most kSumRows) rows of bytes from `p`, each XORed with `flip`.
inline std::uint32_t RowsSum(const std::uint8_t* p, std::size_t rows, std::uint8_t flip) {
  std::uint16_t lanes[kSumLanes] = {};
  for (std::size_t r = 0; r < rows; ++r, p += kSumLanes)
    for (std::size_t k = 0; k < kSumLanes; ++k)
      lanes[k] = static_cast<std::uint16_t>(lanes[k] + static_cast<std::uint8_t>(p[k] ^ flip));
  std::uint32_t sum = 0;
  for (std::size_t k = 0; k < kSumLanes; ++k) sum += lanes[k];
  return sum;
}

}  // namespace block_loops

// The wrapping 32-bit sum of the bytes, each XORed with `flip` first: the whole rows a stretch
// of rows at a time, then the last few bytes one by one.
inline std::uint32_t SumOfBytes(ByteSpan bytes, std::uint8_t flip = 0) {
  using block_loops::kSumLanes;
  using block_loops::kSumRows;
  const std::uint8_t* p = bytes.data();
  const std::size_t n = bytes.size();
  std::uint32_t sum = 0;
  std::size_t i = 0;
  while (n - i >= kSumLanes) {
    const std::size_t rows = std::min((n - i) / kSumLanes, kSumRows);
    sum += block_loops::RowsSum(p + i, rows, flip);
    i += rows * kSumLanes;
  }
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
