// The ".bmp" pictures of an installation ("splash.bmp", "helpbarlogo.bmp"): the checked decoding
// of a file's bytes into pixels, and the reading of a picture file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/base/coding.h"
#include "core/base/result.h"

namespace tallorex {

namespace bmp_layout {
inline constexpr std::size_t kFileHeaderSize = 14;  // "BM", file size, reserved, pixel offset
inline constexpr std::uint8_t kSignature0 = 'B';
inline constexpr std::uint8_t kSignature1 = 'M';
// The information header follows the file header. Its first 40 bytes are the same in every
// version from the 40-byte one on; the later versions only add fields behind them.
inline constexpr std::size_t kInfoHeaderSize = 40;
inline constexpr std::size_t kHeaderSizeOffset = 0;    // u32: size of this header
inline constexpr std::size_t kWidthOffset = 4;         // i32
inline constexpr std::size_t kHeightOffset = 8;        // i32; negative: rows stored top down
inline constexpr std::size_t kBitCountOffset = 14;     // u16: 1, 4, 8, 16, 24 or 32
inline constexpr std::size_t kCompressionOffset = 16;  // u32: one of the codes below
inline constexpr std::size_t kColoursUsedOffset = 32;  // u32: 0 = 2 to the power of the bit count
// Headers of at least this size hold the three colour masks themselves, at kInfoHeaderSize.
inline constexpr std::size_t kHeaderWithMasksSize = 52;
inline constexpr std::size_t kColourEntrySize = 4;  // blue, green, red, reserved
inline constexpr std::uint32_t kUncompressed = 0;
inline constexpr std::uint32_t kRunLength8 = 1;
inline constexpr std::uint32_t kRunLength4 = 2;
inline constexpr std::uint32_t kBitFields = 3;
// Pictures larger than this are refused rather than allocated.
inline constexpr std::int64_t kMaxDimension = 16384;
inline constexpr std::int64_t kMaxPixels = std::int64_t{1} << 26;
// Bitmaps of at most this many colours hand their colour table out as a palette.
inline constexpr std::uint64_t kPaletteLimit = 256;
}  // namespace bmp_layout

struct DecodedBitmap {
  int width = 0;
  int height = 0;
  // 0xffRRGGBB per pixel, row by row from the top row.
  std::vector<std::uint32_t> pixels;
  // The file's colour table as 0xffRRGGBB, present when the file has at most 256 colours.
  std::vector<std::uint32_t> palette;
};

// Decodes the bytes of a whole ".bmp" file. None when the file does not start with "BM", its
// header or colour table is cut short, it uses a layout or compression this loader does not
// know, or its pixels (or run-length codes) end before the picture is complete.
std::optional<DecodedBitmap> DecodeBitmap(ByteSpan file);

// Reads and decodes the picture file `fileName`. The failure names the file: with the file's
// cause when it cannot be opened or read, with kCauseInvalidFile when DecodeBitmap refuses it.
Result<DecodedBitmap> ReadBitmapFile(const std::string& fileName);

}  // namespace tallorex
