// Our encrypted PDF files opened by real readers: qpdf shows the handler (AES-256, revision 6) and
// the permissions and checks the file with a password; poppler opens it with each password,
// refuses it without one when it has a user password, and reads back the text, the pages and the
// pictures of the file written without encryption; every kind of stream and the strings inside
// object streams decrypt. Both compressed and with pdf.compress=no.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/pdf/pdf_filter.h"
#include "interop/graphics_report.h"
#include "interop/placement.h"
#include "support/test_support.h"

namespace velto {
namespace {

using test::RunCommand;
using test::ShellQuote;
using test::TPage;
using test::TTempDir;

// Runs a reader in a folder of its own; returns its exit status, and its output and messages.
int Read(const std::string& Command, std::string& Output) {
  TTempDir work;
  return RunCommand("cd " + ShellQuote(work.Path().string()) + " && " + Command + " 2>&1", &Output);
}

std::string Option(const char* Name, const std::string& Password) {
  return std::string(Name) + ShellQuote(Password);
}

class PDFEncryptionInterop : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    VELTO_REQUIRE_READERS("qpdf", "pdftotext", "pdfinfo", "pdftoppm");
    Saved = PDFFilterOptions();
    PDFFilterOptions().Compress = GetParam();
    PDFFilterOptions().CreationDate = "20270102";
  }
  void TearDown() override { PDFFilterOptions() = Saved; }  // every option as it was

  // Writes the pages as Name with the passwords and permissions; returns its path.
  std::string Export(const std::string& Name, const std::vector<TPage>& Pages, const std::string& User,
                     const std::string& Owner, std::uint8_t Allowed = ppAll, unsigned Threads = 1) {
    TPDFFilterOptions& o = PDFFilterOptions();
    o.UserPassword = User;
    o.OwnerPassword = Owner;
    o.Permissions = Allowed;
    const std::string path = Dir.File(Name);
    TPDFFilter filter(path);
    filter.SetThreads(Threads);
    test::RunJob(filter, Pages);
    return path;
  }

  // What pdftotext reads with Options (-upw PW); fails the test when it cannot.
  static std::string Text(const std::string& Path, const std::string& Options = "") {
    std::string out;
    EXPECT_EQ(Read("pdftotext " + Options + " " + ShellQuote(Path) + " -", out), 0) << out;
    return out;
  }

  // Page 1 rendered by pdftoppm with Options, as the bytes of a PPM file.
  std::string Pixels(const std::string& Path, const std::string& Options = "") {
    TTempDir out;
    std::string messages;
    EXPECT_EQ(Read("pdftoppm -r 72 -f 1 -l 1 -singlefile " + Options + " " + ShellQuote(Path) + " " +
                       ShellQuote(out.File("page")),
                   messages),
              0)
        << messages;
    return test::ReadFile(out.File("page.ppm"));
  }

  TTempDir Dir;
  TPDFFilterOptions Saved;
};

std::vector<TPage> SmallReport() {
  return {{test::MakeRun(100, 100, "Quarterly results (draft)"), test::MakeRun(100, 300, "Total 1,234.50")},
          {test::MakeRun(100, 100, "Second page")}};
}

// Each case of passwords and permissions: qpdf shows AES-256 with revision 6 and what the user
// password allows, and checks the file; poppler shows the same permissions, opens the file with
// each password and without one only when there is no user password, and reads the text of the
// unencrypted file.
TEST_P(PDFEncryptionInterop, ReadersOpenWithEachPasswordAndShowThePermissions) {
  struct TCase {
    const char* User;
    const char* Owner;
    std::uint8_t Allowed;
    const char* Poppler;  // pdfinfo's "Encrypted:" line
  };
  const TCase cases[] = {
      {"user", "owner", ppAll, "yes (print:yes copy:yes change:yes addNotes:yes algorithm:AES-256)"},
      {"", "owner", ppPrint, "yes (print:yes copy:no change:no addNotes:no algorithm:AES-256)"},
      {"user", "owner", ppCopy | ppAnnotate,
       "yes (print:no copy:yes change:no addNotes:yes algorithm:AES-256)"},
      {"user", "owner", ppNone, "yes (print:no copy:no change:no addNotes:no algorithm:AES-256)"},
      // No owner password: nobody has more rights than the user password gives.
      {"p\xC3\xA4ss w\xC3\xB6rd", "", ppChange,
       "yes (print:no copy:no change:yes addNotes:no algorithm:AES-256)"},
  };
  const std::vector<TPage> pages = SmallReport();
  const std::string plainText = Text(Export("plain.pdf", pages, "", ""));
  ASSERT_NE(plainText.find("Quarterly results (draft)"), std::string::npos) << plainText;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Poppler);
    const std::string path = Export("encrypted.pdf", pages, c.User, c.Owner, c.Allowed);
    const std::string file = ShellQuote(path);
    const bool hasUser = *c.User != '\0', hasOwner = *c.Owner != '\0';
    // Whichever password opens it: the owner's, else the user's (none when empty).
    const std::string best = hasOwner ? c.Owner : c.User;
    std::string out;
    EXPECT_EQ(Read("qpdf --check " + Option("--password=", best) + " " + file, out), 0) << out;
    EXPECT_NE(out.find("No syntax or stream encoding errors found"), std::string::npos) << out;
    EXPECT_NE(out.find("PDF Version: 1.7 extension level 8"), std::string::npos) << out;
    EXPECT_EQ(Read("qpdf --show-encryption " + Option("--password=", best) + " " + file, out), 0) << out;
    const auto allowed = [&](std::uint8_t Flag) {
      return (c.Allowed & Flag) != 0 ? "allowed" : "not allowed";
    };
    for (const std::string& line :
         {std::string("R = 6\n"), "P = " + std::to_string(PermissionBits(c.Allowed)) + "\n",
          std::string("extract for accessibility: allowed\n"),
          "extract for any purpose: " + std::string(allowed(ppCopy)) + "\n",
          "print high resolution: " + std::string(allowed(ppPrint)) + "\n",
          "modify document assembly: " + std::string(allowed(ppChange)) + "\n",
          "modify annotations: " + std::string(allowed(ppAnnotate)) + "\n",
          "modify other: " + std::string(allowed(ppChange)) + "\n",
          std::string("stream encryption method: AESv3\n"), std::string("string encryption method: AESv3\n")})
      EXPECT_NE(out.find(line), std::string::npos) << line << out;
    EXPECT_NE(
        out.find(hasOwner ? "Supplied password is owner password" : "Supplied password is user password"),
        std::string::npos)
        << out;

    const std::string userOption = hasUser ? Option("-upw ", c.User) : "";
    EXPECT_EQ(Read("pdfinfo " + userOption + " " + file, out), 0) << out;
    EXPECT_NE(out.find(std::string("Encrypted:       ") + c.Poppler), std::string::npos) << out;
    EXPECT_NE(out.find("Pages:           2"), std::string::npos) << out;
    EXPECT_EQ(Text(path, userOption), plainText);
    if (hasOwner) {
      EXPECT_EQ(Text(path, Option("-opw ", c.Owner)), plainText);
    }
    if (hasUser) {
      for (const std::string& wrong : {std::string(), Option("-upw ", "wrong"), Option("-opw ", "")}) {
        EXPECT_NE(Read("pdftotext " + wrong + " " + file + " -", out), 0) << wrong;
        EXPECT_NE(out.find("Incorrect password"), std::string::npos) << wrong << out;
      }
    }
  }
}

// Every kind of stream decrypts: embedded fonts and their maps (the multilingual report), pictures
// with soft masks and links (the graphics report) render the same pixels and read the same text
// as without encryption, also when the streams are compressed on several threads, and a string
// inside an object stream (the web link's address) reads back whole. The random initialisation
// vectors make every export's bytes differ.
TEST_P(PDFEncryptionInterop, EveryKindOfStreamDecrypts) {
  test::TUtf8Texts utf8;
  const std::pair<const char*, std::vector<TPage>> reports[] = {{"graphics", test::GraphicsReport()},
                                                                {"multilingual", test::MultilingualReport()}};
  for (const auto& [name, pages] : reports) {
    SCOPED_TRACE(name);
    const std::string plain = Export(std::string(name) + "-plain.pdf", pages, "", "");
    const std::string first = Export(std::string(name) + "-1.pdf", pages, "open", "own");
    const std::string second = Export(std::string(name) + "-2.pdf", pages, "open", "own", ppAll, 4);
    EXPECT_NE(test::ReadFile(first), test::ReadFile(second));
    std::string out;
    for (const std::string& file : {first, second}) {
      EXPECT_EQ(Read("qpdf --check --password=open " + ShellQuote(file), out), 0) << out;
      EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
    }
    EXPECT_EQ(Text(first, "-upw open"), Text(plain));
    EXPECT_EQ(Text(second, "-opw own"), Text(plain));
    EXPECT_EQ(Pixels(first, "-upw open"), Pixels(plain));
    EXPECT_EQ(Pixels(second, "-opw own"), Pixels(plain));
  }
  const std::string decrypted = Dir.File("decrypted.pdf");
  std::string out;
  EXPECT_EQ(Read("qpdf --password=own --decrypt --qdf --object-streams=disable " +
                     ShellQuote(Dir.File("graphics-1.pdf")) + " " + ShellQuote(decrypted),
                 out),
            0)
      << out;
  EXPECT_NE(test::ReadFile(decrypted).find(test::GraphicsReportWebAddress), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Compression, PDFEncryptionInterop, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& Info) {
                           return Info.param ? "Compressed" : "Uncompressed";
                         });

}  // namespace
}  // namespace velto
