// Decoding of ".bmp" files with every length checked against the bytes the file holds, so a
// damaged installation picture shows nothing instead of reading past the end.
#include "core/exchange/bitmap_file.h"

#include <bit>

#include "core/datastore/guarded_file.h"
#include "core/platform/file_system.h"

namespace tallorex {

namespace {

namespace bl = bmp_layout;

// With no colour bits set this is also opaque black, the colour of an index past the table.
constexpr std::uint32_t kOpaque = 0xff000000u;

// Width and height are held in 64 bits, so that negating the lowest 32-bit height and multiplying
// the two cannot overflow.
struct Header {
  std::uint32_t headerSize = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;  // always positive here
  bool topDown = false;
  int bitCount = 0;
  std::uint32_t compression = 0;
  std::uint32_t coloursUsed = 0;
};

// One colour channel of a bit-field pixel, scaled to 0..255.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  int bits = 0;

  // Mask 0x7c00 gives shift 10 and 5 bits. An empty mask leaves bits at 0, which Scale tests
  // first; countr_zero would give 32 for it, too far to shift a 32-bit value.
  explicit Channel(std::uint32_t m) : mask(m) {
    if (m == 0) return;
    shift = std::countr_zero(m);
    bits = std::popcount(m);
  }
  std::uint32_t Scale(std::uint32_t pixel) const {
    if (bits == 0) return 0;
    std::uint32_t value = (pixel & mask) >> shift;
    // Wider channels keep their top eight bits: 1023 of 10 bits becomes 1023 >> 2 = 255. Returning
    // here also keeps the shift below under 32.
    if (bits >= 8) return (value >> (bits - 8)) & 0xffu;
    std::uint32_t top = (1u << bits) - 1;
    // Stretches the range so that the largest value becomes 255: of 5 bits, 31 gives 255 and 16
    // gives 4080 / 31 = 131.
    return value * 255u / top;
  }
};

// The channels must already be within 0 to 255, or they would spill into their neighbours. The
// result is laid out as 0xffRRGGBB.
std::uint32_t Rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  return kOpaque | (r << 16) | (g << 8) | b;
}

bool ValidBitCount(int bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// The index comes from the pixel data and can exceed a short table: an 8-bit picture may declare 2
// colours and still hold index 200.
std::uint32_t TableColour(const std::vector<std::uint32_t>& table, std::uint32_t index) {
  // An index past the table shows black, as the platform's own drawing does.
  return index < table.size() ? table[index] : kOpaque;
}

// Runs of palette indexes, written as their colours; the picture starts as index 0 and skipped
// pixels keep it. True when the codes reach their end-of-picture mark, or fill the last row,
// within the data.
bool DecodeRunLength(ByteSpan data, const Header& h, const std::vector<std::uint32_t>& table,
                     std::vector<std::uint32_t>& pixels) {
  const bool four = h.compression == bl::kRunLength4;
  const std::int64_t width = h.width;
  const std::int64_t height = h.height;
  std::int64_t x = 0;
  std::int64_t row = 0;  // from the bottom
  auto put = [&](std::uint32_t index) {
    if (x < width && row < height)
      pixels[static_cast<std::size_t>((height - 1 - row) * width + x)] = TableColour(table, index);
    ++x;
  };
  ByteReader reader(data);
  // Each pass takes at least two bytes, so the loop ends even when the codes never advance the
  // row.
  while (row < height) {
    std::uint8_t count = 0;
    std::uint8_t value = 0;
    if (!reader.U8(count) || !reader.U8(value)) return false;
    if (count > 0) {
      // In the 4-bit form a run alternates between two indexes, high half first: count 5 with
      // value 0x12 gives 1 2 1 2 1.
      for (int i = 0; i < count; ++i) put(four ? (i % 2 == 0 ? value >> 4 : value & 0x0fu) : value);
      continue;
    }
    if (value == 0) {  // end of row
      x = 0;
      ++row;
    } else if (value == 1) {  // end of picture
      return true;
    } else if (value == 2) {  // move right and up
      std::uint8_t dx = 0;
      std::uint8_t dy = 0;
      if (!reader.U8(dx) || !reader.U8(dy)) return false;
      // Both steps are unsigned, so the position never moves back. A step past the top row ends
      // the loop.
      x += dx;
      row += dy;
    } else {  // `value` pixels given one by one, padded to a 16-bit boundary
      // Five 4-bit pixels take 3 bytes, and the skip after the loop then passes one byte of
      // padding.
      std::size_t bytes = four ? (value + 1u) / 2u : value;
      ByteSpan literal;
      if (!reader.Span(bytes, literal)) return false;
      for (int i = 0; i < value; ++i) {
        std::uint8_t b = literal[static_cast<std::size_t>(four ? i / 2 : i)];
        put(four ? (i % 2 == 0 ? b >> 4 : b & 0x0fu) : b);
      }
      // A missing padding byte counts as data cut short, like any other missing byte.
      if (bytes % 2 != 0 && !reader.Skip(1)) return false;
    }
  }
  return true;
}

}  // namespace

std::optional<DecodedBitmap> DecodeBitmap(ByteSpan file) {
  // The reads at fixed offsets below do no checks of their own; this one covers both headers.
  // Later offsets count from the start of `info`, not of the file.
  if (file.size() < bl::kFileHeaderSize + bl::kInfoHeaderSize) return std::nullopt;
  if (file[0] != bl::kSignature0 || file[1] != bl::kSignature1) return std::nullopt;
  const ByteSpan info = file.subspan(bl::kFileHeaderSize);

  Header h;
  h.headerSize = ReadU32LE(info.data() + bl::kHeaderSizeOffset);
  // Longer headers are accepted as long as they lie within the file; the fields read here are all
  // in the common first part.
  if (h.headerSize < bl::kInfoHeaderSize || h.headerSize > info.size()) return std::nullopt;
  h.width = ReadI32LE(info.data() + bl::kWidthOffset);
  std::int64_t height = ReadI32LE(info.data() + bl::kHeightOffset);
  h.topDown = height < 0;
  h.height = height < 0 ? -height : height;
  h.bitCount = ReadU16LE(info.data() + bl::kBitCountOffset);
  h.compression = ReadU32LE(info.data() + bl::kCompressionOffset);
  h.coloursUsed = ReadU32LE(info.data() + bl::kColoursUsedOffset);

  // Both sides are limited before they are multiplied, and the limits hold for the run-length form
  // too, whose data length says nothing about the picture's size.
  if (h.width <= 0 || h.height <= 0 || h.width > bl::kMaxDimension ||
      h.height > bl::kMaxDimension || h.width * h.height > bl::kMaxPixels)
    return std::nullopt;
  if (!ValidBitCount(h.bitCount)) return std::nullopt;
  const bool runLength = h.compression == bl::kRunLength8 || h.compression == bl::kRunLength4;
  if (h.compression == bl::kRunLength8 && h.bitCount != 8) return std::nullopt;
  if (h.compression == bl::kRunLength4 && h.bitCount != 4) return std::nullopt;
  if (h.compression == bl::kBitFields && h.bitCount != 16 && h.bitCount != 32) return std::nullopt;
  if (h.compression > bl::kBitFields) return std::nullopt;
  if (runLength && h.topDown) return std::nullopt;  // run-length pictures are stored bottom up

  // Where the colour masks, the colour table and the pixels lie behind the header.
  const bool indexed = h.bitCount <= 8;
  // A count of 0 stands for the full range of the bit count: 16 colours for 4 bits, 256 for 8. The
  // shift is done in 64 bits because 32 is a possible bit count.
  const std::uint64_t colours =
      h.coloursUsed != 0 ? h.coloursUsed : (std::uint64_t{1} << std::min(h.bitCount, 32));
  // A short header is followed by the three masks, which push the colour table back; a longer one
  // holds them inside, right after the common part.
  const bool masksAfterHeader =
      h.compression == bl::kBitFields && h.headerSize < bl::kHeaderWithMasksSize;
  // A picture with direct colours may still carry a table, which has to be stepped over to reach
  // the pixels.
  const std::uint64_t tableEntries = indexed ? colours : h.coloursUsed;
  std::uint64_t at = h.headerSize;
  const std::uint64_t masksAt = h.compression == bl::kBitFields
                                    ? (masksAfterHeader ? at : std::uint64_t{bl::kInfoHeaderSize})
                                    : 0;
  if (masksAfterHeader) at += 3 * bl::kColourEntrySize;
  const std::uint64_t tableAt = at;
  at += tableEntries * bl::kColourEntrySize;
  // Checked before the table is reserved, so a huge colour count cannot ask for more entries than
  // the file has bytes for. The sum is in 64 bits and cannot wrap.
  if (at > info.size()) return std::nullopt;
  if (h.compression == bl::kBitFields && masksAt + 3 * bl::kColourEntrySize > info.size())
    return std::nullopt;
  const ByteSpan pixelData = info.subspan(static_cast<std::size_t>(at));

  std::vector<std::uint32_t> table;
  table.reserve(static_cast<std::size_t>(tableEntries));
  for (std::uint64_t i = 0; i < tableEntries; ++i) {
    const std::uint8_t* c = info.data() + tableAt + i * bl::kColourEntrySize;
    // Table entries are stored blue, green, red; the fourth byte is ignored.
    table.push_back(Rgb(c[2], c[1], c[0]));
  }

  DecodedBitmap out;
  out.width = static_cast<int>(h.width);
  out.height = static_cast<int>(h.height);
  const auto width = static_cast<std::size_t>(h.width);
  const auto rows = static_cast<std::size_t>(h.height);
  // Copied rather than moved, because the decoding below still looks colours up in `table`.
  if (colours <= bl::kPaletteLimit) out.palette = table;

  // The picture is decoded straight into its pixels: no second array of indexes beside them.
  if (runLength) {
    // Filled with the colour of index 0 first, since the codes may skip pixels.
    out.pixels.assign(width * rows, TableColour(table, 0));
    if (!DecodeRunLength(pixelData, h, table, out.pixels)) return std::nullopt;
    return out;
  }

  // The rows must all be there before the picture is allocated: a header of a few bytes can
  // claim 2^26 pixels.
  const std::uint64_t stride =
      (static_cast<std::uint64_t>(h.width) * static_cast<unsigned>(h.bitCount) + 31) / 32 * 4;
  if (stride * rows > pixelData.size()) return std::nullopt;
  out.pixels.assign(width * rows, kOpaque);

  // The masks for 16-bit pixels without bit fields, five bits a channel. The two cases below
  // replace them.
  Channel red(0x7c00u);
  Channel green(0x03e0u);
  Channel blue(0x001fu);
  if (h.bitCount == 32 && h.compression == bl::kUncompressed) {
    red = Channel(0x00ff0000u);
    green = Channel(0x0000ff00u);
    blue = Channel(0x000000ffu);
  }
  if (h.compression == bl::kBitFields) {
    red = Channel(ReadU32LE(info.data() + masksAt));
    green = Channel(ReadU32LE(info.data() + masksAt + 4));
    blue = Channel(ReadU32LE(info.data() + masksAt + 8));
  }

  for (std::size_t r = 0; r < rows; ++r) {
    const std::uint8_t* line = pixelData.data() + r * stride;
    const std::size_t target = h.topDown ? r : rows - 1 - r;
    std::uint32_t* dest = out.pixels.data() + target * width;
    for (std::size_t x = 0; x < width; ++x) {
      switch (h.bitCount) {
        case 1:
          // The leftmost pixel is the highest bit: pixel 9 is bit 6 of byte 1.
          dest[x] = TableColour(table, (line[x / 8] >> (7 - x % 8)) & 1u);
          break;
        case 4:
          dest[x] = TableColour(table, (line[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0x0fu);
          break;
        case 8:
          dest[x] = TableColour(table, line[x]);
          break;
        case 16: {
          std::uint32_t p = ReadU16LE(line + 2 * x);
          dest[x] = Rgb(red.Scale(p), green.Scale(p), blue.Scale(p));
          break;
        }
        case 24:
          dest[x] = Rgb(line[3 * x + 2], line[3 * x + 1], line[3 * x]);
          break;
        // Only 32 bits can arrive here, as ValidBitCount refused the other counts. Bits outside
        // the three masks are ignored and the pixel becomes opaque.
        default: {
          std::uint32_t p = ReadU32LE(line + 4 * x);
          dest[x] = Rgb(red.Scale(p), green.Scale(p), blue.Scale(p));
          break;
        }
      }
    }
  }
  return out;
}

Result<DecodedBitmap> ReadBitmapFile(const std::string& fileName) {
  Bytes bytes;
  try {
    GuardedFile file;
    // A cause of 0 is replaced by the general one, so the failure always carries a cause.
    if (!file.OpenWithRetry(fileName, GuardedFile::kRead))
      return Failure{file.lastCause() != 0 ? file.lastCause() : platform::kCauseGeneric, fileName,
                     "The picture file cannot be opened."};
    bytes = file.ReadRest();
  } catch (const FileError& error) {
    return Failure{error.cause(), fileName, error.what()};
  }
  // DecodeBitmap gives no reason for a refusal, so damaged and unsupported pictures share one
  // message.
  std::optional<DecodedBitmap> decoded = DecodeBitmap(bytes);
  if (!decoded)
    return Failure{platform::kCauseInvalidFile, fileName,
                   "The picture file is not a bitmap of a layout this program reads."};
  // Without the move the whole pixel array would be copied into the result.
  return std::move(*decoded);
}

}  // namespace tallorex
