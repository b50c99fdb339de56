// Fuzz entry of the installation's ".bmp" pictures: the checked decoder the desktop program
// shows them with.
#include "fuzz/entries/fuzz_entries.h"
#include "fuzz/entries/fuzz_workspace.h"
#include "core/exchange/bitmap_file.h"

namespace tallorex::fuzz {

int RunBitmap(ByteSpan input) {
  const std::optional<DecodedBitmap> bitmap = DecodeBitmap(input);
  if (!bitmap) return 0;
  TALLOREX_FUZZ_CHECK(bitmap->width > 0 && bitmap->height > 0);
  TALLOREX_FUZZ_CHECK(bitmap->width <= bmp_layout::kMaxDimension &&
                      bitmap->height <= bmp_layout::kMaxDimension);
  TALLOREX_FUZZ_CHECK(bitmap->pixels.size() == static_cast<std::size_t>(bitmap->width) *
                                                   static_cast<std::size_t>(bitmap->height));
  TALLOREX_FUZZ_CHECK(bitmap->palette.size() <= bmp_layout::kPaletteLimit);
  for (std::uint32_t pixel : bitmap->pixels) TALLOREX_FUZZ_CHECK((pixel >> 24) == 0xff);
  return 0;
}

}  // namespace tallorex::fuzz
