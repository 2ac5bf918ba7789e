// The checks the export fuzz targets make of every file they write: each writer's file of a small
// report passes its check, and the same file with one fault put in it by hand (a length one short,
// a brace or a byte missing, a text escaped wrongly) is refused, with the fault named.
#include "tests/fuzz/output_checks.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/test_support.h"
#include <velto/driver.h>
#include <velto/filter_library.h>
#include <velto/option_setter.h>
#include <velto/recording_reader.h>
#include <velto/velto_options.h>

namespace velto {
namespace {

// A report whose texts need every escape the formats have: markup characters, braces and a
// backslash, characters beyond Windows-1252, a control byte, a line break, an escape look-alike;
// and on its second page a link, a box, a line and a picture with transparency.
constexpr std::string_view Report = R"({"paper": {"width": 600, "height": 400},
 "pages": [{"runs": [
  {"x": 10, "y": 10, "text": "a&b<c>d \"q\""},
  {"x": 10, "y": 60, "text": "Łódź {x}\\ 東京 😀"},
  {"x": 10, "y": 110, "text": "tab\there\u0001"},
  {"x": 10, "y": 160, "text": "line1\r\nline2"},
  {"x": 10, "y": 210, "text": "€ 5 _x0041_"}]},
  {"runs": [{"x": 10, "y": 10, "text": "page two", "link": "https://example.com/?a=1&b=2"},
   {"kind": "box", "x": 5, "y": 50, "width": 300, "height": 40, "fill": "#1F3864", "border": {"width": 3}},
   {"kind": "line", "x1": 5, "y1": 100, "x2": 300, "y2": 150, "style": "dash"},
   {"kind": "picture", "x": 320, "y": 50, "width": 200, "height": 100,
    "picture": {"data": "iVBORw0KGgoAAAANSUhEUgAAAGAAAAAwBAMAAAAcOGL8AAAAHlBMVEUAAAAfOmD////mjB4AAAAAAAAAAAAAAAAAAAAAAAAF5vGMAAAACnRSTlMA////AAAAAP//MLRKCgAAAKFJREFUeNrN1ksOgCAMBFC5AeUG5QQm3v9uaohSvzDoGLtywUsHP9Su+6RkV+j6knBH4MEG9y3cGfBvAhEw009BnCotDNOVEsCyLNOLrL4ViAVaCeKmVQkEA4QG1N7fEpAMtO7VgEEKv26BAFKYNVETGDbVPwZz/LwFBpAEFAKRC0LMX3bVMQMDsYk4wDwFEqg9W/kTCB6K+NiFBzv+68CtEdkmaGsfnuG+AAAAAElFTkSuQmCC", "description": "a logo & <b>"}}]}]})";

// Exports Report with the writer FilterName into Dir; the files written and what they were given.
std::vector<std::string> Export(const std::string& FilterName, const test::TTempDir& Dir,
                                fuzz::TExportGiven& Given) {
  const TOptionRules rules = RecordingOptionRules();
  auto source = OpenRecordingDocument(std::string(Report), "report.json", &rules, TTextEncoding::Utf8);
  const TExportFilterClass* c = ExportFilterLibrary.FindByName(FilterName);
  EXPECT_NE(c, nullptr) << FilterName;
  std::string job = "job." + std::string(c->Extension);
  for (char& ch : job) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  std::unique_ptr<TExportFilter> filter = c->Create(Dir.File(job));
  std::vector<TDriverJob> jobs(1);
  jobs[0].Filter = filter.get();
  TDriver(*source).Play(jobs);
  EXPECT_FALSE(jobs[0].Failed) << jobs[0].Error;
  Given = {};
  Given.Texts = {"a&b<c>d \"q\"",  "Łódź {x}\\ 東京 😀", "tab\there\x01",
                 "line1\r\nline2", "€ 5 _x0041_",       "page two"};
  Given.Controls = "\t\x01\r\n";
  Given.PaperWidth = 600;
  Given.PaperHeight = 400;
  const TVeltoOptions& o = VeltoFilters();
  for (const std::string* t :
       {&o.HTMLOptions->Title, &o.HTMLOptions->PrevLinkText, &o.HTMLOptions->NextLinkText,
        &o.CSS2Options->Title, &o.CSS2Options->PrevLinkText, &o.CSS2Options->NextLinkText})
    Given.HostHTML.push_back(fuzz::HostHTMLText(*t));
  return filter->WrittenFiles();
}

// Replaces the first From in Bytes by To; fails the test when there is none.
void ReplaceFirst(std::string& Bytes, std::string_view From, std::string_view To) {
  const std::size_t at = Bytes.find(From);
  ASSERT_NE(at, std::string::npos) << "no " << From;
  Bytes.replace(at, From.size(), To);
}

struct TFault {
  const char* Why;
  const char* Filter;
  std::function<void(std::string&)> Plant;  // on the first file written
  const char* Named;                        // part of the check's message
};

const TFault Faults[] = {
    {"a stream's /Length one short", "Adobe PDF File",
     [](std::string& B) {
       const std::size_t at = B.find("/Length1 ");  // a font file's: /Length N /Length1 N
       ASSERT_NE(at, std::string::npos);
       const std::size_t digits = B.rfind("/Length ", at) + 8;
       std::size_t end = digits;
       while (B[end] >= '0' && B[end] <= '9') ++end;
       B.replace(digits, end - digits, std::to_string(std::stoll(B.substr(digits, end - digits)) - 1));
     },
     "has /Length"},
    {"an object under another number than its entry's", "Adobe PDF File",
     [](std::string& B) { B.replace(B.rfind("\n1 0 obj"), 8, "\n9 0 obj"); }, "points at"},
    {"a /Size one too many", "Adobe PDF File",
     [](std::string& B) {
       const std::size_t at = B.rfind("/Size ") + 6;
       B.replace(at, B.find(' ', at) - at, std::to_string(std::stoll(B.substr(at)) + 1));
     },
     "/Size"},
    {"startxref a byte off", "Adobe PDF File",
     [](std::string& B) {
       const std::size_t at = B.rfind("startxref\r\n") + 11;
       B.replace(at, B.find('\r', at) - at, std::to_string(std::stoll(B.substr(at)) - 1));
     },
     "does not point at \"xref\""},
    {"no %%EOF", "Adobe PDF File", [](std::string& B) { B.resize(B.size() - 1); }, "%%EOF"},
    {"a raw ampersand", "HTML File", [](std::string& B) { ReplaceFirst(B, "a&amp;b", "a&b"); }, "raw \"&\""},
    {"a raw angle bracket", "HTML File", [](std::string& B) { ReplaceFirst(B, "&lt;c", "<c"); },
     "unknown element"},
    {"a run's text dropped", "HTML File", [](std::string& B) { ReplaceFirst(B, "&#x6771;&#x4EAC;", ""); },
     "is missing"},
    {"a DIV not closed", "CSS2 File", [](std::string& B) { ReplaceFirst(B, "</DIV>", ""); }, "closes DIV"},
    {"a NUL byte", "CSS2 File", [](std::string& B) { ReplaceFirst(B, "line1", std::string("li\0e1", 5)); },
     "NUL"},
    {"a brace not escaped", "RTF File", [](std::string& B) { ReplaceFirst(B, "\\{x", "{x"); }, "group open"},
    {"a raw control byte", "RTF File", [](std::string& B) { ReplaceFirst(B, "\\'01", "\x01"); },
     "raw control byte"},
    {"a character escaped wrongly", "RTF File", [](std::string& B) { ReplaceFirst(B, "\\u321?", "\\u322?"); },
     "is missing"},
    {"a LABEL's text length one more", "Excel File",
     [](std::string& B) {
       ReplaceFirst(B, std::string("\x0B\x00line1", 7), std::string("\x0C\x00line1", 7));
     },
     "LABEL whose text length 12"},
    {"a record cut short", "Lotus 123 File", [](std::string& B) { B.resize(B.size() - 1); }, "cut short"},
    {"a label's text changed", "Quattro File",
     [](std::string& B) { ReplaceFirst(B, "line1 line2", "line1?line2"); }, "is missing"},
    {"a workbook without its directory", "Excel Workbook",
     [](std::string& B) { ReplaceFirst(B, "PK\x05\x06", "PK\x05\x07"); }, "not a zip archive"},
    {"a bitmap a byte short", "Bitmap File", [](std::string& B) { B.resize(B.size() - 1); }, "file size"},
    {"a bitmap five rows taller", "Bitmap File", [](std::string& B) { B[22] = static_cast<char>(B[22] + 5); },
     "a picture of"},
    {"a PNG byte flipped", "PNG File", [](std::string& B) { B[B.find("IDAT") + 10] ^= 1; }, "CRC"},
    {"a JPEG without EOI", "JPEG File", [](std::string& B) { B.resize(B.size() - 2); }, "without EOI"},
};

TEST(OutputChecks, EveryWritersFileOfTheReportPasses) {
  test::TUtf8Texts utf8;
  for (const char* filter :
       {"HTML File", "CSS2 File", "RTF File", "Adobe PDF File", "Excel File", "Excel Workbook",
        "Lotus 123 File", "Quattro File", "Bitmap File", "JPEG File", "PNG File"}) {
    SCOPED_TRACE(filter);
    test::TTempDir dir;
    fuzz::TExportGiven given;
    const std::vector<std::string> files = Export(filter, dir, given);
    ASSERT_FALSE(files.empty());
    EXPECT_EQ(fuzz::CheckExport(filter, files, given), "");
  }
  DestroyVeltoFilters();
}

TEST(OutputChecks, EachFaultInAFileIsNamed) {
  test::TUtf8Texts utf8;
  // The faults are planted in the uncompressed PDF, whose objects stand as they are written.
  VeltoFilters().PDFOptions->Compress = false;
  for (const TFault& f : Faults) {
    SCOPED_TRACE(f.Why);
    test::TTempDir dir;
    fuzz::TExportGiven given;
    const std::vector<std::string> files = Export(f.Filter, dir, given);
    ASSERT_FALSE(files.empty());
    std::string bytes = test::ReadFile(files.front());
    f.Plant(bytes);
    test::WriteFile(files.front(), bytes);
    const std::string message = fuzz::CheckExport(f.Filter, files, given);
    EXPECT_NE(message.find(f.Named), std::string::npos) << message;
  }
  DestroyVeltoFilters();
}

}  // namespace
}  // namespace velto
