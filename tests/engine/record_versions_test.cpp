// Tests of logger and zone records of older versions: the upgrade chain step by step, the
// default record and its overlay, normalisation with the logger-type table, and the keyed reads.
#include "core/engine/record_versions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>

#include "core/datastore/database_writer.h"
#include "core/datastore/indexed_database.h"
#include "core/datastore/tagged_record_file.h"
#include "core/engine/logger_record_writer.h"
#include "core/engine/logger_types.h"
#include "core/engine/sample_conversion.h"
#include "core/engine/site_list.h"
#include "tests/support/test_support.h"

namespace tallorex {
namespace {

using test::TempDir;
namespace ll = logger_layout;

// Never 0 (so a text runs through its whole field) and never 1 to 4 (so no conversion kind of
// a pattern takes part in a kind-dependent rule and no flag byte reads 1).
std::uint8_t Pattern(std::size_t i) {
  // The remainder lies between 0 and 249, so the result lies between 5 and 254 and fits in a byte.
  // 131 and 250 have no common factor, so the sequence, which starts 12, 143, 24, repeats only
  // after 250 bytes.
  return static_cast<std::uint8_t>(5 + (i * 131 + 7) % 250);
}

Bytes PatternBytes(std::size_t size) {
  Bytes b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = Pattern(i);
  return b;
}

// Fields not set here keep the struct's own initial values. The start directory is where the
// overlay file defloctn.cfg is looked for, so a test controls through it whether such a file
// exists.
LoggerRecordDefaults TestDefaults(const std::string& startDirectory) {
  LoggerRecordDefaults d;
  d.startDirectory = startDirectory;
  d.defaultSiteText = "Unnamed site";
  d.channel0Name = "Flow";
  d.otherChannelName = "Pressure";
  return d;
}

// This has to return void because ASSERT_EQ is used inside; a failed assertion leaves only this
// helper, not the calling test. Some tests call it in a loop with the same directory and name, so
// each call must replace the database of the round before.
void WriteDatabase(const std::string& dir, const std::string& name, int versionCode,
                   const std::vector<std::pair<std::string, Bytes>>& records) {
  DatabaseHeaderFields header;
  // The header holds the version as a float, so code 310 is written as 3.10.
  header.version = static_cast<float>(versionCode) / 100.0f;
  std::vector<NewDatabaseRecord> list;
  for (const auto& [key, payload] : records) {
    NewDatabaseRecord r;
    r.key = key;
    r.payload = payload;
    list.push_back(r);
  }
  ASSERT_EQ(DatabaseWriter(dir, name).Create(header, list), 0);
}

// Channel entries are 32 bytes apart, each a 30-byte name followed by this 16-bit kind.
std::int16_t ChannelKind(const Bytes& r, int channel) {
  return ReadI16LE(&r[site_fields::kChannelKind + 32 * static_cast<std::size_t>(channel)]);
}

ConversionRecord Conversion(const Bytes& r, int channel) {
  // The result is dereferenced without a check, so r must reach the end of the channel's 90 bytes.
  // The last channel, 15, ends at 348 + 16 * 90 = 1788, where the channel names begin.
  return *ConversionRecord::Parse(r,
                                  ll::kConversionRecords + 90 * static_cast<std::size_t>(channel));
}

// The caller must keep from + length within b, since iterator arithmetic past the end is
// undefined.
Bytes Slice(const Bytes& b, std::size_t from, std::size_t length) {
  return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from),
               b.begin() + static_cast<std::ptrdiff_t>(from + length));
}

// ---------------------------------------------------------------------------------------------
// The chain, one step at a time.

struct ByteRun {
  // Counted in the older record, while `to` counts in the newer one.
  std::size_t from;
  std::size_t to;
  std::size_t length;
};

// Adds one run for each array element. Source and target have separate strides because elements
// can grow between versions: 130 bytes copied from 1844 + 130 * k to 1876 + 166 * k leave 36 bytes
// of each new element at their default.
void AddStrided(std::vector<ByteRun>& runs, std::size_t from, std::size_t fromStride,
                std::size_t to, std::size_t toStride, std::size_t length, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k)
    runs.push_back({from + fromStride * k, to + toStride * k, length});
}

struct StepCase {
  int from;
  int to;
  std::vector<ByteRun> runs;  // the layout table of each step, written out run by run
};

std::vector<StepCase> StepCases() {
  std::vector<StepCase> cases;
  {
    // The text at 74 is a run of its own because the step copies it as text, up to its NUL. The
    // seven conversion records move from 214 to 210 and fill seven of the ten slots there; source
    // bytes 106 to 213 are not carried over.
    StepCase c{100, 120, {{0, 0, 74}, {74, 74, 31}, {105, 105, 1}}};
    AddStrided(c.runs, 214, 90, 210, 90, 90, 7);
    cases.push_back(c);
  }
  // Both versions have the same size and layout, so all 1810 bytes go across.
  cases.push_back({120, 200, {{0, 0, 1810}}});
  {
    // Thirty bytes are inserted at 210. The source from 1430 on is not copied, so bytes 1460 to
    // 1839 of the target keep their defaults.
    StepCase c{200, 210, {{0, 0, 210}}};
    AddStrided(c.runs, 210, 90, 240, 90, 90, 10);
    AddStrided(c.runs, 1110, 32, 1140, 32, 32, 10);
    cases.push_back(c);
  }
  // The record grows only at its end, from 1840 to 3180 bytes.
  cases.push_back({210, 220, {{0, 0, 1840}}});
  // Four new bytes at 74 push the rest up to 78. Bytes 70 to 73 have no run because the step
  // converts them from integer to float.
  cases.push_back({220, 230, {{0, 0, 70}, {74, 78, 3180 - 74}}});
  {
    // Byte 109 has no run because the step computes it. Data from 244 on moves by 32, and ten
    // blocks grow by 36 bytes each, so whatever follows them moves by 32 + 360 = 392, as in 3144
    // to 3536.
    StepCase c{230, 240, {{0, 0, 109}, {110, 110, 244 - 110}, {3144, 3536, 20}, {3164, 3556, 20}}};
    AddStrided(c.runs, 244, 90, 276, 90, 90, 10);
    AddStrided(c.runs, 1144, 32, 1176, 32, 32, 10);
    AddStrided(c.runs, 1464, 38, 1496, 38, 38, 10);
    AddStrided(c.runs, 1844, 130, 1876, 166, 130, 10);
    AddStrided(c.runs, 3184, 296, 3576, 296, 296, 10);
    cases.push_back(c);
  }
  // Ten blocks of 41 bytes are added behind the old data: 6946 - 6536 = 410.
  cases.push_back({240, 250, {{0, 0, 6536}}});
  {
    // The per-channel arrays grow from 10 to 16 elements, and each array is pushed back by the
    // room added in front of it. The 336 bytes at 3536 cover two 20-byte pieces and the first
    // 296-byte block together, which is why the strided run for those blocks starts with the
    // second one and counts nine.
    StepCase c{250, 300, {{0, 0, 111}, {112, 112, 52}, {244, 316, 31}, {3536, 5564, 336}}};
    AddStrided(c.runs, 164, 4, 188, 4, 4, 10);
    // Four arrays of ten single bytes stand back to back at 204, 214, 224 and 234. They go to 252,
    // 268, 284 and 300, sixteen bytes apart, so each gains six elements that keep their defaults.
    for (std::size_t base : {0u, 1u, 2u, 3u})
      AddStrided(c.runs, 204 + 10 * base, 1, 252 + 16 * base, 1, 1, 10);
    AddStrided(c.runs, 276, 90, 348, 90, 90, 10);
    AddStrided(c.runs, 1176, 32, 1788, 32, 32, 10);
    AddStrided(c.runs, 1496, 38, 2300, 38, 38, 10);
    AddStrided(c.runs, 1876, 166, 2908, 166, 166, 10);
    AddStrided(c.runs, 3872, 296, 5900, 296, 296, 9);
    AddStrided(c.runs, 6536, 41, 10340, 41, 41, 10);
    cases.push_back(c);
  }
  // The new bytes all come after 10996, so an older record is an exact prefix of a current one.
  cases.push_back({300, 310, {{0, 0, 10996}}});
  return cases;
}

TEST(UpgradeStepTest, ChainLinksEveryOlderVersionToTheCurrentOne) {
  auto steps = UpgradeSteps();
  ASSERT_EQ(steps.size(), StepCases().size());
  // Step i must lead from version i to version i + 1 with no gap, because an upgrade runs the
  // steps one after another. The version table therefore needs one entry more than there are
  // steps.
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(steps[i].from, kRecordVersions[i].code);
    EXPECT_EQ(steps[i].to, kRecordVersions[i + 1].code);
  }
}

TEST(UpgradeStepTest, EachStepMovesTheMarkerBytesWhereItsTableSays) {
  auto steps = UpgradeSteps();
  std::vector<StepCase> cases = StepCases();
  for (std::size_t s = 0; s < cases.size(); ++s) {
    const StepCase& c = cases[s];
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
    const Bytes source = PatternBytes(LoggerRecordSize(c.from));
    // The filler plays the part of the default record. A step may overwrite only what the older
    // record supplies, and anything else must still read 0xEE afterwards.
    Bytes target(LoggerRecordSize(c.to), 0xEE);
    ASSERT_TRUE(RunUpgradeStep(steps[s], source, target));

    std::vector<bool> written(target.size(), false);
    for (const ByteRun& r : c.runs) {
      EXPECT_EQ(Slice(target, r.to, r.length), Slice(source, r.from, r.length))
          << "run " << r.from << " -> " << r.to;
      for (std::size_t i = 0; i < r.length; ++i) written[r.to + i] = true;
    }
    // What the steps compute rather than copy.
    if (c.from == 100) {
      // Version 100 stores no channel kinds, so the step derives them from the conversion kinds.
      // The pattern yields 2 for all seven channels; channels 7 to 9 are not marked as written and
      // must keep the filler.
      for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(ReadI16LE(&target[1140 + 32 * i]), 2) << "channel " << i;
        written[1140 + 32 * i] = written[1141 + 32 * i] = true;
      }
    }
    if (c.from == 220) {
      // The same four bytes hold an integer in version 220 and a float from version 230 on.
      EXPECT_EQ(ReadF32LE(&target[70]), static_cast<float>(ReadI32LE(&source[70])));
      for (std::size_t i = 70; i < 74; ++i) written[i] = true;
    }
    if (c.from == 230) {
      // The step clears this byte whatever it held, so it is not a copy even though the offset is
      // the same in both versions.
      EXPECT_EQ(target[109], 0);
      written[109] = true;
    }
    for (std::size_t i = 0; i < target.size(); ++i)
      if (!written[i]) {
        // An assertion, not an expectation, so that one shifted run reports its first wrong byte
        // and not thousands of them.
        ASSERT_EQ(target[i], 0xEE) << "byte " << i << " should keep its default";
      }
  }
}

TEST(UpgradeStepTest, BuffersOfAnotherSizeAreRefused) {
  const UpgradeStep& step = UpgradeSteps()[0];
  // The first step takes exactly 844 bytes and fills exactly 1810. Each call below is one byte
  // short on one side, and the target has to stay as it was, so both sizes must be checked before
  // the first write.
  Bytes source(844, 7);
  Bytes shortTarget(1809, 0);
  EXPECT_FALSE(RunUpgradeStep(step, source, shortTarget));
  EXPECT_EQ(shortTarget, Bytes(1809, 0));
  Bytes target(1810, 0);
  Bytes shortSource(843, 7);
  EXPECT_FALSE(RunUpgradeStep(step, shortSource, target));
  EXPECT_EQ(target, Bytes(1810, 0));
}

TEST(UpgradeStepTest, SiteTextOfVersion100StopsAfterItsNul) {
  Bytes source = PatternBytes(844);
  WriteFixedText(&source[74], 4, "ABC");
  Bytes target(1810, 0xEE);
  ASSERT_TRUE(RunUpgradeStep(UpgradeSteps()[0], source, target));
  EXPECT_EQ(Slice(target, 74, 4), (Bytes{'A', 'B', 'C', 0}));
  // The text and its NUL end at byte 77. The rest of the 31-byte field, 78 to 104, still shows the
  // default instead of whatever followed the NUL in the old record.
  EXPECT_EQ(target[78], 0xEE);
  EXPECT_EQ(target[104], 0xEE);
}

TEST(UpgradeStepTest, Version220ClearsByteSixteenOfSpanConversionsOnly) {
  Bytes source = PatternBytes(3180);
  // Kinds 3 and 4 appear twice, at different channels, so the rule can't depend on the position.
  // The -1 is stored as 0xFF and must not be taken for a span kind.
  const int kinds[10] = {0, 1, 2, 3, 4, 5, 6, 3, 4, -1};
  for (std::size_t i = 0; i < 10; ++i)
    source[240 + 90 * i + 10] = static_cast<std::uint8_t>(kinds[i]);
  // Small enough for a float to hold exactly, so the comparison at the end needs no tolerance.
  WriteI32LE(&source[70], -12345);
  Bytes target(6144, 0);
  ASSERT_TRUE(RunUpgradeStep(UpgradeSteps()[4], source, target));
  for (std::size_t i = 0; i < 10; ++i) {
    const bool span = kinds[i] == 3 || kinds[i] == 4;
    // Target offsets are four higher than the source's because this step inserts four bytes at 74.
    // Byte 16 is the first one after the span value, which takes up bytes 12 to 15.
    EXPECT_EQ(target[244 + 90 * i + 16], span ? 0 : source[240 + 90 * i + 16]) << "channel " << i;
    EXPECT_EQ(target[244 + 90 * i + 10], source[240 + 90 * i + 10]);
  }
  EXPECT_EQ(ReadF32LE(&target[70]), -12345.0f);
}

TEST(UpgradeStepTest, Version230FoldsTheModeFlagIntoTheSelector) {
  // Only a flag of exactly 1 together with selector 0 changes anything, giving selector 2. A
  // selector already set wins over the flag, as {1, 3, 3} shows, and a flag of 2 counts as not
  // set.
  struct Case {
    std::uint8_t flag, selector, selectorAfter;
  } cases[] = {{1, 0, 2}, {1, 3, 3}, {2, 0, 0}, {0, 0, 0}, {0, 5, 5}};
  for (const Case& c : cases) {
    Bytes source(6144, 0);
    source[109] = c.flag;
    source[61] = c.selector;
    Bytes target(6536, 0xEE);
    ASSERT_TRUE(RunUpgradeStep(UpgradeSteps()[5], source, target));
    EXPECT_EQ(target[61], c.selectorAfter) << int(c.flag) << "/" << int(c.selector);
    EXPECT_EQ(target[109], 0);
  }
}

// ---------------------------------------------------------------------------------------------
// The default record.

TEST(DefaultLoggerRecordTest, BuiltInValues) {
  // The directory is empty, so no overlay file is found and the built-in values come through
  // unchanged.
  TempDir dir;
  LoggerRecordDefaults d = TestDefaults(dir.path());
  d.defaultLoggerType = 57;
  d.modeDefault = 2;
  d.letters = {'B', 'X'};
  const Bytes r = DefaultLoggerRecord(d);
  ASSERT_EQ(r.size(), 12476u);
  EXPECT_EQ(r[0], 57);
  // An unnamed logger has seven blanks as its name, not zero bytes.
  EXPECT_EQ(Slice(r, 1, 7), Bytes(7, ' '));
  EXPECT_EQ(r[60], 2);
  EXPECT_EQ(ReadI32LE(&r[62]), 1);
  EXPECT_EQ(ReadI32LE(&r[66]), 1);
  EXPECT_EQ(ReadF32LE(&r[70]), 0.0f);
  EXPECT_EQ(ReadF32LE(&r[74]), 1.0f);
  EXPECT_EQ(ReadFixedText(&r[ll::kSiteText], ll::kSiteTextWidth), "Unnamed site");
  EXPECT_EQ(Slice(r, 5832, 24), Bytes(24, 0));
  EXPECT_EQ(ReadI32LE(&r[5856]), 7200);
  EXPECT_EQ(ReadI32LE(&r[5860]), 10800);
  EXPECT_EQ(r[12322], 'B');
  EXPECT_EQ(r[12323], 'X');
  EXPECT_EQ(ReadF32LE(&r[12460]), 100.0f);
  EXPECT_EQ(r[12470], '0');
  EXPECT_EQ(r[12471], '1');
  for (int i = 0; i < 16; ++i) {
    SCOPED_TRACE(i);
    const ConversionRecord c = Conversion(r, i);
    EXPECT_EQ(ChannelKind(r, i), i == 0 ? 1 : 2);
    EXPECT_EQ(ReadFixedText(&r[1788 + 32 * static_cast<std::size_t>(i)], 30),
              i == 0 ? "Flow" : "Pressure");
    // The two kinds agree with the rule used when version 100 is upgraded: conversion kind 2 goes
    // with channel kind 1, and conversion kind 0 with channel kind 2.
    EXPECT_EQ(c.kind(), i == 0 ? 2 : 0);
    EXPECT_FLOAT_EQ(c.scale(), i == 0 ? 0.1f : 1.0f);
    EXPECT_EQ(c.calibrated(), 1);
    EXPECT_EQ(c.blockFlag(), 1);
  }
  // The default record is already valid.
  Bytes normalised = r;
  // Normalising must change nothing here. An unknown version delivers the default record without
  // normalising it, so the record has to be valid as it stands.
  ASSERT_TRUE(NormaliseLoggerRecord(normalised, 2));
  EXPECT_EQ(normalised, r);
}

TEST(DefaultLoggerRecordTest, TextsAreBoundedByTheirFields) {
  LoggerRecordDefaults d = TestDefaults("");
  // Forty characters in a 30-byte field leave 29 and a NUL. Without that bound, the name would run
  // into the channel kind stored directly behind it.
  d.channel0Name = std::string(40, 'N');
  d.defaultSiteText = std::string(40, 'S');
  const Bytes r = BuiltInLoggerRecord(d);
  EXPECT_EQ(ReadFixedText(&r[1788], 30), std::string(29, 'N'));
  EXPECT_EQ(r[1788 + 29], 0);
  EXPECT_EQ(ChannelKind(r, 0), 1);
  EXPECT_EQ(ReadFixedText(&r[ll::kSiteText], ll::kSiteTextWidth), std::string(30, 'S'));
  EXPECT_EQ(r[ll::kModeFlag], 0);
}

void WriteDefaultLocation(const std::string& path, const Bytes& payload) {
  const Bytes other(1876, 0x33);  // outlives the descriptors, which only point at it
  // The first record has the same letter but number 1, so a reader that simply took the first 'p'
  // record would load the 0x33 bytes instead of the payload.
  RecordDescriptor records[] = {
      RecordDescriptor::Source('p', 1, other),
      RecordDescriptor::Source('p', 0, payload),
  };
  ASSERT_TRUE(TaggedRecordFile::WriteRecords(path, records, WriteMode::Replace));
}

TEST(DefaultLoggerRecordTest, DefaultLocationFileOverlaysTheBuiltInRecord) {
  TempDir dir;
  const LoggerRecordDefaults d = TestDefaults(dir.path());
  const Bytes builtIn = BuiltInLoggerRecord(d);
  const Bytes full = PatternBytes(12476);
  const Bytes shorter = PatternBytes(100);

  struct Case {
    const char* name;
    std::function<void()> prepare;
    Bytes expected;
  };
  // A payload of 100 bytes replaces only the first 100 bytes of the built-in record.
  Bytes prefixed = builtIn;
  std::copy(shorter.begin(), shorter.end(), prefixed.begin());
  const std::string path = dir / "defloctn.cfg";
  // A file that is one byte too long or damaged is dropped whole and the built-in record is used.
  // What a good file holds is returned without normalising: the pattern comes back byte for byte,
  // although it breaks several rules that normalisation enforces.
  std::vector<Case> cases = {
      {"Missing", [] {}, builtIn},
      {"Whole", [&] { WriteDefaultLocation(path, full); }, full},
      {"Longer", [&] { WriteDefaultLocation(path, PatternBytes(12477)); }, builtIn},
      {"Shorter", [&] { WriteDefaultLocation(path, shorter); }, prefixed},
      {"Damaged",
       [&] {
         // The file is first written whole and then one byte is flipped, so the fallback must come
         // from the damage and not from an absent file.
         WriteDefaultLocation(path, full);
         test::FlipByte(path, 200);
       },
       builtIn},
      {"NameInOtherCase", [&] { WriteDefaultLocation(dir / "DEFLOCTN.CFG", full); }, full},
  };
  for (const Case& c : cases) {
    // Both spellings are removed before each case, or a file from an earlier case would be read in
    // a later one. Removing a file that does not exist is no error; the call just returns false.
    std::filesystem::remove(path);
    std::filesystem::remove(dir / "DEFLOCTN.CFG");
    c.prepare();
    EXPECT_EQ(DefaultLoggerRecord(d), c.expected) << c.name;
  }
}

TEST(DefaultLoggerRecordTest, EmptyStartDirectoryMeansTheCurrentDirectory) {
  TempDir dir;
  test::ScopedCurrentDirectory cd(dir.path());
  const Bytes full = PatternBytes(12476);
  // The bare name is relative to the current directory, which is the temporary one here.
  WriteDefaultLocation("defloctn.cfg", full);
  EXPECT_EQ(DefaultLoggerRecord(TestDefaults("")), full);
}

// ---------------------------------------------------------------------------------------------
// Whole upgrades.

TEST(UpgradeLoggerRecordTest, EmptyRecordOfEveryOlderVersionGivesTheDefaultRecord) {
  TempDir dir;
  const LoggerRecordDefaults d = TestDefaults(dir.path());
  const Bytes defaults = DefaultLoggerRecord(d);
  for (const RecordVersion& v : kRecordVersions) {
    // The current version needs no step, and the function then leaves its destination untouched,
    // so it would not deliver the defaults.
    if (v.code == kCurrentRecordVersion) continue;
    Bytes out;
    UpgradeLoggerRecord({}, v.code, out, d);
    EXPECT_EQ(out, defaults) << v.code;
  }
}

TEST(UpgradeLoggerRecordTest, ShortRecordKeepsItsFixedFieldsAndDefaultsForTheRest) {
  TempDir dir;
  const LoggerRecordDefaults d = TestDefaults(dir.path());
  const Bytes defaults = DefaultLoggerRecord(d);
  for (const RecordVersion& v : kRecordVersions) {
    if (v.code == kCurrentRecordVersion) continue;
    SCOPED_TRACE(v.code);
    // 74 bytes reach exactly to the end of the fields that have the same place in all versions:
    // the type, the name, the mode and the numbers at 62, 66 and 70.
    Bytes old(74, 0);
    old[0] = 56;
    WriteFixedText(&old[1], 8, "TRNC001");
    // Mode 4 serves what selector 0 asks of type 56, so normalising leaves it alone and a plain
    // copy is the expected result.
    old[60] = 4;
    WriteI32LE(&old[62], 25);
    WriteI32LE(&old[66], 9);
    // An integer up to version 220 and a float afterwards; both must come out as 3.0f.
    if (v.code <= 220)
      WriteI32LE(&old[70], 3);
    else
      WriteF32LE(&old[70], 3.0f);
    Bytes out;
    UpgradeLoggerRecord(old, v.code, out, defaults, 0);
    Bytes expected = defaults;
    std::copy(old.begin(), old.end(), expected.begin());
    WriteF32LE(&expected[70], 3.0f);
    EXPECT_EQ(out, expected);
  }
}

TEST(UpgradeLoggerRecordTest, BytesBeyondTheVersionSizeAreNotRead) {
  // Version 100 has 844 bytes, so the 500 behind them are surplus. The outcome must be the same as
  // for the record cut to size.
  Bytes old = PatternBytes(844 + 500);
  Bytes a, b;
  const Bytes defaults = BuiltInLoggerRecord(TestDefaults(""));
  UpgradeLoggerRecord(old, 100, a, defaults, 0);
  old.resize(844);
  UpgradeLoggerRecord(old, 100, b, defaults, 0);
  EXPECT_EQ(a, b);
}

TEST(UpgradeLoggerRecordTest, CurrentVersionLeavesTheDestinationAlone) {
  // Nothing is copied for a current record, so a caller has to deal with that version itself
  // before it relies on the destination.
  Bytes out(12476, 0x5A);
  UpgradeLoggerRecord(PatternBytes(12476), 310, out, BuiltInLoggerRecord(TestDefaults("")), 0);
  EXPECT_EQ(out, Bytes(12476, 0x5A));
}

TEST(UpgradeLoggerRecordTest, UnknownVersionGivesTheDefaultRecordAsItIs) {
  Bytes defaults = BuiltInLoggerRecord(TestDefaults(""));
  // Normalising would turn this zero into '0', and the comparison below would then fail.
  defaults[12470] = 0;  // not normalised on this path
  // The codes lie below, between and above the known versions. None is rounded to a neighbour, and
  // the five-byte destination is replaced, size included.
  for (int code : {0, 99, 110, 305, 320, -100}) {
    Bytes out(5, 1);
    UpgradeLoggerRecord(PatternBytes(12476), code, out, defaults, 0);
    EXPECT_EQ(out, defaults) << code;
  }
}

Bytes ConversionOfKind(int kind, float scale) {
  ConversionRecord c = DefaultConversion(kind);
  // setScale writes bytes 12 to 15 whatever the kind, so the value can mark the record even for
  // kinds 3 and 4, whose span occupies the same bytes.
  c.setScale(scale);
  Bytes b(conversion_layout::kRecordSize);
  c.WriteTo(b);
  return b;
}

TEST(UpgradeLoggerRecordTest, Version100DerivesChannelKindsAndMovesConversions) {
  Bytes old(844, 0);
  old[0] = 56;
  WriteFixedText(&old[1], 8, "OLD0001");
  WriteFixedText(&old[74], 31, "Old text");
  // Conversion kinds 2, 3 and 4 make a channel of kind 1; kinds 0, 1 and 6 make one of kind 2.
  // That turns this list into the expected 1, 2, 2, 1, 1, 2, 2.
  const int kinds[7] = {2, 0, 1, 4, 3, 0, 6};
  for (std::size_t i = 0; i < 7; ++i) {
    Bytes c = ConversionOfKind(kinds[i], 10.0f + static_cast<float>(i));
    std::copy(c.begin(), c.end(), old.begin() + static_cast<std::ptrdiff_t>(214 + 90 * i));
  }
  TempDir dir;
  Bytes out;
  UpgradeLoggerRecord(old, 100, out, TestDefaults(dir.path()));
  EXPECT_EQ(ChannelKind(out, 3), 1);  // conversion kind 4
  EXPECT_EQ(ChannelKind(out, 5), 2);  // conversion kind 0
  const std::int16_t expectedKinds[7] = {1, 2, 2, 1, 1, 2, 2};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(ChannelKind(out, i), expectedKinds[i]) << i;
    EXPECT_EQ(Conversion(out, i).kind(), kinds[i]) << i;
    // For kinds 3 and 4 the step from version 220 clears byte 16, the one right behind the scale,
    // so the scale itself must survive the whole chain.
    EXPECT_FLOAT_EQ(Conversion(out, i).scale(), 10.0f + static_cast<float>(i)) << i;
  }
  // Version 100 has seven conversion records only. Slots 7 to 9 appear in the step to 120 and
  // slots 10 to 15 in the step to 300, and all of them are left at their defaults.
  for (int i = 7; i < 16; ++i) {
    EXPECT_EQ(ChannelKind(out, i), 2) << i;
    EXPECT_EQ(Conversion(out, i), DefaultConversion(0)) << i;
  }
  EXPECT_EQ(ReadFixedText(&out[1], 7), "OLD0001");
  EXPECT_EQ(ReadFixedText(&out[ll::kSiteText], ll::kSiteTextWidth), "Old text");
}

TEST(UpgradeLoggerRecordTest, Version300PrefixIsKeptAndTheRestIsDefault) {
  TempDir dir;
  const LoggerRecordDefaults d = TestDefaults(dir.path());
  const Bytes defaults = DefaultLoggerRecord(d);
  LoggerRecordFields f;
  f.name = "V300REC";
  f.referenceFlow = 4.5f;
  f.propertyCounts = {10, 20, 30};
  f.channels[9] = LoggerChannelFields{1, "Level", ConversionRecord(DefaultConversion(3))};
  // The record can be built in the current layout and then cut, because the step from 300 to 310
  // only adds bytes at the end.
  Bytes old = BuildLoggerRecord(f, defaults);
  // This fills the 296-byte blocks of channels 1 to 15. It stops before 10340 because normalising
  // clears one byte in each 41-byte block from there on, and the prefix is expected back
  // unchanged.
  for (std::size_t i = 5900; i < 10340; ++i) old[i] = Pattern(i);
  old.resize(10996);
  Bytes out;
  UpgradeLoggerRecord(old, 300, out, d);
  EXPECT_EQ(Slice(out, 0, 10996), old);
  EXPECT_EQ(Slice(out, 10996, 12476 - 10996), Slice(defaults, 10996, 12476 - 10996));
}

TEST(UpgradeLoggerRecordTest, UpgradedRecordIsNormalised) {
  const Bytes defaults = BuiltInLoggerRecord(TestDefaults(""));
  Bytes old(6946, 0);
  old[0] = 49;
  old[60] = 4;  // type 49 serves bit 2 in mode 2 only
  // The last byte of each 41-byte block. Block k moves from 6536 + 41 * k to 10340 + 41 * k, and
  // normalising then clears the byte. The check covers all sixteen blocks, the six that have no
  // source included.
  for (std::size_t k = 0; k < 10; ++k) old[6536 + 41 * k + 40] = 9;
  Bytes out;
  UpgradeLoggerRecord(old, 250, out, defaults, 0);
  EXPECT_EQ(out[60], 2);
  for (std::size_t k = 0; k < 16; ++k) EXPECT_EQ(out[10340 + 41 * k + 40], 0) << k;
  EXPECT_EQ(Conversion(out, 0).blockFlag(), 1);  // an all-zero conversion record is made valid
}

TEST(UpgradeLoggerRecordTest, Version250KeepsChannelsTenToFifteenAtTheirDefaults) {
  const Bytes defaults = BuiltInLoggerRecord(TestDefaults(""));
  Bytes out;
  // Version 250 knows ten channels. If an array were copied with the new count of sixteen,
  // channels 10 to 15 would take bytes from the array that follows.
  UpgradeLoggerRecord(PatternBytes(6946), 250, out, defaults, 0);
  for (int i = 10; i < 16; ++i) {
    EXPECT_EQ(ChannelKind(out, i), 2) << i;
    EXPECT_EQ(Conversion(out, i), DefaultConversion(0)) << i;
  }
  // The 296-byte block of channel 10 keeps its default as well.
  EXPECT_EQ(Slice(out, 5604 + 296 * 10, 296), Slice(defaults, 5604 + 296 * 10, 296));
  // Channel 9 is the last with stored data: its block moves from 6240 to 8268 and ends right where
  // the default block of channel 10 starts.
  EXPECT_EQ(Slice(out, 5604 + 296 * 9, 296), Slice(PatternBytes(6946), 3576 + 296 * 9, 296));
}

// ---------------------------------------------------------------------------------------------
// Normalisation and the logger-type table.

TEST(NormaliseLoggerRecordTest, MakesFieldsValid) {
  Bytes r = BuiltInLoggerRecord(TestDefaults(""));
  // The last byte of each 41-byte block is one that normalising clears.
  for (std::size_t i = 0; i < 16; ++i) r[10340 + 41 * i + 40] = 0x77;
  // The byte just before it has to stay as it is, which shows that one byte is cleared and not the
  // end of the block.
  r[10340 + 39] = 0x66;
  // Zero and negative values are both raised to 1.
  WriteI16LE(&r[11578], 0);
  WriteI16LE(&r[11580], -5);
  r[12470] = 0;
  r[12471] = 0;
  // Channel 0 has conversion kind 2 and channel 1 kind 0, so both keep their flag in the block for
  // the other kinds. The two clear flags differ only in their channel.
  WriteI32LE(&r[348 + conversion_layout::kOtherKindsBlock.flag], 0);
  WriteI32LE(&r[348 + 90 + conversion_layout::kOtherKindsBlock.flag], 0);
  ASSERT_TRUE(NormaliseLoggerRecord(r, 0));
  for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(r[10340 + 41 * i + 40], 0) << i;
  EXPECT_EQ(r[10340 + 39], 0x66);
  EXPECT_EQ(ReadI16LE(&r[11578]), 1);
  EXPECT_EQ(ReadI16LE(&r[11580]), 1);
  EXPECT_EQ(r[12470], '0');
  EXPECT_EQ(r[12471], '1');
  EXPECT_EQ(Conversion(r, 0).blockFlag(), 1);
  EXPECT_EQ(Conversion(r, 1).blockFlag(), 0);  // only channel 0 is normalised
}

TEST(NormaliseLoggerRecordTest, UnitScaleRepair) {
  // A stored value of zero or less is replaced according to the volume unit: 4 for units 1 and 2,
  // 100 for units 0 and 3. Positive values stay, even 100 with unit 1, where the replacement would
  // have been 4.
  struct Case {
    float stored;
    int volumeUnit;
    float after;
  } cases[] = {{-1.0f, 2, 4.0f},  {0.0f, 1, 4.0f}, {-1.0f, 0, 100.0f},
               {0.0f, 3, 100.0f}, {2.5f, 2, 2.5f}, {100.0f, 1, 100.0f}};
  for (const Case& c : cases) {
    Bytes r = BuiltInLoggerRecord(TestDefaults(""));
    WriteF32LE(&r[12460], c.stored);
    ASSERT_TRUE(NormaliseLoggerRecord(r, c.volumeUnit));
    EXPECT_EQ(ReadF32LE(&r[12460]), c.after) << c.stored << " unit " << c.volumeUnit;
  }
}

TEST(NormaliseLoggerRecordTest, ShortRecordIsLeftAlone) {
  // One byte short of a current record. It is refused before anything is written, although an
  // all-zero record has plenty to repair.
  Bytes r(12475, 0);
  EXPECT_FALSE(NormaliseLoggerRecord(r, 0));
  EXPECT_EQ(r, Bytes(12475, 0));
}

TEST(NormaliseLoggerRecordTest, ModeIndexIsCheckedAgainstTheLoggerType) {
  // Selector and flag name one wanted bit: selector 0 asks for 2, or for 8 if the flag is 1;
  // selectors 2 to 5 ask for 4, 16, 32 and 64; the others tried ask for 1. A mode in range that
  // serves the bit stays. Otherwise the highest mode whose choice mask holds the bit is taken, and
  // if there is none, the mode stays. In the notes, bits are decimal and choice masks hexadecimal,
  // so choice 42 is 64 + 2.
  struct Case {
    int type;
    std::uint8_t mode;
    std::int8_t selector;
    std::uint8_t flag;
    std::uint8_t modeAfter;
  } cases[] = {
      {49, 4, 0, 0, 2},                       // mode 4 lacks bit 2; mode 2 is the choice for it
      {49, 3, 2, 0, 3},                       // mode 3 serves bit 4
      {49, 0, 0, 1, 0},                       // bit 8: no mode of type 49 is a choice for it
      {1, 1, 0, 0, 0},                        // bit 2: mode 0
      {1, 6, 0, 1, 4},                        // bit 8: mode 4 (choice 29)
      {1, 12, 1, 0, 4},                       // out of range, bit 1: the highest choice holding it
      {56, 4, 0, 0, 4},                       // the default mode of the default type stays
      {56, 7, 4, 0, 7},                       // bit 32 is in every mode
      {56, 6, 0, 1, 4},                       // bit 8: mode 4
      {56, 200, 4, 0, 5},                     // out of range, bit 32: mode 5
      {10, 0, 5, 0, 2},                       // bit 64: mode 2 (choice 42)
      {10, 3, 0, 0, 2},                       // bit 2: mode 2
      {10, 1, 3, 0, 1},                       // bit 16: nothing offers it, stays
      {10, 11, 9, 0, 5},                      // other selectors ask for bit 1
      {10, 11, -1, 0, 5}, {200, 3, 0, 0, 3},  // unknown type: record 0
      {200, 12, 1, 0, 0},
  };
  for (const Case& c : cases) {
    Bytes r = BuiltInLoggerRecord(TestDefaults(""));
    // The type, mode, selector and flag are spread over bytes 0, 60, 61 and 109; the rest of the
    // record keeps its built-in values and has no part in the choice.
    r[0] = static_cast<std::uint8_t>(c.type);
    r[60] = c.mode;
    r[61] = static_cast<std::uint8_t>(c.selector);
    r[109] = c.flag;
    ASSERT_TRUE(NormaliseLoggerRecord(r, 0));
    EXPECT_EQ(r[60], c.modeAfter) << "type " << c.type << " mode " << int(c.mode) << " selector "
                                  << int(c.selector) << " flag " << int(c.flag);
  }
}

TEST(LoggerTypeTableTest, TellingRowsAsStored) {
  // A mode mask tells what a mode serves, a choice mask what it is picked for. Type 49 shows the
  // difference: its modes all hold 0x20, but mode 4 alone is the choice for it.
  struct Row {
    int type;
    std::array<std::uint16_t, 10> modes;
    std::array<std::uint16_t, 10> choices;
  } rows[] = {
      {49,
       {0x21, 0x21, 0x23, 0x25, 0x21, 0x21, 0x21, 0x21, 0x21, 0x21},
       {0, 0, 0x2, 0x4, 0x21, 0, 0, 0, 0, 0}},
      {1,
       {0x2B, 0x29, 0x2B, 0x2D, 0x2B, 0x29, 0x21, 0x21, 0x21, 0x21},
       {0x2, 0, 0, 0x4, 0x29, 0, 0, 0, 0, 0}},
      {56,
       {0x2B, 0x2B, 0x2B, 0x2F, 0x2B, 0x2B, 0x23, 0x21, 0x21, 0x21},
       {0, 0, 0x2, 0x4, 0x8, 0x21, 0, 0, 0, 0}},
      {10,
       {0x21, 0x21, 0x63, 0x21, 0x23, 0x23, 0x21, 0x21, 0x21, 0x21},
       {0, 0, 0x42, 0, 0, 0x21, 0, 0, 0, 0}},
  };
  for (const Row& row : rows) {
    const LoggerTypeRecord* found = FindLoggerType(row.type);
    ASSERT_NE(found, nullptr) << row.type;
    // The masks are read back from the 48-byte encoded form, which fixes its layout as well: the
    // type in byte 0, ten 16-bit mode masks from byte 8 and ten choice masks from byte 28.
    const auto bytes = EncodeLoggerType(*found);
    EXPECT_EQ(bytes[0], row.type);
    for (std::size_t i = 0; i < 10; ++i) {
      EXPECT_EQ(ReadU16LE(&bytes[8 + 2 * i]), row.modes[i]) << row.type << " mode " << i;
      EXPECT_EQ(ReadU16LE(&bytes[28 + 2 * i]), row.choices[i]) << row.type << " choice " << i;
    }
  }
}

TEST(LoggerTypeTableTest, FamilyCodesAreTheSiteImages) {
  // Each entry gives a family code and the logger types that share it.
  const std::vector<std::pair<int, std::vector<int>>> images = {
      {0, {1, 2, 48, 57}},
      {1, {51, 52}},
      {2, {3}},
      {3, {10, 50}},
      {4, {56, 61, 71}},
      {5, {11, 49, 53, 66}},
      {6, {7, 8, 9}},
      {7, {4, 5, 6}},
      {8, {58}},
      {9, {59}},
      {10, {75}},
      {11, {77}},
      {12, {79}},
      {13, {55, 64}},
      {14, {144, 147}},
      {15, {146}},
      {16, {145}},
      {17, {96, 97, 98, 99, 112, 113, 128}},
      {23, {73, 160, 161, 162, 163, 164, 165, 166, 167, 168}},
      {69, {12, 15, 60, 62, 65}},
      {71, {63}},
      {76, {81, 84}},
      {77, {82}},
      {107, {83}},
      {109, {67, 69}},
      {134, {13, 14, 68}},
      {144, {70}},
      {146, {72}},
  };
  // Collects the types named above, so that the loop over the table can find an entry the lists do
  // not name. They hold 67 types, and the fallback record makes 68.
  std::set<int> listed;
  for (const auto& [image, types] : images) {
    for (int type : types) {
      const LoggerTypeRecord* found = FindLoggerType(type);
      ASSERT_NE(found, nullptr) << type;
      EXPECT_EQ(found->familyCode, image) << type;
      listed.insert(type);
    }
  }
  auto table = LoggerTypeTable();
  EXPECT_EQ(table.size(), 68u);
  EXPECT_EQ(EncodeLoggerType(table[0]).size(), 48u);
  EXPECT_EQ(table[0].familyCode, 67);  // the image of every other code
  // Compared by address: an unknown type must give entry 0 itself, not another record that happens
  // to look like it.
  for (int type : {0, 20, 100, 255}) EXPECT_EQ(&LoggerTypeOrFallback(type), &table[0]) << type;
  std::set<int> codes;
  for (const LoggerTypeRecord& r : table) {
    // insert reports false in `second` when the code was already there, so a type listed twice in
    // the table shows up here.
    EXPECT_TRUE(codes.insert(r.typeCode).second) << "duplicate " << int(r.typeCode);
    if (&r != &table[0]) {
      EXPECT_TRUE(listed.count(r.typeCode)) << int(r.typeCode);
    }
  }
}

TEST(LoggerTypeTableTest, EveryChoiceIsAModeThatServesIt) {
  for (const LoggerTypeRecord& r : LoggerTypeTable()) {
    bool anyChoiceForBitOne = false;
    for (std::size_t i = 0; i < 10; ++i) {
      // The choice bits must be a subset of the mode's own bits. Otherwise normalising could
      // replace a mode by one that doesn't serve the wanted bit either.
      EXPECT_EQ(r.choiceMasks[i] & ~r.modeMasks[i], 0) << int(r.typeCode) << " mode " << i;
      anyChoiceForBitOne |= (r.choiceMasks[i] & 1) != 0;
    }
    // Selectors without a bit of their own ask for bit 1. A type with no choice for it would leave
    // an out-of-range mode without a replacement.
    EXPECT_TRUE(anyChoiceForBitOne) << int(r.typeCode);
  }
}

// ---------------------------------------------------------------------------------------------
// Keyed reads.

class RecordReadTest : public testing::Test {
 protected:
  LoggerRecordDefaults Defaults() const { return TestDefaults(dir.path()); }
  // The database is opened anew on each call, so a test that has just rewritten the files reads
  // the new contents.
  IndexedDatabase Logger() const { return IndexedDatabase::Logger(dir.path(), false); }
  IndexedDatabase Zone() const { return IndexedDatabase::Zone(dir.path(), false); }
  TempDir dir;
};

TEST_F(RecordReadTest, CurrentRecordIsNormalised) {
  LoggerRecordFields f;
  f.name = "NRTH001";
  Bytes stored = BuildLoggerRecord(f, Defaults());
  WriteF32LE(&stored[12460], -1.0f);
  WriteDatabase(dir.path(), "loggerdb", 310, {{"NRTH001", stored}});
  LoggerRecordDefaults d = Defaults();
  // Unit 2 turns the stored -1 into 4. The comparison of the whole record afterwards shows that
  // reading changed nothing else.
  d.volumeUnit = 2;
  Bytes record;
  ASSERT_EQ(ReadLoggerRecord(Logger(), "NRTH001", record, d), 0);
  EXPECT_EQ(ReadF32LE(&record[12460]), 4.0f);
  WriteF32LE(&stored[12460], 4.0f);
  EXPECT_EQ(record, stored);
}

TEST_F(RecordReadTest, ShortCurrentRecordOverlaysTheCallersBuffer) {
  Bytes stored(100, 0);
  stored[0] = 56;
  WriteFixedText(&stored[1], 8, "SHORT01");
  stored[60] = 4;
  WriteDatabase(dir.path(), "loggerdb", 310, {{"SHORT01", stored}});
  Bytes record = DefaultLoggerRecord(Defaults());
  // The default record holds zero here, so the 9 survives only if the reader keeps the caller's
  // bytes behind the 100 stored ones. A caller must therefore fill the buffer before reading a
  // current record that may be short.
  WriteF32LE(&record[5852], 9.0f);
  Bytes expected = record;
  std::copy(stored.begin(), stored.end(), expected.begin());
  ASSERT_EQ(ReadLoggerRecord(Logger(), "SHORT01", record, Defaults()), 0);
  EXPECT_EQ(record, expected);
}

TEST_F(RecordReadTest, OlderRecordIsUpgraded) {
  Bytes old(844, 0);
  old[0] = 1;
  WriteFixedText(&old[1], 8, "WEST002");
  Bytes c = ConversionOfKind(4, 2000.0f);
  // The conversion record of channel 3 starts at 214 + 270 = 484 in the version 100 layout.
  std::copy(c.begin(), c.end(), old.begin() + 214 + 90 * 3);
  WriteDatabase(dir.path(), "loggerdb", 100, {{"WEST002", old}});
  Bytes record;
  // The key is given in lower case, yet it finds the record stored in upper case.
  ASSERT_EQ(ReadLoggerRecord(Logger(), "west002", record, Defaults()), 0);
  ASSERT_EQ(record.size(), 12476u);
  const ReportSite site = MakeReportSite(record);
  EXPECT_EQ(site.name, "WEST002");
  EXPECT_EQ(site.loggerType, 1);
  // Channel 3 has conversion kind 4 and so becomes kind 1. The conversion record of channel 5 is
  // all zero, which means conversion kind 0 and channel kind 2.
  EXPECT_EQ(site.channelKinds[3], 1);
  EXPECT_EQ(site.channelKinds[5], 2);
  // A version 100 record ends long before this field, so the value comes from the default record.
  EXPECT_EQ(site.nightWindowStart, 7200);
  EXPECT_EQ(Conversion(record, 3).kind(), 4);
}

TEST_F(RecordReadTest, UnknownVersionDeliversTheDefaultRecord) {
  // 260 lies between two known versions but is none itself. The read still succeeds, and nothing
  // of the stored bytes is used.
  WriteDatabase(dir.path(), "loggerdb", 260, {{"ODD0001", PatternBytes(12476)}});
  Bytes record;
  ASSERT_EQ(ReadLoggerRecord(Logger(), "ODD0001", record, Defaults()), 0);
  EXPECT_EQ(record, DefaultLoggerRecord(Defaults()));
  // A key that is not in the database still fails, so the default record is given only for a
  // record that exists.
  EXPECT_EQ(ReadLoggerRecord(Logger(), "NONE001", record, Defaults()), -1);
}

TEST_F(RecordReadTest, UpgradeTakesTheDefaultLocationFile) {
  Bytes overlay = BuiltInLoggerRecord(Defaults());
  WriteF32LE(&overlay[12000], 77.0f);
  // This offset lies within the 10996 bytes that version 300 stores, so the stored zero wins over
  // the 3600 from the file. Offset 12000 lies behind them and takes the file's value.
  WriteI32LE(&overlay[5856], 3600);
  WriteDefaultLocation(dir / "defloctn.cfg", overlay);
  WriteDatabase(dir.path(), "loggerdb", 300, {{"SITE001", Bytes(10996, 0)}});
  Bytes record;
  ASSERT_EQ(ReadLoggerRecord(Logger(), "SITE001", record, Defaults()), 0);
  EXPECT_EQ(ReadF32LE(&record[12000]), 77.0f);
  EXPECT_EQ(ReadI32LE(&record[5856]), 0);  // inside the stored prefix
}

// A logger database of one version holding one record of a size, read by a key.
struct StoredRecordCase {
  const char* name;
  int version;
  // Compared with the size that belongs to the version: a shorter record is accepted, one byte
  // more is not.
  std::size_t storedSize;
  const char* key;
};

TEST_F(RecordReadTest, FailuresGiveMinusOneAndLeaveTheBuffer) {
  // Two causes of failure, a key that is not stored and a record one byte too long, each tried
  // with a current and an older version because the two are read in different ways.
  const StoredRecordCase cases[] = {
      {"MissingCurrent", 310, 12476, "OTHER01"},
      {"MissingOld", 220, 3180, "OTHER01"},
      {"LongerThanItsVersion", 220, 3181, "SITE001"},
      {"LongerThanCurrent", 310, 12477, "SITE001"},
  };
  for (const StoredRecordCase& c : cases) {
    WriteDatabase(dir.path(), "loggerdb", c.version, {{"SITE001", PatternBytes(c.storedSize)}});
    // Filled beforehand, so that a record copied or upgraded before the failure was noticed would
    // show.
    Bytes record(12476, 0x42);
    EXPECT_EQ(ReadLoggerRecord(Logger(), c.key, record, Defaults()), -1) << c.name;
    EXPECT_EQ(record, Bytes(12476, 0x42)) << c.name;
  }
  Bytes record;
  EXPECT_EQ(ReadLoggerRecord(IndexedDatabase::Logger(dir / "absent", false), "SITE001", record,
                             Defaults()),
            -1);
  Bytes zone;
  EXPECT_EQ(ReadZoneRecord(IndexedDatabase::Zone(dir / "absent", false), "ZONE", zone), -1);
}

TEST_F(RecordReadTest, CheckTellsWhetherTheRecordReads) {
  // A short record and one of an unknown version count as readable here, just as they do for the
  // read itself. Only an absent key or a record that is too long makes the check fail.
  const StoredRecordCase cases[] = {
      {"Current", 310, 12476, "SITE001"},        {"CurrentShort", 310, 100, "SITE001"},
      {"Old", 220, 3180, "SITE001"},             {"UnknownVersion", 150, 200, "SITE001"},
      {"MissingCurrent", 310, 12476, "OTHER01"}, {"MissingOld", 220, 3180, "OTHER01"},
      {"LongerThanItsVersion", 220, 3181, "SITE001"},
      {"LongerThanCurrent", 310, 12477, "SITE001"},
  };
  for (const StoredRecordCase& c : cases) {
    WriteDatabase(dir.path(), "loggerdb", c.version, {{"SITE001", PatternBytes(c.storedSize)}});
    Bytes record;
    const bool reads = ReadLoggerRecord(Logger(), c.key, record, Defaults()) == 0;
    const IndexedDatabase logger = Logger();
    const DatabaseImage image(logger);
    // The check must reach the same verdict on the database itself and on an image made from it.
    for (const Status& checked : {CheckLoggerRecord(logger, c.key),
                                  CheckLoggerRecord(image, c.key)}) {
      EXPECT_EQ(checked.ok(), reads) << c.name;
      if (!reads) {
        // The message has to name the key, so that a caller can tell which record failed.
        EXPECT_NE(checked.failure().message.find(c.key), std::string::npos) << c.name;
      }
    }
  }
}

Bytes OldZone(const std::string& key, const std::string& text) {
  // The older layout has five bytes for the key and 41 for the text. Shorter values are padded
  // with zeros, while values of full length have no NUL at all.
  Bytes z(46, 0);
  std::copy_n(key.begin(), std::min<std::size_t>(key.size(), 5), z.begin());
  std::copy_n(text.begin(), std::min<std::size_t>(text.size(), 41), z.begin() + 5);
  return z;
}

TEST_F(RecordReadTest, ZoneRecordsOfEveryVersion) {
  Bytes current = PatternBytes(49);
  struct Case {
    const char* name;
    int version;
    Bytes stored;
    std::function<void(Bytes&)> expect;  // applied to the caller's pre-filled buffer
  };
  // Overwrites only the bytes of s, so the expected buffer keeps its filler everywhere else.
  auto put = [](Bytes& b, std::size_t at, const std::string& s) {
    std::copy(s.begin(), s.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
  };
  std::vector<Case> cases = {
      {"Version210", 210, OldZone("AB", "XYZ"),
       [&](Bytes& b) {
         // The explicit length keeps the NUL inside the string; the literal alone would end before
         // it. Bytes 3 to 7 of the wider key field are expected to keep the caller's filler.
         put(b, 0, std::string("AB\0", 3));
         put(b, 8, std::string("XYZ\0", 4));
       }},
      {"Version100", 100, OldZone("NRTH", "North area"),
       [&](Bytes& b) {
         put(b, 0, std::string("NRTH\0", 5));
         put(b, 8, std::string("North area\0", 11));
       }},
      {"TextsWithoutNul", 120, OldZone("ABCDE", std::string(41, 'T')),
       [&](Bytes& b) {
         // The key fills its old five-byte field, so the NUL has to be added in the wider one.
         put(b, 0, std::string("ABCDE\0", 6));
         // Forty-one characters from byte 8 reach exactly to the end of the 49-byte record, so
         // there is no room for a NUL and none is expected.
         put(b, 8, std::string(41, 'T'));
       }},
      {"ShortOldRecord", 200, Bytes{'Z', 'Q'},
       [&](Bytes& b) {
         // The stored record ends inside the key. The text then counts as empty, which leaves a
         // single NUL at byte 8.
         put(b, 0, std::string("ZQ\0", 3));
         b[8] = 0;
       }},
      {"Version220", 220, current, [&](Bytes& b) { b = current; }},
      {"Version300Short", 300, Slice(current, 0, 20),
       [&](Bytes& b) { put(b, 0, std::string(current.begin(), current.begin() + 20)); }},
      {"Current", 310, current, [&](Bytes& b) { b = current; }},
      {"CurrentShort", 310, Slice(current, 0, 20),
       [&](Bytes& b) { put(b, 0, std::string(current.begin(), current.begin() + 20)); }},
      {"UnknownVersion", 150, current, [&](Bytes& b) { b = current; }},
  };
  // Versions up to 210 are converted from the 46-byte layout; 220 and later are copied as stored.
  // An unknown version is copied as well, unlike a logger record, which would be replaced by the
  // defaults.
  for (const Case& c : cases) {
    WriteDatabase(dir.path(), "zonedb", c.version, {{"ZONE", c.stored}});
    Bytes record(49, 0x55);
    // Each case edits a copy of the filled buffer, so bytes that the read must not touch are
    // compared too.
    Bytes expected = record;
    c.expect(expected);
    ASSERT_EQ(ReadZoneRecord(Zone(), "ZONE", record), 0) << c.name;
    EXPECT_EQ(record, expected) << c.name;
    EXPECT_EQ(ReadZoneRecord(Zone(), "NONE", record), -1) << c.name;
  }
  // The older layout has 46 bytes, so 47 are too many and the read fails.
  WriteDatabase(dir.path(), "zonedb", 210, {{"ZONE", Bytes(47, 'x')}});
  Bytes record;
  EXPECT_EQ(ReadZoneRecord(Zone(), "ZONE", record), -1);
}

// ---------------------------------------------------------------------------------------------
// The record writer.

TEST(LoggerRecordWriterTest, FieldsLandWhereTheSiteListReadsThem) {
  LoggerRecordFields f;
  f.name = "EAST0042";  // one character too many
  f.loggerType = 10;
  f.referenceFlow = 1.5f;
  f.annualVolumes = {100.f, 200.f, 300.f};
  f.propertyCounts = {1, 2, 3};
  f.exceptionalNightUse = 0.25f;
  f.nightWindowStart = 3600;
  f.nightWindowEnd = 14400;
  // Channels without an entry here, such as channel 1, keep what the base record holds.
  f.channels[0] = LoggerChannelFields{2, "Flow in", DefaultConversion(1)};
  // With no conversion given, only the kind and the name are written, and the base record's
  // conversion stays.
  f.channels[15] = LoggerChannelFields{1, "Pressure", std::nullopt};
  const Bytes base = BuiltInLoggerRecord(TestDefaults(""));
  const Bytes r = BuildLoggerRecord(f, base);
  const ReportSite s = MakeReportSite(r);
  EXPECT_EQ(s.name, "EAST004");
  EXPECT_EQ(s.loggerType, 10);
  EXPECT_EQ(s.referenceFlow, 1.5f);
  EXPECT_EQ(s.annualVolume1, 100.f);
  EXPECT_EQ(s.annualVolume2, 200.f);
  EXPECT_EQ(s.annualVolume3, 300.f);
  EXPECT_EQ(s.propertyCount1, 1);
  EXPECT_EQ(s.propertyCount2, 2);
  EXPECT_EQ(s.propertyCount3, 3);
  EXPECT_EQ(s.exceptionalNightUse, 0.25f);
  EXPECT_EQ(s.nightWindowStart, 3600);
  EXPECT_EQ(s.nightWindowEnd, 14400);
  EXPECT_EQ(s.channelKinds[0], 2);
  EXPECT_EQ(s.channelKinds[1], 2);  // from the base record
  EXPECT_EQ(s.channelKinds[15], 1);
  EXPECT_EQ(Conversion(r, 0), DefaultConversion(1));
  EXPECT_EQ(Conversion(r, 15), Conversion(base, 15));
  EXPECT_EQ(ReadFixedText(&r[1788], 30), "Flow in");
  // The name field takes seven characters and a NUL. The eighth character of the name is dropped
  // and must not reach this byte.
  EXPECT_EQ(r[8], 0);
  Bytes shortRecord(100, 0);
  // A record too short for the fields is refused before the first write, so it is not left half
  // filled.
  EXPECT_FALSE(WriteLoggerRecordFields(shortRecord, f));
  EXPECT_EQ(shortRecord, Bytes(100, 0));
}

}  // namespace
}  // namespace tallorex
