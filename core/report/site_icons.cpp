// The logger type to image table, kept as the groups of codes that share an image.
#include "report/site_icons.h"

#include <array>
#include <cstdint>
#include <initializer_list>

namespace tallorex {

namespace {

struct IconGroup {
  int image;
  std::initializer_list<int> loggerTypes;
};

constexpr int kTypeCodes = 256;

constexpr std::array<std::uint8_t, kTypeCodes> BuildIconTable() {
  const IconGroup groups[] = {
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
  std::array<std::uint8_t, kTypeCodes> table{};
  for (auto& image : table) image = kUnknownLoggerImage;
  for (const IconGroup& group : groups) {
    for (int type : group.loggerTypes) table[type] = static_cast<std::uint8_t>(group.image);
  }
  return table;
}

constexpr std::array<std::uint8_t, kTypeCodes> kIconTable = BuildIconTable();

}  // namespace

int SiteIconIndex(int loggerType) {
  if (loggerType < 0 || loggerType >= kTypeCodes) return kUnknownLoggerImage;
  return kIconTable[loggerType];
}

}  // namespace tallorex
