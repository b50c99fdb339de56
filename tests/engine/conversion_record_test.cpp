// The stored layout of ConversionRecord: byte-exact round trips, bounds of parsing and writing,
// and the offsets of the named fields.
#include "core/datastore/conversion_record.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>
#include <vector>

namespace tallorex {
namespace {

namespace layout = conversion_layout;

// Names parameterised cases after their `name` member.
struct CaseName {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& param) const {
    // googletest puts this text into the test's name, so it has to be unique within the suite and
    // made only of letters, digits and underscores.
    return param.param.name;
  }
};

// Bytes that differ from each other and from any value a field test writes.
std::vector<std::uint8_t> PatternBytes(std::size_t n) {
  std::vector<std::uint8_t> out(n);
  // The factor 37 is odd, so the values repeat only after 256 bytes; they start 0x5B, 0x80, 0xA5.
  // No two bytes of a 90-byte record cut from the pattern are equal, and a copy shifted within it
  // can't pass unnoticed.
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(0x5B + 37 * i);
  return out;
}

TEST(ConversionRecordTest, ParseAndWriteAtOffsetsAreByteIdentical) {
  const std::vector<std::uint8_t> source = PatternBytes(300);
  std::optional<ConversionRecord> r = ConversionRecord::Parse(source, 117);
  ASSERT_TRUE(r.has_value());
  for (std::size_t i = 0; i < layout::kRecordSize; ++i) EXPECT_EQ(r->bytes()[i], source[117 + i]);

  // Only bytes 40 to 129 may change. The 0xEE filler on both sides exposes a write that starts too
  // early or runs too long.
  std::vector<std::uint8_t> target(200, 0xEE);
  ASSERT_TRUE(r->WriteTo(target, 40));
  for (std::size_t i = 0; i < target.size(); ++i) {
    const bool inside = i >= 40 && i < 40 + layout::kRecordSize;
    EXPECT_EQ(target[i], inside ? source[117 + i - 40] : 0xEE) << "byte " << i;
  }

  Bytes appended;
  appended.reserve(2 + layout::kRecordSize);
  appended.push_back(1);
  appended.push_back(2);
  r->AppendTo(appended);
  ASSERT_EQ(appended.size(), 2 + layout::kRecordSize);
  // r holds a value here, so comparing the optionals also fails when nothing could be parsed.
  EXPECT_EQ(ConversionRecord::Parse(appended, 2), r);
}

TEST(ConversionRecordTest, ParseRefusesTooFewBytesAtEveryOffset) {
  const std::vector<std::uint8_t> source = PatternBytes(100);
  // A record takes 90 bytes, so in 100 bytes the last offset that fits is 10. The loop goes on
  // past the end of the source, where no byte is left at all.
  for (std::size_t offset = 0; offset <= source.size() + 2; ++offset) {
    EXPECT_EQ(ConversionRecord::Parse(source, offset).has_value(), offset <= 10) << offset;
  }
  // Offset plus 90 would wrap round to 89 here and seem to fit, so the bound has to hold without
  // relying on that sum.
  EXPECT_FALSE(ConversionRecord::Parse(source, std::numeric_limits<std::size_t>::max()));
  EXPECT_FALSE(ConversionRecord::Parse(ByteSpan(source).first(89)));
}

TEST(ConversionRecordTest, WriteThatDoesNotFitLeavesTargetAlone) {
  const ConversionRecord r(*ConversionRecord::Parse(PatternBytes(90)));
  // Offset 11 misses by one byte (11 + 90 = 101), 100 starts right at the end, and the largest
  // value would wrap if the record size were added to it.
  for (std::size_t offset : {std::size_t{11}, std::size_t{100}, std::size_t{1000},
                             std::numeric_limits<std::size_t>::max()}) {
    std::vector<std::uint8_t> target(100, 0xEE);
    EXPECT_FALSE(r.WriteTo(target, offset));
    EXPECT_EQ(target, std::vector<std::uint8_t>(100, 0xEE));
  }
}

struct FieldCase {
  const char* name;
  std::size_t at;
  std::vector<std::uint8_t> expected;  // the stored bytes from `at`
  std::function<void(ConversionRecord&)> set;
  // Float, byte and signed getters are all widened to double, which holds each value used here
  // exactly, so one comparison without tolerance serves every field.
  std::function<double(const ConversionRecord&)> get;
  double value;
};

// 1.5f is 0x3FC00000; -2.25f is 0xC0100000.
const std::vector<std::uint8_t> kOneAndHalf = {0x00, 0x00, 0xC0, 0x3F};
const std::vector<std::uint8_t> kMinusTwoQuarter = {0x00, 0x00, 0x10, 0xC0};

// The field argument is used twice, turned into the case name and called as the getter. The setter
// is spelled differently and has to be passed separately.
#define FLOAT_FIELD(field, setter, offset)                                                   \
  FieldCase {                                                                                \
#field, offset, kOneAndHalf,                                                             \
        [](ConversionRecord &                                                                \
           r) { r.setter(1.5f); }, [](const ConversionRecord&                                \
                                          r) { return static_cast<double>(r.field()); }, 1.5 \
  }
// 0xC7 has its top bit set, so a getter that read the byte as signed would return -57 instead of
// 199.
#define BYTE_FIELD(field, setter, offset)                                                      \
  FieldCase {                                                                                  \
#field, offset,                                                                            \
        {0xC7 },                                                                               \
         [](ConversionRecord &                                                                 \
            r) { r.setter(0xC7); }, [](const ConversionRecord&                                 \
                                           r) { return static_cast<double>(r.field()); }, 0xC7 \
  }

// Some fields share bytes, such as scale, inches and span at 12, so each case needs a fresh
// record. The two float vectors must stay defined above this array: its initialiser copies them,
// and these objects are initialised in order of definition.
const FieldCase kFieldCases[] = {
    BYTE_FIELD(calibrated, setCalibrated, 0),
    FLOAT_FIELD(gain, setGain, 2),
    FLOAT_FIELD(zero, setZero, 6),
    {"kind",
     10,
     {0xFE},
     [](ConversionRecord& r) { r.setKind(-2); },
     [](const ConversionRecord& r) { return static_cast<double>(r.kind()); },
     -2},
    FLOAT_FIELD(scale, setScale, 12),
    {"offset", 16, kMinusTwoQuarter, [](ConversionRecord& r) { r.setOffset(-2.25f); },
     [](const ConversionRecord& r) { return static_cast<double>(r.offset()); }, -2.25},
    BYTE_FIELD(inches, setInches, 12),
    FLOAT_FIELD(diameter, setDiameter, 14),
    FLOAT_FIELD(distance, setDistance, 18),
    FLOAT_FIELD(profileBase, setProfileBase, 22),
    FLOAT_FIELD(profileSlope, setProfileSlope, 26),
    FLOAT_FIELD(lossPercent, setLossPercent, 30),
    FLOAT_FIELD(divisor, setDivisor, 34),
    FLOAT_FIELD(span, setSpan, 12),
    BYTE_FIELD(zeroShiftOn, setZeroShiftOn, 62),
    BYTE_FIELD(rangeBit, setRangeBit, 66),
    FLOAT_FIELD(zeroShift, setZeroShift, 68),
};

// googletest finds this function through argument-dependent lookup. Without it, a failure would
// show the raw bytes of the struct.
void PrintTo(const FieldCase& c, std::ostream* os) {
  *os << c.name;
}

class ConversionRecordFieldTest : public ::testing::TestWithParam<FieldCase> {};

TEST_P(ConversionRecordFieldTest, WritesOnlyItsBytesLittleEndian) {
  const FieldCase& c = GetParam();
  const std::vector<std::uint8_t> before = PatternBytes(layout::kRecordSize);
  // The pattern leaves 0xCD in the kind byte at 10, so the setters have to reach their offsets
  // whatever kind the record claims to be.
  ConversionRecord r = *ConversionRecord::Parse(before);
  c.set(r);
  for (std::size_t i = 0; i < layout::kRecordSize; ++i) {
    const bool inField = i >= c.at && i < c.at + c.expected.size();
    EXPECT_EQ(r.bytes()[i], inField ? c.expected[i - c.at] : before[i]) << "byte " << i;
  }
  EXPECT_EQ(c.get(r), c.value);
}

INSTANTIATE_TEST_SUITE_P(Fields, ConversionRecordFieldTest, ::testing::ValuesIn(kFieldCases),
                         CaseName());

struct BlockCase {
  // Kept as an int so that failure messages show a number; a std::int8_t would be streamed as a
  // character.
  int kind;
  std::size_t flag;
  std::size_t signMode;
};

// Kind 1 puts the block flag at 80, kinds 3 and 4 at 58, and the other kinds tried, negative and
// extreme ones included, at 62. The sign mode lies nine bytes after the flag in each case.
TEST(ConversionRecordTest, PostProcessingBlockFollowsKindGroup) {
  const BlockCase cases[] = {{0, 62, 71},  {1, 80, 89},   {2, 62, 71},   {3, 58, 67},
                             {4, 58, 67},  {5, 62, 71},   {6, 62, 71},   {7, 62, 71},
                             {-1, 62, 71}, {127, 62, 71}, {-128, 62, 71}};
  for (const BlockCase& c : cases) {
    ConversionRecord r;
    // The kind has to be set first, because it decides where the next two setters write.
    r.setKind(static_cast<std::int8_t>(c.kind));
    // Four different bytes reveal the byte order: the lowest, 0x04, comes first and 0x01 three
    // bytes later.
    r.setBlockFlag(0x01020304);
    r.setSignMode(3);
    EXPECT_EQ(r.bytes()[c.flag], 0x04) << c.kind;
    EXPECT_EQ(r.bytes()[c.flag + 3], 0x01) << c.kind;
    EXPECT_EQ(r.bytes()[c.signMode], 3) << c.kind;
    EXPECT_EQ(r.blockFlag(), 0x01020304);
    EXPECT_EQ(r.signMode(), 3);
  }
}

TEST(ConversionRecordTest, RawAccessOutsideTheRecordIsIgnored) {
  ConversionRecord r;
  r.setByteAt(90, 7);
  // Four bytes from 87 would end one past the record, so the write is dropped whole instead of
  // being cut to three bytes.
  r.setI32At(87, -1);
  r.setI32At(std::numeric_limits<std::size_t>::max(), -1);
  EXPECT_EQ(r, ConversionRecord());
  EXPECT_EQ(r.byteAt(90), 0);
  EXPECT_EQ(r.i32At(87), 0);
  // 86 is the last offset with room for four bytes. -2 is stored as FE FF FF FF, which leaves 0xFF
  // in byte 89.
  r.setI32At(86, -2);
  EXPECT_EQ(r.i32At(86), -2);
  EXPECT_EQ(r.byteAt(89), 0xFF);
}

}  // namespace
}  // namespace tallorex
