// Conversion of raw logger samples to engineering values and back through a ConversionRecord:
// the default records, their normalisation, the divisor and offset derived once per file set,
// and the per-sample forward and inverse conversions.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/datastore/conversion_record.h"

namespace tallorex {

// Fills the fields of `kind`'s default into the record (a kind outside 1..6 gets the kind-0
// default) and normalises it. Only the default's fields are written, so start from a zero-filled
// record for the documented default.
void DefaultConversion(ConversionRecord& record, int kind);
// A zero-filled record given the default of `kind`.
ConversionRecord DefaultConversion(int kind);
// The record of a header that carries none: kind 2 for input types 0, 2 and 3, kind 0 otherwise.
ConversionRecord DefaultConversionForInputType(int inputType);

// Makes the post-processing block of the record's kind valid: a block whose flag is not 1 or
// whose sign mode is unknown is reset to sign mode 0; kinds 3 and 4 always end with the zero
// shift switched on.
void NormaliseConversion(ConversionRecord& record);

// Divisor D and offset O of a record: a sample converts as raw / D + O for the linear kinds.
struct ConversionFactors {
  float divisor = 1.0f;
  float offset = 0.0f;
};

// Derives D and O. Writes back into the record what the derivation settles: a zero scale of
// kind 0, a zero kind-1 divisor and a zero gain become 1.0, and `calibrated` is forced to 0 for
// kinds 5 and 6 and to 1 for kinds 3 and 4. `volumeUnit` is the suite's volume-unit setting;
// 1 and 2 scale kind-1 flows by 3.7854 and 4.54609.
ConversionFactors ConversionParameters(ConversionRecord& record, int volumeUnit);

// Converts samples of one file set: built once from the set's record and factors, so each
// sample costs a multiply or two and the sign step.
class SampleConverter {
 public:
  SampleConverter(ConversionFactors factors, const ConversionRecord& record);

  // The samples of a whole buffer (integers as their signed values), each as the call below
  // converts it after narrowing to float; `out` has room for raw.size() values.
  void ConvertAll(std::span<const double> raw, float* out) const;
  // The same for `count` samples, sample i given by element(i) as any number type. `out` may
  // hold the samples themselves: each is taken before its result is written.
  template <typename Element>
  void ConvertEach(std::size_t count, Element element, float* out) const {
    if (kind_ != conversion_kind::kPeriodGauge && kind_ != conversion_kind::kPeriodCount &&
        signMode_ == SignMode::kNone) {
      // The common case without a branch per sample. The samples go through a block of a
      // fixed length of the function's own, which the compiler divides on vector registers at
      // every optimisation level: a loop of unknown length whose output might overlap its
      // input it leaves to one division at a time at -O2. Each sample takes the same steps.
      const float divisor = divisor_, offset = offset_;
      constexpr std::size_t kBlock = 16;
      std::size_t i = 0;
      for (; i + kBlock <= count; i += kBlock) {
        std::array<float, kBlock> block;
        for (std::size_t k = 0; k < kBlock; ++k) block[k] = static_cast<float>(element(i + k));
        for (std::size_t k = 0; k < kBlock; ++k) out[i + k] = block[k] / divisor + offset;
      }
      for (; i < count; ++i) out[i] = static_cast<float>(element(i)) / divisor + offset;
      return;
    }
    for (std::size_t i = 0; i < count; ++i) out[i] = (*this)(static_cast<float>(element(i)));
  }

  // Integer raw samples are passed as their signed value.
  float operator()(float raw) const {
    float value;
    if (kind_ == conversion_kind::kPeriodGauge) {
      value = PeriodGaugeValue(raw == 0.0f ? offset_ : raw);
    } else if (kind_ == conversion_kind::kPeriodCount) {
      value = PeriodCount(raw == 0.0f ? offset_ : raw);
    } else {
      value = raw / divisor_ + offset_;
    }
    return ApplySign(value);
  }

 private:
  // Counts of a 78 643 200 Hz period clock: 10^7 * 1.2715658e-8 = 10^7 / 78 643 200.
  static float PeriodCount(float raw) { return raw * 10000000.0f * 1.2715658e-8f; }
  float PeriodGaugeValue(float raw) const;
  float ApplySign(float value) const {
    switch (signMode_) {
      case SignMode::kNone:
        return value;
      case SignMode::kNegativeToZero:
        return value < 0.0f ? 0.0f : value;
      case SignMode::kPositiveToZero:
        return value > 0.0f ? 0.0f : value;
      case SignMode::kNegativeNegated:
        return value < 0.0f ? -value : value;
      case SignMode::kPositiveNegated:
        return value > 0.0f ? -value : value;
    }
    return value;
  }

  int kind_;
  float divisor_;
  float offset_;  // for kinds 5 and 6 the reference reading, never 0
  SignMode signMode_;
};

// One sample through the record's kind and sign mode. For a whole set, build a SampleConverter
// once instead.
inline float ConvertSample(float raw, float divisor, float offset, const ConversionRecord& record) {
  return SampleConverter({divisor, offset}, record)(raw);
}

// How the elements of a data file with a given data type code are stored.
enum class SampleElement { kInt16, kInt32, kFloat32 };
constexpr SampleElement SampleElementOf(int dataType) {
  if (dataType == 33 || dataType == 113) return SampleElement::kFloat32;
  if (dataType == 5 || dataType == 85) return SampleElement::kInt32;
  return SampleElement::kInt16;
}

// The raw sample that converts to `value` (without the sign step). Float data gets the value
// itself. Integer data gets an integral value, rounded half away from zero and limited to the
// range of the element type, so that it can always be stored; a value no raw sample reaches (not
// a number) gives 0.
double InvertSample(float value, float divisor, float offset, int kind, int dataType);

}  // namespace tallorex
