// The page pictures' drawings as the writers handle them: where a line, box and picture of the
// report land in micrometres, the pictures decoded and scaled once a job within bounds, and a
// picture whose data are corrupt failing its page's file on one thread as on several.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "formats/image/page_picture.h"
#include "formats/image/png_filter.h"
#include "platform/classlib/bitmap.h"
#include "platform/classlib/png_image.h"
#include "platform/classlib/streams.h"
#include "support/test_support.h"
#include <velto/exceptions.h>
#include <velto/velto_options.h>

namespace velto {
namespace {

using test::TPage;
using test::TTempDir;

TReportItem DrawingItem(TReportItemType Type, const TReportDrawing& Drawing, std::int32_t Order) {
  TReportItem item;
  item.ItemType = Type;
  item.Drawing = &Drawing;
  item.Order = Order;
  return item;
}

// At 96 pixels per inch 1 px is 264.58 µm: a rule at 10 px + 0.3 µm is on pixel row 10, a box's
// edge at 20 px on the boundary before pixel 20, a pen of 0.5 mm 2 px wide.
TEST(PageDrawings, LinesAndBoxesLandOnThePixelsOfTheirMicrometres) {
  const auto um = [](double Pixels) { return static_cast<std::int32_t>(std::ceil(Pixels * 25400 / 96)); };
  TReportDrawing rule{um(2), um(10.4), um(30), um(10.4), 100, clBlack};  // 0.1 mm: 1 px at least
  TReportDrawing thick{um(2), um(14), um(30), um(14), 500, clBlack};     // 2 px, rows 13 and 14
  TReportDrawing box{um(20), um(20), um(28), um(26), 0, clBlack, TPenStyle::psSolid, clYellow};
  TReportItem items[] = {DrawingItem(riLine, rule, 1), DrawingItem(riLine, thick, 2),
                         DrawingItem(riShape, box, 3)};
  TReportBand band;
  for (TReportItem& item : items) band.push_back(&item);
  auto picture = CreatePagePicture(um(40), um(40), pf8bit);
  DrawRuns(*picture, band);
  for (int y = 0; y < 40; ++y) {
    SCOPED_TRACE(y);
    EXPECT_EQ(picture->Pixel(1, y), clWhite);
    EXPECT_EQ(picture->Pixel(2, y), y == 10 || y == 13 || y == 14 ? clBlack : clWhite);
    EXPECT_EQ(picture->Pixel(29, y), picture->Pixel(2, y));
    EXPECT_EQ(picture->Pixel(30, y), clWhite);
    EXPECT_EQ(picture->Pixel(20, y), y >= 20 && y < 26 ? clYellow : picture->Pixel(2, y));
    EXPECT_EQ(picture->Pixel(19, y), y == 10 || y == 13 || y == 14 ? clBlack : clWhite);
    EXPECT_EQ(picture->Pixel(28, y), picture->Pixel(19, y));
  }
  EXPECT_EQ(PenPixels(100), 1);
  EXPECT_EQ(PenPixels(300), 1);
  EXPECT_EQ(PenPixels(500), 2);
  EXPECT_EQ(PenPixels(0), 0);
}

// Pictures reaching beyond the page's four edges: the part on the page is the part of the whole
// picture scaled to its box.
TEST(PageDrawings, APicturePartlyOutsideThePageShowsItsPartOnIt) {
  const auto um = [](double Pixels) { return static_cast<std::int32_t>(std::ceil(Pixels * 25400 / 96)); };
  const TPicture photo = test::PhotoPicture();
  TReportDrawing before{um(-10), um(-5), um(30), um(25)};
  TReportDrawing after{um(25), um(20), um(65), um(50)};
  before.Picture = after.Picture = photo;
  TReportItem items[] = {DrawingItem(riImage, before, 1), DrawingItem(riImage, after, 2)};
  TReportBand band = {&items[0], &items[1]};
  auto page = CreatePagePicture(um(40), um(30), pf24bit);
  ASSERT_EQ(page->Width(), 40);
  ASSERT_EQ(page->Height(), 30);
  TPagePictureCache cache;
  DrawRuns(*page, band, cache);
  EXPECT_EQ(cache.Decodings(), 1u);
  const TScaledPixels whole = ScalePixels(DecodePicture(photo), 40, 30, TRect{0, 0, 40, 30});
  auto at = [&](int X, int Y) {
    const std::uint8_t* p = &whole.Rgba[static_cast<std::size_t>(Y * 40 + X) * 4];
    return static_cast<TColor>(p[0] | p[1] << 8 | p[2] << 16);
  };
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      const TColor expected = x >= 25 && y >= 20 ? at(x - 25, y - 20)
                              : x < 30 && y < 25 ? at(x + 10, y + 5)
                                                 : clWhite;
      ASSERT_EQ(page->Pixel(x, y), expected) << x << ", " << y;
    }
}

// A PNG picture of 2 x 2 pixels of Colour: a picture of its own bytes for every colour.
TPicture SmallPicture(TColor Colour) {
  TBitmap b;
  b.SetSize(2, 2);
  b.SetPixelFormat(pf24bit);
  b.Canvas.Brush.Color = Colour;
  b.Canvas.FillRect(TRect{0, 0, 2, 2});
  TMemoryStream s;
  TPNGImage().SaveBitmapToStream(b, s);
  return TPicture::FromBytes(std::string(s.Bytes()));
}

TEST(PageDrawings, EachPictureIsDecodedOnceAndScaledOnceForEachSize) {
  TPagePictureCache cache;
  const TPicture logo = test::LogoPicture();
  const TRect whole{0, 0, 180, 90};
  // The same picture again, as another handle of the same bytes: the logo of every page.
  const TPicture again = TPicture::FromBytes(std::string(logo.Bytes()));
  std::shared_ptr<const TScaledPixels> first = cache.Scaled(logo, 180, 90, whole);
  for (int page = 0; page < 5; ++page) EXPECT_EQ(cache.Scaled(again, 180, 90, whole), first);
  EXPECT_EQ(cache.Decodings(), 1u);
  EXPECT_EQ(cache.Scalings(), 1u);
  // Another size, or another part of it (a box at the page's edge), is scaled anew; the picture
  // is not decoded again.
  cache.Scaled(logo, 90, 45, TRect{0, 0, 90, 45});
  cache.Scaled(logo, 180, 90, TRect{0, 0, 100, 90});
  EXPECT_EQ(cache.Decodings(), 1u);
  EXPECT_EQ(cache.Scalings(), 3u);
  EXPECT_EQ(cache.Held(), 1u);
}

TEST(PageDrawings, ManyDistinctPicturesAreNotAllKept) {
  TPagePictureCache cache;
  std::vector<TPicture> pictures;
  for (TColor c = 0; c < 3 * TPagePictureCache::MaxPictures; ++c)
    pictures.push_back(SmallPicture(c * 0x0A0B0C));
  for (const TPicture& p : pictures) {
    cache.Scaled(p, 4, 4, TRect{0, 0, 4, 4});
    EXPECT_LE(cache.Held(), TPagePictureCache::MaxPictures);
  }
  EXPECT_EQ(cache.Decodings(), pictures.size());
  // The last ones are still there; the first has given way and is decoded again.
  cache.Scaled(pictures.back(), 4, 4, TRect{0, 0, 4, 4});
  EXPECT_EQ(cache.Decodings(), pictures.size());
  cache.Scaled(pictures.front(), 4, 4, TRect{0, 0, 4, 4});
  EXPECT_EQ(cache.Decodings(), pictures.size() + 1);
}

// The logo with a byte of its compressed pixels changed: its structure passes the checks made
// when it is taken, its pixels cannot be decoded.
TPicture CorruptLogo() {
  std::string bytes(test::LogoPicture().Bytes());
  const std::size_t idat = bytes.find("IDAT");
  EXPECT_NE(idat, std::string::npos);
  bytes[idat + 10] = static_cast<char>(bytes[idat + 10] ^ 0x55);
  return TPicture::FromBytes(bytes);
}

TEST(PageDrawings, ACorruptPictureFailsItsPageFileOnOneThreadAsOnFour) {
  const TPage page = {test::MakeRun(100, 100, "Before the picture"),
                      test::MakePicture(100, 300, 480, 240, CorruptLogo())};
  std::string messages[2];
  for (unsigned threads : {1u, 4u}) {
    TTempDir dir;
    TPNGFilter writer(dir.File("job.png"));
    writer.SetThreads(threads);
    try {
      test::RunJob(writer, {page});
      ADD_FAILURE() << "no failure on " << threads << " threads";
    } catch (const EPrinter& e) {
      messages[threads > 1] = e.what();
    }
    EXPECT_TRUE(writer.WrittenFiles().empty());
    EXPECT_EQ(dir.Files().size(), 0u) << threads;  // no page file, no temporary file
  }
  EXPECT_EQ(messages[0].rfind("File Error: ", 0), 0u) << messages[0];
  EXPECT_NE(messages[0].find("IMG0001.png: the PNG picture cannot be decoded"), std::string::npos)
      << messages[0];
  EXPECT_EQ(messages[1].substr(messages[1].find("IMG0001")), messages[0].substr(messages[0].find("IMG0001")));
}

}  // namespace
}  // namespace velto
