// Tagged PDF as poppler and qpdf read it back: every run's text in reading order (lines top to
// bottom, runs left to right, whatever order the report drew them) inside its paragraph or table
// cell, headings as header cells, pictures as figures with their descriptions, rules and boxes as
// artifacts, links as link elements tied to their annotations; the structure and the content's
// marks agreeing for every page (pdf_structure_check.py); the same text as the untagged file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <tuple>

#include "bench/ledger_workload.h"
#include "core/text_encoding.h"
#include "formats/pdf/pdf_filter.h"
#include "interop/graphics_report.h"
#include "interop/placement.h"
#include "interop/realistic_reports.h"
#include "platform/classlib/codepage.h"
#include "support/test_support.h"

#ifndef VELTO_TEST_SOURCE_DIR
#error VELTO_TEST_SOURCE_DIR names tests/interop
#endif

namespace velto {
namespace {

using test::RunCommand;
using test::ShellQuote;
using test::TPage;
using test::TRun;
using test::TTempDir;

int Read(const std::string& Command, std::string& Output) { return RunCommand(Command + " 2>&1", &Output); }

// pdf.tagged and pdf.language for as long as it lives.
struct TTaggedOptions {
  explicit TTaggedOptions(bool Tagged, std::string Language = {}) {
    PDFFilterOptions().Tagged = Tagged;
    PDFFilterOptions().Language = std::move(Language);
  }
  ~TTaggedOptions() {
    PDFFilterOptions().Tagged = false;
    PDFFilterOptions().Language.clear();
  }
};

struct TReport {
  std::string Name;
  std::vector<TPage> Pages;
  bool Utf8 = false;  // its texts are UTF-8
};

std::vector<TReport> Reports() {
  std::vector<TReport> reports;
  for (auto& [name, pages] : test::RealisticReports()) reports.push_back({name, pages});
  // The reading order is the page's, not the drawing's.
  std::vector<TPage> backwards = test::InvoiceReport();
  std::reverse(backwards[0].begin(), backwards[0].end());
  reports.push_back({"invoice drawn backwards", backwards});
  reports.push_back({"multilingual", test::MultilingualReport(), true});
  reports.push_back({"graphics", test::GraphicsReport()});
  return reports;
}

// One text of the structure as pdfinfo -struct-text prints it: the innermost paragraph or cell it
// stands in (P, TD, TH), and whether a link element holds it.
struct TStructText {
  std::string Text;
  std::string Element;
  bool InLink = false;
  int Page = 0;  // not printed: filled in by the caller where it knows
};
std::vector<TStructText> StructTexts(const std::string& Output) {
  std::vector<TStructText> texts;
  std::vector<std::pair<std::size_t, std::string>> open;  // indentation, element name
  std::istringstream lines(Output);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t indent = line.find_first_not_of(' ');
    if (indent == std::string::npos) continue;
    while (!open.empty() && open.back().first >= indent) open.pop_back();
    const std::string rest = line.substr(indent);
    if (rest.front() == '"') {
      // A figure has no text of its own: poppler prints it as "".
      if (std::any_of(open.begin(), open.end(), [](const auto& e) { return e.second == "Figure"; })) continue;
      TStructText t{rest.substr(1, rest.rfind('"') - 1), "", false};
      for (const auto& [i, name] : open) {
        if (name == "P" || name == "TD" || name == "TH") t.Element = name;
        if (name == "Link") t.InLink = true;
      }
      texts.push_back(t);
    } else if (rest.front() != '/' && rest.rfind("Object ", 0) != 0) {
      open.emplace_back(indent, rest.substr(0, rest.find_first_of(" :")));
    }
  }
  return texts;
}

// The report's runs in reading order: per page, sorted by top and left, a line gathering the runs
// whose top lies less than 20 µm below the top of its first run, each line left to right.
std::vector<std::string> ReadingOrder(const TReport& Report) {
  std::vector<std::string> texts;
  for (const TPage& page : Report.Pages) {
    struct TAt {
      std::int64_t Top, Left;
      std::size_t Index;
      std::int64_t Line = 0;
    };
    std::vector<TAt> runs;
    for (std::size_t i = 0; i < page.size(); ++i)
      if (page[i].Kind == TRecordingItemKind::Text)
        runs.push_back({std::llround(page[i].Y * 100), std::llround(page[i].X * 100), i});
    std::stable_sort(runs.begin(), runs.end(), [](const TAt& a, const TAt& b) {
      return std::tie(a.Top, a.Left) < std::tie(b.Top, b.Left);
    });
    for (std::size_t i = 0, first = 0; i < runs.size(); ++i) {
      if (runs[i].Top >= runs[first].Top + 20) first = i;
      runs[i].Line = static_cast<std::int64_t>(first);
    }
    std::stable_sort(runs.begin(), runs.end(), [](const TAt& a, const TAt& b) {
      return std::tie(a.Line, a.Left) < std::tie(b.Line, b.Left);
    });
    for (const TAt& r : runs) {
      const std::string& text = page[r.Index].Text;
      texts.push_back(Report.Utf8 ? text : Cp1252ToUtf8(text));
    }
  }
  return texts;
}

class PDFTagged : public ::testing::Test {
 protected:
  void SetUp() override { VELTO_REQUIRE_READERS("qpdf", "pdfinfo", "pdftotext", "python3"); }

  // Exports Report, tagged or not, and returns the file's path.
  std::string Export(const TReport& Report, bool Tagged, const std::string& Language = {}) {
    const std::string path = Dir.File(Report.Name + (Tagged ? "-tagged.pdf" : ".pdf"));
    std::optional<test::TUtf8Texts> utf8;
    if (Report.Utf8) utf8.emplace();
    TTaggedOptions options(Tagged, Language);
    TPDFFilter filter(path);
    test::RunJob(filter, Report.Pages);
    EXPECT_TRUE(filter.Warnings().empty()) << Report.Name;
    return path;
  }
  // pdf_structure_check.py's output; its faults fail the test.
  std::string CheckStructure(const std::string& Path) {
    std::string out;
    const std::string json = Path + ".json";
    EXPECT_EQ(Read("qpdf --json=2 --json-stream-data=inline --decode-level=generalized " + ShellQuote(Path) +
                       " > " + ShellQuote(json),
                   out),
              0)
        << out;
    EXPECT_EQ(Read("/usr/bin/python3 " +
                       ShellQuote(std::string(VELTO_TEST_SOURCE_DIR) + "/pdf_structure_check.py") + " " +
                       ShellQuote(json),
                   out),
              0)
        << Path << ":\n"
        << out;
    return out;
  }

  TTempDir Dir;
};

TEST_F(PDFTagged, EveryRunReadsInOrderInsideItsElementAndTheStructureMatchesTheContent) {
  for (const TReport& report : Reports()) {
    SCOPED_TRACE(report.Name);
    const std::string plain = Export(report, false), tagged = Export(report, true);
    std::string out;
    EXPECT_EQ(Read("qpdf --check " + ShellQuote(tagged), out), 0) << out;
    EXPECT_NE(out.find("No syntax or stream encoding errors found"), std::string::npos) << out;
    std::string info;
    EXPECT_EQ(Read("pdfinfo " + ShellQuote(tagged), info), 0) << info;
    EXPECT_NE(info.find("Tagged:          yes"), std::string::npos) << info;
    EXPECT_NE(info.find("PDF version:     1.7"), std::string::npos) << info;
    EXPECT_EQ(Read("pdfinfo " + ShellQuote(plain), info), 0) << info;
    EXPECT_NE(info.find("Tagged:          no"), std::string::npos) << info;
    // The marks change nothing of what is shown.
    std::string plainText, taggedText;
    EXPECT_EQ(Read("pdftotext " + ShellQuote(plain) + " -", plainText), 0);
    EXPECT_EQ(Read("pdftotext " + ShellQuote(tagged) + " -", taggedText), 0);
    EXPECT_EQ(taggedText, plainText);

    EXPECT_EQ(Read("pdfinfo -struct-text " + ShellQuote(tagged), out), 0) << out;
    const std::vector<TStructText> texts = StructTexts(out);
    std::vector<std::string> read;
    for (const TStructText& t : texts) {
      read.push_back(t.Text);
      EXPECT_FALSE(t.Element.empty()) << "\"" << t.Text << "\" stands in no paragraph or cell";
    }
    // poppler reads the glyphs of each run as they are drawn, right-to-left letters from the left;
    // what such a run says, in the order it is read, its marked content gives as its actual text.
    std::vector<std::string> expected, actual, expectedActual;
    for (const std::string& text : ReadingOrder(report)) {
      const std::string drawn = VisualOrderUtf8(text);
      expected.push_back(drawn);
      if (drawn != text) expectedActual.push_back(text);
    }
    EXPECT_EQ(read, expected) << out;
    std::istringstream checked(CheckStructure(tagged));
    for (std::string line; std::getline(checked, line);)
      if (line.rfind("actual ", 0) == 0) actual.push_back(line.substr(7));
    std::sort(actual.begin(), actual.end());
    std::sort(expectedActual.begin(), expectedActual.end());
    EXPECT_EQ(actual, expectedActual);
  }
}

// The invoice's heading line is the header row of a table whose rows are the item and totals
// lines; the title lines and the line whose runs stand between the columns are paragraphs.
TEST_F(PDFTagged, TheInvoiceIsATableWithAHeaderRow) {
  const TReport invoice{"invoice", test::InvoiceReport()};
  std::string out;
  ASSERT_EQ(Read("pdfinfo -struct-text " + ShellQuote(Export(invoice, true)), out), 0) << out;
  std::map<std::string, std::string> elementOf;
  for (const TStructText& t : StructTexts(out)) elementOf[t.Text] = t.Element;
  const std::pair<const char*, const char*> cases[] = {
      {"Invoice 2026-1042", "P"},
      {"2026-12-22", "P"},
      {"Date", "TH"},
      {"Amount", "TH"},
      {"2026-12-01", "TD"},
      {"Copy paper A4, 80 g", "TD"},
      {"€ 294.00", "TD"},
      {"-5%", "TD"},
      {"Total due", "TD"},
      {"€ 1,580.27", "TD"},
      {"Order ACC-1042, ref. 007", "P"},
      {"1.2.3", "P"},
  };
  for (const auto& [text, element] : cases) EXPECT_EQ(elementOf[text], element) << text << "\n" << out;
  EXPECT_NE(out.find("/Scope /Column"), std::string::npos) << out;
}

// The graphics report: each picture a figure with its description, the rules, boxes and the band
// behind the headings artifacts, each link a link element over its run's text.
TEST_F(PDFTagged, PicturesAreFiguresDrawingsArtifactsAndLinksLinkElements) {
  const TReport graphics{"graphics", test::GraphicsReport()};
  const std::string path = Export(graphics, true);
  const std::string checked = CheckStructure(path);
  std::vector<std::string> alts, expectedAlts;
  std::istringstream lines(checked);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("alt ", 0) == 0) alts.push_back(line.substr(4));
  for (const test::TExpectedDrawing& d : test::ExpectedDrawings(graphics.Pages))
    if (d.Kind == TRecordingItemKind::Picture) expectedAlts.push_back(d.Picture.Description());
  EXPECT_EQ(alts, expectedAlts) << checked;
  std::size_t drawings = test::ExpectedDrawings(graphics.Pages).size() - expectedAlts.size();
  // Each line and box is an artifact, and so is each white-ground run's background and rules.
  std::size_t artifacts = 0;
  std::sscanf(checked.substr(checked.rfind("artifacts ") + 10).c_str(), "%zu", &artifacts);
  EXPECT_GE(artifacts, drawings) << checked;

  std::string out;
  ASSERT_EQ(Read("pdfinfo -struct-text " + ShellQuote(path), out), 0) << out;
  std::vector<std::string> linked, expectedLinked;
  for (const TStructText& t : StructTexts(out))
    if (t.InLink) linked.push_back(t.Text);
  for (const test::TExpectedLink& l : test::ExpectedLinks(graphics.Pages)) expectedLinked.push_back(l.Text);
  std::sort(linked.begin(), linked.end());
  std::sort(expectedLinked.begin(), expectedLinked.end());
  EXPECT_EQ(linked, expectedLinked) << out;
}

// The catalog as qpdf reads it: the language, the marks, the title shown in the window and in the
// metadata; a file without a title is given its file's name. A language that is no tag fails the
// job, naming it.
TEST_F(PDFTagged, TheCatalogCarriesLanguageMarksAndTitle) {
  const TReport invoice{"Rechnung 7", test::InvoiceReport()};
  struct TCase {
    std::string Language, Lang;
  };
  for (const TCase& c : {TCase{"", "en"}, TCase{"de-CH", "de-CH"}}) {
    const std::string path = Export(invoice, true, c.Language);
    std::string out;
    ASSERT_EQ(Read("qpdf --json=2 " + ShellQuote(path), out), 0) << out;
    EXPECT_NE(out.find("\"/Lang\": \"u:" + c.Lang + "\""), std::string::npos) << out;
    EXPECT_NE(out.find("\"/DisplayDocTitle\": true"), std::string::npos) << out;
    EXPECT_NE(out.find("\"/Marked\": true"), std::string::npos) << out;
    EXPECT_NE(out.find("\"/Title\": \"u:Rechnung 7-tagged\""), std::string::npos) << out;
    // The metadata says the title too.
    std::string meta;
    ASSERT_EQ(Read("pdfinfo -meta " + ShellQuote(path), meta), 0) << meta;
    EXPECT_NE(meta.find("Rechnung 7-tagged</rdf:li>"), std::string::npos) << meta;
  }
  for (const char* bad : {"english language", "e", "en_GB", "en-", "1en"}) {
    TTaggedOptions options(true, bad);
    const std::string path = Dir.File("bad.pdf");
    TPDFFilter filter(path);
    try {
      test::RunJob(filter, invoice.Pages);
      ADD_FAILURE() << bad << " accepted";
    } catch (const EPrinter& e) {
      EXPECT_EQ(std::string(e.what()), "File Error: " + path + ": the language \"" + bad +
                                           "\" (pdf.language) is not a language tag such as en or en-GB");
    }
    EXPECT_FALSE(std::filesystem::exists(path)) << bad;
  }
}

// A link to a page after the last has no destination, but its annotation stays: the link element
// holds it, and every number handed out is an object of the file.
TEST_F(PDFTagged, ALinkToAPageAfterTheLastKeepsItsAnnotation) {
  const TFont font = test::MakeFont("Arial", 10);
  const TReport report{"beyond",
                       {{test::MakeRun(100, 100, "Heading", font),
                         test::WithLink(test::MakeRun(100, 200, "See page 5", font), TLink::ToPage(5)),
                         test::WithLink(test::MakeRun(100, 300, "Next page", font), TLink::ToPage(2))},
                        {test::MakeRun(100, 100, "Page two", font)}}};
  const std::string path = Dir.File("beyond.pdf");
  TTaggedOptions options(true);
  TPDFFilter filter(path);
  test::RunJob(filter, report.Pages);
  EXPECT_EQ(filter.Warnings(),
            (std::vector<std::string>{"the PDF leaves out 1 link to pages after its last page, page 2"}));
  std::string out;
  EXPECT_EQ(Read("qpdf --check " + ShellQuote(path), out), 0) << out;
  EXPECT_NE(CheckStructure(path).find("links 2 "), std::string::npos);
  ASSERT_EQ(Read("pdfinfo -struct-text " + ShellQuote(path), out), 0) << out;
  std::vector<std::string> linked;
  for (const TStructText& t : StructTexts(out))
    if (t.InLink) linked.push_back(t.Text);
  EXPECT_EQ(linked, (std::vector<std::string>{"See page 5", "Next page"})) << out;
}

}  // namespace
}  // namespace velto
