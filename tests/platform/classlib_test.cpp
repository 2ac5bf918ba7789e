/*
 * Checks descriptor I/O, colour values, the Windows-1252 code page and buffered file output, with
 * no state shared between the tests. The file tests write under a TTempDir of their own and then
 * read back the contents or the size. To reach the error paths they write to /dev/full, a Linux
 * device that refuses each write with ENOSPC. The colour and code page tests only compare values.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/classlib/codepage.h"
#include "platform/classlib/file_descriptor.h"
#include "platform/classlib/streams.h"
#include "support/test_support.h"
#include <velto/exceptions.h>
#include <velto/graphics.h>

namespace velto {
namespace {

TEST(FileDescriptor, ReadsAndWritesWholeBuffersAndClosesOnce) {
  test::TTempDir dir;
  const std::string path = dir.File("data");
  const std::string bytes(200000, 'x');  // more than a pipe takes at once
  {
    TFileDescriptor out(::open(path.c_str(), O_WRONLY | O_CREAT, 0600));
    ASSERT_TRUE(out.IsOpen());
    ASSERT_TRUE(WriteFully(out.Get(), bytes.data(), bytes.size()));
    // The plain write before this left the position at 200000. Since a write at an offset does not
    // move it, the "!" below lands at index 200000 and the file ends up 200001 bytes long.
    ASSERT_TRUE(WriteFully(out.Get(), "AB", 2, 10));  // at an offset, the position unchanged
    ASSERT_TRUE(WriteFully(out.Get(), "!", 1));
    EXPECT_TRUE(out.Close());
    EXPECT_TRUE(out.Close());  // a second close does nothing
  }
  TFileDescriptor in(::open(path.c_str(), O_RDONLY));
  // Ten bytes more than were first written, so ReadFully meets the end of the file and must return
  // the short count, 200001, rather than fail.
  std::string back(bytes.size() + 10, '\0');
  ASSERT_EQ(ReadFully(in.Get(), back.data(), back.size()), static_cast<std::int64_t>(bytes.size() + 1));
  // Covers offsets 8 to 13, so "AB" at 10 and 11 shows with two untouched bytes on either side.
  EXPECT_EQ(back.substr(8, 6), "xxABxx");
  EXPECT_EQ(back[bytes.size()], '!');
  char two[2];
  ASSERT_EQ(ReadSome(in.Get(), two, 2, 10), 2);
  EXPECT_EQ(std::string(two, 2), "AB");
  EXPECT_EQ(ReadSome(in.Get(), two, 2), 0);  // the descriptor's own position is at the end

  TFileDescriptor full(::open("/dev/full", O_WRONLY));
  ASSERT_TRUE(full.IsOpen());
  // Cleared first so that a stale value cannot satisfy the ENOSPC check.
  errno = 0;
  EXPECT_FALSE(WriteFully(full.Get(), "a", 1));
  EXPECT_EQ(errno, ENOSPC);
  const int fd = full.Release();
  EXPECT_FALSE(full.IsOpen());
  // Succeeds only if the descriptor is still open, and from here the test owns it.
  EXPECT_EQ(::close(fd), 0);  // released, not closed
}

TEST(Colors, SystemColorsResolveToClassicDefaults) {
  EXPECT_EQ(ColorToRGB(clWindow), clWhite);
  EXPECT_EQ(ColorToRGB(clWindowText), clBlack);
  EXPECT_EQ(ColorToRGB(clBtnFace), clSilver);
  // Blue is the highest byte: red 0x0A, green 0x24, blue 0x6A.
  EXPECT_EQ(ColorToRGB(clHighlight), 0x6A240Au);
  EXPECT_EQ(ColorToRGB(clRed), clRed);              // RGB values pass unchanged
  EXPECT_EQ(ColorToRGB(0x80000040u), 0x80000040u);  // no such system colour
  // 0x1E is the last index accepted as a system colour.
  EXPECT_TRUE(IsSystemColor(0x8000001Eu));
  EXPECT_FALSE(IsSystemColor(0x8000001Fu));
}

TEST(Colors, RgbPutsRedInTheLowestByte) {
  static_assert(RGB(0xD9, 0xE1, 0xF2) == 0xF2E1D9u);  // usable where a constant is needed
  EXPECT_EQ(RGB(0xFF, 0, 0), clRed);
  EXPECT_EQ(RGB(0, 0xFF, 0), clLime);
  EXPECT_EQ(RGB(0, 0, 0xFF), clBlue);
  EXPECT_EQ(RGB(0x80, 0x80, 0), clOlive);
  EXPECT_EQ(RGB(0xFF, 0xFF, 0xFF), clWhite);
  EXPECT_FALSE(IsSystemColor(RGB(0xFF, 0xFF, 0xFF)));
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
  // Every byte Windows-1252 defines comes back from its code point; no C1 control has a byte.
  for (int b = 0; b < 256; ++b) {
    // These five bytes decode to the C1 code point of the same value, as 0x81 does above, and that
    // has no way back, so they are left out of the round trip.
    const bool undefined = b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
    if (!undefined) {
      EXPECT_EQ(UnicodeToCp1252(Cp1252ToUnicode(static_cast<unsigned char>(b))), b) << b;
    }
  }
  for (char32_t c = 0x80; c <= 0x9F; ++c) EXPECT_EQ(UnicodeToCp1252(c), -1) << static_cast<int>(c);
}

TEST(FileStream, WritesAreCheckedAndFailuresNameTheFile) {
  test::TTempDir dir;
  {
    TFileStream s(dir.File("a.bin"));
    s.Write("abc");
    s.Write("");
    s.Write(std::string(300000, 'x'));  // larger than the buffer
    // 3 + 0 + 300000, counted before Close.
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
    // A megabyte exceeds the buffer, so the error comes from Write itself and not from Close.
    TFileStream big("/dev/full");
    EXPECT_THROW(big.Write(std::string(1 << 20, 'x')), EWriteError);
  }
}

}  // namespace
}  // namespace velto
