// The command's memory on inputs without bounds: a document that is not a file and never ends, a
// line of a stream without end, and a document of millions of pages. Each row runs the command
// and checks its message and the peak of its resident memory (the kernel's count for the child).
// A child that outgrows its bound is killed there, so that a fault costs the machine no more.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace velto {
namespace {

using test::ReadFile;
using test::TTempDir;

constexpr std::int64_t GB = std::int64_t{1} << 30;
constexpr std::int64_t MB = std::int64_t{1} << 20;

// The bound of a command whose memory stays flat. AddressSanitizer keeps freed blocks in
// quarantine (256 MB by default) and shadows the heap: a sanitized command is bounded loosely.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::int64_t Flat = 1 * GB;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr std::int64_t Flat = 1 * GB;
#else
constexpr std::int64_t Flat = 64 * MB;
#endif
#else
constexpr std::int64_t Flat = 64 * MB;
#endif

struct TRun {
  int Status = -1;
  std::string Out{};
  std::string Err{};
  std::int64_t PeakBytes = 0;  // of resident memory
  bool Killed = false;         // for outgrowing its bound
};

// Resident memory of a process, from /proc; 0 once it is gone.
std::int64_t ResidentBytes(pid_t Pid) {
  std::ifstream status("/proc/" + std::to_string(Pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:")) return std::stoll(line.substr(6)) * 1024;
  return 0;
}

// Runs velto-export with Args in Dir. Its standard input is a pipe that receives Head and then
// Filler again and again for as long as the command reads; with no Head and no Filler it is
// /dev/null.
TRun RunMeasured(const std::vector<std::string>& Args, const TTempDir& Dir, const std::string& Head,
                 const std::string& Filler, std::int64_t Bound) {
  int input[2] = {-1, -1};
  if (!Filler.empty() || !Head.empty()) {
    if (::pipe2(input, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe";
    ::fcntl(input[1], F_SETPIPE_SZ, 1 << 20);  // fewer, larger writes
  }
  const std::string out = Dir.File("stdout"), err = Dir.File("stderr");
  const std::string program = test::BuildDir() + "/velto-export";
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : Args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = input[0] >= 0 ? input[0] : ::open("/dev/null", O_RDONLY);
    ::dup2(in, 0);
    ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
    ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
    if (::chdir(Dir.Path().c_str()) != 0) ::_exit(126);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  std::thread writer;
  if (input[1] >= 0) {
    ::close(input[0]);
    writer = std::thread([&] {
      // Until the command stops reading: the write then fails (SIGPIPE is ignored).
      std::string block = Head;
      if (!Filler.empty())
        while (block.size() < (1 << 20)) block += Filler;
      for (std::size_t at = 0;;) {
        const ssize_t n = ::write(input[1], block.data() + at, block.size() - at);
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
        if (at < block.size()) continue;
        if (Filler.empty()) break;
        block.clear();
        while (block.size() < (1 << 20)) block += Filler;
        at = 0;
      }
      ::close(input[1]);
    });
  }
  TRun run;
  int status = 0;
  rusage usage{};
  for (;;) {
    const pid_t done = ::wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) break;
    if (!run.Killed && ResidentBytes(pid) > Bound) {
      ::kill(pid, SIGKILL);
      run.Killed = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (writer.joinable()) writer.join();
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.PeakBytes = std::int64_t{usage.ru_maxrss} * 1024;
  run.Out = ReadFile(out);
  run.Err = ReadFile(err);
  return run;
}

std::string Repeated(const std::string& Part, std::size_t Count) {
  std::string s;
  s.reserve(Part.size() * Count);
  for (std::size_t i = 0; i < Count; ++i) s += Part;
  return s;
}

struct TResourceCase {
  std::string What{};
  std::vector<std::string> Args{};
  std::string File{};  // written as in.json first, when not empty,
  std::string Tail{};  // and this at TailAt: the bytes between are a hole, which takes no disk
  std::int64_t TailAt = 0;
  std::string Head{};    // the start of standard input,
  std::string Filler{};  // and what follows it without end
  int Status = 0;
  std::string Out{};       // standard output, exactly
  std::string Err{};       // standard error, exactly
  std::int64_t Bound = 0;  // of the command's resident memory
};

// The parser takes at most 4 GB at once: a document that is not a file is held whole up to that, a
// line of a stream and a page of a document file hold at most as much. Beyond it the command stops
// with a message, its memory well short of twice the limit.
const std::string HeldTooLong =
    "a document that is not a file (a pipe, a device) is held whole in memory, up to 4 GB (4294967295 "
    "bytes), and this one is longer: write it to a file first, or use the stream form (.jsonl, or - for "
    "standard input)\n";
const std::string LineTooLong =
    "this line is longer than 4 GB (4294967295 bytes), the most a line of a stream may hold\n";
const std::string PageTooLong =
    "this page is longer than 4 GB (4294967295 bytes), the most a page may hold\n";

TEST(Resources, EndlessInputsStopAtTheirLimitAndManyPagesTakeFlatMemory) {
  ::signal(SIGPIPE, SIG_IGN);
  const std::string run = R"({"x": 1, "y": 2, "text": "a"},)";
  const std::vector<TResourceCase> cases = {
      {.What = "a device without end, as a document",
       .Args = {"--check", "/dev/zero"},
       .Status = 2,
       .Err = "velto-export: error: /dev/zero: " + HeldTooLong,
       .Bound = 6 * GB},
      {.What = "a pipe without end, as a document",
       .Args = {"--check", "/dev/stdin"},
       .Head = R"({"pages": [)",
       .Filler = "{}, ",
       .Status = 2,
       .Err = "velto-export: error: /dev/stdin: " + HeldTooLong,
       .Bound = 6 * GB},
      {.What = "a stream whose page has no line end",
       .Args = {"--check", "-"},
       .Head = "{}\n{\"runs\": [",
       .Filler = run,
       .Status = 2,
       .Err = "velto-export: error: standard input:2: pages[0]: " + LineTooLong,
       .Bound = 6 * GB},
      // The page is refused before it is read into memory.
      {.What = "a document file with a page over 4 GB",
       .Args = {"--check", "in.json"},
       .File = R"({"pages": [{}, {)",
       .Tail = "}]}",
       .TailAt = 4 * GB + 64,
       .Status = 2,
       .Err = "velto-export: error: in.json:1:16: pages[1]: " + PageTooLong,
       .Bound = Flat},
      // As a stream of the same pages takes (about 20 MB), where a table of every page's place took
      // 240 MB.
      {.What = "a document of 3,000,000 empty pages",
       .Args = {"--check", "-j", "4", "in.json"},
       .File = R"({"pages": [)" + Repeated("{},", 2999999) + "{}]}",
       .Out = "in.json: 3000000 pages (0 with text), 0 runs\n",
       .Bound = Flat},
  };
  for (const TResourceCase& c : cases) {
    SCOPED_TRACE(c.What);
    TTempDir dir;
    if (!c.File.empty()) test::WriteFile(dir.File("in.json"), c.File);
    if (c.TailAt > 0) {
      std::fstream file(dir.File("in.json"), std::ios::in | std::ios::out | std::ios::binary);
      file.seekp(c.TailAt);
      file << c.Tail;
    }
    const TRun got = RunMeasured(c.Args, dir, c.Head, c.Filler, c.Bound);
    EXPECT_FALSE(got.Killed) << "killed at its bound";
    EXPECT_EQ(got.Status, c.Status);
    EXPECT_EQ(got.Out, c.Out);
    EXPECT_EQ(got.Err, c.Err);
    EXPECT_LT(got.PeakBytes, c.Bound) << "peak " << got.PeakBytes / MB << " MB";
  }
}

}  // namespace
}  // namespace velto
