/*
 * Tests how a picture is taken from bytes or from a file, which input is refused with which
 * message, and how a taken picture decodes to RGBA pixels. A sample PNG and a sample JPEG are the
 * base: most of the faulty inputs are made in memory by cutting them short or overwriting a few of
 * their bytes. Taking a picture and decoding it are separate steps, so a header may be changed
 * without making the pixel data fit it. The expected sizes and colours belong to those two sample
 * files and change with them.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/classlib/picture_pixels.h"
#include "support/test_support.h"
#include <velto/picture.h>

namespace velto {
namespace {

std::string Logo() { return test::ReadFile(test::TestDataPath("logo.png")); }
std::string Photo() { return test::ReadFile(test::TestDataPath("photo.jpg")); }

TEST(Picture, TakesWholePNGAndJPEGFiles) {
  const TPicture logo = TPicture::FromBytes(Logo(), "logo");
  EXPECT_EQ(logo.Format(), TPictureFormat::pfPNG);
  EXPECT_EQ(logo.PixelWidth(), 96);
  EXPECT_EQ(logo.PixelHeight(), 48);
  EXPECT_TRUE(logo.HasAlpha());
  EXPECT_EQ(logo.Description(), "logo");
  const TPicture photo = TPicture::FromFile(test::TestDataPath("photo.jpg"));
  EXPECT_EQ(photo.Format(), TPictureFormat::pfJPEG);
  EXPECT_EQ(photo.PixelWidth(), 160);
  EXPECT_EQ(photo.PixelHeight(), 120);
  EXPECT_FALSE(photo.HasAlpha());
  EXPECT_EQ(photo.Bytes(), Photo());
  // The same bytes are the same picture, whatever the object or the description.
  EXPECT_TRUE(SamePicture(logo, TPicture::FromBytes(Logo())));
  EXPECT_TRUE(SamePicture(logo, logo.WithDescription("other")));
  EXPECT_FALSE(SamePicture(logo, photo));
  EXPECT_FALSE(SamePicture(logo, TPicture()));
}

// A PNG of the given size: the logo's chunks with its IHDR's width and height replaced (the CRC is
// not checked by the probe, and the size is refused before any pixel is read).
std::string PNGOfSize(std::uint32_t Width, std::uint32_t Height) {
  // A PNG starts with an 8-byte signature, then the IHDR chunk's 4-byte length and 4-byte type, so
  // the width is at offset 16 and the height at 20. Both are big-endian: 30001 (0x7531) becomes 00
  // 00 75 31.
  std::string png = Logo();
  for (int i = 0; i < 4; ++i) {
    png[16 + i] = static_cast<char>(Width >> (24 - 8 * i));
    png[20 + i] = static_cast<char>(Height >> (24 - 8 * i));
  }
  return png;
}

std::string JPEGOfComponents(int Components) {
  std::string jpeg = Photo();
  // FF C0 marks a baseline frame, so the sample photo must be a baseline JPEG. After the 2 marker
  // bytes come length (2), precision (1), height (2) and width (2), which puts the component count
  // at offset 9.
  const std::size_t frame = jpeg.find("\xFF\xC0");
  jpeg[frame + 9] = static_cast<char>(Components);
  return jpeg;
}

TEST(Picture, RefusesWhatIsNoPictureItTakes) {
  struct TCase {
    const char* Name;
    std::string Bytes;
    // Only a part of the message. The cut of 12 bytes below is exactly the IEND chunk: length,
    // type and CRC of 4 bytes each, with no data.
    const char* Problem;
  } cases[] = {
      {"empty", "", "the picture is empty"},
      {"GIF", std::string("GIF89a\x01\x00", 8), "neither PNG nor JPEG (it begins \"GIF89a\\x01\\x00\")"},
      {"PNG cut in its data", Logo().substr(0, Logo().size() - 30), "the PNG picture is truncated"},
      {"PNG without IEND", Logo().substr(0, Logo().size() - 12), "the PNG picture is truncated"},
      {"PNG signature alone", Logo().substr(0, 8), "the PNG picture is truncated"},
      {"PNG of no pixels", PNGOfSize(0, 48), "declares no pixels (0 x 48)"},
      {"PNG wider than 30,000", PNGOfSize(30001, 1), "declares 30001 x 1 pixels: at most 30000 a side"},
      {"PNG over 100 megapixels", PNGOfSize(20000, 5001), "and 100 megapixels"},
      {"JPEG cut short", Photo().substr(0, Photo().size() / 2), "the JPEG picture is truncated: it has no end-of-image"},
      {"JPEG header alone", Photo().substr(0, 20), "the JPEG picture is truncated"},
      {"CMYK JPEG", JPEGOfComponents(4), "has 4 colour components"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    try {
      TPicture::FromBytes(c.Bytes);
      ADD_FAILURE() << "taken";
    } catch (const EInvalidPicture& e) {
      EXPECT_NE(std::string(e.what()).find(c.Problem), std::string::npos) << e.what();
    }
  }
  // 30000 x 3333 is 99,990,000 pixels, just within 100 million, while 20000 x 5001 above is
  // 100,020,000.
  EXPECT_NO_THROW(TPicture::FromBytes(PNGOfSize(30000, 3333)));  // at the limits
}

TEST(Picture, AFileThatCannotBeReadIsNamed) {
  test::TTempDir dir;
  try {
    TPicture::FromFile(dir.File("missing.png"));
    ADD_FAILURE() << "taken";
  } catch (const EInvalidPicture& e) {
    EXPECT_NE(std::string(e.what()).find("cannot read the picture file \"" + dir.File("missing.png") +
                                         "\": No such file or directory"),
              std::string::npos)
        << e.what();
  }
  // A device or a folder is not read: /dev/zero would never end.
  for (const char* path : {"/dev/zero", "/tmp"}) {
    SCOPED_TRACE(path);
    EXPECT_THROW(TPicture::FromFile(path), EInvalidPicture);
  }
  // The name ends in .png, but the content decides.
  test::WriteFile(dir.File("note.png"), "not a picture");
  EXPECT_THROW(TPicture::FromFile(dir.File("note.png")), EInvalidPicture);
}

TEST(Picture, DecodesToPixels) {
  const TPicturePixels logo = DecodePicture(TPicture::FromBytes(Logo()));
  ASSERT_EQ(logo.Width, 96);
  ASSERT_EQ(logo.Rgba.size(), 96u * 48 * 4);
  // Rows run from the top without padding, 4 bytes a pixel: (70, 38) in the 96 wide logo starts at
  // byte (38 * 96 + 70) * 4 = 14872. The pointer is into the picture's own buffer, so the picture
  // must outlive it.
  auto at = [&](const TPicturePixels& p, int x, int y) { return &p.Rgba[(static_cast<std::size_t>(y) * p.Width + x) * 4]; };
  EXPECT_EQ(at(logo, 0, 0)[3], 0);  // a transparent corner
  const std::uint8_t* disc = at(logo, 24, 24);
  EXPECT_EQ((std::vector<int>{disc[0], disc[1], disc[2], disc[3]}), (std::vector<int>{31, 56, 100, 255}));
  EXPECT_EQ(at(logo, 70, 38)[3], 128);  // the half transparent bar
  const TPicturePixels photo = DecodePicture(TPicture::FromBytes(Photo()));
  ASSERT_EQ(photo.Height, 120);
  // JPEG is lossy, hence the tolerance of 6.
  EXPECT_NEAR(at(photo, 159, 60)[0], 255, 6);  // red rises to the right
  EXPECT_NEAR(at(photo, 0, 60)[0], 0, 6);
  EXPECT_EQ(at(photo, 0, 60)[3], 255);
  // Data that break inside the image are refused when they are decoded.
  std::string broken = Logo();
  const std::size_t idat = broken.find("IDAT");
  // Skips the 4 letters of the type and the 2-byte zlib header, then spoils 14 bytes of compressed
  // data. Chunk lengths and IEND stay as they were, so the file is not truncated.
  for (std::size_t i = idat + 6; i < idat + 20; ++i) broken[i] = '\x55';
  EXPECT_THROW(DecodePicture(TPicture::FromBytes(broken)), EInvalidPicture);
}

}  // namespace
}  // namespace velto
