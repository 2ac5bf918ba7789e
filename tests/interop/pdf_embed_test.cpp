// Files with every font embedded, as poppler, qpdf and MuPDF read them: every font an embedded
// subset, the same text as the file in the standard fonts, every run where the standard fonts put
// it and drawn as much; and the XMP metadata, well-formed, saying what the information says.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <sstream>

#include "formats/pdf/pdf_filter.h"
#include "interop/pictures.h"
#include "interop/placement.h"
#include "interop/realistic_reports.h"
#include "support/test_support.h"
#include <velto/velto_options.h>
#include <velto/version.h>

namespace velto {
namespace {

using test::RunCommand;
using test::ShellQuote;
using test::TTempDir;

// Runs a reader in a folder of its own; returns its exit status, and its output and messages.
int Read(const std::string& Command, std::string& Output) {
  TTempDir work;
  return RunCommand("cd " + ShellQuote(work.Path().string()) + " && " + Command + " 2>&1", &Output);
}

// The ink (pixels clearly darker than the paper) in a box in millimetres of a page rendered at 96
// dpi.
int InkIn(const test::TPicture& Page, const test::TBox& B) {
  auto px = [](double mm) { return static_cast<int>(mm / 25.4 * 96 + 0.5); };
  int n = 0;
  for (int y = std::max(px(B.Top), 0); y < std::min(px(B.Bottom), Page.Height); ++y)
    for (int x = std::max(px(B.Left), 0); x < std::min(px(B.Right), Page.Width); ++x) {
      const std::size_t p = (static_cast<std::size_t>(y) * Page.Width + x) * 3;
      const int sum = static_cast<unsigned char>(Page.RGB[p]) + static_cast<unsigned char>(Page.RGB[p + 1]) +
                      static_cast<unsigned char>(Page.RGB[p + 2]);
      n += sum < 3 * 160;
    }
  return n;
}

class PDFEmbed : public ::testing::Test {
 protected:
  void SetUp() override {
    VELTO_REQUIRE_READERS("qpdf", "pdftotext", "pdffonts", "pdfinfo", "pdftoppm", "mutool", "python3:PIL");
    Saved = Options();
    Options().CreationDate = "20260102";
  }
  void TearDown() override { Options() = Saved; }  // every option as it was
  static TPDFFilterOptions& Options() { return *VeltoFilters().PDFOptions; }

  // Writes the pages as Name, every font embedded or none, after qpdf has found it sound.
  std::string Export(const std::string& Name, const std::vector<test::TPage>& Pages, bool Embed) {
    Options().EmbedFonts = Embed;
    const std::string path = Dir.File(Name);
    TPDFFilter filter(path);
    test::RunJob(filter, Pages);
    std::string out;
    EXPECT_EQ(Read("qpdf --check " + ShellQuote(path), out), 0) << out;
    EXPECT_NE(out.find("No syntax or stream encoding errors found"), std::string::npos) << out;
    EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
    return path;
  }
  test::TPicture Render(const std::string& Path) {
    std::string out;
    EXPECT_EQ(Read("pdftoppm -r 96 -png -singlefile " + ShellQuote(Path) + " " + ShellQuote(Path), out), 0)
        << out;
    return test::DecodePicture(Path + ".png", Dir.Path().string());
  }

  TTempDir Dir;
  TPDFFilterOptions Saved;
};

TEST_F(PDFEmbed, EveryFontIsAnEmbeddedSubsetAndTheRunsStandAsInTheStandardFonts) {
  struct TCase {
    const char* Name;
    std::vector<test::TPage> Pages;
    bool Utf8;
  };
  const TCase cases[] = {
      {"ledger", {test::LedgerPage(1)}, false},
      {"invoice", test::InvoiceReport(), false},
      {"multilingual", test::MultilingualReport(), true},
      // italic, bold, underline, strike-out, white on navy
      {"placement", test::PlacementReport(), false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::optional<test::TUtf8Texts> utf8;
    if (c.Utf8) utf8.emplace();
    const std::vector<test::TExpectedRun> runs = test::ExpectedRuns(c.Pages);
    const std::string standard = Export(std::string(c.Name) + "-standard.pdf", c.Pages, false);
    const std::string embedded = Export(std::string(c.Name) + "-embedded.pdf", c.Pages, true);

    // A line: name, type (one to three words), encoding, emb, sub, uni, object number, generation.
    std::string fonts;
    ASSERT_EQ(Read("pdffonts " + ShellQuote(embedded), fonts), 0) << fonts;
    std::istringstream lines(fonts);
    std::string line;
    std::getline(lines, line);
    std::getline(lines, line);  // the heading and its rule
    int count = 0;
    while (std::getline(lines, line)) {
      std::istringstream words(line);
      std::vector<std::string> w;
      for (std::string s; words >> s;) w.push_back(s);
      ASSERT_GE(w.size(), 7u) << line;
      ++count;
      EXPECT_EQ(w[w.size() - 5] + w[w.size() - 4] + w[w.size() - 3], "yesyesyes") << line;
      EXPECT_EQ(w[0].size() > 7 ? w[0][6] : ' ', '+') << line;  // a subset's tag
    }
    EXPECT_GE(count, 2) << fonts;

    // The same text, laid out the same.
    std::string standardText, embeddedText;
    ASSERT_EQ(Read("pdftotext -layout " + ShellQuote(standard) + " -", standardText), 0) << standardText;
    ASSERT_EQ(Read("pdftotext -layout " + ShellQuote(embedded) + " -", embeddedText), 0) << embeddedText;
    EXPECT_EQ(embeddedText, standardText);

    // Every run where the file in the standard fonts puts it: each word that poppler and MuPDF
    // find there found in the same place, its ends as the same advances set them, MuPDF's
    // baseline the same. (That the standard fonts put them in their captured boxes, the placement
    // tests show.)
    for (const bool mupdf : {false, true}) {
      SCOPED_TRACE(mupdf ? "MuPDF" : "poppler");
      auto words = [&](const std::string& Path) {
        if (mupdf) return test::MuPDFWords(Dir, Path);
        std::string boxes;
        EXPECT_EQ(Read("pdftotext -bbox " + ShellQuote(Path) + " -", boxes), 0) << boxes;
        return test::ParseWordBoxes(boxes);
      };
      const std::vector<test::TFoundWord> before = words(standard), after = words(embedded);
      ASSERT_EQ(after.size(), before.size());
      for (std::size_t w = 0; w < before.size(); ++w) {
        const test::TFoundWord &b = before[w], &a = after[w];
        EXPECT_EQ(a.Text, b.Text);
        EXPECT_NEAR(a.Box.Left, b.Box.Left, 0.1) << b.Text;
        EXPECT_NEAR(a.Box.Right, b.Box.Right, 0.1) << b.Text;
        if (mupdf) EXPECT_NEAR(a.Baseline, b.Baseline, 0.1) << b.Text;
      }
    }

    // Drawn in its box: each run's ink within half and twice what the standard fonts' stand-ins
    // draw there (the same metrics, other outlines: URW's Courier is much thinner than
    // Liberation Mono), so that no run is missing or drawn off its place. A glyph that the face
    // lacked would have lost its character in the text above.
    const test::TPicture standardPage = Render(standard), embeddedPage = Render(embedded);
    for (const test::TExpectedRun& r : runs) {
      const int before = InkIn(standardPage, r.Box), after = InkIn(embeddedPage, r.Box);
      EXPECT_GT(before, 0) << r.Text;
      EXPECT_GE(2 * after, before) << r.Text;
      EXPECT_LE(after, 2 * before) << r.Text;
    }
  }
}

// Runs a Python script on the XMP packet that pdfinfo -meta gives back: parsed as XML (a packet
// that is not well-formed fails), one line name=value for each property it holds.
const char* ReadPacket = R"(
import sys, xml.etree.ElementTree as ET
ns = {"rdf": "http://www.w3.org/1999/02/22-rdf-syntax-ns#", "dc": "http://purl.org/dc/elements/1.1/",
      "pdf": "http://ns.adobe.com/pdf/1.3/", "xmp": "http://ns.adobe.com/xap/1.0/"}
root = ET.fromstring(sys.stdin.buffer.read())
d = root.find("rdf:RDF/rdf:Description", ns)
for name, path in [("Title", "dc:title/rdf:Alt/rdf:li"), ("Author", "dc:creator/rdf:Seq/rdf:li"),
                   ("Subject", "dc:description/rdf:Alt/rdf:li"), ("Keywords", "pdf:Keywords"),
                   ("Producer", "pdf:Producer"), ("Creator", "xmp:CreatorTool"),
                   ("CreationDate", "xmp:CreateDate")]:
    e = d.find(path, ns)
    if e is not None:
        sys.stdout.buffer.write((name + "=" + e.text + "\n").encode("utf-8"))
)";

// The value of each field of pdfinfo's output that the packet repeats, in UTF-8.
std::map<std::string, std::string> InfoFields(const std::string& Info) {
  std::map<std::string, std::string> fields;
  std::istringstream lines(Info);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string key = line.substr(0, colon);
    if (key != "Title" && key != "Author" && key != "Subject" && key != "Keywords" && key != "Producer" &&
        key != "Creator" && key != "CreationDate")
      continue;
    const std::size_t value = line.find_first_not_of(' ', colon + 1);
    fields[key] = value == std::string::npos ? "" : line.substr(value);
  }
  return fields;
}

TEST_F(PDFEmbed, MetadataSaysWhatTheInformationSays) {
  // The texts in UTF-8; each row sets all five texts of the information.
  const test::TUtf8Texts utf8;
  const std::string producer = std::string("Velto Filters ") + Version();
  struct TCase {
    std::string Creator, Title, Author, Keywords, Subject;
  };
  const TCase cases[] = {
      {"Ledger <v2> & \"sons\"", "Q3 <draft> & 'final' ]]>", "Ann & Bob", "a<b, c>d", "&amp; stays as typed"},
      {"Отчёт 2.0", "Ελληνικά – Ünïcödé", "Zoë Ødegård", "東京, 報告書", "שלום עולם"},
      {"Music 𝄞 app", "Emoji 😀 beyond the BMP", "李小龍", "日本語", "(parens) \\ backslash"},
      // The defaults: no author, the creator this library.
      {producer, "Plain", "", "", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Title);
    Options().Creator = c.Creator;
    Options().Title = c.Title;
    Options().Author = c.Author;
    Options().Keywords = c.Keywords;
    Options().Subject = c.Subject;
    const std::string path = Export("meta.pdf", {{test::MakeRun(200, 200, "x")}}, true);

    std::string info, packet;
    ASSERT_EQ(Read("pdfinfo -enc UTF-8 -isodates " + ShellQuote(path), info), 0) << info;
    EXPECT_NE(info.find("Metadata Stream: yes"), std::string::npos) << info;
    ASSERT_EQ(Read("pdfinfo -meta " + ShellQuote(path) + " | python3 -c " + ShellQuote(ReadPacket), packet),
              0)
        << packet;
    std::map<std::string, std::string> read;
    std::istringstream lines(packet);
    for (std::string line; std::getline(lines, line);)
      read[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);

    std::map<std::string, std::string> given = {{"Creator", c.Creator}, {"Title", c.Title},
                                                {"Author", c.Author},   {"Keywords", c.Keywords},
                                                {"Subject", c.Subject}, {"Producer", producer}};
    std::erase_if(given, [](const auto& F) { return F.second.empty(); });
    std::map<std::string, std::string> fromInfo = InfoFields(info);
    // The day alone in both: the dictionary has no time, which pdfinfo reads as midnight.
    EXPECT_EQ(fromInfo["CreationDate"].substr(0, 10), "2026-01-02") << info;
    EXPECT_EQ(read["CreationDate"], "2026-01-02") << packet;
    fromInfo.erase("CreationDate");
    read.erase("CreationDate");
    EXPECT_EQ(fromInfo, given) << info;
    EXPECT_EQ(read, given) << packet;
  }

  // Without embedded fonts, no packet.
  const std::string path = Export("plain.pdf", {{test::MakeRun(200, 200, "x")}}, false);
  std::string info;
  ASSERT_EQ(Read("pdfinfo " + ShellQuote(path), info), 0) << info;
  EXPECT_NE(info.find("Metadata Stream: no"), std::string::npos) << info;
}

}  // namespace
}  // namespace velto
