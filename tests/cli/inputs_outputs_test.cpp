// Inputs that are outputs: a run never writes over one of its recordings, by whatever name or link
// the file is reached, and two jobs of one run never write one name. Both are refused as bad usage
// before anything is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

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

const char* const Recording = R"({"pages": [{"runs": [{"x": 100, "y": 100, "text": "one"}]}]})";
const char* const Stream =
    "{\"paper\": {\"width\": 2100, \"height\": 2970}}\n"
    "{\"runs\": [{\"x\": 100, \"y\": 100, \"text\": \"one\"}]}\n";

// What a folder holds, at any depth: each name, and its bytes or where its link points.
std::map<std::string, std::string> Contents(const fs::path& Dir) {
  std::map<std::string, std::string> contents;
  for (const auto& e : fs::recursive_directory_iterator(Dir)) {
    const std::string name = fs::relative(e.path(), Dir).string();
    if (e.is_symlink())
      contents[name] = "-> " + fs::read_symlink(e.path()).string();
    else if (e.is_directory())
      contents[name] = "folder";
    else
      contents[name] = ReadFile(e.path().string());
  }
  return contents;
}

struct TCase {
  const char* What;
  std::vector<std::string> Recordings;  // written before the run, each a recording
  std::function<void(const fs::path&)> Setup;
  std::string Args;
  int Status;
  std::string Err;  // all of standard error
};

TEST(InputsOutputs, AnInputIsNeverWrittenAndTwoJobsNeverWriteOneName) {
  const auto symlink = [](const char* Target, const char* Link) {
    return [=](const fs::path& Dir) {
      fs::create_directories((Dir / Link).parent_path());
      fs::create_symlink(Target, Dir / Link);
    };
  };
  const auto hardLink = [](const char* Target, const char* Link) {
    return [=](const fs::path& Dir) { fs::create_hard_link(Dir / Target, Dir / Link); };
  };
  const std::string refused = ": an export does not write over a recording; choose another -o\n";
  const std::string error = "velto-export: error: ";
  // clang-format off
  const std::vector<TCase> cases = {
      // The job file.
      {"the job file is the INPUT", {"in.json"}, nullptr, "-f rtf -o in.json in.json", 2,
       error + "rtf: the job file \"in.json\" is the INPUT in.json" + refused},
      {"by another path", {"in.json"}, nullptr, "-f rtf -o ./in.json in.json", 2,
       error + "rtf: the job file \"./in.json\" is the INPUT in.json" + refused},
      {"through a link to the INPUT", {"in.json"}, symlink("in.json", "link.rtf"), "-o link.rtf in.json", 2,
       error + "rtf: the job file \"link.rtf\" is the INPUT in.json" + refused},
      {"through a hard link", {"in.json"}, hardLink("in.json", "hard.pdf"), "-o hard.pdf in.json", 2,
       error + "pdf: the job file \"hard.pdf\" is the INPUT in.json" + refused},
      {"an INPUT given by a link", {"in.json"}, symlink("in.json", "alias.json"), "-f xlsx -o in.json alias.json", 2,
       error + "xlsx: the job file \"in.json\" is the INPUT alias.json" + refused},
      {"standard input read from the file", {}, [](const fs::path& Dir) { WriteFile((Dir / "s.jsonl").string(), Stream); },
       "-f rtf -o s.jsonl - < s.jsonl", 2,
       error + "rtf: the job file \"s.jsonl\" is the INPUT standard input" + refused},
      {"a job file of a batch", {"in.json", "d/x.rtf"}, nullptr, "-f rtf -o d in.json d/x.rtf", 2,
       error + "rtf: the job file \"d/x.rtf\" is the INPUT d/x.rtf" + refused},
      // Page files, whose names follow a pattern.
      {"a page file named as the INPUT", {"io3/RPT0001.HTM"}, nullptr, "-f html -o io3/x.htm io3/RPT0001.HTM", 2,
       error + "html: the page file \"io3/RPT0001.HTM\" is the INPUT io3/RPT0001.HTM" + refused},
      {"a page number of five digits", {"io3/RPT10000.HTM"}, nullptr, "-f css2 -o io3/x.htm io3/RPT10000.HTM", 2,
       error + "css2: the page file \"io3/RPT10000.HTM\" is the INPUT io3/RPT10000.HTM" + refused},
      {"a page file that links to the INPUT", {"in.json"},
       [](const fs::path& Dir) { fs::create_directory(Dir / "io3"); fs::create_symlink("../in.json", Dir / "io3/RPT0002.HTM"); },
       "-f html -o io3/x.htm in.json", 2,
       error + "html: the page file \"io3/RPT0002.HTM\" is the INPUT in.json" + refused},
      {"a page picture hard-linked to the INPUT", {"in.json"},
       [](const fs::path& Dir) { fs::create_directory(Dir / "p"); fs::create_hard_link(Dir / "in.json", Dir / "p/IMG0003.png"); },
       "-f png -o p/x.png in.json", 2,
       error + "png: the page file \"p/IMG0003.png\" is the INPUT in.json" + refused},
      {"a page named after the job file", {"p/x0001.bmp"}, nullptr, "-f bmp --set bmp.usefilename=yes -o p/x.bmp p/x0001.bmp", 2,
       error + "bmp: the page file \"p/x0001.bmp\" is the INPUT p/x0001.bmp" + refused},
      {"a page file of a batch", {"in.json", "d/in0001.htm"}, nullptr, "-f html -o d in.json d/in0001.htm", 2,
       error + "html: the page file \"d/in0001.htm\" is the INPUT d/in0001.htm" + refused},
      {"pages of several formats", {"in.json"}, symlink("../../in.json", "all/jpeg/in0001.jpg"), "-f all -o all in.json b.json", 2,
       error + "jpeg: the page file \"all/jpeg/in0001.jpg\" is the INPUT in.json" + refused},
      // Page files of two jobs: a.json's page 10001 and a1.json's page 1 are both a10001.htm.
      {"page files of two inputs meet", {"a.json", "a1.json"}, nullptr, "-f html -o coll a.json a1.json", 2,
       error + "html: a.json and a1.json would both write \"coll/a10001.htm\" (page 10001 of a.json, page 1 of "
               "a1.json): rename one of them\n"},
      {"at a page of six digits", {"x1.json", "x123.json"}, nullptr, "-f pdf,png -o coll x123.json x1.json", 2,
       error + "png: x1.json and x123.json would both write \"coll/png/x1230001.png\" (page 230001 of x1.json, page 1 "
               "of x123.json): rename one of them\n"},
      // What is not an INPUT, and names that never meet, are written.
      {"an earlier page file is replaced", {"in.json"},
       [](const fs::path& Dir) { fs::create_directory(Dir / "io3"); WriteFile((Dir / "io3/RPT0001.HTM").string(), "old"); },
       "-f html -o io3/x.htm in.json", 0, ""},
      {"an INPUT named as another format's page", {"io3/RPT0001.HTM"}, nullptr, "-f png -o io3/x.png io3/RPT0001.HTM", 0, ""},
      {"a number from 0 never meets", {"a.json", "a01.json"}, nullptr, "-f html -o coll a.json a01.json", 0, ""},
      {"pages past 2^31 - 1 are never reached", {"r.json", "r214749.json"}, nullptr, "-f bmp -o coll r.json r214749.json", 0, ""},
      {"files of one per job never meet", {"a.json", "a1.json"}, nullptr, "-f pdf -o coll a.json a1.json", 0, ""},
  };
  // clang-format on
  for (const TCase& c : cases) {
    TTempDir dir;
    for (const std::string& r : c.Recordings) {
      fs::create_directories((dir.Path() / r).parent_path());
      WriteFile(dir.File(r), Recording);
    }
    if (c.Args.find("b.json") != std::string::npos) WriteFile(dir.File("b.json"), Recording);
    if (c.Setup) c.Setup(dir.Path());
    const std::map<std::string, std::string> before = Contents(dir.Path());
    TOutcome o = RunExport(c.Args, dir.Path());
    EXPECT_EQ(o.Status, c.Status) << c.What << "\n" << o.Err;
    EXPECT_EQ(o.Err, c.Err) << c.What;
    if (c.Status != 0) {
      EXPECT_EQ(o.Out, "") << c.What;
      EXPECT_TRUE(Contents(dir.Path()) == before) << c.What << ": the folder changed";
      continue;
    }
    // Every file listed once, and each recording as it was.
    std::vector<std::string> listed = Lines(o.Out);
    std::sort(listed.begin(), listed.end());
    EXPECT_TRUE(std::adjacent_find(listed.begin(), listed.end()) == listed.end()) << c.What << "\n" << o.Out;
    EXPECT_FALSE(listed.empty()) << c.What;
    for (const std::string& r : c.Recordings)
      EXPECT_EQ(ReadFile(dir.File(r)), Recording) << c.What << ": " << r;
  }
}

}  // namespace
}  // namespace velto
