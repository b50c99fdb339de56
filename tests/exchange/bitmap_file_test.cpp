// The picture decoder: pixels and colour tables of each layout it reads, damaged files (wrong
// signature, cut short at every length, impossible fields) that decode to nothing, and the
// reading of a picture file with the reason it gave nothing.
#include "core/exchange/bitmap_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/base/coding.h"
#include "core/platform/file_system.h"
#include "tests/support/bitmap_builder.h"
#include "tests/support/test_support.h"

namespace tallorex {
namespace {

using test::BmpFields;
using test::Indexed8;
using test::kRunLength8Pixels;
using test::kTrueColourPixels;
using test::MakeBmp;
using test::Opaque;
using test::RunLength8;
using test::TempDir;
using test::TrueColour;

// One decoder case: fields is what MakeBmp turns into a file, pixels and palette are what decoding
// must give. The pixels run from the top row down, each row left to right, whatever order the file
// stores them in. An empty palette means that the layout holds its colours directly in the pixels.
struct LayoutCase {
  const char* name;
  BmpFields fields;
  std::vector<std::uint32_t> pixels;
  std::vector<std::uint32_t> palette;
};

// Each lambda builds the fields of one layout next to its expected result, worked out by hand.
// Names are joined to cases by index at the end, so a new case needs its name at the same position
// in names.
std::vector<LayoutCase> LayoutCases() {
  struct Case {
    BmpFields fields;
    std::vector<std::uint32_t> pixels;
    std::vector<std::uint32_t> palette;
  };
  const std::function<Case()> cases[] = {
      [] {
        return Case{TrueColour(), kTrueColourPixels, {}};
      },
      [] {
        BmpFields fields = TrueColour();
        // Only the sign changes; the stored bytes stay those of TrueColour. The first stored row
        // becomes the top one instead of the bottom one, so the two expected rows swap places.
        fields.height = -2;
        // Stored top row first now: white, black, grey on top.
        return Case{fields,
                    {Opaque(0xffffff), Opaque(0x000000), Opaque(0x808080), Opaque(0xff0000),
                     Opaque(0x00ff00), Opaque(0x0000ff)},
                    {}};
      },
      [] {
        // The table gives three colours, yet the last expected pixel is black, which is none of
        // them: an index past a short table decodes to black and does not make the file fail. The
        // palette returned keeps its three entries.
        return Case{Indexed8(),
                    {Opaque(0xff8800), Opaque(0xff8800), Opaque(0xa0b0c0), Opaque(0x102030),
                     Opaque(0x102030), Opaque(0xa0b0c0), Opaque(0xff8800), Opaque(0x000000)},
                    {Opaque(0x102030), Opaque(0xa0b0c0), Opaque(0xff8800)}};
      },
      [] {
        BmpFields fields;
        fields.width = 3;
        fields.height = 1;
        fields.bitCount = 4;
        fields.coloursUsed = 2;
        fields.table = {0x111111, 0xeeeeee};
        // Two pixels share a byte, the high half first: 0x10, 0x10 reads as 1, 0, 1 and a spare 0
        // that lies past the width of 3. The two zero bytes fill the row up to a multiple of four.
        fields.pixels = {0x10, 0x10, 0, 0};
        return Case{fields,
                    {Opaque(0xeeeeee), Opaque(0x111111), Opaque(0xeeeeee)},
                    {Opaque(0x111111), Opaque(0xeeeeee)}};
      },
      [] {
        BmpFields fields;
        fields.width = 10;
        fields.height = 1;
        fields.bitCount = 1;
        fields.table = {0x000000, 0xffffff};
        // The highest bit is the leftmost pixel. Ten pixels need two bytes, the last six bits of
        // 0x80 are ignored, and two more bytes pad the row to four.
        fields.pixels = {0xa5, 0x80, 0, 0};  // 1010 0101 10
        std::vector<std::uint32_t> pixels;
        for (int bit : {1, 0, 1, 0, 0, 1, 0, 1, 1, 0})
          pixels.push_back(Opaque(bit ? 0xffffff : 0x000000));
        return Case{fields, pixels, {Opaque(0x000000), Opaque(0xffffff)}};
      },
      [] {
        BmpFields fields;
        fields.width = 2;
        fields.height = 1;
        fields.bitCount = 16;
        // Pixels are 16-bit values with the low byte first: 0x7c00 sets the five red bits and
        // 0x001f the five blue ones. A full five-bit value of 31 has to widen to 255, not to 248
        // as a plain shift by three would give.
        fields.pixels = {0x00, 0x7c, 0x1f, 0x00};  // red, blue
        return Case{fields, {Opaque(0xff0000), Opaque(0x0000ff)}, {}};
      },
      [] {
        BmpFields fields;
        fields.width = 2;
        fields.height = 1;
        fields.bitCount = 16;
        fields.compression = 3;
        // Green has six bits here and the others five, so each colour must be scaled by the width
        // of its own mask: 63 in green and 31 in red both become 255.
        fields.masks = {0xf800, 0x07e0, 0x001f};
        fields.pixels = {0xe0, 0x07, 0x00, 0xf8};  // green, red
        return Case{fields, {Opaque(0x00ff00), Opaque(0xff0000)}, {}};
      },
      [] {
        BmpFields fields;
        fields.width = 2;
        fields.height = 1;
        fields.bitCount = 32;
        // The bytes of a pixel are blue, green, red and one unused: 0x30, 0x20, 0x10 gives
        // 0x102030. The fourth byte is 0x99 in one pixel and 0 in the other, and both come out
        // opaque, so it must not be taken as transparency.
        fields.pixels = {0x30, 0x20, 0x10, 0x99, 0x01, 0x02, 0x03, 0x00};
        return Case{fields, {Opaque(0x102030), Opaque(0x030201)}, {}};
      },
      [] {
        BmpFields fields;
        fields.width = 1;
        fields.height = 1;
        fields.bitCount = 32;
        fields.compression = 3;
        fields.headerSize = 108;
        // With these masks 0x11 is red and the pixel is 0x112233. A decoder that ignored the masks
        // and kept the usual blue-first order would give 0x332211.
        fields.masks = {0x000000ff, 0x0000ff00, 0x00ff0000};  // red in the lowest byte
        fields.pixels = {0x11, 0x22, 0x33, 0x00};
        return Case{fields, {Opaque(0x112233)}, {}};
      },
      [] {
        BmpFields fields = TrueColour();
        // The extra header fields must not change the picture: the pixels are the same as in the
        // first case.
        fields.headerSize = 124;
        return Case{fields, kTrueColourPixels, {}};
      },
      [] {
        BmpFields fields = RunLength8();
        return Case{fields, kRunLength8Pixels, {Opaque(0), Opaque(0x00ff00), Opaque(0x0000ff)}};
      },
      [] {
        BmpFields fields;
        fields.width = 4;
        fields.height = 1;
        fields.bitCount = 4;
        fields.compression = 2;
        fields.coloursUsed = 2;
        fields.table = {0x000000, 0xffffff};
        // The pair 3, 0x10 is a run of three pixels that alternates between the two halves of the
        // byte, high half first. The pair 0, 1 ends the picture before the row is full.
        fields.pixels = {3, 0x10, 0, 1};  // 1 0 1, then the fourth pixel left at colour 0
        return Case{fields,
                    {Opaque(0xffffff), Opaque(0x000000), Opaque(0xffffff), Opaque(0x000000)},
                    {Opaque(0x000000), Opaque(0xffffff)}};
      },
  };
  const char* names[] = {"24 bits bottom up", "24 bits top down", "8 bits with a short table", "4 bits", "1 bit", "16 bits five per colour", "16 bits with masks 5-6-5", "32 bits", "32 bits with masks in a larger header", "24 bits after a 124-byte header", "run-length 8", "run-length 4"};
  std::vector<LayoutCase> list;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    Case c = cases[i]();
    list.push_back({names[i], c.fields, c.pixels, c.palette});
  }
  return list;
}

TEST(BitmapDecoderTest, DecodesEachLayout) {
  for (const LayoutCase& c : LayoutCases()) {
    SCOPED_TRACE(c.name);
    const std::optional<DecodedBitmap> decoded = DecodeBitmap(MakeBmp(c.fields));
    // A fatal check, since the lines below read through the optional. The first layout that fails
    // to decode therefore ends the loop and the later ones are not tried.
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->width, c.fields.width);
    // The sign of a stored height only tells the row order; the decoded height is positive in both
    // cases.
    EXPECT_EQ(decoded->height, c.fields.height < 0 ? -c.fields.height : c.fields.height);
    EXPECT_EQ(decoded->pixels, c.pixels);
    EXPECT_EQ(decoded->palette, c.palette);
  }
}

TEST(BitmapDecoderTest, FileNotStartingWithBmDecodesNothing) {
  Bytes file = MakeBmp(TrueColour());
  // The first byte stays right, so this passes only if the second byte of the signature is
  // compared too.
  file[1] = 'A';
  EXPECT_FALSE(DecodeBitmap(file).has_value());
}

TEST(BitmapDecoderTest, EveryTruncationDecodesNothing) {
  // One layout each for plain pixels, pixels behind a colour table and run-length data. The last
  // shows that runs which stop early give nothing at all, not a partly filled picture.
  for (const BmpFields& fields : {TrueColour(), Indexed8(), RunLength8()}) {
    const Bytes file = MakeBmp(fields);
    for (std::size_t length = 0; length < file.size(); ++length) {
      const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
      EXPECT_FALSE(DecodeBitmap(cut).has_value())
          << "a file cut to " << length << " of " << file.size() << " bytes decoded";
    }
    // The whole file must decode, which proves that the refusals above come from the cut and not
    // from the fields.
    EXPECT_TRUE(DecodeBitmap(file).has_value());
  }
}

// Every case starts from a layout that decodes when left alone, so the changed fields are what
// gets it refused.
TEST(BitmapDecoderTest, ImpossibleFieldsDecodeNothing) {
  const std::function<BmpFields()> cases[] = {
      [] {
        BmpFields s = TrueColour();
        s.width = 0;
        return s;
      },
      [] {
        BmpFields s = TrueColour();
        s.width = -3;
        return s;
      },
      [] {
        BmpFields s = TrueColour();
        s.height = 0;
        return s;
      },
      [] {
        BmpFields s = TrueColour();
        s.bitCount = 7;
        return s;
      },
      [] {
        BmpFields s = TrueColour();
        s.compression = 4;
        return s;
      },
      [] {
        BmpFields s = TrueColour();
        s.compression = 3;
        s.masks = {0xff0000, 0xff00, 0xff};
        return s;
      },
      [] {
        BmpFields s = TrueColour();
        s.compression = 1;
        return s;
      },
      [] {
        BmpFields s = Indexed8();
        // At four bytes an entry this table would take 2^32 bytes, which wraps to 0 in 32-bit
        // arithmetic; a size check done at that width would let it pass.
        s.coloursUsed = 0x40000000;
        return s;
      },
      [] {
        BmpFields s = TrueColour();
        s.headerSize = 12;
        return s;
      },
      [] {
        BmpFields s = TrueColour();
        s.headerSize = 12;
        s.width = -1;
        return s;
      },
      [] {
        BmpFields s = RunLength8();
        // 900 million pixels, or 3.6 GB at four bytes each. A few run-length bytes can claim any
        // size, so the length of the file does not bound the picture and the decoder needs a limit
        // of its own before it allocates.
        s.width = 30000;
        s.height = 30000;
        return s;
      },
      [] {
        BmpFields s = RunLength8();
        // A negative height is accepted for plain pixels but not together with run-length data.
        s.height = -3;
        return s;
      },
      [] {
        BmpFields s = RunLength8();
        // A zero followed by 200 announces 200 literal pixels, but only three bytes follow.
        s.pixels = {0, 200, 1, 2, 3};
        return s;
      },
      [] {
        BmpFields s = TrueColour();
        // This value has no positive counterpart in 32 bits, and negating it would overflow, so it
        // must be refused before the sign is dropped.
        s.height = INT32_MIN;
        return s;
      },
  };
  const char* names[] = {"zero width", "negative width", "zero height", "bit count 7", "unknown compression", "bit fields with 24 bits", "run-length with 24 bits", "colour count past the file", "12-byte header", "12-byte header with a negative width", "huge picture", "run-length stored top down", "literal run past the data", "lowest height"};
  static_assert(std::size(names) == std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_FALSE(DecodeBitmap(MakeBmp(cases[i]())).has_value()) << names[i];
}

TEST(BitmapDecoderTest, HeaderSizePastTheFileDecodesNothing) {
  Bytes file = MakeBmp(TrueColour());
  // The header size stands at offset 14, right behind the file header. The first value is close to
  // the 32-bit limit and would be -16 if read as signed; the second is the smallest that fails,
  // one byte more than what is left after those 14 bytes.
  for (std::uint32_t size :
       {std::uint32_t{0xfffffff0u}, static_cast<std::uint32_t>(file.size() - 14 + 1)}) {
    WriteU32LE(file.data() + 14, size);
    EXPECT_FALSE(DecodeBitmap(file).has_value()) << size;
  }
}

// A picture that cannot be shown says why: the file's own cause, or a file that is no bitmap.
TEST(BitmapDecoderTest, ReadingAFileTellsWhyItGaveNothing) {
  TempDir dir;
  const std::string good = dir / "splash.bmp";
  test::WriteFile(good, MakeBmp(Indexed8()));
  const Result<DecodedBitmap> read = ReadBitmapFile(good);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read->width, 4);
  EXPECT_EQ(read->palette, (std::vector<std::uint32_t>{Opaque(0x102030), Opaque(0xa0b0c0),
                                                        Opaque(0xff8800)}));

  const std::string missing = dir / "missing.bmp";
  const Result<DecodedBitmap> none = ReadBitmapFile(missing);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.failure().cause, platform::kCauseFileNotFound);
  EXPECT_EQ(none.failure().path, missing);

  Bytes damaged = MakeBmp(TrueColour());
  // The file exists and can be read, so the cause has to come from the decoder's refusal and not
  // from the file system.
  damaged[0] = 'X';
  const std::string wrong = dir / "wrong.bmp";
  test::WriteFile(wrong, damaged);
  const Result<DecodedBitmap> refused = ReadBitmapFile(wrong);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.failure().cause, platform::kCauseInvalidFile);
  EXPECT_EQ(refused.failure().path, wrong);
}

}  // namespace
}  // namespace tallorex
