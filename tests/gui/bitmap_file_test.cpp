// The installation pictures as Qt shows them: the decoded pixels in an image, and a file loaded
// into a pixmap with its colour table, or nothing at all.
#include "gui/ui/bitmap_file.h"

#include <QImage>
#include <QPixmap>
#include <QtTest>
#include <cstdint>
#include <vector>

#include "core/base/coding.h"
#include "tests/support/bitmap_builder.h"
#include "tests/support/test_support.h"

namespace tallorex::gui {
namespace {

using test::Opaque;
using test::TempDir;

}  // namespace

class BitmapFileTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test calls this first and then runs the test of the same name once for each row.
  void imageHoldsTheDecodedPixels_data() {
    QTest::addColumn<int>("index");
    QTest::newRow("true colour") << 0;
    QTest::newRow("indexed") << 1;
    QTest::newRow("run-length") << 2;
  }

  void imageHoldsTheDecodedPixels() {
    QFETCH(int, index);
    // The order must match the indexes given in the data rows.
    const test::BmpFields fields[] = {test::TrueColour(), test::Indexed8(), test::RunLength8()};
    const std::optional<DecodedBitmap> decoded =
        DecodeBitmap(test::MakeBmp(fields[static_cast<std::size_t>(index)]));
    QVERIFY(decoded.has_value());
    const QImage image = BitmapImage(*decoded);
    QCOMPARE(image.size(), QSize(decoded->width, decoded->height));
    // The decoded pixels lie row after row without padding: in a picture 4 wide, x 1 of row 1 is
    // entry 5.
    for (int y = 0; y < decoded->height; ++y)
      for (int x = 0; x < decoded->width; ++x)
        QCOMPARE(image.pixel(x, y),
                 decoded->pixels[static_cast<std::size_t>(y * decoded->width + x)]);
  }

  void fileNotStartingWithBmLoadsNothing() {
    Bytes file = test::MakeBmp(test::TrueColour());
    // Spoils the second letter of the "BM" signature and leaves the rest intact.
    file[1] = 'A';
    TempDir dir;
    test::WriteFile(dir / "splash.bmp", file);
    // Both start out filled, so the checks below show that a failed load clears them.
    QPixmap pixmap(4, 4);
    QVector<QRgb> palette{1, 2};
    QVERIFY(!LoadBitmapFile(pixmap, dir / "splash.bmp", &palette));
    QVERIFY(pixmap.isNull());
    QVERIFY(palette.isEmpty());
  }

  void loadsFileIntoPixmapWithPalette() {
    TempDir dir;
    test::WriteFile(dir / "splash.bmp", test::MakeBmp(test::Indexed8()));
    QPixmap pixmap;
    QVector<QRgb> palette;
    QVERIFY(LoadBitmapFile(pixmap, dir / "splash.bmp", &palette));
    QCOMPARE(pixmap.size(), QSize(4, 2));
    QCOMPARE(palette, (QVector<QRgb>{Opaque(0x102030), Opaque(0xa0b0c0), Opaque(0xff8800)}));
    QCOMPARE(pixmap.toImage().pixel(0, 1), Opaque(0x102030));

    // True colour has no palette to hand out.
    test::WriteFile(dir / "true.bmp", test::MakeBmp(test::TrueColour()));
    // The same palette is passed again, so its three colours from the first file must be gone
    // afterwards.
    QVERIFY(LoadBitmapFile(pixmap, dir / "true.bmp", &palette));
    QVERIFY(palette.isEmpty());

    // The palette may be left out. The pixmap still holds the picture loaded before, and the
    // failure must empty it.
    QVERIFY(!LoadBitmapFile(pixmap, dir / "missing.bmp"));
    QVERIFY(pixmap.isNull());
  }
};

}  // namespace tallorex::gui

QTEST_MAIN(tallorex::gui::BitmapFileTest)
#include "bitmap_file_test.moc"
