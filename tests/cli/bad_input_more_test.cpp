// The command on hostile and extreme recordings: empty and unreadable inputs, NaN and infinities in
// every spelling other JSON writers use, duplicate keys at every level, deep nesting, truncated
// documents and streams (each exit status 2 and a message naming the place), and valid extremes (a
// page of 100,000 runs, a run of 1 MB of text) that export correctly in every format.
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

std::string Nested(char Open, char Close, int Depth, const std::string& Inside = {}) {
  return std::string(Depth, Open) + Inside + std::string(Depth, Close);
}

std::string NestedObjects(int Depth) {
  std::string s;
  for (int i = 0; i < Depth; ++i) s += "{\"a\": ";
  return s + "1" + std::string(Depth, '}');
}

struct TBadInput {
  std::string Name;    // the input file; "-" pipes it in on standard input; "dir.*" is a folder
  std::string Text;    // its content
  std::string Place;   // ":line:column" after the file's name, or empty
  std::string Expect;  // the start of the message after the place
};

// clang-format off
std::vector<TBadInput> BadInputs() {
  const std::string run = R"({"x": 1, "y": 2, "text": "a"})";
  return {
      // empty and unreadable inputs, in the stream form (the document form is covered elsewhere)
      {"t.jsonl", "", "", "the stream is empty: expected the header object on its first line"},
      {"-", "", "", "the stream is empty"},
      {"dir.jsonl", "", "", "cannot read the recording: it is a directory, expected a .json or .jsonl file"},
      {"t.json", "   \n\t\n", "", "the recording is empty"},
      // NaN and infinities as JSON5, Python and JavaScript write them, wherever a number goes
      {"t.json", R"({"paper": {"width": Infinity}})", ":1:21", "paper.width: expected a paper size from 1 to 21474793 tenths of a millimetre, found Infinity: JSON has no NaN or Infinity"},
      {"t.json", R"({"paper": {"width": 2100, "height": 1e999}})", ":1:37", "paper.height: expected a paper size from 1 to 21474793 tenths of a millimetre, found 1e999"},
      {"t.json", R"({"fonts": {"f": {"size": NaN}}})", ":1:26", "fonts.f.size: expected a font size from 1 to 1000 points, found NaN: JSON has no NaN or Infinity"},
      {"t.json", R"({"pages": [{"runs": [{"x": +Infinity, "y": 1, "text": "a"}]}]})", ":1:28", "pages[0].runs[0].x: expected a coordinate from -21474793 to 21474793 tenths of a millimetre, found +Infinity: JSON has no NaN or Infinity"},
      {"t.json", R"({"pages": [{"runs": [{"x": -NaN, "y": 1, "text": "a"}]}]})", ":1:28", "pages[0].runs[0].x: expected a coordinate from -21474793 to 21474793 tenths of a millimetre, found -NaN: JSON has no NaN or Infinity"},
      {"t.json", R"({"pages": [{"runs": [{"x": 1, "y": 1e400, "text": "a"}]}]})", ":1:36", "pages[0].runs[0].y: expected a coordinate from"},
      {"t.json", R"({"pages": [{"runs": [{"x": 1, "y": 2, "text": "a", "background": NaN}]}]})", ":1:66", "pages[0].runs[0].background: expected a colour \"#RRGGBB\" or a TColor number"},
      {"t.json", R"({"options": {"html": {"usefilename": Infinity}}})", ":1:38", "options.html.usefilename: expected a text, true or false, or a whole number, found Infinity: JSON has no NaN or Infinity"},
      {"t.jsonl", "{}\n" R"({"runs": [{"x": Infinity, "y": 1, "text": "a"}]})" "\n", ":2:17", "pages[0].runs[0].x: expected a coordinate from -21474793 to 21474793 tenths of a millimetre, found Infinity: JSON has no NaN or Infinity"},
      // the lower-case spellings are no JSON word at all (the parser takes "n" for null)
      {"t.json", R"({"pages": [{"runs": [{"x": nan, "y": 1, "text": "a"}]}]})", ":1:28", "pages[0].runs[0].x: malformed JSON: expected a coordinate from -21474793 to 21474793 tenths of a millimetre, found nan"},
      {"t.json", R"({"pages": [{"runs": [{"x": inf, "y": 1, "text": "a"}]}]})", ":1:28", "pages[0].runs[0].x: malformed JSON: expected a coordinate"},
      // duplicate keys at every level (the top level and a run's keys are covered elsewhere)
      {"t.json", R"({"pages": [{"runs": [], "runs": []}]})", ":1:25", "pages[0].runs: duplicate key \"runs\": each key may appear once"},
      {"t.json", R"({"fonts": {"f": {"size": 10, "size": 11}}})", ":1:30", "fonts.f.size: duplicate key \"size\": each key may appear once"},
      {"t.json", R"({"paper": {"width": 1, "height": 2, "width": 3}})", ":1:37", "paper.width: duplicate key \"width\""},
      {"t.json", R"({"options": {"html": {"title": "a", "Title": "b"}}})", ":1:37", "options.html.Title: duplicate option \"html.Title\": each option may appear once"},
      {"t.json", R"({"pages": [{"runs": [{"x": 1, "y": 2, "text": "a", "text": "b"}]}]})", ":1:52", "pages[0].runs[0].text: duplicate key \"text\""},
      {"t.jsonl", R"({"paper": {"width": 1}, "paper": {}})" "\n", ":1:25", "paper: duplicate key \"paper\""},
      // deep nesting: 100,000 arrays or objects, where the recording has a value of its own
      {"t.json", Nested('[', ']', 100000), ":1:1", "expected a recording object, found an array"},
      {"t.json", R"({"pages": [{"runs": [{"x": 1, "y": 2, "text": )" + Nested('[', ']', 100000) + "}]}]}", ":1:47", "pages[0].runs[0].text: expected a text, found an array"},
      {"t.json", R"({"pages": )" + Nested('[', ']', 100000) + "}", ":1:12", "pages[0]: expected a page object with \"runs\", found an array"},
      {"t.json", R"({"fonts": {"f": )" + NestedObjects(100000) + "}}", ":1:18", "fonts.f.a: unknown key \"a\": expected \"name\", \"size\", \"style\" or \"color\""},
      {"t.jsonl", "{}\n{\"runs\": " + Nested('[', ']', 100000) + "}\n", ":2:11", "pages[0].runs[0]: expected a run object with \"x\", \"y\" and \"text\", found an array"},
      {"t.jsonl", Nested('[', ']', 100000) + "\n", ":1:1", "expected a header object"},
      // truncated documents: cut inside a number, a string, an escape or a UTF-8 sequence
      {"t.json", R"({"paper": {"width": 21)", ":1:23", "paper.width: malformed JSON: the text ends before every object and array is closed"},
      {"t.json", R"({"pages": [{"runs": [)" + run + R"(]}], "paper": {"height": 297)", ":1:79", "paper.height: malformed JSON: the text ends before every object and array is closed"},
      {"t.json", R"({"pages": [{"runs": [{"x": 1, "y": 2)", ":1:37", "malformed JSON: the text ends before every object and array is closed"},
      {"t.json", R"({"pages": [{"runs": [{"x": 1, "y": 2, "text": "\u12)", ":1:47", "malformed JSON: a string is not closed"},
      {"t.json", "{\"pages\": [{\"runs\": [{\"x\": 1, \"y\": 2, \"text\": \"caf\xC3", ":1:47", "malformed JSON: a string is not closed"},
      // truncated streams: in the header, in the first page, after whole pages
      {"t.jsonl", R"({"paper": )", ":1:1", "the stream is truncated: its last line ends before the object on it is complete"},
      {"t.jsonl", "{}\n{\"runs\": [" + run + "]", ":2:1", "pages[0]: the stream is truncated"},
      {"-", "{}\n{\"runs\": [" + run + "]}\n{\"runs\": []}\n{\"runs\": [{\"x\": 1, \"y\": 2, \"text\": \"caf\xC3", ":4:1", "pages[2]: the stream is truncated"},
  };
}
// clang-format on

TEST(VeltoExportBadInput, ExitsWithStatus2AndNamesThePlace) {
  for (const TBadInput& c : BadInputs()) {
    TTempDir dir;
    fs::create_directory(dir.Path() / "out");
    std::string stdinFile;
    if (c.Name == "-") {
      stdinFile = dir.File("in.jsonl");
      WriteFile(stdinFile, c.Text);
    } else if (c.Name.starts_with("dir.")) {
      fs::create_directory(dir.Path() / c.Name);
    } else {
      WriteFile(dir.File(c.Name), c.Text);
    }
    TOutcome o = RunExport("-f html -o out/x.htm " + c.Name, dir.Path(), stdinFile);
    std::string file = c.Name == "-" ? "standard input" : c.Name;
    std::string expected = "velto-export: error: " + file + c.Place + ": " + c.Expect;
    std::string shown = c.Text.substr(0, 120);
    EXPECT_EQ(o.Status, 2) << shown;
    EXPECT_EQ(o.Err.substr(0, expected.size()), expected) << "input: " << shown;
    EXPECT_EQ(Lines(o.Err).size(), 1u) << o.Err;
    EXPECT_EQ(o.Out, "");
    EXPECT_TRUE(fs::is_empty(dir.Path() / "out")) << shown;
  }
}

// The files of "-f all" for one page, in the order the command lists them.
const std::vector<std::string> OnePageFiles = {
    "out/wk1/in.wk1",       "out/wq1/in.wq1",       "out/xls/in.xls",
    "out/bmp/IMG0001.bmp",  "out/jpeg/IMG0001.jpg", "out/rtf/in.rtf",
    "out/html/RPT0001.HTM", "out/css2/RPT0001.HTM", "out/pdf/in.pdf"};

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
  TOutcome o = RunExport("-f all -o out in.json", dir.Path());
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
  TOutcome o = RunExport("-f all -o out in.json", dir.Path());
  ASSERT_EQ(o.Status, 0) << o.Err;
  EXPECT_EQ(o.Err, "");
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
}

}  // namespace
}  // namespace velto
