// What each format can hold of a text: characters XML 1.0 has no place for (U+FFFE, U+FFFF, the
// controls), a NUL inside a text, a text longer than a cell. Each row is one line of a report, its
// text followed by a marker run; velto-export writes every format, and the real readers read every
// file back: the text as each reader sees it, and the marker after it, which a reader that stopped
// at a character it could not read would have lost.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <optional>

#include "command_runner.h"
#include "support/test_support.h"

namespace velto {
namespace {

namespace fs = std::filesystem;
using test::Lines;
using test::ReadFile;
using test::RunCommand;
using test::RunExport;
using test::TOutcome;
using test::TTempDir;
using test::WriteFile;

// The readers, in the order of a row's read-backs.
enum TReader {
  XLSXLibreOffice,
  XLSXGnumeric,
  XLSLibreOffice,
  WK1LibreOffice,
  WQ1LibreOffice,
  HTML,
  CSS2,
  RTF,
  PDF
};
constexpr std::array<const char*, 9> ReaderNames = {
    "XLSX in LibreOffice", "XLSX in gnumeric",   "XLS in LibreOffice",
    "WK1 in LibreOffice",  "WQ1 in LibreOffice", "HTML in html5lib",
    "CSS2 in html5lib",    "RTF in unrtf",       "PDF in pdftotext"};

struct TRow {
  const char* Why;
  std::string Json;  // the run's text, as it stands between the quotes of the recording
  // What each reader reads back (UTF-8); none where the reader itself cannot show it (LibreOffice
  // breaks a long Lotus label into lines, pdftotext reads only what lies on the paper).
  std::array<std::optional<std::string>, 9> Read;
};

const std::string Long(40000, 'x');
const std::string Cut(32767, 'x');  // the most an Excel workbook's cell holds
const std::string Label(255, 'x');  // the most a Quattro label holds

// clang-format off
const TRow Rows[] = {
  // The workbook writes "?" for what XML has no place for; the 8-bit formats write "?" for what
  // Windows-1252 lacks; the web pages keep it as a reference, which html5lib reads.
  {"U+FFFE", R"(a\ufffeb)",
   {"a?b", "a?b", "a?b", "a?b", "a?b", "a\xEF\xBF\xBE" "b", "a\xEF\xBF\xBE" "b", "a?b", std::nullopt}},
  {"U+FFFF", R"(a\uffffb)",
   {"a?b", "a?b", "a?b", "a?b", "a?b", "a\xEF\xBF\xBF" "b", "a\xEF\xBF\xBF" "b", "a?b", std::nullopt}},
  // A NUL is "?" in every format, the text keeping its length: raw, it ended the text in the
  // workbook, and a Lotus label or an Excel cell in LibreOffice, and browsers drop it.
  {"a NUL inside a text", R"(n\u0000ul)", {"n?ul", "n?ul", "n?ul", "n?ul", "n?ul", "n?ul", "n?ul", "n?ul", "n?ul"}},
  // The workbook writes controls as the format's _xHHHH_ escapes, which LibreOffice decodes and
  // gnumeric shows as they stand; RTF as its \'hh escapes, which unrtf reads back; the others write
  // them as they are, and some readers drop them.
  {"C0 controls", R"(c\u0001o\u001fn)",
   {"c\x01o\x1Fn", "c_x0001_o_x001F_n", "c\x01o\x1Fn", "con", "con", "c\x01o\x1Fn", "c\x01o\x1Fn", "c\x01o\x1Fn",
    "con"}},
  {"a text of 40,000 characters", Long,
   {Cut, Cut, Long, std::nullopt, Label, Long, Long, Long, std::nullopt}},
  // The run's font is named with a control, U+FFFF and a NUL.
  {"a font name XML cannot hold", "font",
   {"font", "font", "font", "font", "font", "font", "font", "font", "font"}},
};
// clang-format on

// The recording: line i holds row i's text, in the font "odd" for the font name's row, and the
// marker "afterN" to its right; the web pages' and the PDF's titles hold a NUL.
std::string Recording() {
  std::string runs;
  for (std::size_t i = 0; i < std::size(Rows); ++i) {
    const std::string y = std::to_string(100 + 60 * i);
    const bool odd = std::string_view(Rows[i].Why).starts_with("a font name");
    runs += std::string(i ? ", " : "") + R"({"x": 100, "y": )" + y + R"(, "text": ")" + Rows[i].Json + "\"" +
            (odd ? R"(, "font": "odd")" : "") + R"(}, {"x": 1500, "y": )" + y + R"(, "text": "after)" +
            std::to_string(i + 1) + "\"}";
  }
  return R"({"fonts": {"odd": {"name": "Ar\u0001ial\uffff\u0000", "size": 10}},
 "options": {"html": {"title": "T\u0000itle"}, "css2": {"title": "T\u0000itle"}, "pdf": {"title": "T\u0000itle"}},
 "pages": [{"runs": [)" +
         runs + "]}]}";
}

// Prints what a reader read, one text a line as hexadecimal UTF-8:
//   cells FILE.csv   every non-empty cell, row by row
//   page FILE.htm    "NUL" when the file holds a zero byte, the title, then every text of a cell
//   lines FILE.txt   every line that is not blank, without the spaces around it
//   parts FILE.xlsx  "BAD name: why" for every part that is not well-formed XML, then "PARTS n"
const char* const ReadScript = R"PY(import csv, sys, zipfile, xml.dom.minidom, html5lib
mode, path = sys.argv[1], sys.argv[2]
def out(text): print(text.encode('utf-8').hex())
if mode == 'cells':
    for row in csv.reader(open(path, encoding='utf-8', newline='')):
        for cell in row:
            if cell: out(cell)
elif mode == 'page':
    data = open(path, 'rb').read()
    if b'\0' in data: print('NUL')
    doc = html5lib.parse(data, namespaceHTMLElements=False)
    out(''.join(doc.find('head/title').itertext()))
    for e in doc.iter():
        if e.tag in ('td', 'div') and len(e) == 0 and ''.join(e.itertext()): out(''.join(e.itertext()))
elif mode == 'lines':
    for line in open(path, encoding='utf-8', errors='replace'):
        if line.strip() and not line.startswith('###') and not line.startswith('-----'): out(line.strip())
else:
    z = zipfile.ZipFile(path)
    for name in z.namelist():
        try:
            xml.dom.minidom.parseString(z.read(name))
        except Exception as e:
            print('BAD', name + ':', e)
    print('PARTS', len(z.namelist()))
)PY";

std::string FromHex(std::string_view Hex) {
  std::string s;
  for (std::size_t i = 0; i + 1 < Hex.size(); i += 2)
    s += static_cast<char>(std::stoi(std::string(Hex.substr(i, 2)), nullptr, 16));
  return s;
}

// What the script reads of File in Mode, one text an element (lines the script did not write in
// hexadecimal, such as "NUL", come as they are).
std::vector<std::string> Read(const TTempDir& Dir, const std::string& Mode, const std::string& File) {
  std::string out;
  EXPECT_EQ(RunCommand("/usr/bin/python3 " + test::ShellQuote(Dir.File("read.py")) + " " + Mode + " " +
                           test::ShellQuote(File) + " 2>&1",
                       &out),
            0)
      << out;
  std::vector<std::string> texts;
  for (const std::string& line : Lines(out))
    texts.push_back(line.find_first_not_of("0123456789abcdef") == std::string::npos ? FromHex(line) : line);
  return texts;
}

// Row by row, what Reader read of Texts: the row's text where it is checked, and always its marker,
// right after it.
void ExpectRows(TReader Reader, const std::vector<std::string>& Texts) {
  SCOPED_TRACE(ReaderNames[Reader]);
  std::size_t at = 0;
  for (std::size_t i = 0; i < std::size(Rows); ++i) {
    SCOPED_TRACE(Rows[i].Why);
    const std::string marker = "after" + std::to_string(i + 1);
    while (at < Texts.size() && Texts[at] != marker) ++at;
    ASSERT_LT(at, Texts.size()) << "the reader lost " << marker << " and everything after it";
    if (Rows[i].Read[Reader]) {
      ASSERT_GT(at, 0u);
      EXPECT_EQ(Texts[at - 1], *Rows[i].Read[Reader]);
    }
    ++at;
  }
}

TEST(FormatContent, EveryReaderReadsEveryRowAndWhatComesAfterIt) {
  VELTO_REQUIRE_READERS("soffice", "ssconvert", "unrtf", "pdftotext", "pdfinfo", "python3:html5lib");
  TTempDir dir;
  WriteFile(dir.File("in.json"), Recording());
  WriteFile(dir.File("read.py"), ReadScript);
  const TOutcome o = RunExport("-j 1 -f html,css2,rtf,pdf,xls,xlsx,wk1,wq1 -o out in.json", dir.Path());
  ASSERT_EQ(o.Status, 0) << o.Err;
  // Each format says, once and with the count, what it could not hold: the Excel workbook the two
  // characters of the texts and the control and U+FFFF of the font name (its NUL is "?" before any
  // writer sees it).
  EXPECT_EQ(
      Lines(o.Err),
      (std::vector<std::string>{
          "velto-export: warning: out/xls/in.xls: Excel File: 3 characters beyond Windows-1252 written as "
          "\"?\" (the format holds 8-bit text only)",
          "velto-export: warning: out/xlsx/in.xlsx: Excel Workbook: 1 text longer than 32767 characters cut "
          "to its first 32767 (the most a cell of the format holds)",
          "velto-export: warning: out/xlsx/in.xlsx: Excel Workbook: 4 characters that XML cannot hold "
          "written as \"?\" (U+FFFE, U+FFFF, or a control character in a font name)",
          "velto-export: warning: out/wk1/in.wk1: Lotus 123 File: 2 characters beyond Windows-1252 written "
          "as \"?\" (the format holds 8-bit text only)",
          "velto-export: warning: out/wq1/in.wq1: Quattro File: 2 characters beyond Windows-1252 written as "
          "\"?\" (the format holds 8-bit text only)",
          "velto-export: warning: out/wq1/in.wq1: Quattro File: 1 text longer than 255 characters cut to its "
          "first 255 (the most a cell of the format holds)"}));

  // Every part of the workbook is well-formed XML.
  EXPECT_EQ(Read(dir, "parts", dir.File("out/xlsx/in.xlsx")), std::vector<std::string>{"PARTS 9"});

  // The sheets through LibreOffice, all four in one run (named apart, as each gives NAME.csv), and
  // the workbook through gnumeric as well.
  const std::string soffice = test::FindProgram("soffice"), ssconvert = test::FindProgram("ssconvert");
  fs::create_directory(dir.Path() / "sheets");
  std::string files;
  for (const char* ext : {"xlsx", "xls", "wk1", "wq1"}) {
    const std::string copy = dir.File("sheets/" + std::string(ext) + "." + ext);
    fs::copy_file(dir.Path() / "out" / ext / ("in." + std::string(ext)), copy);
    files += " " + test::ShellQuote(copy);
  }
  std::string out;
  ASSERT_EQ(
      RunCommand("timeout 300 " + test::ShellQuote(soffice) + " --headless -env:UserInstallation=file://" +
                     dir.File("profile") + " --convert-to csv --outdir " + test::ShellQuote(dir.File("csv")) +
                     files + " 2>&1",
                 &out),
      0)
      << out;
  ASSERT_EQ(RunCommand("timeout 300 " + test::ShellQuote(ssconvert) + " " +
                           test::ShellQuote(dir.File("sheets/xlsx.xlsx")) + " " +
                           test::ShellQuote(dir.File("gnumeric.csv")) + " 2>&1",
                       &out),
            0)
      << out;
  ExpectRows(XLSXLibreOffice, Read(dir, "cells", dir.File("csv/xlsx.csv")));
  ExpectRows(XLSXGnumeric, Read(dir, "cells", dir.File("gnumeric.csv")));
  ExpectRows(XLSLibreOffice, Read(dir, "cells", dir.File("csv/xls.csv")));
  ExpectRows(WK1LibreOffice, Read(dir, "cells", dir.File("csv/wk1.csv")));
  ExpectRows(WQ1LibreOffice, Read(dir, "cells", dir.File("csv/wq1.csv")));

  // No NUL inside a Lotus label: each LABEL record's text ends at its one zero byte.
  const std::string wk1 = ReadFile(dir.File("out/wk1/in.wk1"));
  int labels = 0;
  for (std::size_t at = 0; at + 4 <= wk1.size();) {
    const auto word = [&](std::size_t i) {
      return static_cast<unsigned char>(wk1[i]) | static_cast<unsigned char>(wk1[i + 1]) << 8;
    };
    const std::size_t length = word(at + 2);
    if (word(at) == 0x000F) {
      ++labels;
      const std::string text = wk1.substr(at + 4 + 6, length - 6);  // after format, column, row, prefix
      EXPECT_EQ(text.find('\0'), text.size() - 1) << "label " << labels;
    }
    at += 4 + length;
  }
  EXPECT_EQ(labels, 2 * static_cast<int>(std::size(Rows)));

  // The web pages: no NUL byte anywhere, the title's NUL a "?".
  for (const auto& [reader, folder] : {std::pair{HTML, "html"}, std::pair{CSS2, "css2"}}) {
    std::vector<std::string> page =
        Read(dir, "page", dir.File("out/" + std::string(folder) + "/RPT0001.HTM"));
    ASSERT_FALSE(page.empty());
    EXPECT_EQ(page[0], "T?itle") << folder;  // "NUL" first if the file held one
    ExpectRows(reader, page);
  }

  // RTF: no raw NUL, and unrtf's reading.
  EXPECT_EQ(ReadFile(dir.File("out/rtf/in.rtf")).find('\0'), std::string::npos);
  ASSERT_EQ(RunCommand("unrtf --text " + test::ShellQuote(dir.File("out/rtf/in.rtf")) + " >" +
                       test::ShellQuote(dir.File("rtf.txt")) + " 2>/dev/null"),
            0);
  ExpectRows(RTF, Read(dir, "lines", dir.File("rtf.txt")));

  // PDF: the text and the title as poppler reads them.
  ASSERT_EQ(RunCommand("pdftotext " + test::ShellQuote(dir.File("out/pdf/in.pdf")) + " " +
                       test::ShellQuote(dir.File("pdf.txt"))),
            0);
  ExpectRows(PDF, Read(dir, "lines", dir.File("pdf.txt")));
  ASSERT_EQ(RunCommand("pdfinfo " + test::ShellQuote(dir.File("out/pdf/in.pdf")) + " | grep '^Title:'", &out),
            0);
  EXPECT_EQ(out, "Title:           T?itle\n");
}

// A lone surrogate, in either form a recording can give it, is refused: an escape with the place of
// its string, its bytes with their own place.
TEST(FormatContent, LoneSurrogatesAreRefusedWhereTheyStand) {
  struct TCase {
    const char* Why;
    std::string Text;  // between the quotes of the run's text
    std::string Error;
  } cases[] = {
      {"an escape of a high surrogate alone", R"(s\ud800x)",
       "velto-export: error: in.json:1:47: pages[0].runs[0].text: malformed JSON: a bad escape or control "
       "character in a string"},
      {"an escape of a low surrogate alone", R"(s\udc00x)",
       "velto-export: error: in.json:1:47: pages[0].runs[0].text: malformed JSON: a bad escape or control "
       "character in a string"},
      {"a surrogate's three bytes", "s\xED\xA0\x80x",
       "velto-export: error: in.json:1:49: invalid UTF-8: a recording's text must be UTF-8"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Why);
    TTempDir dir;
    WriteFile(dir.File("in.json"), R"({"pages": [{"runs": [{"x": 1, "y": 2, "text": ")" + c.Text + "\"}]}]}");
    const TOutcome o = RunExport("-f xlsx -o out.xlsx in.json", dir.Path());
    EXPECT_EQ(o.Status, 2);
    EXPECT_EQ(o.Err, c.Error + "\n");
    EXPECT_FALSE(fs::exists(dir.Path() / "out.xlsx"));
  }
}

}  // namespace
}  // namespace velto
