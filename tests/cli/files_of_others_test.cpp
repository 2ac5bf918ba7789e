// The command among files that others may have placed: a folder someone else may write in, links
// planted at the names it writes, a job file that is its own standard output, a file whose
// permissions were set by its owner, a temporary folder that is full. Nothing planted is ever
// followed, the export's bytes go only where they belong, the list of files never goes into a file
// the command writes, and every failure is told once, by the command, with its cause.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "command_runner.h"
#include "support/test_support.h"

namespace velto {
namespace {

namespace fs = std::filesystem;
using test::Lines;
using test::ReadFile;
using test::SameBytes;
using test::TTempDir;
using test::WriteFile;

const std::string TwoPages =
    R"({"pages": [{"runs": [{"x": 100, "y": 100, "text": "one"}]}, {"runs": [{"x": 100, "y": 100, "text": "two"}]}]})";

// Fixed creation days, so that two exports of one recording give the same bytes.
const std::string Fixed = "-q --set pdf.creationdate=20260101 --set xlsx.creationdate=20260101 ";

std::string Program() { return fs::absolute(fs::path(test::BuildDir()) / "velto-export").string(); }

bool IsRoot() { return ::geteuid() == 0; }

struct TRun {
  int Status = -1;
  std::string Err;
};

// Runs Command, a shell command line in which E stands for the program, in Dir.
TRun RunIn(const fs::path& Dir, const std::string& Command) {
  TTempDir capture;
  std::string line = std::regex_replace(Command, std::regex("\\bE\\b"), "'" + Program() + "'");
  TRun r;
  r.Status = test::RunCommand("cd '" + Dir.string() + "' && (" + line + ") 2>'" + capture.File("err") + "'");
  r.Err = ReadFile(capture.File("err"));
  return r;
}

std::vector<std::string> TemporaryFiles(const fs::path& Dir) {
  std::vector<std::string> found;
  for (const auto& e : fs::recursive_directory_iterator(Dir))
    if (e.path().extension() == ".tmp") found.push_back(e.path().string());
  return found;
}

bool QpdfAccepts(const std::string& File) {
  if (test::FindProgram("qpdf").empty()) return true;  // the interop build checks that it is there
  return test::RunCommand("qpdf --check '" + File + "' >/dev/null 2>&1") == 0;
}

// The export of in.json to File in Dir as an undisturbed run writes it.
std::string Reference(const fs::path& Dir, const std::string& Format, const std::string& File) {
  EXPECT_EQ(RunIn(Dir, "E " + Fixed + "-f " + Format + " -o " + File + " in.json >/dev/null").Status, 0);
  return ReadFile((Dir / File).string());
}

// A small file system, mounted by root, left with little room.
class TSmallFileSystem {
 public:
  explicit TSmallFileSystem(const fs::path& At) : Path(At) {
    fs::create_directory(At);
    Mounted = IsRoot() && ::mount("tmpfs", At.c_str(), "tmpfs", 0, "size=256k") == 0;
    if (!Mounted) return;
    struct statvfs s;
    EXPECT_EQ(::statvfs(At.c_str(), &s), 0);
    WriteFile((At / "filler").string(), std::string(s.f_bavail * s.f_frsize - (4 << 10), 'f'));
  }
  ~TSmallFileSystem() {
    if (Mounted) ::umount(Path.c_str());
  }
  bool Mounted = false;

 private:
  fs::path Path;
};

TEST(FilesOfOthers, Table) {
  struct TCase {
    const char* Why;
    std::string Command;  // in a folder holding in.json and w/; E is the program
    std::function<void(const fs::path&)> Prepare;
    std::function<void(const fs::path&, const TRun&)> Check;
    bool NeedsRoot = false;
  };
  auto same = [](const char* Format, const char* Got) {
    return [=](const fs::path& d, const TRun& r) {
      EXPECT_EQ(r.Status, 0) << r.Err;
      EXPECT_EQ(r.Err, "");
      const std::string ext = fs::path(Got).extension().string();
      const std::string got = ReadFile((d / Got).string());
      EXPECT_TRUE(SameBytes(got, Reference(d, Format, "ref" + ext)));
      if (ext == ".pdf") {
        EXPECT_TRUE(got.ends_with("%%EOF"));  // nothing glued after the file
        EXPECT_TRUE(QpdfAccepts((d / Got).string()));
      }
    };
  };
  const TCase cases[] = {
      {"-o /dev/stdout with standard output a file: exactly the PDF, and the system's link stays",
       "E " + Fixed + "-f pdf -o /dev/stdout in.json >got.pdf",
       {},
       [&](const fs::path& d, const TRun& r) {
         same("pdf", "got.pdf")(d, r);
         EXPECT_TRUE(fs::is_symlink("/dev/stdout"));
       }},
      {"a link to /proc/self/fd/1 with standard output a file: the link stays, the file is the PDF",
       "E " + Fixed + "-o so.pdf in.json >got.pdf",
       [](const fs::path& d) { fs::create_symlink("/proc/self/fd/1", d / "so.pdf"); },
       [&](const fs::path& d, const TRun& r) {
         same("pdf", "got.pdf")(d, r);
         EXPECT_TRUE(fs::is_symlink(d / "so.pdf"));
       }},
      {"a link to /proc/self/fd/1 with standard output a pipe: no list after %%EOF",
       "E " + Fixed + "-o so.pdf in.json | cat >got.pdf",
       [](const fs::path& d) { fs::create_symlink("/proc/self/fd/1", d / "so.pdf"); },
       same("pdf", "got.pdf")},
      {"/dev/fd/1 as a workbook's job file with standard output a pipe: the whole workbook",
       "E " + Fixed + "-f xlsx -o /dev/fd/1 in.json | cat >got.xlsx",
       {},
       same("xlsx", "got.xlsx")},
      {"the very file standard output was sent to: the PDF alone, no list in it",
       "E " + Fixed + "-f pdf -o got.pdf in.json >got.pdf",
       {},
       same("pdf", "got.pdf")},
      {"a format of page files at /dev/stdout is refused, and nothing is written beside /dev/stdout",
       "E -q -f html -o /dev/stdout in.json >got",
       {},
       [](const fs::path& d, const TRun& r) {
         EXPECT_EQ(r.Status, 2);
         EXPECT_EQ(r.Err,
                   "velto-export: error: -o \"/dev/stdout\" (standard output): html writes a file per page, "
                   "which standard output cannot hold; it takes wk1, wq1, xls, rtf, pdf or xlsx\n");
         EXPECT_EQ(ReadFile((d / "got").string()), "");
         EXPECT_FALSE(fs::exists("/dev/RPT0001.HTM"));
       }},
      {"a job file among several planted as a link to standard output is refused; the link stays",
       "E -q -f pdf,rtf -o out in.json >got",
       [](const fs::path& d) {
         fs::create_directories(d / "out/pdf");
         fs::create_symlink("/proc/self/fd/1", d / "out/pdf/in.pdf");
       },
       [](const fs::path& d, const TRun& r) {
         EXPECT_EQ(r.Status, 2);
         EXPECT_EQ(r.Err,
                   "velto-export: error: the job file \"out/pdf/in.pdf\" is standard output, which can hold "
                   "only the file of one job: use -o - with one format of one file and one INPUT\n");
         EXPECT_EQ(ReadFile((d / "got").string()), "");
         EXPECT_TRUE(fs::is_symlink(d / "out/pdf/in.pdf"));
       }},
      {"-o - with standard output closed fails, writing nothing",
       "E -q -f pdf -o - in.json >&-",
       {},
       [](const fs::path&, const TRun& r) {
         EXPECT_EQ(r.Status, 1);
         EXPECT_EQ(r.Err,
                   "velto-export: error: -o -: standard output is closed: there is nowhere to write the "
                   "export\n");
       }},
      {"-o /dev/stdout with standard output closed fails the same",
       "E -q -f xlsx -o /dev/stdout in.json >&-",
       {},
       [](const fs::path&, const TRun& r) {
         EXPECT_EQ(r.Status, 1);
         EXPECT_EQ(r.Err,
                   "velto-export: error: -o \"/dev/stdout\": standard output is closed: there is nowhere to "
                   "write the export\n");
       }},
      {"a replaced file keeps its permissions and its group", "E -q -f pdf -o w/x.pdf in.json >/dev/null",
       [](const fs::path& d) {
         WriteFile((d / "w/x.pdf").string(), "yesterday");
         ASSERT_EQ(::chmod((d / "w/x.pdf").c_str(), 0600), 0);
         if (IsRoot()) ASSERT_EQ(::chown((d / "w/x.pdf").c_str(), static_cast<uid_t>(-1), 65534), 0);
       },
       [](const fs::path& d, const TRun& r) {
         EXPECT_EQ(r.Status, 0) << r.Err;
         struct stat st {};
         ASSERT_EQ(::stat((d / "w/x.pdf").c_str(), &st), 0);
         EXPECT_EQ(st.st_mode & 07777, 0600u);
         if (IsRoot()) EXPECT_EQ(st.st_gid, 65534u);
         EXPECT_TRUE(ReadFile((d / "w/x.pdf").string()).starts_with("%PDF-"));
       }},
      {"a link that someone else planted at the job file's name is replaced, never followed to its device",
       "E -q -f pdf -o w/x.pdf in.json >list",
       [](const fs::path& d) {
         fs::create_symlink("/dev/null", d / "w/x.pdf");
         ASSERT_EQ(::lchown((d / "w/x.pdf").c_str(), 65534, 65534), 0);
       },
       [](const fs::path& d, const TRun& r) {
         EXPECT_EQ(r.Status, 0) << r.Err;
         EXPECT_FALSE(fs::is_symlink(d / "w/x.pdf"));
         EXPECT_TRUE(ReadFile((d / "w/x.pdf").string()).ends_with("%%EOF"));
         EXPECT_TRUE(fs::is_character_file("/dev/null"));
         EXPECT_EQ(ReadFile((d / "list").string()), "w/x.pdf\n");
       },
       true},
      {"the bitmap writer with a job file it would write no page beside is refused",
       "E -q -f bmp -o bx/report.png in.json",
       {},
       [](const fs::path& d, const TRun& r) {
         EXPECT_EQ(r.Status, 2);
         EXPECT_EQ(r.Err,
                   "velto-export: error: -o \"bx/report.png\": the bmp format writes its pages beside a job "
                   "file named .bmp (as bitmaps) or .jpg or .jpeg (as JPEG), and nothing beside a .png file: "
                   "name the job file so, or choose the format of the pages with -f\n");
         EXPECT_FALSE(fs::exists(d / "bx"));
       }},
      {"... or a job file without extension",
       "E -q -f bmp -o bx/report in.json",
       {},
       [](const fs::path& d, const TRun& r) {
         EXPECT_EQ(r.Status, 2);
         EXPECT_NE(r.Err.find("nothing beside a name without extension"), std::string::npos) << r.Err;
         EXPECT_FALSE(fs::exists(d / "bx"));
       }},
      {"... while .jpeg is a name it writes JPEG pages beside",
       "E -q -f bmp -o bx/report.jpeg in.json",
       {},
       [](const fs::path& d, const TRun& r) {
         EXPECT_EQ(r.Status, 0) << r.Err;
         EXPECT_TRUE(ReadFile((d / "bx/IMG0002.jpeg").string()).starts_with("\xFF\xD8"));
       }},
      {"a workbook on a full device: our one message with the cause, none of the library's",
       "E -q -f xlsx -o /dev/full in.json",
       {},
       [](const fs::path&, const TRun& r) {
         EXPECT_EQ(r.Status, 1);
         EXPECT_EQ(
             r.Err,
             "velto-export: error: xlsx: Cannot write to file \"/dev/full\": No space left on device\n");
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Why);
    // A build with the fault replaces the system's /dev/stdout, as root, and writes page files in
    // /dev: the machine is mended at once, so that the fault fails this test and nothing else.
    struct TMendDev {
      ~TMendDev() {
        if (!IsRoot()) return;
        std::error_code ec;
        fs::remove("/dev/RPT0001.HTM", ec);
        fs::remove("/dev/RPT0002.HTM", ec);
        if (!fs::is_symlink("/dev/stdout", ec)) {
          fs::remove("/dev/stdout", ec);
          fs::create_symlink("/proc/self/fd/1", "/dev/stdout", ec);
        }
      }
    } mend;
    if (c.NeedsRoot && !IsRoot()) continue;  // a link of another owner is made by root
    TTempDir dir;
    WriteFile(dir.File("in.json"), TwoPages);
    fs::create_directory(dir.Path() / "w");
    if (c.Prepare) c.Prepare(dir.Path());
    c.Check(dir.Path(), RunIn(dir.Path(), c.Command));
    EXPECT_EQ(TemporaryFiles(dir.Path()), std::vector<std::string>{});
  }
}

TEST(FilesOfOthers, AFullTemporaryFolderUnderStandardOutputIsToldAsSuch) {
  TTempDir dir;
  TSmallFileSystem small(dir.Path() / "small");
  if (!small.Mounted) GTEST_SKIP() << "mounting a small file system needs root";
  std::string big = R"({"pages": [)";
  for (int p = 0; p < 60; ++p)
    big += std::string(p ? "," : "") + R"({"runs": [{"x": 100, "y": 100, "text": "page )" +
           std::to_string(p) + R"( of a report that takes more room than the temporary folder has"}]})";
  WriteFile(dir.File("big.json"), big + "]}");
  for (const char* format : {"pdf", "xlsx", "rtf", "xls", "wk1"}) {
    const TRun r = RunIn(dir.Path(), "TMPDIR=small E -q -f " + std::string(format) + " -o - big.json >got");
    EXPECT_EQ(r.Status, 1) << format;
    EXPECT_EQ(r.Err, "velto-export: error: " + std::string(format) +
                         ": the temporary folder small is full (No "
                         "space left on device): the export to standard output is kept there until it is "
                         "complete; set TMPDIR to a folder with room\n");
    EXPECT_EQ(ReadFile(dir.File("got")), "") << format;
  }
  EXPECT_EQ(TemporaryFiles(dir.Path()), std::vector<std::string>{});
}

// One open, rename or random draw of a trace made by strace -f.
struct TCall {
  std::string Pid;
  std::string Name;  // openat, renameat, getrandom, ...
  std::string Args;  // as strace shows them, up to the result or "<unfinished"
};

std::vector<TCall> ReadTrace(const std::string& File) {
  std::vector<TCall> calls;
  // A call that another thread interrupted comes in two lines: "openat(... <unfinished ...>", then
  // "<... openat resumed>...) = 5", joined here.
  static const std::regex whole(R"(^(\d+)\s+(\w+)\((.*)\) += .*$)");
  static const std::regex unfinished(R"(^(\d+)\s+(\w+)\((.*) <unfinished \.\.\.>$)");
  static const std::regex resumed(R"(^(\d+)\s+<\.\.\. (\w+) resumed>(.*)\) += .*$)");
  std::map<std::string, TCall> pending;
  for (const std::string& line : Lines(ReadFile(File))) {
    std::smatch m;
    if (std::regex_match(line, m, whole)) {
      calls.push_back({m[1], m[2], m[3]});
    } else if (std::regex_match(line, m, unfinished)) {
      pending[m[1]] = {m[1], m[2], m[3]};
    } else if (std::regex_match(line, m, resumed) && pending.contains(m[1])) {
      TCall call = pending[m[1]];
      call.Args += m[3];
      calls.push_back(call);
      pending.erase(m[1]);
    }
  }
  return calls;
}

// A path of an open call as strace quotes it ("w/x.pdf"), and the flags after it.
bool SplitOpen(const TCall& Call, std::string& DirFd, std::string& Path, std::string& Flags) {
  static const std::regex openat(R"re(^(\w+), "((?:[^"\\]|\\.)*)", ([A-Z_|]+).*$)re");
  static const std::regex open(R"re(^"((?:[^"\\]|\\.)*)", ([A-Z_|]+).*$)re");
  std::smatch m;
  if ((Call.Name == "openat" || Call.Name == "openat2") && std::regex_match(Call.Args, m, openat)) {
    DirFd = m[1];
    Path = m[2];
    Flags = m[3];
    return true;
  }
  if ((Call.Name == "open" || Call.Name == "creat") && std::regex_match(Call.Args, m, open)) {
    DirFd = "AT_FDCWD";
    Path = m[1];
    Flags = Call.Name == "creat" ? "O_CREAT|O_WRONLY|O_TRUNC" : std::string(m[2]);
    return true;
  }
  return false;
}

bool Has(const std::string& Flags, const std::string& Flag) {
  return ("|" + Flags + "|").find("|" + Flag + "|") != std::string::npos;
}

// Every file an export writes in its folder is created there exclusively (never opened at a name
// that exists, which a planted link would be), under a temporary name whose digits are drawn from
// the system's random source just before; every other file it writes, it writes through a
// descriptor it holds (/proc/self/fd/N: libxlsxwriter's workbook); names are put in place in the
// folder opened at the start.
TEST(FilesOfOthers, EveryFileInTheFolderIsCreatedExclusivelyUnderARandomName) {
  if (test::FindProgram("strace").empty() || test::RunCommand("strace -o /dev/null true 2>/dev/null") != 0)
    GTEST_SKIP() << "strace cannot trace here";
  struct TFormat {
    const char* Token;
    const char* Extension;
  };
  const TFormat formats[] = {{"html", "htm"}, {"css2", "htm"},  {"rtf", "rtf"}, {"pdf", "pdf"},
                             {"xls", "xls"},  {"xlsx", "xlsx"}, {"wk1", "wk1"}, {"wq1", "wq1"},
                             {"bmp", "bmp"},  {"jpeg", "jpg"},  {"png", "png"}};
  std::set<std::string> digitsSeen;
  for (const TFormat& f : formats) {
    for (const char* threads : {"1", "4"}) {
      SCOPED_TRACE(std::string(f.Token) + " -j " + threads);
      TTempDir dir;
      WriteFile(dir.File("in.json"), TwoPages);
      fs::create_directory(dir.Path() / "w");
      WriteFile(dir.File("w/x." + std::string(f.Extension)), "yesterday");  // replaced, not opened
      const TRun r = RunIn(
          dir.Path(),
          // LeakSanitizer cannot run under ptrace: a sanitized command is traced without it.
          "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" "
          "strace -f -qq -e trace=open,openat,openat2,creat,rename,renameat,renameat2,getrandom "
          "-o trace E -q -j " +
              std::string(threads) + " -f " + f.Token + " -o w/x." + f.Extension + " in.json >/dev/null");
      ASSERT_EQ(r.Status, 0) << r.Err;
      std::map<std::string, std::string> lastRandom;  // by thread: the digits of its last 4-byte draw
      int created = 0;
      for (const TCall& call : ReadTrace(dir.File("trace"))) {
        if (call.Name == "getrandom") {
          // getrandom("\x1d\x43\x96\x0a", 4, 0): the digits of a name, lowest byte last.
          static const std::regex four(R"re(^"\\x(..)\\x(..)\\x(..)\\x(..)", 4, .*$)re");
          std::smatch m;
          if (std::regex_match(call.Args, m, four))
            lastRandom[call.Pid] = std::string(m[4]) + m[3].str() + m[2].str() + m[1].str();
          continue;
        }
        if (call.Name.starts_with("rename")) {
          EXPECT_TRUE(call.Name != "rename" && !call.Args.starts_with("AT_FDCWD")) << call.Args;
          continue;
        }
        std::string dirFd, path, flags;
        if (!SplitOpen(call, dirFd, path, flags)) continue;
        const bool writes =
            Has(flags, "O_WRONLY") || Has(flags, "O_RDWR") || Has(flags, "O_CREAT") || Has(flags, "O_TRUNC");
        if (!writes) continue;
        if (std::regex_match(path, std::regex(R"(/proc/self/fd/\d+)"))) continue;  // a descriptor we hold
        const bool inFolder =
            dirFd != "AT_FDCWD" || path.starts_with("w/") || path.starts_with("/proc/self/fd/");
        if (!inFolder) continue;  // the system's temporary files, anonymous ones
        EXPECT_TRUE(Has(flags, "O_CREAT") && Has(flags, "O_EXCL")) << call.Name << "(" << call.Args << ")";
        EXPECT_FALSE(Has(flags, "O_TRUNC")) << call.Args;
        static const std::regex ours(R"(^\..*\.([0-9a-f]{8})\.tmp$)");
        std::smatch m;
        if (dirFd != "AT_FDCWD" && std::regex_match(path, m, ours)) {
          ++created;
          EXPECT_TRUE(Has(flags, "O_NOFOLLOW")) << call.Args;
          EXPECT_EQ(m[1].str(), lastRandom[call.Pid]) << "the name's digits are not the draw just before it";
          EXPECT_TRUE(digitsSeen.insert(m[1]).second) << "digits seen before: " << m[1];
          lastRandom.erase(call.Pid);
        }
      }
      EXPECT_GE(created, 1);
      EXPECT_EQ(ReadFile(dir.File("w/x." + std::string(f.Extension))) == "yesterday",
                std::string(f.Token) == "html" || std::string(f.Token) == "css2" ||
                    std::string(f.Token) == "bmp" || std::string(f.Token) == "jpeg" ||
                    std::string(f.Token) == "png");
      EXPECT_EQ(TemporaryFiles(dir.Path()), std::vector<std::string>{});
    }
  }
}

}  // namespace
}  // namespace velto
