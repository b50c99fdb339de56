// The whole-file images of one call: each file read once, exactly, into a buffer that is not
// zero-filled first, call after call as the files change.
#include "core/datastore/file_image_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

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

}  // namespace
}  // namespace tallorex
