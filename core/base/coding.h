// Little-endian encoding and decoding of the suite's binary fields, and a bounds-checked reader.
// Every binary format of the suite goes through these helpers; no struct is ever copied raw.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tallorex {

using Bytes = std::vector<std::uint8_t>;
using ByteSpan = std::span<const std::uint8_t>;

// The raw readers and writers below check no bounds: the caller must provide as many bytes as the
// field is wide. They work byte by byte, so p needs no alignment and the machine's own byte order
// does not matter.
inline std::uint8_t ReadU8(const std::uint8_t* p) { return p[0]; }
inline std::int8_t ReadI8(const std::uint8_t* p) { return static_cast<std::int8_t>(p[0]); }
inline std::uint16_t ReadU16LE(const std::uint8_t* p) {
  // The low byte comes first: 34 12 reads as 0x1234.
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::int16_t ReadI16LE(const std::uint8_t* p) {
  // The cast keeps the bits and changes only their meaning: FF FF is 65535 unsigned and -1 here.
  return static_cast<std::int16_t>(ReadU16LE(p));
}
inline std::uint32_t ReadU32LE(const std::uint8_t* p) {
  // Each byte is made unsigned 32-bit before its shift; as a plain int, a top byte of 0x80 or more
  // would run into the sign bit.
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::int32_t ReadI32LE(const std::uint8_t* p) {
  return static_cast<std::int32_t>(ReadU32LE(p));
}
inline std::uint64_t ReadU64LE(const std::uint8_t* p) {
  // The high half is widened before the shift, because shifting a 32-bit value by 32 is undefined.
  return static_cast<std::uint64_t>(ReadU32LE(p)) |
         (static_cast<std::uint64_t>(ReadU32LE(p + 4)) << 32);
}
// Takes over the bit pattern without converting the number: 00 00 80 3F reads as 1.0.
inline float ReadF32LE(const std::uint8_t* p) { return std::bit_cast<float>(ReadU32LE(p)); }
inline double ReadF64LE(const std::uint8_t* p) { return std::bit_cast<double>(ReadU64LE(p)); }

inline void WriteU8(std::uint8_t* p, std::uint8_t v) { p[0] = v; }
inline void WriteU16LE(std::uint8_t* p, std::uint16_t v) {
  // The cast keeps just the low eight bits, so 0x1234 is stored as 34 then 12.
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void WriteI16LE(std::uint8_t* p, std::int16_t v) {
  WriteU16LE(p, static_cast<std::uint16_t>(v));
}
inline void WriteU32LE(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void WriteI32LE(std::uint8_t* p, std::int32_t v) {
  WriteU32LE(p, static_cast<std::uint32_t>(v));
}
inline void WriteU64LE(std::uint8_t* p, std::uint64_t v) {
  // The low half goes first, matching ReadU64LE.
  WriteU32LE(p, static_cast<std::uint32_t>(v));
  WriteU32LE(p + 4, static_cast<std::uint32_t>(v >> 32));
}
inline void WriteF32LE(std::uint8_t* p, float v) { WriteU32LE(p, std::bit_cast<std::uint32_t>(v)); }
inline void WriteF64LE(std::uint8_t* p, double v) {
  WriteU64LE(p, std::bit_cast<std::uint64_t>(v));
}

// Appending writers for building a file image in memory.
inline void PutU8(Bytes& out, std::uint8_t v) { out.push_back(v); }
// Appending may move the vector's storage, so pointers and spans into `out` must not be kept
// across the Put calls.
inline void PutU16LE(Bytes& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void PutI16LE(Bytes& out, std::int16_t v) { PutU16LE(out, static_cast<std::uint16_t>(v)); }
inline void PutU32LE(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
inline void PutI32LE(Bytes& out, std::int32_t v) { PutU32LE(out, static_cast<std::uint32_t>(v)); }
inline void PutF32LE(Bytes& out, float v) { PutU32LE(out, std::bit_cast<std::uint32_t>(v)); }
inline void PutF64LE(Bytes& out, double v) {
  std::uint64_t u = std::bit_cast<std::uint64_t>(v);
  // Two 32-bit halves, low one first, give the same eight bytes as WriteF64LE.
  PutU32LE(out, static_cast<std::uint32_t>(u));
  PutU32LE(out, static_cast<std::uint32_t>(u >> 32));
}
// `bytes` must not be a view of `out` itself, since a vector cannot insert a range of its own
// elements.
inline void PutBytes(Bytes& out, ByteSpan bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

// Text of a fixed-width field: the characters before the first NUL, never more than the width.
inline std::string ReadFixedText(const std::uint8_t* p, std::size_t width) {
  // A field filled to its full width has no NUL; the width test comes first, so the byte after the
  // field is not read.
  std::size_t n = 0;
  while (n < width && p[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(p), n);
}
// Writes a text into a fixed-width field, cut to width - 1 characters so that a NUL always ends
// it; the rest of the field is zero-filled.
inline void WriteFixedText(std::uint8_t* p, std::size_t width, std::string_view text) {
  // There is no room even for the NUL, and width - 1 below would wrap to a huge number.
  if (width == 0) return;
  // A width of 4 stores "ABCDE" as "ABC" and a NUL.
  std::size_t n = text.size() < width - 1 ? text.size() : width - 1;
  std::memcpy(p, text.data(), n);
  std::memset(p + n, 0, width - n);
}
inline void PutFixedText(Bytes& out, std::size_t width, std::string_view text) {
  // The offset is taken before the resize and the pointer after it, because growing may move the
  // storage.
  std::size_t at = out.size();
  out.resize(at + width);
  WriteFixedText(out.data() + at, width, text);
}

// Reads fields from a byte span front to back; every read fails (returns false and leaves the
// destination alone) when too few bytes remain.
class ByteReader {
 public:
  // Keeps a view, not a copy, so the bytes must outlive the reader.
  explicit ByteReader(ByteSpan data) : data_(data) {}

  std::size_t position() const { return pos_; }
  std::size_t remaining() const { return data_.size() - pos_; }
  bool AtEnd() const { return pos_ >= data_.size(); }
  // Compares with what is left instead of adding n to the position, so a huge n cannot overflow
  // the test.
  bool Has(std::size_t n) const { return remaining() >= n; }
  const std::uint8_t* current() const { return data_.data() + pos_; }

  bool Skip(std::size_t n) {
    if (!Has(n)) return false;
    pos_ += n;
    return true;
  }
  bool Seek(std::size_t at) {
    // The end itself is a valid place to seek to; AtEnd then holds. Seeking backwards is allowed
    // too.
    if (at > data_.size()) return false;
    pos_ = at;
    return true;
  }
  // In each of these calls the count must equal the width its read function takes, since Get
  // checks nothing else.
  bool U8(std::uint8_t& v) { return Get(1, v, ReadU8); }
  bool I8(std::int8_t& v) { return Get(1, v, ReadI8); }
  bool U16(std::uint16_t& v) { return Get(2, v, ReadU16LE); }
  bool I16(std::int16_t& v) { return Get(2, v, ReadI16LE); }
  bool U32(std::uint32_t& v) { return Get(4, v, ReadU32LE); }
  bool I32(std::int32_t& v) { return Get(4, v, ReadI32LE); }
  bool F32(float& v) { return Get(4, v, ReadF32LE); }
  bool F64(double& v) { return Get(8, v, ReadF64LE); }
  bool Text(std::size_t width, std::string& v) {
    if (!Has(width)) return false;
    v = ReadFixedText(current(), width);
    // Moves past the whole field wherever the NUL stood: "AB" in a field of width 8 still uses up
    // 8 bytes.
    pos_ += width;
    return true;
  }
  bool Span(std::size_t n, ByteSpan& v) {
    if (!Has(n)) return false;
    // A view into the reader's own data, valid only as long as those bytes are.
    v = data_.subspan(pos_, n);
    pos_ += n;
    return true;
  }

 private:
  template <typename T, typename F>
  bool Get(std::size_t n, T& v, F read) {
    // Checked before anything changes, so a failed read leaves both the value and the position as
    // they were.
    if (!Has(n)) return false;
    v = read(data_.data() + pos_);
    pos_ += n;
    return true;
  }

  ByteSpan data_;
  // Never beyond data_.size(), as each move is checked first; remaining() relies on this, because
  // its unsigned subtraction would otherwise wrap.
  std::size_t pos_ = 0;
};

}  // namespace tallorex
