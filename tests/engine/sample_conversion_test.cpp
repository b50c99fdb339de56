// Default records, normalisation, the divisor and offset of each kind, the forward conversion
// with its sign modes and the inverse conversion with its rounding.
#include "core/engine/sample_conversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace tallorex {
namespace {

namespace layout = conversion_layout;

// Names parameterised cases after their `name` member.
struct CaseName {
  // GoogleTest calls this once for each parameter while it registers the suite, so any case struct
  // with a `name` member works. The names become part of the test names: they must be unique
  // within one instantiation and hold only letters, digits and underscores.
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& param) const {
    return param.param.name;
  }
};

// Starts from the default record of the kind and applies the edit on top. The check for an empty
// function matters, because calling an empty std::function throws; cases that give `{}` as their
// edit therefore get the plain default.
ConversionRecord Record(int kind, const std::function<void(ConversionRecord&)>& edit = {}) {
  ConversionRecord r = DefaultConversion(kind);
  if (edit) edit(r);
  return r;
}

// The record is taken by value because ConversionParameters writes settled values back into it,
// and ConvertSample must see that settled copy while the caller's record stays as it was. The
// factors have to be derived first. For the default of kind 2 the divisor is 10 and the offset 0,
// so raw 1234 gives 123.4.
float Convert(ConversionRecord r, float raw, int volumeUnit = 0) {
  const ConversionFactors f = ConversionParameters(r, volumeUnit);
  return ConvertSample(raw, f.divisor, f.offset, r);
}

// ---- Defaults ----

struct DefaultCase {
  int requested;
  // The kind the finished record carries. It differs from the requested one for 7 and -1, which
  // lie outside 0 to 6 and fall back to kind 0.
  int kind;
  std::function<void(const ConversionRecord&)> check;
};

TEST(DefaultConversionTest, FillsEachKindAndLeavesAValidBlock) {
  const DefaultCase cases[] = {
      {0, 0,
       [](const ConversionRecord& r) {
         EXPECT_EQ(r.scale(), 1.0f);
         EXPECT_EQ(r.offset(), 0.0f);
       }},
      {1, 1,
       [](const ConversionRecord& r) {
         EXPECT_EQ(r.inches(), 0);
         EXPECT_EQ(r.diameter(), 1.0f);
         EXPECT_EQ(r.distance(), 1.0f);
         EXPECT_EQ(r.profileBase(), 1.0f);
         EXPECT_EQ(r.profileSlope(), 1.0f);
         EXPECT_EQ(r.lossPercent(), 17.0f);
         EXPECT_EQ(r.divisor(), 1.0f);
       }},
      {2, 2, [](const ConversionRecord& r) { EXPECT_EQ(r.scale(), 0.1f); }},
      {3, 3,
       [](const ConversionRecord& r) {
         EXPECT_EQ(r.span(), 1600.0f);
         EXPECT_EQ(r.zeroShiftOn(), 1);
         EXPECT_EQ(r.zeroShift(), 0.0f);
       }},
      {4, 4,
       [](const ConversionRecord& r) {
         EXPECT_EQ(r.span(), 2000.0f);
         EXPECT_EQ(r.zeroShiftOn(), 1);
       }},
      {5, 5, [](const ConversionRecord& r) { EXPECT_EQ(r.scale(), 1.0f); }},
      {6, 6, [](const ConversionRecord& r) { EXPECT_EQ(r.scale(), 1.0f); }},
      {7, 0, [](const ConversionRecord& r) { EXPECT_EQ(r.scale(), 1.0f); }},
      {-1, 0, [](const ConversionRecord& r) { EXPECT_EQ(r.scale(), 1.0f); }},
  };
  for (const DefaultCase& c : cases) {
    SCOPED_TRACE(c.requested);
    const ConversionRecord r = DefaultConversion(c.requested);
    EXPECT_EQ(r.kind(), c.kind);
    // These four hold for every default, whatever the kind: calibration is on, and the block is
    // valid (flag 1) with no sign mode in force, so a default record passes through
    // NormaliseConversion without a reset.
    EXPECT_EQ(r.calibrated(), 1);
    EXPECT_EQ(r.blockFlag(), 1);
    EXPECT_EQ(r.signMode(), 0);
    c.check(r);
  }
}

TEST(DefaultConversionTest, InputTypeSelectsScaledOrLinearDefault) {
  // Input types 0, 2 and 3 select the scaled kind 2, and the others listed, up to 255, select the
  // linear kind 0. The comparison takes the whole record, so a default that differed in more than
  // its kind would fail too.
  const std::pair<int, int> cases[] = {{0, 2}, {1, 0}, {2, 2}, {3, 2}, {4, 0}, {5, 0}, {255, 0}};
  for (const auto& [inputType, kind] : cases) {
    EXPECT_EQ(DefaultConversionForInputType(inputType), DefaultConversion(kind)) << inputType;
  }
}

// ---- Normalisation ----

struct NormaliseCase {
  const char* name;
  int kind;
  // Only the value 1 marks a valid block; the cases try 0, 2, -1 and 7 as invalid ones.
  std::int32_t flag;
  // Modes 0 to 4 are valid. A mode above that makes the block invalid even when the flag is 1, as
  // 5, 6 and 0xFF do in the cases.
  std::uint8_t signMode;
  bool reset;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in its
// messages; without it a failure would show the raw bytes of the struct.
void PrintTo(const NormaliseCase& c, std::ostream* os) {
  *os << c.name;
}

class NormaliseConversionTest : public ::testing::TestWithParam<NormaliseCase> {};

// Fills a record with a known pattern, normalises it and compares it byte by byte with a copy
// taken before. A reset may change only the bytes that belong to the kind's block and, for kinds 3
// and 4, to the zero shift; a valid block must leave the whole record as it was.
TEST_P(NormaliseConversionTest, ResetsOnlyAnInvalidBlock) {
  const NormaliseCase& c = GetParam();
  ConversionRecord r;
  // A non-zero pattern shows both errors: a byte that should have been cleared but was not, and a
  // byte that was written without need. The fill comes before the setters, which would otherwise
  // be overwritten.
  for (std::size_t i = 0; i < layout::kRecordSize; ++i) r.setByteAt(i, 0x5A);
  // The kind goes in before the flag and the sign mode, because the place of the block in the
  // record depends on the kind.
  r.setKind(static_cast<std::int8_t>(c.kind));
  r.setBlockFlag(c.flag);
  r.setSignMode(c.signMode);
  const bool spanKind = c.kind == 3 || c.kind == 4;
  if (spanKind) {
    // With the switch off, NormaliseConversion clears the shift even when the block is valid.
    // Setting it to 1 keeps the shift of 50 out of the valid cases' way, so that only a reset can
    // remove it.
    r.setZeroShiftOn(1);
    r.setZeroShift(50.0f);
  }
  const ConversionRecord before = r;
  NormaliseConversion(r);

  const layout::PostProcessingBlock& block = layout::PostProcessingBlockFor(c.kind);
  // Marks the bytes a reset is allowed to write: the four bytes of the flag, the sign mode, the
  // bytes listed as cleared and, for the span kinds, the switch and the four bytes of the shift.
  std::vector<bool> touched(layout::kRecordSize, false);
  for (std::size_t i = 0; i < 4; ++i) touched[block.flag + i] = true;
  touched[block.signMode] = true;
  for (std::size_t i = 0; i < block.clearedCount; ++i) touched[block.cleared[i]] = true;
  if (spanKind) {
    touched[layout::kZeroShiftOn] = true;
    for (std::size_t i = 0; i < 4; ++i) touched[layout::kZeroShift + i] = true;
  }
  for (std::size_t i = 0; i < layout::kRecordSize; ++i) {
    // When no reset is expected the marks are ignored and every byte must be unchanged; otherwise
    // the marked bytes are skipped here and checked for their new values below.
    if (!touched[i] || !c.reset) {
      EXPECT_EQ(r.byteAt(i), before.byteAt(i)) << "byte " << i;
    }
  }
  if (!c.reset) return;
  EXPECT_EQ(r.blockFlag(), 1);
  EXPECT_EQ(r.signMode(), 0);
  for (std::size_t i = 0; i < block.clearedCount; ++i) EXPECT_EQ(r.byteAt(block.cleared[i]), 0);
  if (spanKind) {
    EXPECT_EQ(r.zeroShiftOn(), 1);
    EXPECT_EQ(r.zeroShift(), 0.0f);
  }
}

// The valid cases use modes 1 to 4, so an unwanted reset to mode 0 would show. The invalid ones
// break either the flag or the mode, and kind 42 shows that an unknown kind has a block that is
// reset as well.
INSTANTIATE_TEST_SUITE_P(Blocks, NormaliseConversionTest,
                         ::testing::Values(NormaliseCase{"FlowValid", 1, 1, 4, false},
                                           NormaliseCase{"FlowFlagZero", 1, 0, 0, true},
                                           NormaliseCase{"FlowSignFive", 1, 1, 5, true},
                                           NormaliseCase{"LoopValid", 3, 1, 2, false},
                                           NormaliseCase{"LoopFlagTwo", 3, 2, 1, true},
                                           NormaliseCase{"RangeSignHigh", 4, 1, 0xFF, true},
                                           NormaliseCase{"LinearValid", 0, 1, 3, false},
                                           NormaliseCase{"ScaledFlagMinus", 2, -1, 0, true},
                                           NormaliseCase{"PeriodGaugeSignSix", 5, 1, 6, true},
                                           NormaliseCase{"PeriodCountValid", 6, 1, 1, false},
                                           NormaliseCase{"UnknownKindInvalid", 42, 7, 0, true}),
                         CaseName());

// The zero shift is settled apart from the block: a switch at 0 is turned on and its shift
// cleared, although the block is valid and keeps sign mode 2.
TEST(NormaliseConversionTest, SpanKindsAlwaysEndWithZeroShiftOn) {
  for (int kind : {3, 4}) {
    ConversionRecord r = DefaultConversion(kind);
    r.setZeroShiftOn(0);
    r.setZeroShift(75.0f);
    r.setSignMode(2);
    NormaliseConversion(r);
    EXPECT_EQ(r.zeroShiftOn(), 1);
    EXPECT_EQ(r.zeroShift(), 0.0f);
    EXPECT_EQ(r.signMode(), 2);  // the block itself was valid

    // The first call left the switch on, so this time the shift of 75 counts as real and must
    // survive.
    r.setZeroShift(75.0f);
    NormaliseConversion(r);
    EXPECT_EQ(r.zeroShift(), 75.0f);
  }
}

// ---- Forward conversion ----

struct ConvertCase {
  const char* name;
  // Builds the record when the test body runs, not while the table is being initialised.
  std::function<ConversionRecord()> record;
  // Matters for the flow kind in these cases: units 1 and 2 change the result, while 3 gives the
  // same value as 0.
  int volumeUnit;
  float raw;
  double expected;
  // A tolerance of 0.0 demands exact equality; it is used where the result must be the raw value
  // itself or a round number.
  double tolerance;
};

void PrintTo(const ConvertCase& c, std::ostream* os) {
  *os << c.name;
}

class ConvertSampleTest : public ::testing::TestWithParam<ConvertCase> {};

TEST_P(ConvertSampleTest, GivesTheEngineeringValue) {
  const ConvertCase& c = GetParam();
  EXPECT_NEAR(Convert(c.record(), c.raw, c.volumeUnit), c.expected, c.tolerance);
}

// The loop cases map raw 400 to the zero shift and raw 2000 to the span. With span 1600 and no
// shift, 1200 gives (1200 - 400) * 1600 / 1600 = 800; with a shift of 100, 400 gives 100 and 2000
// still gives 1600. When shift and span are equal there is no slope left to derive, and the shift
// is simply added: 5 gives 1605.
const ConvertCase kConvertCases[] = {
    {"ScaledDefault", [] { return Record(2); }, 0, 1234.0f, 123.4, 1e-4},
    {"ScaledZeroScaleIsIdentity", [] { return Record(2, [](auto& r) { r.setScale(0.0f); }); }, 0,
     7.0f, 7.0, 0.0},
    {"LoopAtFourMilliamps", [] { return Record(3); }, 0, 400.0f, 0.0, 1e-4},
    {"LoopAtTwentyMilliamps", [] { return Record(3); }, 0, 2000.0f, 1600.0, 1e-3},
    {"LoopHalfway", [] { return Record(3); }, 0, 1200.0f, 800.0, 1e-3},
    {"LoopZeroShiftAtFour", [] { return Record(3, [](auto& r) { r.setZeroShift(100.0f); }); }, 0,
     400.0f, 100.0, 1e-3},
    {"LoopZeroShiftAtTwenty", [] { return Record(3, [](auto& r) { r.setZeroShift(100.0f); }); }, 0,
     2000.0f, 1600.0, 1e-3},
    {"LoopShiftEqualsSpan", [] { return Record(3, [](auto& r) { r.setZeroShift(1600.0f); }); }, 0,
     5.0f, 1605.0, 1e-3},
    {"RangeTwoThousand", [] { return Record(4); }, 0, 1000.0f, 1000.0, 1e-3},
    {"RangeOneThousand", [] { return Record(4, [](auto& r) { r.setRangeBit(1); }); }, 0, 1000.0f,
     2000.0, 1e-3},
    {"RangeBitOnlyBitZero", [] { return Record(4, [](auto& r) { r.setRangeBit(2); }); }, 0, 1000.0f,
     1000.0, 1e-3},
    {"RangeZeroShift", [] { return Record(4, [](auto& r) { r.setZeroShift(200.0f); }); }, 0,
     2000.0f, 2000.0, 1e-3},
    {"RangeZeroShiftAtZero", [] { return Record(4, [](auto& r) { r.setZeroShift(200.0f); }); }, 0,
     0.0f, 200.0, 1e-3},
    {"LinearZeroScaleUncalibrated",
     [] {
       // A zero scale counts as 1, so the result is 10 * 1 + 5 = 15. Calibration is off, which
       // leaves gain and zero out of the sum.
       return Record(0, [](auto& r) {
         r.setScale(0.0f);
         r.setOffset(5.0f);
         r.setCalibrated(0);
       });
     },
     0, 10.0f, 15.0, 1e-6},
    {"CalibratedGainAndZero",
     [] {
       // The zero is taken off before the gain divides: (300 - 100) / 2 = 100.
       return Record(2, [](auto& r) {
         r.setScale(1.0f);
         r.setGain(2.0f);
         r.setZero(100.0f);
       });
     },
     0, 300.0f, 100.0, 1e-5},
    {"CalibratedZeroGainIsOne", [] { return Record(0, [](auto& r) { r.setZero(4.0f); }); }, 0,
     10.0f, 6.0, 1e-6},
    {"UncalibratedIgnoresGainAndZero",
     [] {
       // The same gain and zero as in the calibrated case above, but with the flag at 0 they must
       // not count: 300 stays 300 instead of becoming 100.
       return Record(0, [](auto& r) {
         r.setCalibrated(0);
         r.setGain(2.0f);
         r.setZero(100.0f);
       });
     },
     0, 300.0f, 300.0, 1e-5},
    {"NegativeRawIsSigned", [] { return Record(2); }, 0, -32768.0f, -3276.8, 1e-3},
    {"FlowDefaults", [] { return Record(1); }, 0, 1000.0f, 0.642102268, 1e-6},
    {"FlowVolumeUnitOne", [] { return Record(1); }, 1, 1000.0f, 2.43061393, 1e-5},
    {"FlowVolumeUnitTwo", [] { return Record(1); }, 2, 1000.0f, 2.9190547, 1e-5},
    {"FlowOtherVolumeUnit", [] { return Record(1); }, 3, 1000.0f, 0.642102268, 1e-6},
    {"FlowInches", [] { return Record(1, [](auto& r) { r.setInches(1); }); }, 0, 1000.0f, 362.9495,
     1e-3},
    {"FlowZeroDivisorIsOne", [] { return Record(1, [](auto& r) { r.setDivisor(0.0f); }); }, 0,
     1000.0f, 0.642102268, 1e-6},
    {"FlowDivisorTwo", [] { return Record(1, [](auto& r) { r.setDivisor(2.0f); }); }, 0, 1000.0f,
     0.321051134, 1e-6},
    {"FlowZeroDiameter", [] { return Record(1, [](auto& r) { r.setDiameter(0.0f); }); }, 0, 1000.0f,
     1000.0, 0.0},
    {"PeriodCountHundredth", [] { return Record(6); }, 0, 786432.0f, 100000.0, 0.0},
    {"PeriodCountRawZeroReadsOne", [] { return Record(6); }, 0, 0.0f, 0.127156585, 1e-7},
    {"PeriodCountRawZeroReadsReference",
     [] { return Record(6, [](auto& r) { r.setOffset(2.0f); }); }, 0, 0.0f, 0.25431317, 1e-6},
    {"PeriodCountIgnoresScaleAndCalibration",
     [] {
       // The kind divides raw by 7.86432, so 786432 gives 100000 whatever scale, gain and zero
       // say. A raw 0 is first replaced by the offset, or by 1 when the offset is 0, as the two
       // cases above show.
       return Record(6, [](auto& r) {
         r.setScale(3.0f);
         r.setGain(2.0f);
         r.setZero(10.0f);
       });
     },
     0, 786432.0f, 100000.0, 0.0},
    {"PeriodGauge",
     [] {
       // The expected value fits scale * 10^7 * (1/ref² - 1/p²), where p is raw / 7.86432 and ref
       // is the offset. Here p is 100000 and ref 1000, which gives 20 - 0.002 = 19.998.
       return Record(5, [](auto& r) {
         r.setScale(2.0f);
         r.setOffset(1000.0f);
       });
     },
     0, 786432.0f, 19.998, 1e-4},
    {"PeriodGaugeBelowReference",
     [] {
       // Here p is about 499.98, below the reference of 1000, so the second term outweighs the
       // first: 20 - 80.0065 is about -60.0065.
       return Record(5, [](auto& r) {
         r.setScale(2.0f);
         r.setOffset(1000.0f);
       });
     },
     0, 3932.0f, -60.0065108, 1e-4},
    {"PeriodGaugeRawZeroReadsReference",
     [] {
       // Raw 0 would divide by zero, so the reference of 1000 stands in for the raw value. It is
       // still divided by 7.86432, which makes p about 127.157 and the result about 20 - 1236.95,
       // not zero.
       return Record(5, [](auto& r) {
         r.setScale(2.0f);
         r.setOffset(1000.0f);
       });
     },
     0, 0.0f, -1216.95058, 1e-3},
    {"PeriodGaugeZeroScaleGivesZero", [] { return Record(5, [](auto& r) { r.setScale(0.0f); }); },
     0, 786432.0f, 0.0, 0.0},
    {"UnknownKindUncalibratedIsIdentity",
     [] {
       // Scale and offset are set to values that would show in the result if an unknown kind were
       // treated as linear.
       return Record(0, [](auto& r) {
         r.setKind(9);
         r.setScale(5.0f);
         r.setOffset(3.0f);
         r.setCalibrated(0);
       });
     },
     0, 123.5f, 123.5, 0.0},
    {"UnknownNegativeKindIsIdentity", [] { return Record(0, [](auto& r) { r.setKind(-3); }); }, 0,
     -77.25f, -77.25, 0.0},
};

INSTANTIATE_TEST_SUITE_P(Kinds, ConvertSampleTest, ::testing::ValuesIn(kConvertCases), CaseName());

// ConversionParameters changes the record it is given. Each check looks at the record after the
// call, and the returned factors are ignored. A zero scale is replaced by 1 for kind 0 but left at
// 0 for kind 2, although kind 2 then converts as if it were 1.
TEST(ConversionParametersTest, WritesBackWhatTheDerivationSettles) {
  struct Case {
    const char* name;
    ConversionRecord record;
    std::function<void(const ConversionRecord&)> check;
  };
  const Case cases[] = {
      {"LinearZeroScaleBecomesOne", Record(0, [](auto& r) { r.setScale(0.0f); }),
       [](const ConversionRecord& r) { EXPECT_EQ(r.scale(), 1.0f); }},
      {"ScaledZeroScaleStays", Record(2, [](auto& r) { r.setScale(0.0f); }),
       [](const ConversionRecord& r) { EXPECT_EQ(r.scale(), 0.0f); }},
      {"FlowZeroDivisorBecomesOne", Record(1, [](auto& r) { r.setDivisor(0.0f); }),
       [](const ConversionRecord& r) { EXPECT_EQ(r.divisor(), 1.0f); }},
      {"CalibratedZeroGainBecomesOne", Record(2),
       [](const ConversionRecord& r) { EXPECT_EQ(r.gain(), 1.0f); }},
      {"UncalibratedZeroGainStays", Record(2, [](auto& r) { r.setCalibrated(0); }),
       [](const ConversionRecord& r) { EXPECT_EQ(r.gain(), 0.0f); }},
      {"PeriodGaugeUncalibrated", Record(5),
       [](const ConversionRecord& r) {
         // Kind 5 turns calibration off although its default has it on, so the zero gain is not
         // replaced by 1 as it is for calibrated kinds.
         EXPECT_EQ(r.calibrated(), 0);
         EXPECT_EQ(r.gain(), 0.0f);
       }},
      {"PeriodCountUncalibrated", Record(6),
       [](const ConversionRecord& r) { EXPECT_EQ(r.calibrated(), 0); }},
      {"LoopCalibrated", Record(3, [](auto& r) { r.setCalibrated(0); }),
       [](const ConversionRecord& r) {
         // Kinds 3 and 4 go the other way: calibration is forced to 1, from 0 here and from 7 in
         // the next case, and the zero gain then becomes 1.
         EXPECT_EQ(r.calibrated(), 1);
         EXPECT_EQ(r.gain(), 1.0f);
       }},
      {"RangeCalibrated", Record(4, [](auto& r) { r.setCalibrated(7); }),
       [](const ConversionRecord& r) { EXPECT_EQ(r.calibrated(), 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Works on a copy, since the case is const and the call below writes to its record.
    ConversionRecord r = c.record;
    ConversionParameters(r, 0);
    c.check(r);
  }
}

TEST(ConversionParametersTest, DivisorAndOffsetOfExampleRecords) {
  ConversionRecord scaled = Record(2);
  const ConversionFactors f = ConversionParameters(scaled, 0);
  // The scale of 0.1 is handed out inverted, as 1 / 0.1 = 10, because ConvertSample divides by
  // this factor.
  EXPECT_EQ(f.divisor, 10.0f);
  EXPECT_EQ(f.offset, 0.0f);

  ConversionRecord calibrated = Record(2, [](auto& r) {
    r.setScale(1.0f);
    r.setGain(2.0f);
    r.setZero(100.0f);
  });
  const ConversionFactors g = ConversionParameters(calibrated, 0);
  // Gain and zero are folded into the two factors: the divisor is gain / scale = 2 and the offset
  // -zero / gain = -50. Raw 300 then gives 300 / 2 - 50 = 100, as in the table of forward cases.
  EXPECT_EQ(g.divisor, 2.0f);
  EXPECT_EQ(g.offset, -50.0f);

  ConversionRecord gauge = Record(5, [](auto& r) { r.setScale(0.0f); });
  EXPECT_EQ(ConversionParameters(gauge, 0).divisor, 0.0f);  // a gauge factor is never inverted
}

// ---- Sign modes ----

struct SignCase {
  std::uint8_t mode;
  double positive;  // result for a converted value of +v, as a multiple of v
  double negative;  // result for -v, as a multiple of v
};

// Mode 0 keeps the value, 1 turns negative values into zero, 2 turns positive values into zero, 3
// takes the absolute value and 4 makes every value negative. The modes act on the converted value,
// not on raw: for kind 3 the raw values 600 and 200 are both positive but convert to +200 and
// -200.
TEST(ConvertSampleSignTest, EveryModeInEveryKindGroup) {
  const SignCase modes[] = {{0, 1, -1}, {1, 1, 0}, {2, 0, -1}, {3, 1, 1}, {4, -1, -1}};
  struct Group {
    int kind;
    float positiveRaw;
    float negativeRaw;
  };
  // Raw values whose converted values are +v and -v for the same v.
  const Group groups[] = {{0, 25.0f, -25.0f},  {1, 1000.0f, -1000.0f}, {2, 50.0f, -50.0f},
                          {3, 600.0f, 200.0f}, {4, 300.0f, -300.0f},   {6, 786432.0f, -786432.0f}};
  for (const Group& g : groups) {
    // The reference value comes from the conversion itself with mode 0. The two assertions below
    // make sure that it is positive and that the other raw value mirrors it; without that the
    // multiples in the mode table would prove nothing.
    const float v = Convert(Record(g.kind), g.positiveRaw);
    ASSERT_GT(v, 0.0f);
    ASSERT_NEAR(Convert(Record(g.kind), g.negativeRaw), -v, 1e-3);
    for (const SignCase& m : modes) {
      SCOPED_TRACE(testing::Message() << "kind " << g.kind << " mode " << int{m.mode});
      const ConversionRecord r = Record(g.kind, [&](auto& rec) { rec.setSignMode(m.mode); });
      EXPECT_NEAR(Convert(r, g.positiveRaw), m.positive * v, 1e-3);
      EXPECT_NEAR(Convert(r, g.negativeRaw), m.negative * v, 1e-3);
    }
  }
}

TEST(ConvertSampleSignTest, InvalidBlockIsResetToNoSignMode) {
  ConversionRecord r = Record(2, [](auto& rec) { rec.setSignMode(3); });
  EXPECT_FLOAT_EQ(Convert(r, -50.0f), 5.0f);

  // Mode 3 is still stored, but with the flag at 0 it is ignored, and the result goes from 5 back
  // to -5.
  r.setBlockFlag(0);
  EXPECT_FLOAT_EQ(Convert(r, -50.0f), -5.0f);  // a mode outside a valid block does nothing
  // Normalising makes the flag valid again and drops the stored mode. If mode 3 were kept, the
  // last conversion would give +5.
  NormaliseConversion(r);
  EXPECT_EQ(r.signMode(), 0);
  EXPECT_EQ(r.blockFlag(), 1);
  EXPECT_FLOAT_EQ(Convert(r, -50.0f), -5.0f);
}

TEST(ConvertSampleSignTest, UnknownModeOrOtherGroupsBlockDoesNothing) {
  ConversionRecord unknownMode = Record(2, [](auto& rec) { rec.setSignMode(9); });
  EXPECT_FLOAT_EQ(Convert(unknownMode, -50.0f), -5.0f);

  // Kind 1 reads its own block at 80/89, not the block at 62/71 of the linear kinds.
  ConversionRecord flow = Record(1, [](auto& rec) {
    // Writes a valid flag and the absolute-value mode into the place the linear kinds use. If kind
    // 1 read them, the result would turn positive.
    rec.setI32At(layout::kOtherKindsBlock.flag, 1);
    rec.setByteAt(layout::kOtherKindsBlock.signMode, 3);
  });
  EXPECT_LT(Convert(flow, -1000.0f), 0.0f);
}

// Kinds -1 and 7 are included to go through the fallback of the default. The values are compared
// exactly, so both ways must do the same arithmetic in the same order. Raw 0 takes kinds 5 and 6
// through their replacement value.
TEST(SampleConverterTest, MatchesConvertSampleForAWholeSet) {
  for (int kind = -1; kind <= 7; ++kind) {
    ConversionRecord r = Record(kind, [](auto& rec) { rec.setSignMode(3); });
    // Has to come before the converter is built, which takes both the factors and the record with
    // its settled values.
    const ConversionFactors f = ConversionParameters(r, 1);
    const SampleConverter convert(f, r);
    for (float raw : {-1000.0f, -1.0f, 0.0f, 1.0f, 437.0f, 65535.0f}) {
      EXPECT_EQ(convert(raw), ConvertSample(raw, f.divisor, f.offset, r)) << kind << " " << raw;
    }
  }
}

TEST(SampleConverterTest, BufferConversionMatchesTheSampleOne) {
  // Sign mode 0 takes the loop without branches for the linear kinds, in blocks and a rest;
  // the others go sample by sample. Either way each value must be the one the single-sample
  // call gives. Enough samples for two blocks and a rest.
  const std::vector<double> values = {-32768.0, -1000.0, -1.0,       0.0,          1.0,
                                      437.0,    32767.0, 16777217.0, -2147483648.0};
  // Gives 4 * 9 + 3 = 39 samples. The integer division counts the passes through the list, and
  // each pass adds another 0.25, so repeated entries are not plain copies.
  std::vector<double> raw;
  for (std::size_t i = 0; i < 4 * values.size() + 3; ++i)
    raw.push_back(values[i % values.size()] + static_cast<double>(i / values.size()) * 0.25);
  for (int kind = -1; kind <= 7; ++kind) {
    // Mode 5 lies outside the valid range and must behave as no mode at all in both ways of
    // converting.
    for (std::uint8_t mode = 0; mode <= 5; ++mode) {
      ConversionRecord r = Record(kind, [mode](auto& rec) { rec.setSignMode(mode); });
      const ConversionFactors f = ConversionParameters(r, 0);
      const SampleConverter convert(f, r);
      // The size is set beforehand because ConvertAll gets a bare pointer and needs room for every
      // sample. The fill of -7 makes a slot that was not written stand out.
      std::vector<float> out(raw.size(), -7.0f);
      convert.ConvertAll(raw, out.data());
      // The samples are doubles, and the single-sample call takes them narrowed to float. 16777217
      // has no exact float and becomes 16777216, so ConvertAll must narrow before it calculates to
      // give the same result.
      for (std::size_t i = 0; i < raw.size(); ++i)
        EXPECT_EQ(out[i], convert(static_cast<float>(raw[i])))
            << "kind " << kind << " mode " << int{mode} << " raw " << raw[i];
    }
  }
}

// ---- Inverse conversion ----

struct InvertCase {
  const char* name;
  float value;
  float divisor;
  float offset;
  int kind;
  // Decides rounding and limits: codes 33 and 113 return the value unchanged, 5 and 85 round and
  // limit to 32 bits, 0 and 4 round and limit to 16 bits.
  int dataType;
  // A double, because 2147483647 has no exact float.
  double raw;
};

void PrintTo(const InvertCase& c, std::ostream* os) {
  *os << c.name;
}

class InvertSampleTest : public ::testing::TestWithParam<InvertCase> {};

// Apart from kind 5 and float data, the inverse is (value - offset) * divisor, rounded with halves
// away from zero: (15 - 5) * 2 = 20, and -0.25 * 10 = -2.5 becomes -3. Kind 5 solves its
// reciprocal squares for the period instead and gives 0 when the factor is 0 or no period can
// reach the value. A reference of 0 counts as 1, so value 0 leads to 7.86432 and rounds to 8.
TEST_P(InvertSampleTest, GivesTheRawValue) {
  const InvertCase& c = GetParam();
  EXPECT_EQ(InvertSample(c.value, c.divisor, c.offset, c.kind, c.dataType), c.raw);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InvertSampleTest,
    ::testing::Values(InvertCase{"ScaledQuarterTurn", 2.5f, 10.0f, 0.0f, 2, 4, 25.0},
                      InvertCase{"NegativeHalfAwayFromZero", -0.25f, 10.0f, 0.0f, 2, 4, -3.0},
                      InvertCase{"PositiveHalfAwayFromZero", 0.25f, 10.0f, 0.0f, 2, 4, 3.0},
                      InvertCase{"BelowHalfRoundsDown", 0.24f, 10.0f, 0.0f, 2, 4, 2.0},
                      InvertCase{"NegativeBelowHalf", -1.4f, 1.0f, 0.0f, 0, 4, -1.0},
                      InvertCase{"WithOffset", 15.0f, 2.0f, 5.0f, 0, 4, 20.0},
                      InvertCase{"FloatDataKeepsValue", 2.34f, 10.0f, 7.0f, 2, 33, 2.34f},
                      InvertCase{"OtherFloatCode", -0.25f, 10.0f, 0.0f, 6, 113, -0.25},
                      InvertCase{"Int32DataNotLimited", 100000.0f, 10.0f, 0.0f, 2, 5, 1000000.0},
                      InvertCase{"Int32OtherCode", -100000.0f, 10.0f, 0.0f, 2, 85, -1000000.0},
                      InvertCase{"Int16HighLimited", 100000.0f, 10.0f, 0.0f, 2, 4, 32767.0},
                      InvertCase{"Int16LowLimited", -100000.0f, 10.0f, 0.0f, 2, 0, -32768.0},
                      InvertCase{"Int32HighLimited", 1e30f, 10.0f, 0.0f, 2, 5, 2147483647.0},
                      InvertCase{"PeriodCount", 100000.0f, 1.0f, 0.0f, 6, 5, 786432.0},
                      InvertCase{"PeriodGauge", -60.0065108f, 2.0f, 1000.0f, 5, 5, 3932.0},
                      InvertCase{"PeriodGaugeZeroReferenceIsOne", 0.0f, 1.0f, 0.0f, 5, 4, 8.0},
                      InvertCase{"PeriodGaugeZeroFactor", 5.0f, 0.0f, 1000.0f, 5, 5, 0.0},
                      InvertCase{"PeriodGaugeZeroFactorZeroValue", 0.0f, 0.0f, 1000.0f, 5, 5, 0.0},
                      InvertCase{"PeriodGaugeBeyondReach", 1e6f, 1.0f, 1000.0f, 5, 5, 0.0}),
    CaseName());

// The round trip works because the defaults carry sign mode 0; a mode that drops or changes the
// sign could not be undone. Kind 3 with a shift of 100 takes raw 600 to 287.5 and back to 600.
TEST(InvertSampleTest, UndoesTheForwardConversionOfIntegerSamples) {
  struct Case {
    int kind;
    std::function<void(ConversionRecord&)> edit;
  };
  const Case cases[] = {
      {0, [](auto& r) { r.setScale(0.5f); }},
      {1, {}},
      {2,
       [](auto& r) {
         r.setGain(1.25f);
         r.setZero(12.0f);
       }},
      {3, [](auto& r) { r.setZeroShift(100.0f); }},
      {4, [](auto& r) { r.setRangeBit(1); }},
      {5,
       [](auto& r) {
         r.setScale(2.0f);
         r.setOffset(1000.0f);
       }},
      {6, {}},
  };
  for (const Case& c : cases) {
    ConversionRecord r = Record(c.kind, c.edit);
    const ConversionFactors f = ConversionParameters(r, 0);
    for (float raw : {600.0f, 1200.0f, 3932.0f, 20000.0f}) {
      const float value = ConvertSample(raw, f.divisor, f.offset, r);
      // Data type 5 rounds to a whole number, which removes the small float errors of the two
      // steps, so the raw value can be compared exactly.
      EXPECT_EQ(InvertSample(value, f.divisor, f.offset, r.kind(), 5), raw)
          << "kind " << c.kind << " raw " << raw;
    }
  }
}

}  // namespace
}  // namespace tallorex
