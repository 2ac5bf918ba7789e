/*
 * Builds one shell command line that enters a folder, pipes in a file when given one, and sends
 * both outputs to files in a temporary folder, then reads those back for the tests to compare.
 */
#include "command_runner.h"

#include "support/test_support.h"

namespace velto::test {

namespace fs = std::filesystem;

TOutcome RunExport(const std::string& Args, const fs::path& Cwd, const std::string& Stdin,
                   const std::string& Prefix) {
  TTempDir capture;
  // Absolute, because the command changes folder before the program starts.
  const std::string program = fs::absolute(fs::path(BuildDir()) / "velto-export").string();
  std::string command = "cd '" + Cwd.string() + "' && ";
  if (!Stdin.empty()) command += "cat '" + Stdin + "' | ";
  command += Prefix + " '" + program + "' " + Args + " >'" + capture.File("out") + "' 2>'" +
             capture.File("err") + "'";
  TOutcome o;
  o.Status = RunCommand(command);
  o.Out = ReadFile(capture.File("out"));
  o.Err = ReadFile(capture.File("err"));
  return o;
}

std::vector<std::string> Lines(const std::string& Text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Text after the last line end still counts: "a\nb" gives a and b, "a\n" gives just a.
  while (start < Text.size()) {
    std::size_t end = Text.find('\n', start);
    if (end == std::string::npos) end = Text.size();
    lines.push_back(Text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace velto::test
