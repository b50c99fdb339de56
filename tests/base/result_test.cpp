/*
 * Checks that a Result carries either its value or a failure with cause, path and message, and
 * that a default Status means success.
 */
#include "core/base/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tallorex {
namespace {

// A unique_ptr cannot be copied, so this compiles only while Result takes its value by move.
Result<std::unique_ptr<int>> Parse(bool good) {
  if (!good) return Failure{2, "site.dat", "file not found"};
  return std::make_unique<int>(7);
}

TEST(ResultTest, CarriesValueOrFailureWithItsCauseAndPath) {
  auto good = Parse(true);
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(**good, 7);
  std::unique_ptr<int> taken = std::move(good).value();  // move-only values leave by move
  EXPECT_EQ(*taken, 7);

  const auto bad = Parse(false);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.failure().cause, 2);
  EXPECT_EQ(bad.failure().path, "site.dat");
  EXPECT_EQ(bad.failure().message, "file not found");

  Status done;
  EXPECT_TRUE(done.ok());
  Status failed = Failure{13, "out.csv", "disk full"};
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.failure().cause, 13);
}

}  // namespace
}  // namespace tallorex
