// The command with files that are not its own and runs that are cut short: links, devices and
// existing files are replaced only by complete files or left alone, page files are never deleted,
// two commands on one file each leave a whole file, and a run stopped by a signal or a closed
// standard output removes what it had not finished and tells what it had.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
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

// Each test runs the built program in a fresh temporary folder and then judges what is left there:
// file contents, links, names ending in .tmp, the listed files and the exit status. Most runs go
// through RunExport or a shell command and are examined once they have ended. The signal and
// closed-output tests must act while the program runs, so they hold it by pipes through
// TRunningExport. There the order matters: send pages, read the lines they produce, then signal or
// close, and last Wait, which collects the messages and the status.
const std::string OnePage = R"({"pages": [{"runs": [{"x": 100, "y": 100, "text": "one"}]}]})";
const std::string TwoPages =
    R"({"pages": [{"runs": [{"x": 100, "y": 100, "text": "one"}]}, {"runs": [{"x": 100, "y": 100, "text": "two"}]}]})";

// Absolute, because the commands change to the test's folder before starting it, where a relative
// build path would no longer lead to the program.
std::string Program() { return fs::absolute(fs::path(test::BuildDir()) / "velto-export").string(); }

// The names in Dir that a run left behind half-written.
std::vector<std::string> TemporaryFiles(const fs::path& Dir) {
  std::vector<std::string> found;
  // Goes into subfolders too, since "-o out" puts files in out/html and out/pdf. Only the last
  // extension counts: x.pdf.tmp is found, x.tmp.pdf is not.
  for (const auto& e : fs::recursive_directory_iterator(Dir))
    if (e.path().extension() == ".tmp") found.push_back(e.path().string());
  return found;
}

// Looks at the two ends only. The end must be %%EOF exactly, so a file cut short fails, and so
// does one with even a newline added.
bool IsWholePdf(const std::string& Bytes) { return Bytes.starts_with("%PDF-1.") && Bytes.ends_with("%%EOF"); }

TEST(FileSafety, FilesThatAreNotTheRunsOwn) {
  struct TCase {
    const char* Why;
    const char* Args;  // in a folder holding in.json, precious.txt and w/
    // May be empty, and the loop tests for that, since calling an empty std::function throws.
    // Check is called untested, so each case must give one.
    std::function<void(const fs::path&)> Prepare;
    std::function<void(const fs::path&, const TOutcome&)> Check;
  };
  const TCase cases[] = {
      {"a job file of a format of page files that links to another file is never opened",
       "-f html -o w/x.htm in.json",
       [](const fs::path& d) { fs::create_symlink("../precious.txt", d / "w/x.htm"); },
       [](const fs::path& d, const TOutcome& o) {
         // The link's target is relative to w/, so "../precious.txt" is the file beside that
         // folder.
         EXPECT_EQ(ReadFile((d / "precious.txt").string()), "precious");
         EXPECT_TRUE(fs::is_symlink(d / "w/x.htm"));
         EXPECT_EQ(Lines(o.Out), std::vector<std::string>{"w/RPT0001.HTM"});
       }},
      {"a link named as a one-file job file is replaced by the complete file; its target stays",
       "-f pdf -o w/x.pdf in.json",
       [](const fs::path& d) { fs::create_symlink("../precious.txt", d / "w/x.pdf"); },
       [](const fs::path& d, const TOutcome& o) {
         EXPECT_EQ(ReadFile((d / "precious.txt").string()), "precious");
         // ReadFile follows links, so the content check below could not tell a replaced link from
         // one written through.
         EXPECT_FALSE(fs::is_symlink(d / "w/x.pdf"));
         EXPECT_TRUE(IsWholePdf(ReadFile((d / "w/x.pdf").string())));
         EXPECT_EQ(Lines(o.Out), std::vector<std::string>{"w/x.pdf"});
       }},
      {"a link to a device is written through and left in place", "-f pdf -o w/null.pdf in.json",
       [](const fs::path& d) { fs::create_symlink("/dev/null", d / "w/null.pdf"); },
       [](const fs::path& d, const TOutcome& o) {
         EXPECT_TRUE(fs::is_symlink(d / "w/null.pdf"));
         // Had the program replaced the link's target instead of writing to it, an ordinary file
         // would now stand in the device's place.
         EXPECT_TRUE(fs::is_character_file("/dev/null"));
         EXPECT_EQ(Lines(o.Out), std::vector<std::string>{"w/null.pdf"});
       }},
      {"a job file named like page 1 is never deleted",
       "-f html -o w/RPT0001.HTM in.json",
       {},
       [](const fs::path& d, const TOutcome& o) {
         // The page's text between tags shows that the name holds page 1 itself.
         EXPECT_NE(ReadFile((d / "w/RPT0001.HTM").string()).find(">one<"), std::string::npos);
         EXPECT_EQ(Lines(o.Out), std::vector<std::string>{"w/RPT0001.HTM"});
       }},
      {"a failed export leaves an existing file as it was", "-f pdf -o precious.txt bad.json",
       [](const fs::path& d) {
         WriteFile((d / "bad.json").string(),
                   R"({"pages": [{"runs": [{"x": 1, "y": 2, "text": "a"}]}, {"runs": 7}]})");
       },
       [](const fs::path& d, const TOutcome& o) {
         // The first page is valid and the second is not, so the error lies beyond a page that
         // could already have been exported.
         EXPECT_EQ(o.Status, 2) << o.Err;
         EXPECT_EQ(ReadFile((d / "precious.txt").string()), "precious");
         EXPECT_EQ(o.Out, "");
       }},
      {"a bad document leaves no folder behind", "-f html,pdf -o out bad.json",
       [](const fs::path& d) { WriteFile((d / "bad.json").string(), R"({"pages": [{"runs": 7}]})"); },
       [](const fs::path& d, const TOutcome& o) {
         EXPECT_EQ(o.Status, 2) << o.Err;
         EXPECT_FALSE(fs::exists(d / "out"));
       }},
  };
  for (const TCase& c : cases) {
    TTempDir dir;
    WriteFile(dir.File("in.json"), OnePage);
    WriteFile(dir.File("precious.txt"), "precious");
    fs::create_directory(dir.Path() / "w");
    if (c.Prepare) c.Prepare(dir.Path());
    TOutcome o = RunExport(std::string("-q --set html.usefilename=no ") + c.Args, dir.Path());
    SCOPED_TRACE(c.Why);
    // The two cases with a bad document expect status 2 and check it themselves; whatever is not 2
    // must be 0.
    if (o.Status != 2) {
      EXPECT_EQ(o.Status, 0) << o.Err;
    }
    c.Check(dir.Path(), o);
    EXPECT_EQ(TemporaryFiles(dir.Path()), std::vector<std::string>{});
  }
}

TEST(FileSafety, CommandsAtOnceOnOneFileEachLeaveAWholeFile) {
  TTempDir dir;
  std::string pages = R"({"pages": [)";
  // The 400 pages give each command more work, which makes it likelier that the three overlap.
  for (int p = 0; p < 400; ++p)
    pages += std::string(p ? "," : "") + R"({"runs": [{"x": 1, "y": 2, "text": "a"}]})";
  WriteFile(dir.File("in.json"), pages + "]}");
  const std::string command =
      "cd '" + dir.Path().string() + "' && '" + Program() + "' -q -f pdf -o same.pdf in.json";
  std::string out;
  // The shell's wait without operands gives 0 once all three have ended. Their own success shows
  // in the output compared below, where standard error is merged in, so one message would break
  // the match.
  EXPECT_EQ(test::RunCommand("(" + command + " & " + command + " & " + command + " & wait) 2>&1", &out), 0)
      << out;
  EXPECT_EQ(out, "same.pdf\nsame.pdf\nsame.pdf\n");  // each listed the file it completed
  EXPECT_TRUE(IsWholePdf(ReadFile(dir.File("same.pdf"))));
  EXPECT_EQ(TemporaryFiles(dir.Path()), std::vector<std::string>{});
}

// A command reading a stream from a pipe that the test writes, its list of files read as it comes.
class TRunningExport {
 public:
  TRunningExport(const fs::path& Cwd, const std::string& Args, bool CloseOut = false) {
    int in[2], out[2], err[2];
    EXPECT_EQ(::pipe(in), 0);
    EXPECT_EQ(::pipe(out), 0);
    EXPECT_EQ(::pipe(err), 0);
    Child = ::fork();
    if (Child == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::dup2(err[1], 2);
      // The copies on 0, 1 and 2 are enough. If the child kept in[1], its input would never end;
      // if it kept out[0], closing the test's end would not break the pipe.
      for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
      // _exit leaves without running the exit handlers or flushing the buffers copied from the
      // test process. 99 means the folder could not be entered, 98 that the program did not start.
      if (::chdir(Cwd.c_str()) != 0) ::_exit(99);
      const std::string program = Program();
      std::vector<std::string> words{program};
      // Splits at single spaces, without quoting: in "-q -f html" the first space is at 2, giving
      // "-q", and the search goes on at 3. After the last word, at is one past the size and the
      // loop ends.
      for (std::size_t at = 0, next; at < Args.size(); at = next + 1) {
        next = Args.find(' ', at);
        if (next == std::string::npos) next = Args.size();
        words.push_back(Args.substr(at, next - at));
      }
      // The pointers lead into the strings of words, so that list must be complete before they are
      // taken. execv needs the closing null.
      std::vector<char*> argv;
      for (std::string& w : words) argv.push_back(w.data());
      argv.push_back(nullptr);
      ::execv(program.c_str(), argv.data());
      ::_exit(98);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    In = in[1];
    Out = out[0];
    Err = err[0];
    // The child has closed its copy of this end, so the pipe now has no reader and whatever the
    // child writes to it fails. This happens before any page is sent.
    if (CloseOut) {
      ::close(Out);
      Out = -1;
    }
  }
  // The pipes are closed before the wait: a child still reading then meets the end of its input
  // instead of keeping the test waiting. After Wait, Child is -1 and is not waited for twice.
  ~TRunningExport() {
    if (In >= 0) ::close(In);
    if (Out >= 0) ::close(Out);
    if (Err >= 0) ::close(Err);
    if (Child > 0) ::waitpid(Child, nullptr, 0);
  }
  void Send(const std::string& Text) {
    EXPECT_EQ(::write(In, Text.data(), Text.size()), static_cast<ssize_t>(Text.size()));
  }
  void CloseInput() {
    ::close(In);
    In = -1;
  }
  // The next line of the list; empty when the list ends first.
  std::string ReadLine() {
    std::string line;
    // One byte at a time, so that nothing after the newline is taken and lost to the next call. It
    // blocks until the child writes or closes its output.
    for (char c; ::read(Out, &c, 1) == 1;) {
      if (c == '\n') return line;
      line += c;
    }
    return line;
  }
  // Only to be called before Wait: afterwards Child is -1, which kill takes as every process the
  // user may signal.
  void Signal(int Number) { ::kill(Child, Number); }
  // The exit status (128 + the signal for a run stopped by one it handled) and standard error.
  int Wait(std::string& Messages) {
    // Standard error is read to its end before waitpid. The other way round, a child blocked on a
    // full pipe and the waiting test would hold each other up for ever.
    for (char buf[4096];;) {
      const ssize_t n = ::read(Err, buf, sizeof buf);
      if (n <= 0) break;
      Messages.append(buf, static_cast<std::size_t>(n));
    }
    int status = 0;
    ::waitpid(Child, &status, 0);
    Child = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t Child = -1;
  int In = -1, Out = -1, Err = -1;
};

const std::string StreamHeader = "{}\n";
// The newline stands in an ordinary literal because a raw string would keep the backslash and the
// n. It ends the page's line in the stream.
std::string StreamPage(int N) {
  return R"({"runs": [{"x": 100, "y": 100, "text": "page )" + std::to_string(N) +
         R"("}]})"
         "\n";
}

TEST(FileSafety, ASignalStopsTheRunAndRemovesWhatWasNotComplete) {
  struct TCase {
    int Signal;
    int Status;
    const char* Message;
  };
  for (const TCase& c : {TCase{SIGINT, 130, "interrupted (SIGINT): incomplete files removed"},
                         TCase{SIGTERM, 143, "terminated (SIGTERM): incomplete files removed"}}) {
    TTempDir dir;
    std::string messages;
    int status = 0;
    {
      TRunningExport run(dir.Path(), "-q -f html,pdf -o out -");
      run.Send(StreamHeader + StreamPage(1) + StreamPage(2) + StreamPage(3));
      // Pages are listed as they are completed (page 3 waits for what follows it).
      EXPECT_EQ(run.ReadLine(), "out/html/RPT0001.HTM");
      EXPECT_EQ(run.ReadLine(), "out/html/RPT0002.HTM");
      // Two pages are listed and the input is still open, so the signal meets a run with finished
      // files and a PDF that still lacks its end.
      run.Signal(c.Signal);
      status = run.Wait(messages);
    }
    EXPECT_EQ(status, c.Status);
    // The status alone would not do: a run killed outright by SIGINT also gives 128 + 2 = 130. The
    // message shows that the program handled the signal.
    EXPECT_NE(messages.find(std::string("velto-export: error: ") + c.Message), std::string::npos) << messages;
    EXPECT_EQ(TemporaryFiles(dir.Path()), std::vector<std::string>{});
    EXPECT_TRUE(fs::exists(dir.Path() / "out/html/RPT0002.HTM"));
    EXPECT_FALSE(fs::exists(dir.Path() / "out/pdf/report.pdf"));  // never complete, never there
  }
}

TEST(FileSafety, AClosedStandardOutputStopsTheRun) {
  TTempDir dir;
  std::string messages;
  int status = 0;
  {
    TRunningExport run(dir.Path(), "-q -f html,pdf -o out -", true);
    run.Send(StreamHeader + StreamPage(1) + StreamPage(2) + StreamPage(3));
    run.CloseInput();
    status = run.Wait(messages);
  }
  // A run killed by SIGPIPE would give 128 + 13 = 141; 1 shows that it noticed the failed write
  // and ended by itself.
  EXPECT_EQ(status, 1);
  EXPECT_EQ(
      messages,
      "velto-export: error: cannot write the list of files to standard output (it was closed): stopped, "
      "incomplete files removed\n");
  EXPECT_EQ(TemporaryFiles(dir.Path()), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(dir.Path() / "out/pdf/report.pdf"));
}

TEST(FileSafety, StandardOutputThatFailsOrIsClosedAtStart) {
  TTempDir dir;
  WriteFile(dir.File("in.json"), TwoPages);
  const std::string cd = "cd '" + dir.Path().string() + "' && '" + Program() + "' ";
  struct TCase {
    const char* Args;
    int Status;
    const char* Message;
  } cases[] = {
      {"--check in.json >/dev/full", 1,
       "velto-export: error: cannot write the result of the check to standard output\n"},
      {"--list >/dev/full", 1, "velto-export: error: cannot write the list of filters to standard output\n"},
      // Closed at start: the list goes nowhere, and never into the PDF.
      {"-q -f pdf -o x.pdf in.json >&-", 0, ""},
  };
  for (const TCase& c : cases) {
    std::string err;
    // "2>&1" comes before the case's own redirection, so standard error goes to the captured
    // output and only standard output to /dev/full. In the other order both would go there and err
    // would stay empty.
    EXPECT_EQ(test::RunCommand(cd + "2>&1 " + c.Args, &err), c.Status) << c.Args << ": " << err;
    EXPECT_EQ(err, c.Message) << c.Args;
  }
  // With descriptor 1 closed, the next file opened can receive that number, and the list would be
  // written into it. The name x.pdf after %%EOF would fail this check.
  EXPECT_TRUE(IsWholePdf(ReadFile(dir.File("x.pdf"))));
}

}  // namespace
}  // namespace velto
