// What LibreOffice reads from the RTF writer's line breaks and font names: each row a run as the
// engine draws it and what the reader gives back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/rtf/rtf_filter.h"
#include "support/test_support.h"

namespace velto {
namespace {

using test::MakeFont;
using test::MakeRun;
using test::RunCommand;
using test::ShellQuote;
using test::TTempDir;

// Converts Rtf with LibreOffice to Filter (txt:Text, docx) in Dir/out; returns the file's path.
std::string Convert(const TTempDir& Dir, const std::string& Rtf, const std::string& Filter,
                    const std::string& Extension) {
  std::string out;
  int status = RunCommand("timeout 180 soffice --headless -env:UserInstallation=file://" +
                              Dir.File("profile") + " --convert-to " + ShellQuote(Filter) + " --outdir " +
                              ShellQuote(Dir.File("out")) + " " + ShellQuote(Rtf) + " 2>&1",
                          &out);
  EXPECT_EQ(status, 0) << out;
  return Dir.File("out/r." + Extension);
}

struct TBreakCase {
  const char* Text;
  const char* Lines;  // the paragraph's lines as LibreOffice's text export gives them
};

TEST(RTFReader, LibreOfficeBreaksTheLineWhereTheTextDoes) {
  VELTO_REQUIRE_READERS("soffice");
  const TBreakCase cases[] = {
      {"first\r\nsecond", "first\nsecond\n"},    // once, not twice
      {"cr\ronly", "cr\nonly\n"},                // a lone CR
      {"lf\nonly", "lf\nonly\n"},                // a lone LF
      {"two\r\n\r\nbreaks", "two\n\nbreaks\n"},  // an empty line between
      {"tail\r\n", "tail\n\n"},                  // a break at the end ends an empty line
  };
  TTempDir dir;
  test::TPage page;
  double y = 100;
  for (const TBreakCase& c : cases) {
    page.push_back(MakeRun(25, y, c.Text, MakeFont("Times New Roman", 12)));
    y += 200;
  }
  TRTFFilter filter(dir.File("r.rtf"));
  test::RunJob(filter, {page});
  const std::string text = test::ReadFile(Convert(dir, dir.File("r.rtf"), "txt:Text", "txt"));
  // The runs' paragraphs stand between the empty spacing paragraphs.
  for (const TBreakCase& c : cases)
    EXPECT_NE(text.find("\n" + std::string(c.Lines)), std::string::npos) << c.Text << " in:\n" << text;
}

// The left edge of Word in pdftotext -bbox output, or -1.
double WordLeft(const std::string& Boxes, const std::string& Word) {
  const std::size_t end = Boxes.find(">" + Word + "</word>");
  if (end == std::string::npos) return -1;
  const std::size_t at = Boxes.rfind("xMin=\"", end);
  return at == std::string::npos ? -1 : std::stod(Boxes.substr(at + 6));
}

TEST(RTFReader, LibreOfficeGoesOnBelowTheRunsStart) {
  VELTO_REQUIRE_READERS("soffice", "pdftotext");
  TTempDir dir;
  const TFont times = MakeFont("Times New Roman", 12);
  TRTFFilter filter(dir.File("r.rtf"));
  test::RunJob(filter, {{MakeRun(25, 100, "margin\r\nbelow", times), MakeRun(600, 300, "first", times),
                         MakeRun(1200, 300, "tabbed\r\nunder", times)}});
  const std::string pdf = Convert(dir, dir.File("r.rtf"), "pdf", "pdf");
  std::string boxes;
  ASSERT_EQ(RunCommand("pdftotext -bbox " + ShellQuote(pdf) + " -", &boxes), 0);
  EXPECT_NEAR(WordLeft(boxes, "below"), WordLeft(boxes, "margin"), 0.5) << boxes;
  EXPECT_NEAR(WordLeft(boxes, "under"), WordLeft(boxes, "tabbed"), 0.5) << boxes;
  EXPECT_GT(WordLeft(boxes, "under"), WordLeft(boxes, "first") + 100) << boxes;
}

TEST(RTFReader, LibreOfficeReadsFontNamesWithTheirSemicolons) {
  VELTO_REQUIRE_READERS("soffice", "unzip");
  const std::vector<std::string> names = {"Odd;Name", "A;B;C", ";Lead", "Trail;", "Brace{x};\\y"};
  TTempDir dir;
  test::TPage page;
  double y = 100;
  for (const std::string& name : names) {
    page.push_back(MakeRun(25, y, "text", MakeFont(name, 12)));
    y += 100;
  }
  page.push_back(MakeRun(25, y, "after", MakeFont("Arial", 12)));  // the table goes on after them
  TRTFFilter filter(dir.File("r.rtf"));
  test::RunJob(filter, {page});
  // A Word document names each run's font as the reader holds it.
  const std::string docx = Convert(dir, dir.File("r.rtf"), "docx", "docx");
  std::string document;
  ASSERT_EQ(RunCommand("unzip -p " + ShellQuote(docx) + " word/document.xml", &document), 0);
  for (const std::string& name : names) {
    EXPECT_NE(document.find("w:ascii=\"" + name + "\""), std::string::npos) << name << " in:\n" << document;
  }
  EXPECT_NE(document.find("w:ascii=\"Arial\""), std::string::npos) << document;
}

}  // namespace
}  // namespace velto
