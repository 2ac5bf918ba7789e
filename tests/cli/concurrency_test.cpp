// Commands at once on one output folder: a command that fails removes the folders it made and
// left empty, but never one that another command is about to write in. Each case runs many rounds:
// the commands race, and every round must end well.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "command_runner.h"
#include "support/test_support.h"

namespace velto {
namespace {

namespace fs = std::filesystem;
using test::BuildDir;
using test::Lines;
using test::ReadFile;
using test::RunCommand;
using test::ShellQuote;
using test::TTempDir;
using test::WriteFile;

// Small pages, so that a round takes little time.
const char* const Good = R"({"paper": {"width": 300, "height": 200}, "pages": [
  {"runs": [{"x": 10, "y": 10, "text": "one"}]}, {"runs": [{"x": 10, "y": 10, "text": "two"}]}]})";
// Fails at its first page, having written nothing.
const char* const Bad = "{\"paper\": {\"width\": 300, \"height\": 200}}\n{\"runs\": [{\"x\": \"bad\"}]}\n";

struct TRace {
  const char* What;
  std::string GoodArgs;  // the command that must succeed, with its list of files
  std::string BadArgs;   // the one that fails beside it
  std::size_t Files;     // how many files the good one lists
};

TEST(Concurrency, AFailingCommandNeverRemovesTheFolderOfAnother) {
  const std::string program = ShellQuote(fs::absolute(fs::path(BuildDir()) / "velto-export").string());
  const std::vector<TRace> races = {
      // 6 formats of one file and 5 of a file a page.
      {"every format", "-f all -o race_out good.json", "-f all -o race_out bad.jsonl", 6 + 5 * 2},
      {"a batch", "-f all -o race_out good.json more.json", "-f all -o race_out bad.jsonl", 2 * (6 + 5 * 2)},
      {"one format, its job file's folder", "-f png -o race_out/png/x.png good.json",
       "-f png -o race_out/png/y.png bad.jsonl", 2},
      {"folders made by the other", "-f png -o race_out/png/x.png good.json", "-f all -o race_out bad.jsonl",
       2},
  };
  constexpr int Rounds = 50;
  for (const TRace& race : races) {
    int failed = 0;
    for (int round = 0; round < Rounds; ++round) {
      TTempDir dir;
      WriteFile(dir.File("good.json"), Good);
      WriteFile(dir.File("more.json"), Good);
      WriteFile(dir.File("bad.jsonl"), Bad);
      const std::string command =
          "cd " + ShellQuote(dir.Path().string()) + " && { " + program + " -q " + race.BadArgs +
          " >bad.out 2>bad.err & " + program + " -q " + race.GoodArgs +
          " >good.out 2>good.err; echo $? >good.status; wait $!; echo $? >bad.status; }";
      RunCommand(command);
      const std::string status = ReadFile(dir.File("good.status")), err = ReadFile(dir.File("good.err"));
      const std::vector<std::string> listed = Lines(ReadFile(dir.File("good.out")));
      bool good = status == "0\n" && err.empty() && listed.size() == race.Files;
      for (const std::string& file : listed) good = good && fs::is_regular_file(dir.Path() / file);
      good = good && ReadFile(dir.File("bad.status")) == "2\n";
      if (!good && ++failed <= 3)
        ADD_FAILURE() << race.What << ", round " << round << ": status " << status << err << "listed "
                      << listed.size() << ", the failing one: " << ReadFile(dir.File("bad.err"));
    }
    EXPECT_EQ(failed, 0) << race.What << ": rounds that went wrong out of " << Rounds;
  }
}

// Alone, a command that fails takes away the folders it made, and only those.
TEST(Concurrency, AFailingCommandRemovesOnlyTheEmptyFoldersItMade) {
  TTempDir dir;
  WriteFile(dir.File("bad.jsonl"), Bad);
  fs::create_directories(dir.Path() / "kept/empty");
  const std::string run = "cd " + ShellQuote(dir.Path().string()) + " && " +
                          ShellQuote(fs::absolute(fs::path(BuildDir()) / "velto-export").string()) + " -q ";
  EXPECT_EQ(RunCommand(run + "-f all -o made/out bad.jsonl 2>/dev/null"), 2);
  EXPECT_EQ(RunCommand(run + "-f html,pdf -o kept/empty bad.jsonl 2>/dev/null"), 2);
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"bad.jsonl", "kept"}));
  EXPECT_TRUE(fs::is_directory(dir.Path() / "kept/empty"));
  EXPECT_TRUE(fs::is_empty(dir.Path() / "kept/empty"));
}

}  // namespace
}  // namespace velto
