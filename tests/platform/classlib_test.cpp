#include <gtest/gtest.h>

#include <filesystem>

#include "platform/classlib/codepage.h"
#include "platform/classlib/exceptions.h"
#include "platform/classlib/graphics.h"
#include "platform/classlib/streams.h"
#include "support/test_support.h"

namespace velto {
namespace {

TEST(Colors, SystemColorsResolveToClassicDefaults) {
  EXPECT_EQ(ColorToRGB(clWindow), clWhite);
  EXPECT_EQ(ColorToRGB(clWindowText), clBlack);
  EXPECT_EQ(ColorToRGB(clBtnFace), clSilver);
  EXPECT_EQ(ColorToRGB(clHighlight), 0x6A240Au);
  EXPECT_EQ(ColorToRGB(clRed), clRed);                   // RGB values pass unchanged
  EXPECT_EQ(ColorToRGB(0x80000040u), 0x80000040u);       // no such system colour
  EXPECT_TRUE(IsSystemColor(0x8000001Eu));
  EXPECT_FALSE(IsSystemColor(0x8000001Fu));
}

TEST(Codepage, Windows1252) {
  EXPECT_EQ(UnicodeToCp1252(U'A'), 'A');
  EXPECT_EQ(UnicodeToCp1252(U'é'), 0xE9);
  EXPECT_EQ(UnicodeToCp1252(U'€'), 0x80);
  EXPECT_EQ(UnicodeToCp1252(U'Ÿ'), 0x9F);
  EXPECT_EQ(UnicodeToCp1252(U'中'), -1);
  EXPECT_EQ(Cp1252ToUnicode(0x80), U'€');
  EXPECT_EQ(Cp1252ToUnicode(0x81), 0x81u);
  EXPECT_EQ(Cp1252ToUtf8("\x80 \xE9"), "€ é");
}

TEST(FileStream, WritesAreCheckedAndFailuresNameTheFile) {
  test::TTempDir dir;
  {
    TFileStream s(dir.File("a.bin"));
    s.Write("abc");
    s.Write("");
    s.Write(std::string(300000, 'x'));  // larger than the buffer
    EXPECT_EQ(s.Size(), 300003);
    s.Close();
  }
  EXPECT_EQ(FileSizeOf(dir.File("a.bin")), 300003);
  {
    TFileStream replaced(dir.File("a.bin"));  // created anew
    replaced.Close();
  }
  EXPECT_EQ(FileSizeOf(dir.File("a.bin")), 0);

  EXPECT_THROW(TFileStream(dir.File("no/such/folder")), EFCreateError);
  EXPECT_THROW(TFileStream(dir.Path().string()), EFCreateError);  // a folder

  if (std::filesystem::exists("/dev/full")) {
    TFileStream full("/dev/full");
    full.Write("small");  // buffered
    try {
      full.Close();
      FAIL() << "no error";
    } catch (const EWriteError& e) {
      EXPECT_NE(std::string(e.what()).find("\"/dev/full\""), std::string::npos) << e.what();
    }
    TFileStream big("/dev/full");
    EXPECT_THROW(big.Write(std::string(1 << 20, 'x')), EWriteError);
  }
}

}  // namespace
}  // namespace velto
