// The Slurm example (examples/slurm/export-array.sh), run as one task of an array with the
// variables Slurm would set, without a cluster: what a manifest line may be, how a task names its
// files, and the manifests it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace velto {
namespace {

namespace fs = std::filesystem;
using test::BuildDir;
using test::ReadFile;
using test::RunCommand;
using test::ShellQuote;
using test::TTempDir;
using test::WriteFile;

const char* const Recording = R"({"pages": [{"runs": [{"x": 100, "y": 100, "text": "one"}]},
  {"runs": [{"x": 100, "y": 100, "text": "two"}]}]})";

// The files under Dir, relative to it, sorted.
std::vector<std::string> FilesUnder(const fs::path& Dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(Dir))
    if (!e.is_directory()) names.push_back(fs::relative(e.path(), Dir).string());
  std::sort(names.begin(), names.end());
  return names;
}

struct TTask {
  const char* What;
  std::string Manifest;  // the manifest's bytes; empty: the manifest is a folder
  std::string Formats;
  std::string Options;
  int Tasks;
  int Status;
  std::vector<std::string> Files;  // under out/, besides the failures file
  std::string Failures;            // the failures file of task 0
};

TEST(SlurmExample, OneTaskOfAnArray) {
  const std::string script = std::string(VELTO_SOURCE_DIR) + "/examples/slurm/export-array.sh";
  const std::string program = fs::absolute(fs::path(BuildDir()) / "velto-export").string();
  const std::string bad = "velto-export: error: ";
  // Task 0 of Tasks: its share is the manifest's lines 0, Tasks, 2 Tasks, ...
  const std::vector<TTask> tasks = {
      // One recording is exported by the single form, where -o names the file.
      {"one recording, one file", "plain.json\n", "pdf", "", 1, 0, {"plain.pdf"}, ""},
      {"one recording, page files", "plain.json\n", "html", "", 1, 0, {"plain0001.htm", "plain0002.htm"}, ""},
      {"one recording, formats",
       "plain.json\n",
       "pdf,png",
       "",
       1,
       0,
       {"pdf/plain.pdf", "png/plain0001.png", "png/plain0002.png"},
       ""},
      {"a share of one in an array", "plain.json\nother.json\n", "rtf", "", 2, 0, {"plain.rtf"}, ""},
      {"several recordings", "plain.json\nother.json\n", "rtf", "", 1, 0, {"other.rtf", "plain.rtf"}, ""},
      // A line is a recording, never an option.
      {"a line that looks like an option",
       "--set=pdf.author=Mallory\nplain.json\n",
       "pdf",
       "",
       1,
       2,
       {"plain.pdf"},
       "--set=pdf.author=Mallory\t" + bad +
           "--set=pdf.author=Mallory: cannot open the recording: no such file\n"},
      {"a line that looks like -o",
       "-ofoo\n",
       "pdf",
       "",
       1,
       2,
       {},
       "-ofoo\t" + bad + "-ofoo: cannot open the recording: no such file\n"},
      {"a line that is -",
       "-\nplain.json\n",
       "pdf",
       "",
       1,
       2,
       {"plain.pdf"},
       "./-\t" + bad + "./-: cannot open the recording: no such file\n"},
      // Manifests.
      {"line ends of CR LF",
       "plain.json\r\n\r\n# a comment\r\nother.json\r\n",
       "pdf",
       "",
       1,
       0,
       {"other.pdf", "plain.pdf"},
       ""},
      {"a folder for the manifest",
       "",
       "pdf",
       "",
       1,
       2,
       {},
       "manifest\tthe manifest is a folder: name a file of recordings, one a line\n"},
      {"two recordings of one stem",
       "plain.json\nsub/plain.json\n",
       "pdf",
       "",
       2,
       2,
       {},
       "manifest\ttwo or more recordings have the stem \"plain\": they would write the same files\n"},
      // Page files of "plain" and "plain1" meet (plain10001.htm), in whichever task each is.
      {"stems whose page files meet",
       "plain.json\nplain1.json\n",
       "html",
       "",
       2,
       2,
       {},
       "manifest\trecordings plain.json and plain1.json would both write page files named plain10001 (page "
       "10001 of plain.json, page 1 of plain1.json): rename one of them\n"},
      {"the same stems, files of one per job",
       "plain.json\nplain1.json\n",
       "pdf",
       "",
       2,
       0,
       {"plain.pdf"},
       ""},
  };
  for (const TTask& t : tasks) {
    TTempDir dir, tmp;
    for (const char* r : {"plain.json", "other.json", "plain1.json", "sub/plain.json"}) {
      fs::create_directories((dir.Path() / r).parent_path());
      WriteFile(dir.File(r), Recording);
    }
    if (t.Manifest.empty())
      fs::create_directory(dir.Path() / "manifest");
    else
      WriteFile(dir.File("manifest"), t.Manifest);
    const std::string command =
        "cd " + ShellQuote(dir.Path().string()) + " && env -u SLURM_ARRAY_TASK_MIN " +
        "-u SLURM_ARRAY_TASK_STEP SLURM_ARRAY_TASK_ID=0 SLURM_ARRAY_TASK_COUNT=" + std::to_string(t.Tasks) +
        " SLURM_CPUS_PER_TASK=1 VELTO_EXPORT=" + ShellQuote(program) +
        " TMPDIR=" + ShellQuote(tmp.Path().string()) + " bash " + ShellQuote(script) + " manifest out " +
        t.Formats + " " + t.Options + " >/dev/null 2>&1";
    EXPECT_EQ(RunCommand(command), t.Status) << t.What;
    std::vector<std::string> files = FilesUnder(dir.Path() / "out");
    const auto failures = std::find(files.begin(), files.end(), "failures/task-0.txt");
    ASSERT_NE(failures, files.end()) << t.What << ": the task did not finish";
    files.erase(failures);
    EXPECT_EQ(files, t.Files) << t.What;
    EXPECT_EQ(ReadFile(dir.File("out/failures/task-0.txt")), t.Failures) << t.What;
    EXPECT_TRUE(fs::is_empty(tmp.Path())) << t.What;
  }
}

// An option given to the task goes to every export, but no manifest line does.
TEST(SlurmExample, OnlyTheTasksOptionsSetTheReportsOptions) {
  TTempDir dir, tmp;
  WriteFile(dir.File("plain.json"), Recording);
  WriteFile(dir.File("other.json"), Recording);
  WriteFile(dir.File("manifest"), "plain.json\n--set=pdf.author=Mallory\nother.json\n");
  const std::string command =
      "cd " + ShellQuote(dir.Path().string()) +
      " && SLURM_ARRAY_TASK_ID=0 SLURM_ARRAY_TASK_COUNT=1 VELTO_EXPORT=" +
      ShellQuote(fs::absolute(fs::path(BuildDir()) / "velto-export").string()) +
      " TMPDIR=" + ShellQuote(tmp.Path().string()) + " bash " +
      ShellQuote(std::string(VELTO_SOURCE_DIR) + "/examples/slurm/export-array.sh") +
      " manifest out pdf --set pdf.author=Accounts --set pdf.compress=no >/dev/null 2>&1";
  EXPECT_EQ(RunCommand(command), 2);
  for (const char* pdf : {"out/plain.pdf", "out/other.pdf"}) {
    const std::string bytes = ReadFile(dir.File(pdf));
    EXPECT_NE(bytes.find("/Author (Accounts)"), std::string::npos) << pdf;
    EXPECT_EQ(bytes.find("Mallory"), std::string::npos) << pdf;
  }
}

}  // namespace
}  // namespace velto
