#include "core/text_encoding.h"
#include "core/text_helpers.h"

#include <gtest/gtest.h>

#include "core/byte_cursor.h"

namespace velto {
namespace {

TEST(ReplaceAll, Cases) {
  struct {
    std::string S, Pattern, Replacement, Result;
  } cases[] = {
      {"a\r\nb", "\r\n", " ", "a b"},
      {"a\r\n\r\nb", "\r\n", " ", "a  b"},      // two pairs give two spaces
      {"abc", "x", "y", "abc"},                 // pattern absent
      {"abc", "", "y", "abc"},                  // empty pattern
      {"", "a", "b", ""},                       // empty text
      {"\\\\\\", "\\", "\\\\", "\\\\\\\\\\\\"}, // every backslash doubled once
      {"a(b)c", "(", "", "ab)c"},               // empty replacement removes
      {"(x)", ")", ") Tj T* (", "(x) Tj T* ("},  // longer replacement, inserted text not rescanned
  };
  for (auto& c : cases) EXPECT_EQ(ReplaceAll(c.S, c.Pattern, c.Replacement), c.Result) << c.S;
}

TEST(PageFileName, Cases) {
  struct {
    std::string FileName;
    int PageNo;
    bool WithPath;
    std::string Result;
  } cases[] = {
      {"/out/report.htm", 3, true, "/out/report0003.htm"},
      {"/out/report.htm", 3, false, "report0003.htm"},
      {"/out/report.htm", 12345, true, "/out/report12345.htm"},  // never cut to four digits
      {"report", 1, true, "report0001"},                         // no extension
      {"/out/report.final.htm", 1, true, "/out/report.final0001.htm"},
      {"/x.dir/report", 1, true, "/x.dir/report0001"},  // a dot in a folder is no extension
      {"rel/sub/a.b", 7, false, "a0007.b"},
  };
  for (auto& c : cases) EXPECT_EQ(PageFileName(c.FileName, c.PageNo, c.WithPath), c.Result) << c.FileName;
}

TEST(ByteCursor, WritesPiecesAfterWhatIsThereAndCutsTheRoomBack) {
  std::string s = "head:";
  {
    TByteCursor c(s, 3 * MaxIntChars + 8);
    c.Put("ab");
    c.Put(' ');
    c.Int(INT64_MIN);
    c.Put(std::string_view());
    c.Int(0);
    c.Int(INT64_MAX);
    c.Close();
  }
  EXPECT_EQ(s, "head:ab -922337203685477580809223372036854775807");
  std::string expected;
  AppendInt(expected, -42);
  TByteCursor c(s, MaxIntChars);
  c.Int(-42);
  c.Close();
  EXPECT_EQ(s.substr(s.size() - 3), expected);
}

TEST(TextEncoding, RightToLeftLettersComeInTheOrderTheyAreRead) {
  struct TCase {
    const char* Logical;
    const char* Visual;
  };
  const TCase cases[] = {
      {"Łódź 123", "Łódź 123"},
      {"\xD7\xAA\xD7\x9C \xD7\x90\xD7\x91", "\xD7\x91\xD7\x90 \xD7\x9C\xD7\xAA"},  // תל אב
      // Latin around a Hebrew word stays in place; the space after the word is not part of it.
      {"a \xD7\x90\xD7\x91 b", "a \xD7\x91\xD7\x90 b"},
      {"\xD7\x90\xD7\x91! x", "\xD7\x91\xD7\x90! x"},
  };
  for (const TCase& c : cases) EXPECT_EQ(VisualOrderUtf8(c.Logical), c.Visual) << c.Logical;
}

}  // namespace
}  // namespace velto
