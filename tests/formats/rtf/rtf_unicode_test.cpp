// Texts beyond Windows-1252 in the RTF writer: each character the document's code page lacks goes
// as \uN? (N the signed 16-bit UTF-16 unit, a surrogate pair beyond U+FFFF, "?" for readers without
// Unicode), in run texts and in the font table.
#include <gtest/gtest.h>

#include "core/byte_cursor.h"
#include "formats/rtf/rtf_filter.h"
#include "interop/placement.h"
#include "platform/classlib/codepage.h"
#include "support/fixed_size_filter.h"
#include "support/test_support.h"

namespace velto {
namespace {

using test::MakeFont;
using test::MakeRun;
using test::RunJob;
using test::SameBytes;
using test::TPage;
using test::TTempDir;

using TSizedRTF = test::TFixedSizeFilter<TRTFFilter>;

// The escaped text; fails the test when it takes more than the room EscapedRoomUtf8 gives it
// (written into a string that has the capacity for it, to be seen rather than overrun).
std::string EscapedUtf8(std::string_view Text, std::string_view LineStart) {
  std::string out;
  out.reserve(16 * Text.size() + 16 * LineStart.size() + 64);
  const std::size_t room = TRTFFilter::EscapedRoomUtf8(Text, LineStart.size());
  TByteCursor cursor(out, room);
  TRTFFilter::EscapeUtf8(cursor, Text, LineStart);
  cursor.Close();
  EXPECT_LE(out.size(), room) << "the escapes take more room than EscapedRoomUtf8 gives";
  return out;
}

TEST(RTFUnicode, TextsBeyondWindows1252GoAsUnicodeEscapes) {
  const struct {
    const char* Why;
    const char* Text;  // UTF-8
    const char* Written;
  } cases[] = {
      {"Polish: ó is in Windows-1252, Ł and ź are not", "Łódź",
       "\\u321?\xF3"
       "d\\u378?"},
      {"Chinese below U+8000", "東京", "\\u26481?\\u20140?"},
      {"from U+8000 on N is negative", "\xE8\x80\x80 가 黑", "\\u-32768? \\u-21504? \\u-24879?"},
      {"emoji beyond U+FFFF: a surrogate pair", "a😀b", "a\\u-10179?\\u-8704?b"},
      {"a digit and a question mark after an escape are text", "Ł5 Ł?", "\\u321?5 \\u321??"},
      {"backslash and braces next to escapes", "\\Ł{Ż}\\", "\\\\\\u321?\\{\\u379?\\}\\\\"},
      {"line breaks next to escapes, each followed by the line's start", "Ł\r\nŻ\nx\r",
       "\\u321?\\line \\tab \\u379?\\line \\tab x\\line \\tab "},
      {"€ and “ ” of Windows-1252 as bytes beside ₽", "€ “5” ₽",
       "\x80 \x93"
       "5\x94 \\u8381?"},
      {"bytes that are not UTF-8: U+FFFD each", "\xFF\xFF\xFF\xFF", "\\u-3?\\u-3?\\u-3?\\u-3?"},
      {"control bytes (a tab too) as \\'hh, never raw, next to escapes", "\x01\xC5\x81\x1F\t\x7F",
       "\\'01\\u321?\\'1f\\'09\x7F"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Why);
    EXPECT_TRUE(SameBytes(EscapedUtf8(c.Text, "\\tab "), c.Written));
  }
}

TEST(RTFUnicode, FontTableNamesBeyondWindows1252GoAsUnicodeEscapes) {
  const struct {
    const char* Name;  // UTF-8
    const char* Entry;
  } cases[] = {
      {"Łukasz Sans", "\\u321?ukasz Sans"},
      {"微软雅黑", "\\u24494?\\u-28817?\\u-26939?\\u-24879?"},
      {"Ł;{Ż}\\", "\\u321?\\'3b\\{\\u379?\\}\\\\"},
      {"Café 😀", "Caf\xE9 \\u-10179?\\u-8704?"},
      {"A\xC2\x81" "B", "A?B"},  // a C1 control is no character
      {"A\x01;\x1F" "B", "A\\'01\\'3b\\'1fB"},  // nor is a C0 control raw
  };
  for (const auto& c : cases) EXPECT_TRUE(SameBytes(TRTFFilter::FontTableName(c.Name), c.Entry)) << c.Name;
}

// The splitting of the texts into the escapes' room: runs dense with the widest escapes (four bytes
// of UTF-8 give 18 bytes of RTF) between tab stops and line breaks.
TEST(RTFUnicode, AJobWithTextsBeyondWindows1252) {
  std::string emoji, emojiRTF;
  for (int i = 0; i < 200; ++i) emoji += "😀{", emojiRTF += "\\u-10179?\\u-8704?\\{";
  const std::string polish = "Łódź\r\nŻółw";
  TTempDir dir;
  {
    test::TUtf8Texts utf8;
    TSizedRTF filter(dir.File("r.rtf"));
    filter.SetSize(SplitText(polish, TTextEncoding::Utf8).Cp1252, 3000, 4500);
    filter.SetSize(SplitText(emoji, TTextEncoding::Utf8).Cp1252, 3000, 4500);
    RunJob(filter, {{MakeRun(25, 0, polish, MakeFont("Łukasz Sans", 12)),
                     MakeRun(500, 0, emoji, MakeFont("Times New Roman", 12))}});
  }
  const std::string doc = test::ReadFile(dir.File("r.rtf"));
  EXPECT_NE(doc.find("{\\fonttbl{\\f0\\fnil Times New Roman;}{\\f1\\fnil \\u321?ukasz Sans;}}"),
            std::string::npos)
      << doc;
  const std::string body =
      "\\f1 \\u321?\xF3"
      "d\\u378?\\line \\u379?\xF3\\u322?w\\plain \\tab " +
      emojiRTF;
  EXPECT_NE(doc.find(body + "\\par "), std::string::npos) << doc;
}

// A report whose texts all fit in Windows-1252, with bytes above 127 in texts and a font name and
// texts that need escaping; given in Windows-1252.
std::vector<TPage> Cp1252Report() {
  return {
      {MakeRun(100, 100, "Caf\xE9 {\\b}", MakeFont("Arial", 10)),
       MakeRun(1800, 100, "\x80 12,50 \x93net\x94", MakeFont("Courier New", 10), taRightJustify, clYellow),
       MakeRun(1050, 300, "Na\xEFve\r\n\xC5ngstr\xF6m", MakeFont("Caf\xE9 Sans;", 12, {TFontStyle::fsBold}),
               taCenter)},
      {MakeRun(100, 100, "\xA9 2026 \x96 \x85", MakeFont("Times New Roman", 9, {TFontStyle::fsItalic}))}};
}

TEST(RTFUnicode, TheSameDocumentInBothEncodingsWhenTheTextsFit) {
  const std::vector<TPage> utf8Report = test::InUtf8(Cp1252Report());
  TTempDir cp1252, utf8;
  {
    TRTFFilter filter(cp1252.File("r.rtf"));
    RunJob(filter, Cp1252Report());
  }
  {
    test::TUtf8Texts texts;
    TRTFFilter filter(utf8.File("r.rtf"));
    RunJob(filter, utf8Report);
  }
  const std::string doc = test::ReadFile(cp1252.File("r.rtf"));
  EXPECT_TRUE(SameBytes(test::ReadFile(utf8.File("r.rtf")), doc));
  EXPECT_NE(doc.find("Caf\xE9 Sans\\'3b;"), std::string::npos) << doc;
}

}  // namespace
}  // namespace velto
