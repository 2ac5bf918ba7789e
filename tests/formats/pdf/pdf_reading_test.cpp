// What poppler reads back from the PDF writer's files: the information texts as the characters the
// host gave (pdfinfo), a text run's lines however they are broken (pdftotext), and a page for paper
// of less than a point (pdfinfo).
#include <gtest/gtest.h>

#include "formats/pdf/pdf_filter.h"
#include "support/test_support.h"
#include <velto/velto_options.h>
#include <velto/version.h>

namespace velto {
namespace {

using test::RunCommand;
using test::ShellQuote;
using test::TRun;
using test::TTempDir;

class PDFReading : public ::testing::Test {
 protected:
  void SetUp() override {
    VELTO_REQUIRE_READERS("pdfinfo", "pdftotext", "qpdf");
    Saved = Options();
    Options().CreationDate = "20260102";
  }
  void TearDown() override { Options() = Saved; }  // every option as it was
  static TPDFFilterOptions& Options() { return *VeltoFilters().PDFOptions; }

  // Exports the pages on the paper and returns the file's path, after qpdf has found it sound.
  std::string Export(const std::vector<test::TPage>& Pages, std::int32_t Width = 2100,
                     std::int32_t Height = 2970) {
    const std::string path = Dir.File("report.pdf");
    TPDFFilter filter(path);
    test::RunJob(filter, Pages, Width, Height);
    std::string out;
    EXPECT_EQ(Run("qpdf --check " + ShellQuote(path), out), 0) << out;
    return path;
  }
  // Runs a reader with its messages in the output; returns its exit status.
  static int Run(const std::string& Command, std::string& Output) {
    TTempDir work;
    return RunCommand("cd " + ShellQuote(work.Path().string()) + " && " + Command + " 2>&1", &Output);
  }
  // pdfinfo's value of Field ("Title", "Page size"), as UTF-8.
  static std::string Info(const std::string& Path, const std::string& Field) {
    std::string out;
    EXPECT_EQ(Run("pdfinfo -enc UTF-8 " + ShellQuote(Path), out), 0) << out;
    out.insert(0, "\n");  // every field then follows a line end
    const std::size_t at = out.find("\n" + Field + ":");
    if (at == std::string::npos) return "(no " + Field + ")";
    std::size_t begin = out.find_first_not_of(' ', at + Field.size() + 2);
    return out.substr(begin, out.find('\n', begin) - begin);
  }

  TTempDir Dir;
  TPDFFilterOptions Saved;
};

TRun RunOf(std::string Text) { return test::MakeRun(200, 200, std::move(Text)); }

TEST_F(PDFReading, InformationTextsReadAsTheirCharacters) {
  // The options hold Windows-1252, as the host's texts do; the reader's UTF-8 beside them.
  struct TCase {
    std::string Text, Read;
  };
  const TCase cases[] = {
      {"Ventes d\x92\xE9t\xE9 \x96 5 \x80", "Ventes d’été – 5 €"},
      {"\x84Zitat\x93 \x85 \x8A\x9A\x8E\x9E \x9F\xFF", "„Zitat“ … ŠšŽž Ÿÿ"},
      {"Caf\xE9 (Paris) C:\\temp", "Café (Paris) C:\\temp"},
      {"Sales (Q3) C:\\temp", "Sales (Q3) C:\\temp"},  // ASCII only: the literal string of before
      {"\xA0\xB0\xD7\xF7", "\u00A0°×÷"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Read);
    TPDFFilterOptions& o = Options();
    o.Creator = o.Title = o.Author = o.Keywords = o.Subject = c.Text;
    const std::string path = Export({{RunOf("x")}});
    for (const char* field : {"Creator", "Title", "Author", "Keywords", "Subject"})
      EXPECT_EQ(Info(path, field), c.Read) << field;
    EXPECT_EQ(Info(path, "Producer"), std::string("Velto Filters ") + Version());
  }
}

TEST_F(PDFReading, EveryLineBreakOfARunStartsALine) {
  struct TCase {
    std::string Text, Read;
  };
  const TCase cases[] = {
      {"line3\nline4", "line3\nline4\n"},
      {"line3\r\nline4", "line3\nline4\n"},
      {"line3\rline4", "line3\nline4\n"},
      {"one\ntwo\r\nthree\rfour", "one\ntwo\nthree\nfour\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(test::ToHex(c.Text));
    const std::string path = Export({{RunOf(c.Text)}});
    std::string text;
    ASSERT_EQ(Run("pdftotext -layout " + ShellQuote(path) + " -", text), 0) << text;
    EXPECT_EQ(text, c.Read + "\f");
  }
}

TEST_F(PDFReading, PaperOfLessThanAPointGivesAPageOfOne) {
  struct TCase {
    std::int32_t Width, Height;  // tenths of a millimetre
    std::string Size;
  };
  const TCase cases[] = {
      {1, 1, "1 x 1 pts"},      {3, 2100, "1 x 595 pts"},
      {2100, 1, "595 x 1 pts"}, {4, 4, "1 x 1 pts"},  // 1.1 points
      {8, 8, "2 x 2 pts"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Width) + " x " + std::to_string(c.Height));
    const std::string path = Export({{RunOf("x")}}, c.Width, c.Height);
    EXPECT_EQ(Info(path, "Page size"), c.Size);
    EXPECT_EQ(Info(path, "Pages"), "1");
  }
}

}  // namespace
}  // namespace velto
