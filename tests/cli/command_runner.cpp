#include "command_runner.h"

#include "support/test_support.h"

namespace velto::test {

namespace fs = std::filesystem;

TOutcome RunExport(const std::string& Args, const fs::path& Cwd, const std::string& Stdin,
                   const std::string& Prefix) {
  TTempDir capture;
  std::string program = fs::absolute(fs::path(BuildDir()) / "velto-export").string();
  std::string library;
  if (!Prefix.empty()) {
    // The command finds its library by the build folder's run path; the copy finds the copied
    // library by LD_LIBRARY_PATH, which the loader searches first.
    const fs::path copy = capture.Path() / "bin";
    fs::create_directory(copy);
    fs::copy_file(program, copy / "velto-export");
    fs::copy_file(fs::canonical(fs::path(BuildDir()) / "libveltofilters.so.0"),
                  copy / "libveltofilters.so.0");
    const fs::perms open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec;
    for (const fs::path& p : {capture.Path(), copy, copy / "velto-export", copy / "libveltofilters.so.0"})
      fs::permissions(p, open);
    program = (copy / "velto-export").string();
    library = "LD_LIBRARY_PATH='" + copy.string() + "' ";
  }
  std::string command = "cd '" + Cwd.string() + "' && ";
  if (!Stdin.empty()) command += "cat '" + Stdin + "' | ";
  command += library + Prefix + " '" + program + "' " + Args + " >'" + capture.File("out") + "' 2>'" +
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
  while (start < Text.size()) {
    std::size_t end = Text.find('\n', start);
    if (end == std::string::npos) end = Text.size();
    lines.push_back(Text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace velto::test
