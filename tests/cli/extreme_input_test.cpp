// The command on valid extremes: a page of 100,000 runs and a run of 1 MB of text export correctly
// in every format. (Hostile recordings are in bad_recording_test.)
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "command_runner.h"
#include "support/test_support.h"

namespace velto {
namespace {

namespace fs = std::filesystem;
using test::Lines;
using test::ReadFile;
using test::RunExport;
using test::TOutcome;
using test::TTempDir;
using test::WriteFile;

// The files of "-f all" for one page, in the order the command lists them: as they are completed.
const std::vector<std::string> OnePageFiles = {
    "out/bmp/IMG0001.bmp", "out/jpeg/IMG0001.jpg", "out/html/RPT0001.HTM", "out/css2/RPT0001.HTM",
    "out/png/IMG0001.png", "out/wk1/in.wk1",       "out/wq1/in.wq1",       "out/xls/in.xls",
    "out/rtf/in.rtf",      "out/pdf/in.pdf",       "out/xlsx/in.xlsx"};

// The command runs with -j 1 here: on threads the page images are listed as each is done, so the
// order of the list is not fixed.
TEST(VeltoExportBadInput, APageOf100000RunsExportsToEveryFormat) {
  // 1,000 lines of 100 runs each: within every worksheet's rows and columns.
  std::string json = R"({"pages": [{"runs": [)";
  for (int line = 0; line < 1000; ++line)
    for (int col = 0; col < 100; ++col) {
      if (line || col) json += ",";
      json += "{\"x\": " + std::to_string(col * 20) + ", \"y\": " + std::to_string(line * 2.9) +
              ", \"text\": \"r" + std::to_string(line) + "c" + std::to_string(col) + "\"}";
    }
  json += "]}]}";
  TTempDir dir;
  WriteFile(dir.File("in.json"), json);
  // The PDF uncompressed, so that its text stands in its bytes as it does in the other files.
  TOutcome o = RunExport("-j 1 -f all --set pdf.compress=no -o out in.json", dir.Path());
  ASSERT_EQ(o.Status, 0) << o.Err;
  EXPECT_EQ(o.Err, "");
  EXPECT_EQ(Lines(o.Out), OnePageFiles);
  // The first and the last run reach every file that holds text as it is.
  for (const char* f : {"out/wk1/in.wk1", "out/wq1/in.wq1", "out/xls/in.xls", "out/rtf/in.rtf",
                        "out/html/RPT0001.HTM", "out/css2/RPT0001.HTM", "out/pdf/in.pdf"}) {
    std::string bytes = ReadFile(dir.File(f));
    EXPECT_NE(bytes.find("r0c0"), std::string::npos) << f;
    EXPECT_NE(bytes.find("r999c99"), std::string::npos) << f;
  }
  // The worksheets hold one cell per run: row 1000, column 100 (CV) is the last.
  std::string wk1 = ReadFile(dir.File("out/wk1/in.wk1"));
  EXPECT_NE(wk1.find(test::Hex("63 00 E7 03") + "'r999c99"), std::string::npos) << "column 99, row 999";
}

TEST(VeltoExportBadInput, ARunOfOneMegabyteOfTextExportsToEveryFormat) {
  std::string text;
  for (int i = 0; text.size() < 1 << 20; ++i) text += "w" + std::to_string(i) + "-";
  text.resize(1 << 20);
  TTempDir dir;
  WriteFile(dir.File("in.json"), R"({"pages": [{"runs": [{"x": 100, "y": 100, "text": ")" + text + "\"}]}]}");
  // The PDF uncompressed, so that its text stands in its bytes as it does in the other files.
  TOutcome o = RunExport("-j 1 -f all --set pdf.compress=no -o out in.json", dir.Path());
  ASSERT_EQ(o.Status, 0) << o.Err;
  // Each worksheet that cuts the text says so, once, with its limit.
  EXPECT_EQ(Lines(o.Err),
            (std::vector<std::string>{
                "velto-export: warning: out/wk1/in.wk1: Lotus 123 File: 1 text longer than "
                "65528 characters cut to its first 65528 (the most a cell of the format holds)",
                "velto-export: warning: out/wq1/in.wq1: Quattro File: 1 text longer than 255 "
                "characters cut to its first 255 (the most a cell of the format holds)",
                "velto-export: warning: out/xls/in.xls: Excel File: 1 text longer than 65527 "
                "characters cut to its first 65527 (the most a cell of the format holds)",
                "velto-export: warning: out/xlsx/in.xlsx: Excel Workbook: 1 text longer than "
                "32767 characters cut to its first 32767 (the most a cell of the format holds)"}));
  EXPECT_EQ(Lines(o.Out), OnePageFiles);
  // The formats without a text limit keep the whole text.
  for (const char* f : {"out/rtf/in.rtf", "out/html/RPT0001.HTM", "out/css2/RPT0001.HTM", "out/pdf/in.pdf"})
    EXPECT_NE(ReadFile(dir.File(f)).find(text), std::string::npos) << f;
  // The worksheets cut it to their limit: Quattro 255 bytes, Lotus 65,528, Excel 65,527.
  struct TCut {
    const char* File;
    std::size_t Length;
    std::string Before, After;  // what surrounds the text in the cell's record
  };
  for (const TCut& cut :
       {TCut{"out/wq1/in.wq1", 255, "\xFF", ""}, TCut{"out/wk1/in.wk1", 65528, "'", std::string(1, '\0')},
        TCut{"out/xls/in.xls", 65527, test::Hex("F7 FF"), ""}}) {
    std::string sheet = ReadFile(dir.File(cut.File));
    EXPECT_NE(sheet.find(cut.Before + text.substr(0, cut.Length) + cut.After), std::string::npos) << cut.File;
    EXPECT_EQ(sheet.find(text.substr(0, cut.Length + 1)), std::string::npos) << cut.File;
  }
  // The pictures are A4 at 96 pixels per inch, 8 bits: the text is clipped, not the picture.
  EXPECT_EQ(fs::file_size(dir.Path() / "out/bmp/IMG0001.bmp"), 14u + 40u + 256u * 4u + 796u * 1122u);
  EXPECT_EQ(ReadFile(dir.File("out/jpeg/IMG0001.jpg")).substr(0, 2), "\xFF\xD8");
  EXPECT_EQ(ReadFile(dir.File("out/png/IMG0001.png")).substr(0, 8), "\x89PNG\r\n\x1A\n");
}

}  // namespace
}  // namespace velto
