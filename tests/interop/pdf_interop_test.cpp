// Our PDF files opened by real readers: qpdf checks the structure, poppler reads back the text, the
// fonts, the page count, the page size and the document information, and renders the colours;
// MuPDF reads the text of escaped strings on its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "formats/pdf/pdf_filter.h"
#include "support/test_support.h"
#include <velto/velto_options.h>
#include <velto/version.h>

namespace velto {
namespace {

using test::RunCommand;
using test::RunJob;
using test::TPage;
using test::TRun;
using test::TTempDir;

TFont Font(std::string Name, int Size, bool Bold = false, TColor Color = clBlack) {
  return test::MakeFont(std::move(Name), Size, Bold ? TFontStyles{TFontStyle::fsBold} : TFontStyles{}, Color);
}

TRun TextRun(double X, double Y, std::string Text, TFont F = Font("Arial", 10)) {
  TRun r;
  r.X = X;
  r.Y = Y;
  r.Text = std::move(Text);
  r.Font = std::move(F);
  return r;
}

using test::ShellQuote;

// Runs a reader in a folder of its own; returns its exit status, and its output and messages.
int Read(const std::string& Command, std::string& Output) {
  TTempDir work;
  return RunCommand("cd " + ShellQuote(work.Path().string()) + " && " + Command + " 2>&1", &Output);
}

// The value of a field of pdfinfo's output ("Title:   Sales" gives "Sales"), or "" when it has none.
std::string InfoField(const std::string& Info, const std::string& Key) {
  std::istringstream lines(Info);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with(Key + ":")) continue;
    const std::size_t value = line.find_first_not_of(' ', Key.size() + 1);
    return value == std::string::npos ? "" : line.substr(value);
  }
  return "";
}

class PDFInterop : public ::testing::Test {
 protected:
  void SetUp() override {
    VELTO_REQUIRE_READERS("qpdf", "pdftotext", "pdffonts", "pdfinfo", "pdftoppm", "mutool");
    TPDFFilterOptions& o = *VeltoFilters().PDFOptions;
    Saved = o;
  }
  void TearDown() override {
    TPDFFilterOptions& o = *VeltoFilters().PDFOptions;
    o.Creator = Saved.Creator;
    o.Title = Saved.Title;
    o.Author = Saved.Author;
    o.Keywords = Saved.Keywords;
    o.Subject = Saved.Subject;
    o.CreationDate = Saved.CreationDate;
  }

  // Writes the pages as Name in the test's folder, checks it with qpdf and returns its path.
  std::string Export(const std::string& Name, const std::vector<TPage>& Pages) {
    const std::string path = Dir.File(Name);
    TPDFFilter filter(path);
    RunJob(filter, Pages);
    std::string out;
    EXPECT_EQ(Read("qpdf --check " + ShellQuote(path), out), 0) << out;
    EXPECT_NE(out.find("No syntax or stream encoding errors found"), std::string::npos) << out;
    EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
    return path;
  }

  static std::string Text(const std::string& Path, const std::string& Options = "") {
    std::string out;
    EXPECT_EQ(Read("pdftotext " + Options + " " + ShellQuote(Path) + " -", out), 0) << out;
    return out;
  }

  TTempDir Dir;
  TPDFFilterOptions Saved;
};

// Pixels of a page rendered by pdftoppm at 72 dpi, as a PPM file.
struct TRendering {
  int Width = 0, Height = 0;
  std::string Pixels;  // RGB, row by row
  bool Any(int X0, int Y0, int X1, int Y1, bool (*Test)(int R, int G, int B)) const {
    for (int y = std::max(Y0, 0); y < std::min(Y1, Height); ++y)
      for (int x = std::max(X0, 0); x < std::min(X1, Width); ++x) {
        const std::size_t p = (static_cast<std::size_t>(y) * Width + x) * 3;
        if (Test(static_cast<unsigned char>(Pixels[p]), static_cast<unsigned char>(Pixels[p + 1]),
                 static_cast<unsigned char>(Pixels[p + 2])))
          return true;
      }
    return false;
  }
};

TRendering Render(const std::string& Path, int Page) {
  TTempDir out;
  std::string messages;
  const std::string prefix = out.File("page");
  EXPECT_EQ(Read("pdftoppm -r 72 -f " + std::to_string(Page) + " -l " + std::to_string(Page) +
                     " -singlefile " + ShellQuote(Path) + " " + ShellQuote(prefix),
                 messages),
            0)
      << messages;
  std::istringstream ppm(test::ReadFile(prefix + ".ppm"));
  TRendering r;
  std::string magic;
  int maxValue = 0;
  ppm >> magic >> r.Width >> r.Height >> maxValue;
  ppm.get();
  r.Pixels.assign(std::istreambuf_iterator<char>(ppm), {});
  EXPECT_EQ(magic, "P6");
  EXPECT_EQ(r.Pixels.size(), static_cast<std::size_t>(r.Width) * r.Height * 3);
  return r;
}

// A ledger: a bold title, a blue heading, rows in three faces and a red total, on two pages.
std::vector<TPage> Ledger() {
  TPage first = {
      TextRun(200, 150, "Ledger of accounts", Font("Arial", 14, true)),
      TextRun(200, 300, "Account", Font("Arial", 10, true, clBlue)),
      TextRun(1200, 300, "Amount", Font("Arial", 10, true, clBlue)),
  };
  for (int row = 0; row < 5; ++row) {
    const double y = 400 + row * 60;
    first.push_back(TextRun(200, y, "Account " + std::to_string(row + 1), Font("Times New Roman", 12)));
    first.push_back(TextRun(1200, y, std::to_string((row + 1) * 100) + ".00", Font("Courier New", 9)));
  }
  first.push_back(TextRun(200, 800, "Total", Font("Times New Roman", 12, true, clRed)));
  first.push_back(TextRun(1200, 800, "1500.00", Font("Courier New", 9, true, clRed)));
  TPage second = {TextRun(200, 150, "Notes", Font("Arial", 14, true)),
                  TextRun(200, 300, "Audited", Font("Times New Roman", 12))};
  return {first, second};
}

TEST_F(PDFInterop, LedgerReadsBackTextFontsInformationAndColours) {
  TPDFFilterOptions& o = *VeltoFilters().PDFOptions;
  o.Title = "Ledger (final) Q3 :-)";  // unbalanced
  o.Author = "Accounts\\Team";
  o.Subject = "Year end";
  o.Keywords = "ledger, accounts";
  o.CreationDate = "20261222";
  const std::string path = Export("ledger.pdf", Ledger());

  // Text in reading order, each line of the ledger on a line of its own.
  const std::string text = Text(path, "-layout");
  std::vector<std::string> expected = {"Ledger of accounts", "Account", "Amount"};
  for (int row = 1; row <= 5; ++row) {
    expected.push_back("Account " + std::to_string(row));
    expected.push_back(std::to_string(row * 100) + ".00");
  }
  for (const char* t : {"Total", "1500.00", "Notes", "Audited"}) expected.push_back(t);
  std::size_t at = 0;
  for (const std::string& t : expected) {
    std::size_t found = text.find(t, at);
    ASSERT_NE(found, std::string::npos) << t << " not in order in:\n" << text;
    at = found + t.size();
  }
  EXPECT_NE(text.find("Account 3"), std::string::npos);
  const std::size_t account = text.find("Account 3 ");
  ASSERT_NE(account, std::string::npos) << text;
  EXPECT_EQ(text.substr(text.find_first_not_of(' ', account + 9), 6), "300.00") << text;

  // Word boxes: the first word starts at x 56 points (20 mm).
  const std::string boxes = Text(path, "-bbox -f 1 -l 1");
  const std::size_t ledger = boxes.find(">Ledger</word>");
  ASSERT_NE(ledger, std::string::npos) << boxes;
  const std::size_t word = boxes.rfind("<word xMin=\"", ledger);
  ASSERT_NE(word, std::string::npos) << boxes;
  EXPECT_NEAR(std::stod(boxes.substr(word + 12)), 56.0, 0.5);

  // Only the standard fonts, none embedded, all WinAnsi.
  std::string fonts;
  ASSERT_EQ(Read("pdffonts " + ShellQuote(path), fonts), 0) << fonts;
  // A line: name, "Type 1", encoding, embedded, subset, ToUnicode, object number and generation.
  std::vector<std::string> names;
  std::istringstream lines(fonts);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string name, type, one, encoding, embedded;
    if (!(words >> name >> type >> one >> encoding >> embedded) || type != "Type" || one != "1") continue;
    names.push_back(name);
    EXPECT_EQ(encoding, "WinAnsi") << fonts;
    EXPECT_EQ(embedded, "no") << fonts;  // not embedded
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Helvetica-Bold", "Times-Roman", "Courier", "Times-Bold",
                                             "Courier-Bold"}))
      << fonts;

  std::string info;
  ASSERT_EQ(Read("pdfinfo " + ShellQuote(path), info), 0) << info;
  const std::string producer = std::string("Velto Filters ") + Version();
  const std::pair<const char*, std::string> fields[] = {{"Title", "Ledger (final) Q3 :-)"},
                                                        {"Author", "Accounts\\Team"},
                                                        {"Subject", "Year end"},
                                                        {"Keywords", "ledger, accounts"},
                                                        {"Creator", producer},
                                                        {"Producer", producer},
                                                        {"Pages", "2"},
                                                        {"Page size", "595 x 841 pts (A4)"},
                                                        {"PDF version", "1.5"}};
  for (auto [key, value] : fields) EXPECT_EQ(InfoField(info, key), value) << key << " in:\n" << info;
  EXPECT_NE(InfoField(info, "CreationDate").find("2026"), std::string::npos) << info;

  // Rendered: the heading is blue, the total red, the rows black.
  const TRendering page = Render(path, 1);
  EXPECT_EQ(page.Width, 595);
  EXPECT_EQ(page.Height, 841);
  auto red = [](int r, int g, int b) { return r > 180 && g < 90 && b < 90; };
  auto blue = [](int r, int g, int b) { return b > 180 && r < 90 && g < 90; };
  auto dark = [](int r, int g, int b) { return r < 90 && g < 90 && b < 90; };
  // Each text stands below its run's top, in the line it was measured in: the heading's top is 85
  // points from the top of the page, the first row's 113, the total's 226; nothing stands above.
  EXPECT_TRUE(page.Any(56, 85, 140, 96, blue));
  EXPECT_FALSE(page.Any(56, 74, 140, 85, blue));
  EXPECT_FALSE(page.Any(56, 85, 140, 96, red));
  EXPECT_TRUE(page.Any(56, 226, 140, 239, red));
  EXPECT_FALSE(page.Any(56, 213, 140, 226, red));
  EXPECT_FALSE(page.Any(56, 226, 140, 239, blue));
  EXPECT_TRUE(page.Any(56, 113, 140, 126, dark));
  EXPECT_FALSE(page.Any(56, 102, 140, 113, dark));
  EXPECT_FALSE(page.Any(56, 113, 140, 126, red));
}

TEST_F(PDFInterop, TwentyFivePages) {
  std::vector<TPage> pages;
  for (int p = 1; p <= 25; ++p)
    pages.push_back({TextRun(200, 200, "Page " + std::to_string(p)),
                     TextRun(200, 400, "Body of page " + std::to_string(p))});
  const std::string path = Export("long.pdf", pages);
  std::string info;
  ASSERT_EQ(Read("pdfinfo " + ShellQuote(path), info), 0) << info;
  EXPECT_EQ(InfoField(info, "Pages"), "25") << info;
  // Pages under the second and third nodes are where they belong.
  for (int p : {1, 10, 11, 20, 21, 25}) {
    const std::string text = Text(path, "-f " + std::to_string(p) + " -l " + std::to_string(p));
    EXPECT_EQ(text, "Page " + std::to_string(p) + "\n\nBody of page " + std::to_string(p) + "\n\n\f") << p;
  }
}

TEST_F(PDFInterop, BackslashesParenthesesAndLineBreaks) {
  const std::string path =
      Export("escapes.pdf",
             {{TextRun(200, 200, "C:\\reports\\(draft) f(x))"),
               TextRun(200, 400, "First line\r\nSecond line\r\nThird (last)"), TextRun(200, 800, "((")}});
  const std::string text = Text(path);
  EXPECT_EQ(text, "C:\\reports\\(draft) f(x))\n\nFirst line\nSecond line\nThird (last)\n\n((\n\n\f");
  // MuPDF parses the strings on its own.
  std::string mu;
  ASSERT_EQ(Read("mutool draw -F txt -o - " + ShellQuote(path), mu), 0) << mu;
  for (const char* t : {"C:\\reports\\(draft) f(x))\n", "First line\nSecond line\nThird (last)\n", "((\n"})
    EXPECT_NE(mu.find(t), std::string::npos) << t << " not in:\n" << mu;
}

TEST_F(PDFInterop, FontFirstUsedOnPageThree) {
  const std::string path =
      Export("fonts.pdf", {{TextRun(200, 200, "one")},
                           {TextRun(200, 200, "two")},
                           {TextRun(200, 200, "three"), TextRun(200, 400, "mono", Font("Courier New", 9))},
                           {TextRun(200, 200, "four")}});
  auto fontsOf = [&](int First, int Last) {
    std::string out;
    EXPECT_EQ(
        Read("pdffonts -f " + std::to_string(First) + " -l " + std::to_string(Last) + " " + ShellQuote(path),
             out),
        0)
        << out;
    return out;
  };
  const std::string early = fontsOf(1, 2);
  EXPECT_NE(early.find("Helvetica"), std::string::npos) << early;
  EXPECT_EQ(early.find("Courier"), std::string::npos) << early;
  EXPECT_NE(fontsOf(3, 3).find("Courier "), std::string::npos);
  EXPECT_EQ(Text(path, "-f 3 -l 3"), "three\n\nmono\n\n\f");
}

TEST_F(PDFInterop, ReportWithoutTextPassesQpdf) {
  // poppler refuses a page tree without pages; qpdf accepts the structure.
  Export("empty.pdf", {{}});
}

}  // namespace
}  // namespace velto
