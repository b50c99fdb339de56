// Defaults, normalisation, derivation and the forward and inverse sample conversions of
// ConversionRecord.
#include "core/engine/sample_conversion.h"

#include <cmath>
#include <limits>

namespace tallorex {

namespace {

namespace layout = conversion_layout;
namespace ck = conversion_kind;

bool IsSpanKind(int kind) {
  return kind == ck::kCurrentLoop || kind == ck::kVoltageRange;
}

bool BlockIsValid(const ConversionRecord& r) {
  return r.blockFlag() == 1 && r.signMode() <= kMaxSignMode;
}

// The kind has to be set before this runs, because the bytes to clear are those of the block that
// belongs to the record's kind.
void ResetBlock(ConversionRecord& r) {
  const layout::PostProcessingBlock& b = r.block();
  for (std::size_t i = 0; i < b.clearedCount; ++i) r.setByteAt(b.cleared[i], 0);
  r.setSignMode(0);
  r.setBlockFlag(1);
}

// Kinds 0, 2, 5 and 6 share this default apart from kind and scale.
void LinearDefault(ConversionRecord& r, int kind, float scale) {
  r.setKind(static_cast<std::int8_t>(kind));
  r.setScale(scale);
  r.setOffset(0.0f);
  r.setByteAt(layout::kLinearSpare, 0);
  // A flag of 0 marks the block as not set up, so that the normalisation ending DefaultConversion
  // resets it, whatever the record held before.
  r.setI32At(layout::kOtherKindsBlock.flag, 0);
  r.setCalibrated(1);
}

void SpanDefault(ConversionRecord& r, int kind, float span) {
  r.setKind(static_cast<std::int8_t>(kind));
  r.setByteAt(layout::kSpanSpare, 0);
  r.setSpan(span);
  r.setI32At(layout::kSpanBlock.flag, 0);
  r.setCalibrated(1);
}

void CircularFlowDefault(ConversionRecord& r) {
  r.setKind(ck::kCircularFlow);
  r.setByteAt(layout::kFlowSpare, 0);
  r.setInches(0);
  r.setDiameter(1.0f);
  r.setDistance(1.0f);
  r.setProfileBase(1.0f);
  r.setProfileSlope(1.0f);
  r.setLossPercent(17.0f);
  r.setDivisor(1.0f);
  r.setI32At(layout::kCircularFlowBlock.flag, 0);
  r.setCalibrated(1);
}

// Litres per count of a flow through a circular section, in the suite's volume unit.
double CircularFlowScale(ConversionRecord& r, int volumeUnit) {
  double d1 = r.diameter();
  double d2 = r.distance();
  // Converts both lengths from inches to millimetres before they enter the profile and the area,
  // which work in millimetres.
  if (r.inches() != 0) {
    d1 *= 25.4;
    d2 *= 25.4;
  }
  const double profile = r.profileBase() - (d1 * 0.5 - d2) * r.profileSlope();
  if (r.divisor() == 0.0f) r.setDivisor(1.0f);
  // Area times the shares left after profile and loss. The default record gives a profile of 1 -
  // (0.5 - 1) * 1 = 1.5, so 0.7854 * 0.985 * 0.83 * 0.001, about 0.000642.
  double b = d1 * d1 * 3.1415926535 * 0.25 * (1.0 / r.divisor()) * ((100.0 - profile) * 0.01) *
             ((100.0 - r.lossPercent()) * 0.01) * 0.001;
  if (volumeUnit == 1) {
    b *= 3.7854;
  } else if (volumeUnit == 2) {
    b *= 4.54609;
  }
  return b;
}

// Both conditions count: in a block that was not set up, the switch and the shift may hold
// leftover bytes.
bool ZeroShiftApplies(const ConversionRecord& r) {
  return r.i32At(layout::kSpanBlock.flag) == 1 && r.zeroShiftOn() == 1;
}

}  // namespace

void DefaultConversion(ConversionRecord& record, int kind) {
  switch (kind) {
    case ck::kCircularFlow:
      CircularFlowDefault(record);
      break;
    case ck::kScaled:
      LinearDefault(record, kind, 0.1f);
      break;
    case ck::kCurrentLoop:
      SpanDefault(record, kind, 1600.0f);
      break;
    case ck::kVoltageRange:
      SpanDefault(record, kind, 2000.0f);
      break;
    case ck::kPeriodGauge:
    case ck::kPeriodCount:
      LinearDefault(record, kind, 1.0f);
      break;
    default:
      LinearDefault(record, ck::kLinear, 1.0f);
      break;
  }
  // Has to come last: it picks the block by the kind just set and finds the flag that the default
  // left at 0.
  NormaliseConversion(record);
}

ConversionRecord DefaultConversion(int kind) {
  ConversionRecord r;
  DefaultConversion(r, kind);
  return r;
}

ConversionRecord DefaultConversionForInputType(int inputType) {
  const bool scaled = inputType == 0 || inputType == 2 || inputType == 3;
  return DefaultConversion(scaled ? ck::kScaled : ck::kLinear);
}

void NormaliseConversion(ConversionRecord& record) {
  if (!IsSpanKind(record.kind())) {
    if (!BlockIsValid(record)) ResetBlock(record);
    return;
  }
  if (!BlockIsValid(record)) {
    ResetBlock(record);
    record.setZeroShiftOn(1);
    record.setZeroShift(0.0f);
  }
  // A valid block with the switch off may hold an old shift. It is cleared as the switch goes on,
  // because a shift of 0 leaves the factors as they were without one.
  if (record.zeroShiftOn() != 1) {
    record.setZeroShiftOn(1);
    record.setZeroShift(0.0f);
  }
}

ConversionFactors ConversionParameters(ConversionRecord& record, int volumeUnit) {
  double b = 1.0;
  double a = 0.0;
  const int kind = record.kind();
  switch (kind) {
    case ck::kLinear:
      if (record.scale() == 0.0f) record.setScale(1.0f);
      b = record.scale();
      a = record.offset();
      break;
    case ck::kScaled:
      b = record.scale();
      a = record.offset();
      break;
    case ck::kPeriodGauge:
    case ck::kPeriodCount:
      record.setCalibrated(0);
      b = record.scale();
      a = record.offset();
      break;
    case ck::kCircularFlow:
      b = CircularFlowScale(record, volumeUnit);
      a = 0.0;
      break;
    case ck::kCurrentLoop: {
      record.setCalibrated(1);
      const double span = record.span();
      b = span * 0.000625;
      a = -span * 0.25;
      // The shift is the value at raw 400 and the span the value at raw 2000. With span 1600 and
      // shift 100, b = 0.9375 and a = -275, so raw 400 gives 100 and raw 2000 gives 1600.
      if (ZeroShiftApplies(record)) {
        const double shift = record.zeroShift();
        const double e = span - shift;
        b = e * 0.000625;
        a = shift - e * 0.25;
      }
      break;
    }
    case ck::kVoltageRange: {
      record.setCalibrated(1);
      const double range = (record.rangeBit() & 1) != 0 ? 1000.0 : 2000.0;
      const double span = record.span();
      b = span / range;
      a = 0.0;
      // Raw 0 now gives the shift and a full-range raw still gives the span: span 500 and shift
      // 100 over 1000 make b = 0.4 and a = 100.
      if (ZeroShiftApplies(record)) {
        const double shift = record.zeroShift();
        b = (span - shift) / range;
        a = shift;
      }
      break;
    }
    default:
      break;
  }

  ConversionFactors f;
  // The gauge factor multiplies the period formula; it is neither inverted nor calibrated.
  if (kind == ck::kPeriodGauge) {
    // Here `divisor` carries the factor itself, not its reciprocal; PeriodGaugeValue multiplies by
    // it and InvertSample divides by it.
    f.divisor = static_cast<float>(b);
    f.offset = static_cast<float>(a);
    return f;
  }
  // A scale or span of 0 would make the reciprocal infinite; the record itself keeps its zero.
  if (b == 0.0) b = 1.0;
  f.divisor = static_cast<float>(1.0 / b);
  f.offset = static_cast<float>(a);
  if (record.calibrated() == 1) {
    if (record.gain() == 0.0f) record.setGain(1.0f);
    f.divisor = f.divisor * record.gain();
    // Uses the divisor after the gain, which makes the result (raw - zero) / D + O. With D = 10,
    // gain 2, zero 5 and O = 1, the factors become 20 and 0.75, and raw 45 gives 3.
    f.offset = f.offset - record.zero() / f.divisor;
  }
  return f;
}

SampleConverter::SampleConverter(ConversionFactors factors, const ConversionRecord& record)
    : kind_(record.kind()),
      divisor_(factors.divisor),
      offset_(factors.offset),
      signMode_(SignMode::kNone) {
  // The period kinds take the reference reading for a raw 0; a reference of 0 means 1.
  if ((kind_ == ck::kPeriodGauge || kind_ == ck::kPeriodCount) && offset_ == 0.0f) offset_ = 1.0f;
  // The stored sign mode is taken from a valid block alone, so that the cast yields a known mode;
  // otherwise the sign step does nothing.
  if (BlockIsValid(record)) signMode_ = static_cast<SignMode>(record.signMode());
}

void SampleConverter::ConvertAll(std::span<const double> raw, float* out) const {
  ConvertEach(raw.size(), [raw](std::size_t i) { return raw[i]; }, out);
}

float SampleConverter::PeriodGaugeValue(float raw) const {
  // Squares in double precision, so that no finite raw value or reference makes a divisor of 0.
  const double x = PeriodCount(raw);
  // Equal period and reference give 0. A reference of 80 and a period count of 100 give 1562.5 -
  // 1000 = 562.5, times the factor.
  const double reference = offset_;
  return static_cast<float>(divisor_ *
                            (10000000.0 / (reference * reference) - 10000000.0 / (x * x)));
}

double InvertSample(float value, float divisor, float offset, int kind, int dataType) {
  const SampleElement element = SampleElementOf(dataType);
  if (element == SampleElement::kFloat32) return value;

  double raw;
  if (kind == ck::kPeriodCount) {
    raw = value * 78643200.0f * 1e-7f;
  } else if (kind == ck::kPeriodGauge) {
    // The same rule as in the SampleConverter constructor, so that both directions use one
    // reference.
    const double reference = offset == 0.0f ? 1.0 : offset;
    // Solves the gauge formula for the period count, then turns it into raw counts: value 562.5
    // with factor 1 and reference 80 gives 100, then about 786.4. A negative number under the root
    // gives NaN.
    raw = std::sqrt(10000000.0 /
                    (10000000.0 / (reference * reference) - static_cast<double>(value) / divisor)) *
          78643200.0 * 1e-7;
  } else {
    raw = (value - offset) * divisor;
  }

  // Has to precede the limits below, since comparisons with NaN are false and would let it
  // through.
  if (std::isnan(raw)) return 0.0;
  // Adding half away from zero before cutting off the fraction turns 2.5 into 3 and -2.5 into -3.
  raw = raw >= 0.0 ? std::trunc(raw + 0.5) : std::trunc(raw - 0.5);
  const double low = element == SampleElement::kInt32 ? std::numeric_limits<std::int32_t>::min()
                                                      : std::numeric_limits<std::int16_t>::min();
  const double high = element == SampleElement::kInt32 ? std::numeric_limits<std::int32_t>::max()
                                                       : std::numeric_limits<std::int16_t>::max();
  // Limits come after rounding, so 32767.6 rounds to 32768 and is stored as 32767 in 16 bits.
  // Infinities end at the limits too.
  return raw < low ? low : (raw > high ? high : raw);
}

}  // namespace tallorex
