// The bitmap loader: pixels and colour tables of each layout it reads, and damaged files (wrong
// signature, cut short at every length, impossible fields) that must load nothing.
#include "gui/ui/bitmap_file.h"

#include <QImage>
#include <QPixmap>
#include <QtTest>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/base/coding.h"
#include "tests/support/test_support.h"

namespace tallorex::gui {
namespace {

using test::TempDir;

struct BmpFields {
  std::int32_t width = 0;
  std::int32_t height = 0;  // negative: top-down
  std::uint16_t bitCount = 24;
  std::uint32_t compression = 0;
  std::uint32_t coloursUsed = 0;
  std::uint32_t headerSize = 40;
  std::vector<std::uint32_t> table;  // 0xRRGGBB, written as blue, green, red, 0
  std::vector<std::uint32_t> masks;  // written after a 40-byte header, else inside the header
  Bytes pixels;                      // the pixel data exactly as stored
};

Bytes MakeBmp(const BmpFields& fields) {
  Bytes info;
  PutU32LE(info, fields.headerSize);
  PutI32LE(info, fields.width);
  PutI32LE(info, fields.height);
  PutU16LE(info, 1);
  PutU16LE(info, fields.bitCount);
  PutU32LE(info, fields.compression);
  PutU32LE(info, static_cast<std::uint32_t>(fields.pixels.size()));
  PutI32LE(info, 2835);
  PutI32LE(info, 2835);
  PutU32LE(info, fields.coloursUsed);
  PutU32LE(info, 0);
  if (fields.headerSize > 40) {
    for (std::uint32_t m : fields.masks) PutU32LE(info, m);
    info.resize(fields.headerSize, 0);
  } else {
    for (std::uint32_t m : fields.masks) PutU32LE(info, m);
  }
  for (std::uint32_t c : fields.table) {
    PutU8(info, static_cast<std::uint8_t>(c));
    PutU8(info, static_cast<std::uint8_t>(c >> 8));
    PutU8(info, static_cast<std::uint8_t>(c >> 16));
    PutU8(info, 0);
  }
  Bytes file{'B', 'M'};
  PutU32LE(file, static_cast<std::uint32_t>(14 + info.size() + fields.pixels.size()));
  PutU32LE(file, 0);
  PutU32LE(file, static_cast<std::uint32_t>(14 + info.size()));
  PutBytes(file, info);
  PutBytes(file, fields.pixels);
  return file;
}

constexpr std::uint32_t Opaque(std::uint32_t rgb) {
  return 0xff000000u | rgb;
}

// 3 x 2 picture, 24 bits, bottom row first in the file: top row red, green, blue; bottom row
// white, black, grey.
BmpFields TrueColour() {
  BmpFields fields;
  fields.width = 3;
  fields.height = 2;
  fields.pixels = {0xff, 0xff, 0xff, 0, 0,    0, 0x80, 0x80, 0x80, 0, 0, 0,
                   0,    0,    0xff, 0, 0xff, 0, 0xff, 0,    0,    0, 0, 0};
  return fields;
}

const std::vector<std::uint32_t> kTrueColourPixels{Opaque(0xff0000), Opaque(0x00ff00),
                                                   Opaque(0x0000ff), Opaque(0xffffff),
                                                   Opaque(0x000000), Opaque(0x808080)};

// 4 x 2 picture, 8 bits with three colours; index 7 is past the table.
BmpFields Indexed8() {
  BmpFields fields;
  fields.width = 4;
  fields.height = 2;
  fields.bitCount = 8;
  fields.coloursUsed = 3;
  fields.table = {0x102030, 0xa0b0c0, 0xff8800};
  fields.pixels = {0, 1, 2, 7, 2, 2, 1, 0};
  return fields;
}

// 5 x 3 picture in run-length codes of 8 bits: a run, an end of row, literal pixels, a move.
BmpFields RunLength8() {
  BmpFields fields;
  fields.width = 5;
  fields.height = 3;
  fields.bitCount = 8;
  fields.compression = 1;
  fields.coloursUsed = 3;
  fields.table = {0x000000, 0x00ff00, 0x0000ff};
  fields.pixels = {
      5, 1,              // bottom row: five of colour 1
      0, 0,              // end of row
      0, 3, 2, 1, 2, 0,  // literal 2 1 2, padded to even
      0, 2, 1, 1,        // move right 1, up 1: row 2, x 4
      1, 2,              // one of colour 2 at the top right
      0, 1,              // end of picture
  };
  return fields;
}

const std::vector<std::uint32_t> kRunLength8Pixels{
    Opaque(0x000000), Opaque(0x000000), Opaque(0x000000), Opaque(0x000000), Opaque(0x0000ff),
    Opaque(0x0000ff), Opaque(0x00ff00), Opaque(0x0000ff), Opaque(0x000000), Opaque(0x000000),
    Opaque(0x00ff00), Opaque(0x00ff00), Opaque(0x00ff00), Opaque(0x00ff00), Opaque(0x00ff00)};

class BitmapFileTest : public QObject {
  Q_OBJECT

 private slots:
  void decodesEachLayout_data() {
    QTest::addColumn<int>("index");
    QTest::newRow("24 bits bottom up") << 0;
    QTest::newRow("24 bits top down") << 1;
    QTest::newRow("8 bits with a short table") << 2;
    QTest::newRow("4 bits") << 3;
    QTest::newRow("1 bit") << 4;
    QTest::newRow("16 bits five per colour") << 5;
    QTest::newRow("16 bits with masks 5-6-5") << 6;
    QTest::newRow("32 bits") << 7;
    QTest::newRow("32 bits with masks in a larger header") << 8;
    QTest::newRow("24 bits after a 124-byte header") << 9;
    QTest::newRow("run-length 8") << 10;
    QTest::newRow("run-length 4") << 11;
  }
  void decodesEachLayout() {
    QFETCH(int, index);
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
          fields.height = -2;
          // Stored top row first now: white, black, grey on top.
          return Case{fields,
                      {Opaque(0xffffff), Opaque(0x000000), Opaque(0x808080), Opaque(0xff0000),
                       Opaque(0x00ff00), Opaque(0x0000ff)},
                      {}};
        },
        [] {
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
          fields.pixels = {0x00, 0x7c, 0x1f, 0x00};  // red, blue
          return Case{fields, {Opaque(0xff0000), Opaque(0x0000ff)}, {}};
        },
        [] {
          BmpFields fields;
          fields.width = 2;
          fields.height = 1;
          fields.bitCount = 16;
          fields.compression = 3;
          fields.masks = {0xf800, 0x07e0, 0x001f};
          fields.pixels = {0xe0, 0x07, 0x00, 0xf8};  // green, red
          return Case{fields, {Opaque(0x00ff00), Opaque(0xff0000)}, {}};
        },
        [] {
          BmpFields fields;
          fields.width = 2;
          fields.height = 1;
          fields.bitCount = 32;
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
          fields.masks = {0x000000ff, 0x0000ff00, 0x00ff0000};  // red in the lowest byte
          fields.pixels = {0x11, 0x22, 0x33, 0x00};
          return Case{fields, {Opaque(0x112233)}, {}};
        },
        [] {
          BmpFields fields = TrueColour();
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
          fields.pixels = {3, 0x10, 0, 1};  // 1 0 1, then the fourth pixel left at colour 0
          return Case{fields,
                      {Opaque(0xffffff), Opaque(0x000000), Opaque(0xffffff), Opaque(0x000000)},
                      {Opaque(0x000000), Opaque(0xffffff)}};
        },
    };
    const Case c = cases[index]();
    const Bytes file = MakeBmp(c.fields);
    std::optional<DecodedBitmap> decoded = DecodeBitmap(file);
    QVERIFY(decoded.has_value());
    QCOMPARE(decoded->width, c.fields.width);
    QCOMPARE(decoded->height, c.fields.height < 0 ? -c.fields.height : c.fields.height);
    QCOMPARE(decoded->pixels, c.pixels);
    QCOMPARE(decoded->palette, c.palette);

    const QImage image = BitmapImage(*decoded);
    QCOMPARE(image.size(), QSize(decoded->width, decoded->height));
    QCOMPARE(image.pixel(0, 0), c.pixels.front());
    QCOMPARE(image.pixel(decoded->width - 1, decoded->height - 1), c.pixels.back());
  }

  void fileNotStartingWithBmLoadsNothing() {
    Bytes file = MakeBmp(TrueColour());
    file[1] = 'A';
    QVERIFY(!DecodeBitmap(file).has_value());

    TempDir dir;
    test::WriteFile(dir / "splash.bmp", file);
    QPixmap pixmap(4, 4);
    QVector<QRgb> palette{1, 2};
    QVERIFY(!LoadBitmapFile(pixmap, dir / "splash.bmp", &palette));
    QVERIFY(pixmap.isNull());
    QVERIFY(palette.isEmpty());
  }

  void everyTruncationLoadsNothing() {
    for (const BmpFields& fields : {TrueColour(), Indexed8(), RunLength8()}) {
      const Bytes file = MakeBmp(fields);
      for (std::size_t length = 0; length < file.size(); ++length) {
        const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
        if (DecodeBitmap(cut).has_value())
          QFAIL(qPrintable(
              QStringLiteral("a file cut to %1 of %2 bytes decoded").arg(length).arg(file.size())));
      }
      QVERIFY(DecodeBitmap(file).has_value());
    }
  }

  void impossibleFieldsLoadNothing_data() {
    QTest::addColumn<int>("index");
    QTest::newRow("zero width") << 0;
    QTest::newRow("negative width") << 1;
    QTest::newRow("zero height") << 2;
    QTest::newRow("bit count 7") << 3;
    QTest::newRow("unknown compression") << 4;
    QTest::newRow("bit fields with 24 bits") << 5;
    QTest::newRow("run-length with 24 bits") << 6;
    QTest::newRow("colour count past the file") << 7;
    QTest::newRow("12-byte header") << 8;
    QTest::newRow("12-byte header with a negative width") << 9;
    QTest::newRow("huge picture") << 10;
    QTest::newRow("run-length stored top down") << 11;
    QTest::newRow("literal run past the data") << 12;
    QTest::newRow("lowest height") << 13;
  }
  void impossibleFieldsLoadNothing() {
    QFETCH(int, index);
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
          s.width = 30000;
          s.height = 30000;
          return s;
        },
        [] {
          BmpFields s = RunLength8();
          s.height = -3;
          return s;
        },
        [] {
          BmpFields s = RunLength8();
          s.pixels = {0, 200, 1, 2, 3};
          return s;
        },
        [] {
          BmpFields s = TrueColour();
          s.height = INT32_MIN;
          return s;
        },
    };
    QVERIFY(!DecodeBitmap(MakeBmp(cases[index]())).has_value());
  }

  void headerSizePastTheFileLoadsNothing() {
    Bytes file = MakeBmp(TrueColour());
    for (std::uint32_t size :
         {std::uint32_t{0xfffffff0u}, static_cast<std::uint32_t>(file.size() - 14 + 1)}) {
      WriteU32LE(file.data() + 14, size);
      QVERIFY(!DecodeBitmap(file).has_value());
    }
  }

  void loadsFileIntoPixmapWithPalette() {
    TempDir dir;
    test::WriteFile(dir / "splash.bmp", MakeBmp(Indexed8()));
    QPixmap pixmap;
    QVector<QRgb> palette;
    QVERIFY(LoadBitmapFile(pixmap, dir / "splash.bmp", &palette));
    QCOMPARE(pixmap.size(), QSize(4, 2));
    QCOMPARE(palette, (QVector<QRgb>{Opaque(0x102030), Opaque(0xa0b0c0), Opaque(0xff8800)}));
    QCOMPARE(pixmap.toImage().pixel(0, 1), Opaque(0x102030));

    // True colour has no palette to hand out.
    test::WriteFile(dir / "true.bmp", MakeBmp(TrueColour()));
    QVERIFY(LoadBitmapFile(pixmap, dir / "true.bmp", &palette));
    QVERIFY(palette.isEmpty());

    QVERIFY(!LoadBitmapFile(pixmap, dir / "missing.bmp"));
    QVERIFY(pixmap.isNull());
  }
};

}  // namespace
}  // namespace tallorex::gui

QTEST_MAIN(tallorex::gui::BitmapFileTest)
#include "bitmap_file_test.moc"
