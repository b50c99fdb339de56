// Small ".bmp" files built in code for the tests of the picture decoder and of its Qt images:
// the header fields as plain values, and three pictures whose pixels are known.
#pragma once

#include <cstdint>
#include <vector>

#include "core/base/coding.h"

namespace tallorex::test {

struct BmpFields {
  std::int32_t width = 0;
  std::int32_t height = 0;  // negative: top-down
  std::uint16_t bitCount = 24;
  std::uint32_t compression = 0;
  std::uint32_t coloursUsed = 0;
  std::uint32_t headerSize = 40;
  std::vector<std::uint32_t> table;  // 0xRRGGBB, written as blue, green, red, 0
  std::vector<std::uint32_t> masks;  // written after a 40-byte header, else inside the header
  Bytes pixels;                      // the pixel data exactly as stored
};

inline Bytes MakeBmp(const BmpFields& fields) {
  Bytes info;
  PutU32LE(info, fields.headerSize);
  PutI32LE(info, fields.width);
  PutI32LE(info, fields.height);
  PutU16LE(info, 1);
  PutU16LE(info, fields.bitCount);
  PutU32LE(info, fields.compression);
  PutU32LE(info, static_cast<std::uint32_t>(fields.pixels.size()));
  PutI32LE(info, 2835);
  PutI32LE(info, 2835);
  PutU32LE(info, fields.coloursUsed);
  PutU32LE(info, 0);
  if (fields.headerSize > 40) {
    for (std::uint32_t m : fields.masks) PutU32LE(info, m);
    info.resize(fields.headerSize, 0);
  } else {
    for (std::uint32_t m : fields.masks) PutU32LE(info, m);
  }
  for (std::uint32_t c : fields.table) {
    PutU8(info, static_cast<std::uint8_t>(c));
    PutU8(info, static_cast<std::uint8_t>(c >> 8));
    PutU8(info, static_cast<std::uint8_t>(c >> 16));
    PutU8(info, 0);
  }
  Bytes file{'B', 'M'};
  PutU32LE(file, static_cast<std::uint32_t>(14 + info.size() + fields.pixels.size()));
  PutU32LE(file, 0);
  PutU32LE(file, static_cast<std::uint32_t>(14 + info.size()));
  PutBytes(file, info);
  PutBytes(file, fields.pixels);
  return file;
}

constexpr std::uint32_t Opaque(std::uint32_t rgb) {
  return 0xff000000u | rgb;
}

// 3 x 2 picture, 24 bits, bottom row first in the file: top row red, green, blue; bottom row
// white, black, grey.
inline BmpFields TrueColour() {
  BmpFields fields;
  fields.width = 3;
  fields.height = 2;
  fields.pixels = {0xff, 0xff, 0xff, 0, 0,    0, 0x80, 0x80, 0x80, 0, 0, 0,
                   0,    0,    0xff, 0, 0xff, 0, 0xff, 0,    0,    0, 0, 0};
  return fields;
}

inline const std::vector<std::uint32_t> kTrueColourPixels{Opaque(0xff0000), Opaque(0x00ff00),
                                                   Opaque(0x0000ff), Opaque(0xffffff),
                                                   Opaque(0x000000), Opaque(0x808080)};

// 4 x 2 picture, 8 bits with three colours; index 7 is past the table.
inline BmpFields Indexed8() {
  BmpFields fields;
  fields.width = 4;
  fields.height = 2;
  fields.bitCount = 8;
  fields.coloursUsed = 3;
  fields.table = {0x102030, 0xa0b0c0, 0xff8800};
  fields.pixels = {0, 1, 2, 7, 2, 2, 1, 0};
  return fields;
}

// 5 x 3 picture in run-length codes of 8 bits: a run, an end of row, literal pixels, a move.
inline BmpFields RunLength8() {
  BmpFields fields;
  fields.width = 5;
  fields.height = 3;
  fields.bitCount = 8;
  fields.compression = 1;
  fields.coloursUsed = 3;
  fields.table = {0x000000, 0x00ff00, 0x0000ff};
  fields.pixels = {
      5, 1,              // bottom row: five of colour 1
      0, 0,              // end of row
      0, 3, 2, 1, 2, 0,  // literal 2 1 2, padded to even
      0, 2, 1, 1,        // move right 1, up 1: row 2, x 4
      1, 2,              // one of colour 2 at the top right
      0, 1,              // end of picture
  };
  return fields;
}

inline const std::vector<std::uint32_t> kRunLength8Pixels{
    Opaque(0x000000), Opaque(0x000000), Opaque(0x000000), Opaque(0x000000), Opaque(0x0000ff),
    Opaque(0x0000ff), Opaque(0x00ff00), Opaque(0x0000ff), Opaque(0x000000), Opaque(0x000000),
    Opaque(0x00ff00), Opaque(0x00ff00), Opaque(0x00ff00), Opaque(0x00ff00), Opaque(0x00ff00)};

}  // namespace tallorex::test
