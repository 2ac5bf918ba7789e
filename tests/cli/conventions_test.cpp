// The command's conventions for users of other converters: --version, -o - for standard output,
// the format from -o's extension, -o's folders created, and input errors before usage errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>

#include "command_runner.h"
#include "support/test_support.h"
#include <velto/module.h>
#include <velto/version.h>

namespace velto {
namespace {

namespace fs = std::filesystem;
using test::Lines;
using test::ReadFile;
using test::RunExport;
using test::TOutcome;
using test::TTempDir;
using test::WriteFile;

// Two pages, so that a format with a file per page writes two files where the others write one.
const char* const Recording = R"({"pages": [{"runs": [{"x": 100, "y": 100, "text": "one"}]},
  {"runs": [{"x": 100, "y": 100, "text": "two", "align": "right"}]}]})";

// The files under Dir, relative to it, sorted.
std::vector<std::string> FilesUnder(const fs::path& Dir) {
  std::vector<std::string> names;
  // Folders themselves are left out: a/b/out.wk1 is one entry, with none for a or a/b.
  for (const auto& e : fs::recursive_directory_iterator(Dir))
    if (!e.is_directory()) names.push_back(fs::relative(e.path(), Dir).string());
  std::sort(names.begin(), names.end());
  return names;
}

// The tokens of the formats that write a file per page, or of those that write one file, in the
// order of the library's own table, so the tests that loop over them follow that table.
std::vector<std::string> Formats(bool PageFiles) {
  std::vector<std::string> tokens;
  for (const TModuleFormat& f : ModuleFormats())
    if (f.Format.PageFiles == PageFiles) tokens.emplace_back(f.Format.Token);
  return tokens;
}

std::string Lower(std::string_view S) {
  std::string s(S);
  // std::tolower is defined for the values of unsigned char and EOF; a negative char passed
  // without the cast would be undefined behaviour.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

TEST(Conventions, VersionNamesTheLibraryAndEachDependencyOnALine) {
  TTempDir dir;
  TOutcome o = RunExport("--version", dir.Path());
  EXPECT_EQ(o.Status, 0);
  EXPECT_EQ(o.Err, "");
  std::vector<std::string> lines = Lines(o.Out);
  ASSERT_GE(lines.size(), 2u) << o.Out;
  EXPECT_EQ(lines[0], std::string("velto-export version ") + Version());
  EXPECT_TRUE(std::regex_match(Version(), std::regex(R"(\d+\.\d+\.\d+)"))) << Version();
  std::vector<std::string> names;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[i], m, std::regex(R"((\S+) (\d+(\.\d+)+)( \(at build\))?)")))
        << lines[i];
    names.push_back(m[1]);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"libveltofilters", "FreeType", "fontconfig", "HarfBuzz",
                                             "libjpeg-turbo", "libpng", "simdjson", "libxlsxwriter", "CLI11"}));
  EXPECT_EQ(lines[1], std::string("libveltofilters ") + Version());
  // -V, as other converters spell it, is the same.
  TOutcome short_flag = RunExport("-V", dir.Path());
  EXPECT_EQ(short_flag.Status, 0);
  EXPECT_EQ(short_flag.Out, o.Out);
  EXPECT_EQ(short_flag.Err, "");
}

// One command line, run in a new folder that holds in.json, with what it must return, print and
// leave behind.
struct TCase {
  std::string Args;
  int Status;
  std::string Err;                 // the start of standard error: "" for nothing at all
  std::vector<std::string> Files;  // what the folder holds besides in.json, at any depth
  std::string Out = "";            // standard output when the list of files is checked
};

TEST(Conventions, CommandLineCases) {
  // clang-format off
  std::vector<TCase> cases = {
      // The format from -o's extension, in any letter case; missing folders of -o are created.
      {"-o out.pdf in.json", 0, "", {"out.pdf"}, "out.pdf\n"},
      {"-o OUT.RTF in.json", 0, "", {"OUT.RTF"}, "OUT.RTF\n"},
      {"-o out.xlsx in.json", 0, "", {"out.xlsx"}},
      {"-o a/b/out.wk1 in.json", 0, "", {"a/b/out.wk1"}, "a/b/out.wk1\n"},
      {"-f html -o a/b/x.htm in.json", 0, "", {"a/b/RPT0001.HTM", "a/b/RPT0002.HTM"}},
      // After --, every word is an INPUT.
      {"-f rtf -o out.rtf -- in.json", 0, "", {"out.rtf"}, "out.rtf\n"},
      {"-f rtf -o d -- in.json b.json", 0, "", {"d/b.rtf", "d/in.rtf"}},
      {"-o out.htm in.json", 2, "velto-export: error: -o \"out.htm\": the extension .htm is ambiguous: html or css2; use -f\n", {}},
      // The longer spellings of .jpg and .htm choose as they do.
      {"-o out.jpeg in.json", 0, "", {"IMG0001.jpeg", "IMG0002.jpeg"}},
      {"-o OUT.JPEG in.json", 0, "", {"IMG0001.JPEG", "IMG0002.JPEG"}},
      {"-o out.html in.json", 2, "velto-export: error: -o \"out.html\": the extension .html is ambiguous: html or css2; use -f\n", {}},
      {"-f css2 -o out.html in.json", 0, "", {"RPT0001.HTM", "RPT0002.HTM"}},
      // With several INPUTs -o is a folder: a name with a format's extension is taken for one merged
      // file, which the command does not write, and refused before any folder is made.
      {"-f pdf -o merged.pdf in.json b.json", 2,
       "velto-export: error: -o \"merged.pdf\": with several INPUTs -o names a folder, to hold a file for each "
       "INPUT, and the INPUTs are not merged into one .pdf file: name a folder without a format's extension, or "
       "export one INPUT at a time\n",
       {}},
      {"-o merged.pdf in.json b.json", 2, "velto-export: error: -o \"merged.pdf\": with several INPUTs -o names a folder", {}},
      {"-f jpeg,rtf -o pages.JPEG in.json b.json", 2, "velto-export: error: -o \"pages.JPEG\": with several INPUTs", {}},
      {"-f pdf -o merged.pdf in.json missing.json", 2,
       "velto-export: error: missing.json: cannot open the recording: no such file\n", {}},
      {"-o out.doc in.json", 2,
       "velto-export: error: -o \"out.doc\": no format writes .doc files: choose one with -f (wk1, wq1, xls, bmp, "
       "jpeg, rtf, html, css2, pdf, xlsx, png, or all), or use one of the extensions .wk1 (wk1), .wq1 (wq1), .xls (xls), "
       ".bmp (bmp), .jpg (jpeg), .rtf (rtf), .htm (html or css2), .pdf (pdf), .xlsx (xlsx), .png (png)\n",
       {}},
      {"-o out in.json", 2, "velto-export: error: no format: choose one or several with -f (", {}},
      // With neither -f nor -o, and with several INPUTs (where -o is a folder), -f is asked for.
      {"in.json", 2, "velto-export: error: no format: choose one or several with -f (wk1, ", {}},
      {"-o d in.json b.json", 2, "velto-export: error: no format: choose one or several with -f (wk1, ", {"b.json"}},
      // -o - holds one file of one input.
      {"-o - in.json", 2,
       "velto-export: error: -o - (standard output) needs a format: choose one with -f (wk1, wq1, xls, rtf, pdf or "
       "xlsx)\n",
       {}},
      {"-o - -f pdf,rtf in.json", 2,
       "velto-export: error: -o - (standard output) takes one format, found pdf and rtf; with several, name a "
       "folder with -o\n",
       {}},
      {"-o - -f all in.json", 2, "velto-export: error: -o - (standard output) takes one format, found wk1, ", {}},
      {"-o - -f pdf in.json b.json", 2,
       "velto-export: error: -o - (standard output) takes one INPUT; with several, name a folder with -o\n",
       {"b.json"}},
      // A missing input comes before what is wrong with the formats.
      {"missing.json", 2, "velto-export: error: missing.json: cannot open the recording: no such file\n", {}},
      {"-f bogus missing.json", 2, "velto-export: error: missing.json: cannot open the recording: no such file\n", {}},
      {"-o x.doc missing.json", 2, "velto-export: error: missing.json: cannot open the recording: no such file\n", {}},
      {"-o - -f html missing.json", 2, "velto-export: error: missing.json: cannot open the recording: no such file\n", {}},
      {"-f pdf,bogus in.json missing.json", 2,
       "velto-export: error: missing.json: cannot open the recording: no such file\n", {}},
      {"-f bogus in.json", 2, "velto-export: error: unknown format \"bogus\"", {}},
  };
  // clang-format on
  for (const std::string& token : Formats(true))
    cases.push_back(
        {"-o - -f " + token + " in.json",
         2,
         "velto-export: error: -o - (standard output): " + token +
             " writes a file per page, which standard output cannot hold; it takes wk1, wq1, xls, "
             "rtf, pdf or xlsx\n",
         {}});
  for (const TCase& c : cases) {
    TTempDir dir, tmp;
    WriteFile(dir.File("in.json"), Recording);
    bool second = c.Args.find("b.json") != std::string::npos;
    if (second) WriteFile(dir.File("b.json"), Recording);
    TOutcome o = RunExport(c.Args, dir.Path(), {}, "TMPDIR='" + tmp.Path().string() + "'");
    EXPECT_EQ(o.Status, c.Status) << c.Args << "\n" << o.Err;
    if (c.Err.empty()) {
      EXPECT_EQ(o.Err, "") << c.Args;
    } else {
      EXPECT_EQ(o.Err.substr(0, c.Err.size()), c.Err) << c.Args;
    }
    if (c.Status != 0 || !c.Out.empty()) {
      EXPECT_EQ(o.Out, c.Out) << c.Args;
    }
    std::vector<std::string> files = FilesUnder(dir.Path());
    files.erase(std::find(files.begin(), files.end(), "in.json"));
    std::vector<std::string> expected = c.Files;
    if (second && std::find(expected.begin(), expected.end(), "b.json") == expected.end())
      expected.push_back("b.json");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files, expected) << c.Args;
    EXPECT_TRUE(fs::is_empty(tmp.Path())) << c.Args;
  }
}

// A folder that exists is the user's choice of name, whatever it ends in: several INPUTs go into it.
TEST(Conventions, SeveralInputsGoIntoAFolderThatExistsWithAFormatsExtension) {
  TTempDir dir;
  WriteFile(dir.File("in.json"), Recording);
  WriteFile(dir.File("b.json"), Recording);
  fs::create_directory(dir.File("old.pdf"));
  TOutcome o = RunExport("-f pdf -o old.pdf in.json b.json", dir.Path());
  EXPECT_EQ(o.Status, 0) << o.Err;
  EXPECT_EQ(FilesUnder(dir.File("old.pdf")), (std::vector<std::string>{"b.pdf", "in.pdf"}));
}

// -o - writes exactly the file that -o FILE writes, and nothing else, for each format of one file;
// it leaves no temporary file.
TEST(Conventions, StandardOutputHoldsTheFileItself) {
  // The two exports are made one after the other and compared byte by byte, so the creation dates
  // are given here and cannot differ between them.
  const std::string fixed = "--set pdf.creationdate=20261224 --set xlsx.creationdate=20261224 ";
  for (const std::string& token : Formats(false)) {
    TTempDir dir, tmp;
    WriteFile(dir.File("in.json"), Recording);
    // The extension in lower case serves both as the name given to -o and as the name looked for
    // in the folder.
    const std::string ext = Lower(FindModuleFormat(token)->Format.Extension);
    const std::string tmpdir = "TMPDIR='" + tmp.Path().string() + "'";
    TOutcome file = RunExport(fixed + "-f " + token + " -o f." + ext + " in.json", dir.Path(), {}, tmpdir);
    TOutcome piped = RunExport(fixed + "-f " + token + " -o - in.json", dir.Path(), {}, tmpdir);
    EXPECT_EQ(file.Status, 0) << token << file.Err;
    EXPECT_EQ(piped.Status, 0) << token << piped.Err;
    EXPECT_EQ(piped.Err, "") << token;
    // Comes before the comparison, because two empty texts would count as equal.
    ASSERT_FALSE(piped.Out.empty()) << token;
    // A plain true or false, so that a failure does not print two binary files.
    EXPECT_TRUE(piped.Out == ReadFile(dir.File("f." + ext))) << token << ": the bytes differ";
    // With f.pdf, say, the folder holds f.pdf from the first run and in.json: the second run added
    // no file of its own, not even one named "-".
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"f." + ext, "in.json"})) << token;
    EXPECT_TRUE(fs::is_empty(tmp.Path())) << token;
  }
}

// A failed export writes nothing to standard output and exits non-zero; standard input to standard
// output works as a pipe.
TEST(Conventions, StandardOutputOnFailureAndFromStandardInput) {
  TTempDir dir, tmp;
  const std::string tmpdir = "TMPDIR='" + tmp.Path().string() + "'";
  WriteFile(dir.File("bad.jsonl"),
            "{}\n{\"runs\": [{\"x\": 1, \"y\": 2, \"text\": \"a\"}]}\n{\"runs\": 5}\n");
  TOutcome bad = RunExport("-f rtf -o - bad.jsonl", dir.Path(), {}, tmpdir);
  EXPECT_EQ(bad.Status, 2);
  EXPECT_EQ(bad.Out, "");
  EXPECT_EQ(
      bad.Err,
      "velto-export: error: bad.jsonl:3:10: pages[1].runs: expected an array of runs, found a number\n");

  // Standard output that takes no bytes: what the export wrote cannot be delivered.
  WriteFile(dir.File("good.jsonl"), "{}\n{\"runs\": [{\"x\": 1, \"y\": 2, \"text\": \"a\"}]}\n");
  std::string err;
  const std::string program = fs::absolute(fs::path(test::BuildDir()) / "velto-export").string();
  // Put together by hand, because RunExport sends standard output to a file of its own. The order
  // of the redirections matters: 2>&1 first ties the messages to the output that RunCommand
  // collects, then standard output alone moves to /dev/full. The other way round, the messages
  // would go to /dev/full too.
  const int status = test::RunCommand("cd '" + dir.Path().string() + "' && " + tmpdir + " '" + program +
                                          "' -f pdf -o - good.jsonl 2>&1 >/dev/full",
                                      &err);
  EXPECT_EQ(status, 1);
  // 59 is the length of the expected text, 21 for "velto-export: error: " and 38 for the rest;
  // change the two together.
  EXPECT_EQ(err.substr(0, 59), "velto-export: error: cannot write the export to standard ou");
  EXPECT_NE(err.find("cannot be taken back"), std::string::npos) << err;

  // The last "-" names standard input as the INPUT, and the file is piped in with cat. The second
  // run exports the same recording from its file to good.wk1, which must exist before the two are
  // compared.
  TOutcome fromStdin = RunExport("-f wk1 -o - -", dir.Path(), dir.File("good.jsonl"), tmpdir);
  TOutcome fromFile = RunExport("-f wk1 -o good.wk1 good.jsonl", dir.Path(), {}, tmpdir);
  EXPECT_EQ(fromStdin.Status, 0) << fromStdin.Err;
  EXPECT_TRUE(fromStdin.Out == ReadFile(dir.File("good.wk1")));
  EXPECT_EQ(fromFile.Status, 0);
  // One look covers the four runs above, which share this TMPDIR: the bad recording, the full
  // device, the pipe and the plain file.
  EXPECT_TRUE(fs::is_empty(tmp.Path()));
}

}  // namespace
}  // namespace velto
