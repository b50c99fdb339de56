// The 90-byte per-channel record that says how raw logger samples become engineering values:
// its layout, and typed access to the fields of each conversion kind over the stored bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "core/base/coding.h"

namespace tallorex {

// Conversion kinds as stored in the record's kind byte; any other value converts by identity.
namespace conversion_kind {
inline constexpr int kLinear = 0;        // scale and offset, scale 0 taken as 1
inline constexpr int kCircularFlow = 1;  // flow through a circular section
inline constexpr int kScaled = 2;        // scale and offset, defaults to tenths
inline constexpr int kCurrentLoop = 3;   // 4-20 mA loop over a span
inline constexpr int kVoltageRange = 4;  // voltage range over a span
inline constexpr int kPeriodGauge = 5;   // clock-count period through a gauge factor
inline constexpr int kPeriodCount = 6;   // clock-count period as it is
}  // namespace conversion_kind

// Byte offsets inside the record. Floats are IEEE single precision, little-endian.
namespace conversion_layout {
inline constexpr std::size_t kRecordSize = 90;

// Shared by every kind.
inline constexpr std::size_t kCalibrated = 0;    // u8: 1 = apply gain and zero after the kind
inline constexpr std::size_t kGain = 2;          // f32: calibration gain, 0 read as 1
inline constexpr std::size_t kZero = 6;          // f32: calibration zero in raw units
inline constexpr std::size_t kKind = 10;         // s8: conversion kind
inline constexpr std::size_t kScale = 12;        // f32: units per count; gauge factor for kind 5
inline constexpr std::size_t kOffset = 16;       // f32: engineering offset; reference for 5 and 6
inline constexpr std::size_t kLinearSpare = 20;  // u8: cleared by the linear defaults

// Kind 1, flow from a circular section.
inline constexpr std::size_t kInches = 12;        // u8: non-zero = lengths in inches
inline constexpr std::size_t kDiameter = 14;      // f32
inline constexpr std::size_t kDistance = 18;      // f32
inline constexpr std::size_t kProfileBase = 22;   // f32
inline constexpr std::size_t kProfileSlope = 26;  // f32
inline constexpr std::size_t kLossPercent = 30;   // f32
inline constexpr std::size_t kDivisor = 34;       // f32: 0 read as 1
inline constexpr std::size_t kFlowSpare = 38;     // u8: cleared by the kind-1 default

// Kinds 3 and 4, a span over a loop or a voltage range.
inline constexpr std::size_t kSpan = 12;         // f32
inline constexpr std::size_t kSpanSpare = 16;    // u8: cleared by the defaults and upgrades
inline constexpr std::size_t kZeroShiftOn = 62;  // u8: must read 1
inline constexpr std::size_t kRangeBit = 66;     // u8: bit 0 set = kind-4 range of 1000
inline constexpr std::size_t kZeroShift = 68;    // f32

// The post-processing block of a kind group: a flag that must read 1, the sign mode, and the
// other bytes of the block that a reset clears.
struct PostProcessingBlock {
  std::size_t flag;      // s32
  std::size_t signMode;  // u8, see SignMode
  std::array<std::size_t, 6> cleared;
  std::size_t clearedCount;
};
inline constexpr PostProcessingBlock kCircularFlowBlock{80, 89, {78, 84, 85, 86, 87, 88}, 6};
inline constexpr PostProcessingBlock kSpanBlock{58, 67, {56, 63, 64, 65, 66, 0}, 5};
inline constexpr PostProcessingBlock kOtherKindsBlock{62, 71, {60, 66, 67, 68, 69, 70}, 6};

// Kind 1 has its own block, kinds 3 and 4 share one, every other value (also unknown kinds)
// uses the third.
constexpr const PostProcessingBlock& PostProcessingBlockFor(int kind) {
  if (kind == conversion_kind::kCircularFlow) return kCircularFlowBlock;
  if (kind == conversion_kind::kCurrentLoop || kind == conversion_kind::kVoltageRange) {
    return kSpanBlock;
  }
  return kOtherKindsBlock;
}
}  // namespace conversion_layout

// What the post-processing does with the sign of a converted value.
enum class SignMode : std::uint8_t {
  kNone = 0,
  kNegativeToZero = 1,
  kPositiveToZero = 2,
  kNegativeNegated = 3,  // absolute value
  kPositiveNegated = 4,
};
inline constexpr std::uint8_t kMaxSignMode = 4;

// Holds the record's 90 bytes as stored; the accessors decode and encode single fields, so bytes
// that no field names travel unchanged from parse to write. The fields of different kinds
// overlap: read those of the record's kind.
class ConversionRecord {
 public:
  using Storage = std::array<std::uint8_t, conversion_layout::kRecordSize>;

  // All bytes zero.
  ConversionRecord() = default;
  explicit ConversionRecord(const Storage& bytes) : bytes_(bytes) {}

  // The record stored at `offset` of `data`; none when fewer than 90 bytes are there.
  static std::optional<ConversionRecord> Parse(ByteSpan data, std::size_t offset = 0) {
    if (offset > data.size() || data.size() - offset < conversion_layout::kRecordSize) {
      return std::nullopt;
    }
    ConversionRecord r;
    for (std::size_t i = 0; i < conversion_layout::kRecordSize; ++i) r.bytes_[i] = data[offset + i];
    return r;
  }
  // Writes the 90 bytes at `offset` of `out`; false (nothing written) when they do not fit.
  bool WriteTo(std::span<std::uint8_t> out, std::size_t offset = 0) const {
    if (offset > out.size() || out.size() - offset < conversion_layout::kRecordSize) return false;
    for (std::size_t i = 0; i < conversion_layout::kRecordSize; ++i) out[offset + i] = bytes_[i];
    return true;
  }
  void AppendTo(Bytes& out) const { out.insert(out.end(), bytes_.begin(), bytes_.end()); }
  ByteSpan bytes() const { return ByteSpan(bytes_); }

  // Shared fields.
  std::uint8_t calibrated() const { return u8(conversion_layout::kCalibrated); }
  void setCalibrated(std::uint8_t v) { setU8(conversion_layout::kCalibrated, v); }
  float gain() const { return f32(conversion_layout::kGain); }
  void setGain(float v) { setF32(conversion_layout::kGain, v); }
  float zero() const { return f32(conversion_layout::kZero); }
  void setZero(float v) { setF32(conversion_layout::kZero, v); }
  int kind() const { return ReadI8(&bytes_[conversion_layout::kKind]); }
  void setKind(std::int8_t v) { setU8(conversion_layout::kKind, static_cast<std::uint8_t>(v)); }
  float scale() const { return f32(conversion_layout::kScale); }
  void setScale(float v) { setF32(conversion_layout::kScale, v); }
  float offset() const { return f32(conversion_layout::kOffset); }
  void setOffset(float v) { setF32(conversion_layout::kOffset, v); }

  // Kind 1.
  std::uint8_t inches() const { return u8(conversion_layout::kInches); }
  void setInches(std::uint8_t v) { setU8(conversion_layout::kInches, v); }
  float diameter() const { return f32(conversion_layout::kDiameter); }
  void setDiameter(float v) { setF32(conversion_layout::kDiameter, v); }
  float distance() const { return f32(conversion_layout::kDistance); }
  void setDistance(float v) { setF32(conversion_layout::kDistance, v); }
  float profileBase() const { return f32(conversion_layout::kProfileBase); }
  void setProfileBase(float v) { setF32(conversion_layout::kProfileBase, v); }
  float profileSlope() const { return f32(conversion_layout::kProfileSlope); }
  void setProfileSlope(float v) { setF32(conversion_layout::kProfileSlope, v); }
  float lossPercent() const { return f32(conversion_layout::kLossPercent); }
  void setLossPercent(float v) { setF32(conversion_layout::kLossPercent, v); }
  float divisor() const { return f32(conversion_layout::kDivisor); }
  void setDivisor(float v) { setF32(conversion_layout::kDivisor, v); }

  // Kinds 3 and 4.
  float span() const { return f32(conversion_layout::kSpan); }
  void setSpan(float v) { setF32(conversion_layout::kSpan, v); }
  std::uint8_t zeroShiftOn() const { return u8(conversion_layout::kZeroShiftOn); }
  void setZeroShiftOn(std::uint8_t v) { setU8(conversion_layout::kZeroShiftOn, v); }
  float zeroShift() const { return f32(conversion_layout::kZeroShift); }
  void setZeroShift(float v) { setF32(conversion_layout::kZeroShift, v); }
  std::uint8_t rangeBit() const { return u8(conversion_layout::kRangeBit); }
  void setRangeBit(std::uint8_t v) { setU8(conversion_layout::kRangeBit, v); }

  // The post-processing block of the record's current kind.
  const conversion_layout::PostProcessingBlock& block() const {
    return conversion_layout::PostProcessingBlockFor(kind());
  }
  std::int32_t blockFlag() const { return ReadI32LE(&bytes_[block().flag]); }
  void setBlockFlag(std::int32_t v) { WriteI32LE(&bytes_[block().flag], v); }
  std::uint8_t signMode() const { return u8(block().signMode); }
  void setSignMode(std::uint8_t v) { setU8(block().signMode, v); }

  // Single bytes by offset, for the bytes no field names; offsets past the record read 0 and
  // are not written.
  std::uint8_t byteAt(std::size_t at) const { return at < bytes_.size() ? bytes_[at] : 0; }
  void setByteAt(std::size_t at, std::uint8_t v) {
    if (at < bytes_.size()) bytes_[at] = v;
  }
  std::int32_t i32At(std::size_t at) const {
    return at <= bytes_.size() - 4 ? ReadI32LE(&bytes_[at]) : 0;
  }
  void setI32At(std::size_t at, std::int32_t v) {
    if (at <= bytes_.size() - 4) WriteI32LE(&bytes_[at], v);
  }

  friend bool operator==(const ConversionRecord&, const ConversionRecord&) = default;

 private:
  // Named offsets are compile-time constants inside the record, so these need no checks.
  std::uint8_t u8(std::size_t at) const { return bytes_[at]; }
  void setU8(std::size_t at, std::uint8_t v) { bytes_[at] = v; }
  float f32(std::size_t at) const { return ReadF32LE(&bytes_[at]); }
  void setF32(std::size_t at, float v) { WriteF32LE(&bytes_[at], v); }

  Storage bytes_{};
};

}  // namespace tallorex
