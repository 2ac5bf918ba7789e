// Our compressed PDFs as the readers take them: qpdf finds them sound, poppler draws the same
// pixels and reads back the same text as from the uncompressed file, and the ledger comes out at
// most a tenth larger than qpdf makes it of the uncompressed one.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "formats/pdf/pdf_filter.h"
#include "interop/graphics_report.h"
#include "interop/pictures.h"
#include "interop/realistic_reports.h"
#include "support/test_support.h"
#include <velto/velto_options.h>

namespace velto {
namespace {

using test::ShellQuote;

// The redirection merges the tool's error stream into Output, so the searches for messages and
// warnings see both streams, and a failed expectation can print what the tool complained about.
int Read(const std::string& Command, std::string& Output) {
  return test::RunCommand(Command + " 2>&1", &Output);
}

// The options are shared by the whole program and Export changes them, so the fixture keeps a copy
// in Saved and TearDown writes it back for later tests.
class PDFCompression : public ::testing::Test {
 protected:
  void SetUp() override {
    VELTO_REQUIRE_READERS("qpdf", "pdftoppm", "pdftotext", "python3:PIL");
    TPDFFilterOptions& o = *VeltoFilters().PDFOptions;
    Saved = o;
    // A fixed date keeps the day of the run out of the files whose sizes and contents are
    // compared.
    o.CreationDate = "20260102";
  }
  void TearDown() override { *VeltoFilters().PDFOptions = Saved; }

  // Pages to Name, compressed or not.
  std::string Export(const std::vector<test::TPage>& Pages, const std::string& Name, bool Compress) {
    // Set before the filter exists, and left in the shared options until the next Export or
    // TearDown.
    VeltoFilters().PDFOptions->Compress = Compress;
    const std::string path = Dir.File(Name);
    TPDFFilter filter(path);
    test::RunJob(filter, Pages);
    return path;
  }

  test::TTempDir Dir;
  TPDFFilterOptions Saved;
};

// Pages are numbered from 1: Ledger(3) holds LedgerPage(1) to LedgerPage(3), and a count of 0
// gives no pages.
std::vector<test::TPage> Ledger(int Pages) {
  std::vector<test::TPage> pages;
  for (int p = 1; p <= Pages; ++p) pages.push_back(test::LedgerPage(p));
  return pages;
}

TEST_F(PDFCompression, ReadersFindTheSamePagesAndTextAsUncompressed) {
  test::TUtf8Texts utf8;
  // Functions rather than finished pages, so each report is built in its own turn of the loop,
  // while utf8 is in scope.
  const std::pair<const char*, std::function<std::vector<test::TPage>()>> reports[] = {
      {"ledger", [] { return Ledger(3); }},
      {"multilingual", [] { return test::MultilingualReport(); }},
      {"graphics", [] { return test::GraphicsReport(); }}};
  for (const auto& [name, make] : reports) {
    SCOPED_TRACE(name);
    const std::vector<test::TPage> pages = make();
    const std::string plain = Export(pages, std::string(name) + "-plain.pdf", false);
    const std::string packed = Export(pages, std::string(name) + ".pdf", true);
    // Also shows that the Compress option took effect; otherwise the comparisons below would set
    // two alike files against each other.
    ASSERT_LT(std::filesystem::file_size(packed), std::filesystem::file_size(plain));
    std::string out;
    EXPECT_EQ(Read("qpdf --check " + ShellQuote(packed), out), 0) << out;
    EXPECT_NE(out.find("No syntax or stream encoding errors found"), std::string::npos) << out;
    EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
    // Its objects are in object streams, which qpdf's cross-reference shows.
    EXPECT_EQ(Read("qpdf --show-xref " + ShellQuote(packed), out), 0) << out;
    EXPECT_NE(out.find("compressed; stream ="), std::string::npos) << out;
    std::string plainText, packedText;
    EXPECT_EQ(Read("pdftotext -layout " + ShellQuote(plain) + " -", plainText), 0) << plainText;
    EXPECT_EQ(Read("pdftotext -layout " + ShellQuote(packed) + " -", packedText), 0) << packedText;
    // Two empty texts would be equal too, so some text must have been read.
    EXPECT_GT(packedText.size(), 20u);
    EXPECT_EQ(packedText, plainText);
    // The PDF's own path serves as the output prefix, so page 1 of ledger.pdf becomes
    // ledger.pdf-1.png beside it.
    for (const std::string& file : {plain, packed})
      EXPECT_EQ(Read("pdftoppm -r 50 -png " + ShellQuote(file) + " " + ShellQuote(file), out), 0) << out;
    for (std::size_t p = 1; p <= pages.size(); ++p) {
      // pdftoppm pads page numbers to the width of the last one: page 2 of 3 is "-2.png", but page
      // 2 of 12 is "-02.png". The single added zero covers reports of up to 99 pages.
      auto page = [&](const std::string& File) {
        std::string png = File + "-" + std::to_string(p) + ".png";
        if (!std::filesystem::exists(png)) png = File + "-0" + std::to_string(p) + ".png";
        return test::DecodePicture(png, Dir.Path().string());
      };
      const test::TPicture a = page(plain), b = page(packed);
      EXPECT_GT(a.Width, 0) << "page " << p;
      EXPECT_EQ(a.Width, b.Width) << "page " << p;
      EXPECT_EQ(a.Height, b.Height) << "page " << p;
      // Compared inside EXPECT_TRUE so that a failure prints the page number and not the raw pixel
      // bytes.
      EXPECT_TRUE(a.RGB == b.RGB) << "page " << p << ": the pixels differ";
    }
  }
}

TEST_F(PDFCompression, TheLedgerIsWithinATenthOfTheSizeQpdfMakesIt) {
  // qpdf's own compression of our uncompressed file: every stream and object streams.
  const std::string plain = Export(Ledger(40), "plain.pdf", false);
  const std::string packed = Export(Ledger(40), "ledger.pdf", true);
  const std::string theirs = Dir.File("qpdf.pdf");
  std::string out;
  // Stops the test on failure, since the size of the file qpdf writes is read next.
  ASSERT_EQ(Read("qpdf --compress-streams=y --object-streams=generate " + ShellQuote(plain) + " " +
                     ShellQuote(theirs),
                 out),
            0)
      << out;
  const double ours = static_cast<double>(std::filesystem::file_size(packed));
  const double qpdf = static_cast<double>(std::filesystem::file_size(theirs));
  // If qpdf's file has 100,000 bytes, ours may have up to 110,000.
  EXPECT_LE(ours, 1.1 * qpdf) << "ours " << ours << " bytes, qpdf's " << qpdf;
}

}  // namespace
}  // namespace velto
