/*
 * Checks the table that gives each logger type code the index of its site image, one code per test
 * run. Several codes may share an image, and a code that the table does not know gets a common one
 * instead of an error.
 */
#include "core/report/site_icons.h"

#include <gtest/gtest.h>

#include <ostream>

namespace tallorex {
namespace {

struct IconCase {
  int loggerType;
  int image;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// IconCase; without it a failure would print the raw bytes of the struct.
void PrintTo(const IconCase& c, std::ostream* os) {
  *os << "type " << c.loggerType << " image " << c.image;
}

class SiteIconTest : public ::testing::TestWithParam<IconCase> {};

TEST_P(SiteIconTest, MapsTheLoggerType) {
  EXPECT_EQ(SiteIconIndex(GetParam().loggerType), GetParam().image);
}

// Neighbouring codes need not share an image: 67 and 69 give 109, but 68 gives 134. -1 and 256 lie
// just outside the range of a byte.
INSTANTIATE_TEST_SUITE_P(
    Table, SiteIconTest,
    ::testing::Values(IconCase{1, 0}, IconCase{2, 0}, IconCase{48, 0}, IconCase{57, 0},
                      IconCase{51, 1}, IconCase{52, 1}, IconCase{3, 2}, IconCase{10, 3},
                      IconCase{50, 3}, IconCase{71, 4}, IconCase{66, 5}, IconCase{9, 6},
                      IconCase{4, 7}, IconCase{6, 7}, IconCase{58, 8}, IconCase{59, 9},
                      IconCase{75, 10}, IconCase{77, 11}, IconCase{79, 12}, IconCase{64, 13},
                      IconCase{147, 14}, IconCase{146, 15}, IconCase{145, 16}, IconCase{96, 17},
                      IconCase{128, 17}, IconCase{73, 23}, IconCase{168, 23}, IconCase{15, 69},
                      IconCase{63, 71}, IconCase{84, 76}, IconCase{82, 77}, IconCase{83, 107},
                      IconCase{67, 109}, IconCase{69, 109}, IconCase{68, 134}, IconCase{70, 144},
                      IconCase{72, 146},
                      // Codes without an image of their own.
                      IconCase{0, 67}, IconCase{16, 67}, IconCase{100, 67}, IconCase{169, 67},
                      IconCase{255, 67}, IconCase{-1, 67}, IconCase{256, 67}));

}  // namespace
}  // namespace tallorex
