// The whole-file images of one call: each file read once, exactly, into a buffer that is not
// zero-filled first, call after call as the files change.
#include "core/datastore/file_image_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/platform/file_access.h"
#include "tests/support/test_support.h"

namespace tallorex {
namespace {

Bytes Pattern(std::size_t length, std::uint8_t seed) {
  Bytes bytes(length);
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 13);
  return bytes;
}

bool Holds(const std::optional<ByteSpan>& image, const Bytes& bytes) {
  return image && std::equal(image->begin(), image->end(), bytes.begin(), bytes.end());
}

TEST(FileImageCacheTest, EachCallReadsEachFileOnceAndExactly) {
  test::TempDir dir;
  const std::vector<std::string> names = {dir / "a", dir / "b", dir / "c", dir / "d"};
  // Each round writes the files again with other lengths, longer and shorter than before.
  const std::vector<std::vector<std::size_t>> rounds = {
      {70000, 10, 0, 4096}, {3, 70001, 4095, 0}, {0, 1, 1, 100000}};
  std::uint8_t seed = 1;
  for (const std::vector<std::size_t>& lengths : rounds) {
    std::vector<Bytes> written;
    for (std::size_t i = 0; i < names.size(); ++i) {
      written.push_back(Pattern(lengths[i], seed++));
      test::WriteFile(names[i], written.back());
    }
    FileImageCache files;
    for (std::size_t i = 0; i < names.size(); ++i) {
      EXPECT_TRUE(Holds(files.Find(names[i]), written[i])) << names[i] << " " << lengths[i];
      // Asked again within the call, the same image.
      EXPECT_EQ(files.Find(names[i])->data(), files.Load(names[i])->data());
    }
    EXPECT_FALSE(files.Find(dir / "missing"));
    EXPECT_FALSE(files.Load(dir / "missing"));
  }
}

// Past the few files a call usually reads, the cache keeps every image where it handed it out
// and still opens each file once, whether it exists or not.
TEST(FileImageCacheTest, ManyFilesKeepTheirImagesAndAreOpenedOnce) {
  test::TempDir dir;
  constexpr std::size_t kFiles = 100;
  std::vector<std::string> names;
  std::vector<Bytes> written;
  for (std::size_t i = 0; i < kFiles; ++i) {
    names.push_back(dir / ("f" + std::to_string(i)));
    written.push_back(Pattern(1 + i * 7, static_cast<std::uint8_t>(i)));
    test::WriteFile(names.back(), written.back());
  }
  platform::FileAccess access;
  platform::ScopedFileAccess serving(&access);
  access.StartCounting();
  FileImageCache files;
  std::vector<const std::uint8_t*> first;
  for (std::size_t i = 0; i < kFiles; ++i) {
    first.push_back(files.Find(names[i])->data());
    EXPECT_FALSE(files.Find(names[i] + ".missing"));
  }
  for (int round = 0; round < 2; ++round) {
    for (std::size_t i = kFiles; i-- > 0;) {
      const std::optional<ByteSpan> image = files.Load(names[i]);
      EXPECT_TRUE(Holds(image, written[i])) << names[i];
      EXPECT_EQ(image->data(), first[i]) << names[i];
      EXPECT_FALSE(files.Load(names[i] + ".missing"));
    }
  }
  EXPECT_EQ(access.Counts().opens, 2 * kFiles);
  EXPECT_EQ(access.Counts().repeatedOpens, 0u);
}

// Paths told apart only before their last bytes (one file name in folders of names of one
// length), the same path spelled with a longer prefix, and images of one kind read call after
// call into the room earlier calls handed back: each call still holds each file's own bytes.
TEST(FileImageCacheTest, PathsAlikeAtTheEndAndRoomHandedBackKeepEachFileApart) {
  test::TempDir dir;
  std::vector<std::string> folders = {"site0001", "site0002", "tite0001", "x/site0001"};
#ifndef _WIN32
  // Where names differing in case are different files, a path that differs only in case.
  folders.push_back("SITE0001");
#endif
  std::vector<std::string> names;
  for (const std::string& folder : folders) {
    std::filesystem::create_directories(dir / folder);
    names.push_back(dir / (folder + "/LONGNAME0001.01H"));
  }
  names.push_back(dir / "site0001/LONGNAME0001.01D");
  names.push_back(dir / "site0001/./LONGNAME0001.01H");  // a spelling of names[0]
  // Lengths change from call to call, so a buffer handed back is at times too short.
  const std::vector<std::size_t> lengths = {5000, 12, 70000, 0, 300};
  for (std::size_t call = 0; call < lengths.size(); ++call) {
    std::vector<Bytes> written;
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
      written.push_back(Pattern(lengths[(call + i) % lengths.size()],
                                static_cast<std::uint8_t>(call * 16 + i)));
      test::WriteFile(names[i], written.back());
    }
    written.push_back(written[0]);
    FileImageCache files;
    for (std::size_t i = 0; i < names.size(); ++i)
      EXPECT_TRUE(Holds(files.Load(names[i]), written[i])) << names[i] << " call " << call;
    for (std::size_t i = 0; i < names.size(); ++i)
      EXPECT_TRUE(Holds(files.Find(names[i]), written[i])) << names[i] << " call " << call;
  }
}

}  // namespace
}  // namespace tallorex
