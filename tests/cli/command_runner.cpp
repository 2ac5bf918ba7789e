/*
 * Builds a shell command line around the velto-export program of the build folder, runs it in a
 * chosen folder and gathers its exit status and both output streams into one result. Streams go
 * through files in a temporary folder that lives as long as the call, except that the terminal
 * variant reads standard error from a pseudo-terminal while the child runs. A status of -1 there
 * means that no normal exit was seen.
 */
#include "command_runner.h"

#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "support/test_support.h"

namespace velto::test {

namespace fs = std::filesystem;

TOutcome RunExport(const std::string& Args, const fs::path& Cwd, const std::string& Stdin,
                   const std::string& Prefix) {
  TTempDir capture;
  // Absolute, because the shell changes to Cwd before it starts the program.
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
    // The capture folder is opened too: the other user must pass through it to reach the copy.
    for (const fs::path& p : {capture.Path(), copy, copy / "velto-export", copy / "libveltofilters.so.0"})
      fs::permissions(p, open);
    program = (copy / "velto-export").string();
    library = "LD_LIBRARY_PATH='" + copy.string() + "' ";
  }
  std::string command = "cd '" + Cwd.string() + "' && ";
  if (!Stdin.empty()) command += "cat '" + Stdin + "' | ";
  // The shell opens the two capture files before Prefix takes effect, so another user needs no
  // right to create them. In a pipe the status is that of the last command, the program, not of
  // cat.
  command += library + Prefix + " '" + program + "' " + Args + " >'" + capture.File("out") + "' 2>'" +
             capture.File("err") + "'";
  TOutcome o;
  o.Status = RunCommand(command);
  o.Out = ReadFile(capture.File("out"));
  o.Err = ReadFile(capture.File("err"));
  return o;
}

TOutcome RunExportOnTerminal(const std::string& Args, const fs::path& Cwd, bool OutputToo) {
  TTempDir capture;
  const std::string program = fs::absolute(fs::path(BuildDir()) / "velto-export").string();
  const std::string command = "cd '" + Cwd.string() + "' && '" + program + "' " + Args +
                              (OutputToo ? "" : " >'" + capture.File("out") + "'");
  TOutcome o;
  int master = -1, slave = -1;
  termios raw{};
  ::cfmakeraw(&raw);
  if (::openpty(&master, &slave, nullptr, &raw, nullptr) != 0) return o;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(master);
    ::dup2(slave, STDERR_FILENO);
    if (OutputToo) ::dup2(slave, STDOUT_FILENO);
    ::close(slave);
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(slave);
  // Reading comes before waitpid, since a child that fills the terminal's buffer blocks until
  // someone reads. The parent's slave descriptor is closed by now; left open, it would keep the
  // loop from ending.
  char buffer[4096];
  for (;;) {  // until the last writer closes the terminal (EIO on Linux)
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n > 0)
      o.Err.append(buffer, static_cast<std::size_t>(n));
    else if (n < 0 && errno == EINTR)
      continue;
    else
      break;
  }
  ::close(master);
  int status = 0;
  if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)) o.Status = WEXITSTATUS(status);
  if (!OutputToo) o.Out = ReadFile(capture.File("out"));
  return o;
}

// "a\n\nb\n" gives "a", "" and "b": empty lines count, but a final line end adds none.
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
