// The data directory: which directories can serve as one, and storing the choice into the
// configuration file, touching nothing else of it, refusing what would damage it and keeping the
// cause of a write that failed.
#include "core/config/data_directory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <span>

#include "core/config/config_file_builder.h"
#include "core/config/configuration_record.h"
#include "core/config/system_config.h"
#include "core/config/word_file.h"
#include "core/datastore/database_writer.h"
#include "core/datastore/indexed_database.h"
#include "core/datastore/tagged_record_file.h"
#include "core/platform/file_system.h"
#include "tests/support/suite_fixtures.h"
#include "tests/support/test_support.h"

namespace tallorex {
namespace {

namespace cl = config_layout;
using test::TempDir;

using test::EnglishWords;
using test::PatternBytes;

// ASSERT_TRUE returns from the function it stands in, so this helper must return void. A failure
// marks the test as failed but does not stop the test that called it.
void CreateLoggerDatabase(const std::string& directory, float version) {
  ASSERT_TRUE(test::CreateLoggerDatabase(directory, version));
}

// The offset of the payload of the first live record (tag 0x40, `number`) of a file image.
std::size_t PayloadOffset(const Bytes& image, int number) {
  // The record's payload points into the image itself, so subtracting the image's start gives the
  // offset. The result is npos if no record matches.
  RecordScanner scanner(image);
  RecordView record;
  while (scanner.Next(record))
    if (record.tag == cl::kTag && record.number == number)
      return static_cast<std::size_t>(record.payload.data() - image.data());
  return std::string::npos;
}

TEST(DataDirectoryCheckTest, VerdictOfEachKindOfDirectory) {
  struct Case {
    // "missing", "empty" and "truncated" name a state of the directory; other texts are a version
    // number, which std::stof reads to create a database of that version.
    const char* setup;
    DataDirectoryVerdict verdict;
    // The version times 100, so 3.20 gives 320 and -1.00 gives -100. Plain -1 means that no
    // version was found, which is why the negative version in the table is not -0.01.
    int versionCode;
  };
  const Case cases[] = {
      {"missing", DataDirectoryVerdict::kNotADirectory, -1},
      {"empty", DataDirectoryVerdict::kNoDatabase, -1},
      {"truncated", DataDirectoryVerdict::kNoDatabase, -1},
      {"3.20", DataDirectoryVerdict::kUnsupportedVersion, 320},
      {"3.10", DataDirectoryVerdict::kAccepted, 310},
      {"2.10", DataDirectoryVerdict::kAccepted, 210},
      {"-1.00", DataDirectoryVerdict::kUnsupportedVersion, -100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setup);
    TempDir dir;
    const std::string data = dir / "DATA";
    const std::string setup = c.setup;
    if (setup == "empty") {
      std::filesystem::create_directories(data);
    } else if (setup == "truncated") {
      CreateLoggerDatabase(data, 3.10f);
      // The database is created whole first and only its index is cut, so the directory still
      // holds its files, yet the check must report no database and no version.
      test::Truncate(data + "/loggerdb.idx", 100);
    } else if (setup != "missing") {
      CreateLoggerDatabase(data, std::stof(setup));
    }
    const DataDirectoryCheck check =
        CheckDataDirectory(data, SystemConfig::kSupportedDatabaseVersion);
    EXPECT_EQ(check.verdict, c.verdict);
    EXPECT_EQ(check.versionCode, c.versionCode);
  }
}

TEST(DataDirectoryCheckTest, RefusesAPathTheFieldCannotHold) {
  TempDir dir;
  // Each turn adds seven characters, so the path ends at most seven over the limit. A supported
  // database is then created there, which leaves the length as the only ground for refusal.
  std::string deep = dir.path();
  while (deep.size() <= DataDirectoryLimit()) deep += "/deeper";
  CreateLoggerDatabase(deep, 3.10f);
  EXPECT_EQ(CheckDataDirectory(deep, 310).verdict, DataDirectoryVerdict::kTooLong);
  // The explicit length 6 keeps the NUL and the x; built from the literal alone, the string would
  // end at "/tmp". A path with a NUL inside gets the same verdict as one that is too long, however
  // short it is.
  EXPECT_EQ(CheckDataDirectory(std::string("/tmp\0x", 6), 310).verdict,
            DataDirectoryVerdict::kTooLong);
}

// Another program's bytes in every record stay; only the field and its NUL change.
TEST(StoreDataDirectoryTest, ChangesOnlyTheDataDirectoryField) {
  // Runs once with a general record of RecordCapacity(0) bytes and once with 140, since storing
  // must not change the size the record has in the file.
  for (const int generalSize : {int(cl::RecordCapacity(0)), 140}) {
    SCOPED_TRACE(generalSize);
    TempDir dir;
    ConfigFileBuilder builder;
    for (int number = 0; number < cl::kRecordCount; ++number) {
      std::span<std::uint8_t> stretch = builder.record().RecordBytes(number);
      // The record number goes into the pattern, so that bytes written into the wrong record can
      // be noticed.
      const Bytes pattern = PatternBytes(stretch.size(), static_cast<std::uint8_t>(number));
      std::copy(pattern.begin(), pattern.end(), stretch.begin());
      // The general record is left out here because RawRecord adds it below with the size under
      // test.
      if (number != cl::kGeneralRecord) builder.Choose(number);
    }
    // Storing a directory also switches the redirect off. With the flag already 0 that changes no
    // byte, so the comparison below can demand equality everywhere outside the field. This must
    // follow the loop, which would overwrite it with the pattern.
    builder.record().RecordBytes(cl::kRedirectRecord)[cl::kRedirectFlagOffset] = 0;
    // At 32 characters this is longer than the nine of "/new/data", so the end of the old text
    // remains behind the new NUL and the comparison covers it.
    builder.record().SetDataDirectory("/old/place/of/the/data/directory");
    const std::span<const std::uint8_t> general =
        builder.record().RecordBytes(cl::kGeneralRecord).first(std::size_t(generalSize));
    builder.RawRecord(cl::kGeneralRecord, Bytes(general.begin(), general.end()));
    ASSERT_TRUE(builder.Write(dir.path()));
    const std::string path = ConfigFileBuilder::PathIn(dir.path());
    const Bytes before = test::ReadFile(path);

    const std::string chosen = "/new/data";
    ASSERT_TRUE(StoreDataDirectory(path, chosen, builder.record()).ok());
    const Bytes after = test::ReadFile(path);
    ASSERT_EQ(after.size(), before.size());
    const std::size_t field = PayloadOffset(before, cl::kGeneralRecord) + cl::kDataDirectoryOffset;
    EXPECT_EQ(std::memcmp(after.data() + field, chosen.data(), chosen.size()), 0);
    EXPECT_EQ(after[field + chosen.size()], std::uint8_t{0});
    // The checksum at the start of the file changes with the contents, so it is passed over here
    // and verified as a whole below. Exempt are ten bytes from the field on: nine characters and
    // the NUL.
    for (std::size_t i = tagged_record::kChecksumSize; i < before.size(); ++i) {
      if (i >= field && i <= field + chosen.size()) continue;
      EXPECT_EQ(after[i], before[i]) << "byte " << i;
    }
    EXPECT_EQ(TaggedRecordFile::Verify(after), VerifyResult::Valid);
  }
}

TEST(StoreDataDirectoryTest, StoredDirectoryIsWhatTheNextLoadUses) {
  // "short" has a general record of only 40 bytes, "none" sets nothing but the logon path, and
  // "missing" writes no file, so there storing has to create one that loads.
  for (const std::string file : {"whole", "short", "none", "missing", "redirect"}) {
    SCOPED_TRACE(file);
    TempDir dir;
    // Load is given no path, so the test moves to where the file lies.
    test::ScopedCurrentDirectory cwd(dir.path());
    const std::string path = ConfigFileBuilder::PathIn(dir.path());
    ConfigFileBuilder builder;
    builder.LogonPath("/logon");
    if (file == "whole") builder.DataDirectory("/old").VolumeUnit(2);
    if (file == "short") builder.RawRecord(cl::kGeneralRecord, Bytes(40, 'x'));
    if (file == "redirect")
      builder.DataDirectory("/old").VolumeUnit(2).Redirect("North Area", "DATA", "");
    if (file != "missing") {
      ASSERT_TRUE(builder.Write(dir.path()));
    }

    // The result of this first Load is not tested, as there may be no file. What counts is the
    // record it leaves, which StoreDataDirectory receives along with the path.
    SystemConfig config;
    config.Load(EnglishWords());
    const std::string chosen = dir / "chosen";
    ASSERT_TRUE(StoreDataDirectory(path, chosen, config.Record()).ok());

    SystemConfig again;
    ASSERT_TRUE(again.Load(EnglishWords()));
    EXPECT_EQ(again.DataDirectory(), chosen);
    if (file != "missing") {
      EXPECT_EQ(again.Record().logonPath(), "/logon");
      // The general record's other fields keep what the file or the configuration held.
      EXPECT_EQ(int(again.Record().volumeUnit()), file == "short" || file == "none" ? 0 : 2);
    }
    if (file == "redirect") {
      // Only the switch went off; the redirect's texts stay for the suite's other programs.
      EXPECT_EQ(again.Record().redirectName(), "North Area");
      EXPECT_EQ(again.Record().redirectFolder(), "DATA");
    }
  }
}

// Each refusal and failure leaves the file as it was and says why, naming the file.
TEST(StoreDataDirectoryTest, RefusalsAndFailuresLeaveTheFileAloneAndKeepTheirCause) {
  struct Case {
    const char* fault;
    int cause;
  };
  const Case cases[] = {
      {"damaged", platform::kCauseInvalidFile},
      {"long", platform::kCauseBadPath},
      {"disk full", platform::kCauseDiskFull},
      {"access denied", platform::kCauseAccessDenied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    TempDir dir;
    ConfigFileBuilder builder;
    ASSERT_TRUE(builder.DataDirectory("/old").LogonPath("/logon").Write(dir.path()));
    const std::string path = ConfigFileBuilder::PathIn(dir.path());
    const std::string fault = c.fault;
    // The byte is flipped before the image is read, so for this case "as it was" means still
    // damaged.
    if (fault == "damaged") test::FlipByte(path, 40);
    const Bytes before = test::ReadFile(path);
    // A slash and 128 letters make 129 characters, which must be refused as a bad path.
    const std::string chosen = fault == "long" ? "/" + std::string(128, 'd') : "/new";
    platform::FileSystemHooks hooks;
    // The damaged file and the long path are refused without help. Only the two system faults need
    // a hook, which returns the wanted cause at the "sync" step and 0, meaning go on, at the
    // others.
    if (c.cause != platform::kCauseInvalidFile && c.cause != platform::kCauseBadPath)
      hooks.beforeWriteStep = [&c](std::string_view step, const std::string&) {
        return step == "sync" ? c.cause : 0;
      };
    // Declared outside the block so that it outlives the hooks, which are in force only for the
    // one call. A default Status is a success, so the failure checked below must come from that
    // call.
    Status stored;
    {
      platform::ScopedFileSystemHooks scoped(hooks);
      stored = StoreDataDirectory(path, chosen, builder.record());
    }
    ASSERT_FALSE(stored.ok());
    EXPECT_EQ(stored.failure().cause, c.cause);
    EXPECT_EQ(stored.failure().path, path);
    EXPECT_FALSE(stored.failure().message.empty());
    EXPECT_EQ(test::ReadFile(path), before);
  }
}

}  // namespace
}  // namespace tallorex
